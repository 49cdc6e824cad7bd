// Sending messages to the tracker server: the encoding per transport, and the
// gather procedure that cuts the TCP stream into pieces.
#include <zlib.h>

#include <cstdarg>
#include <cstring>

#include "tessera/internal/tracker.h"

namespace {

// The room one datagram element of the connection gives.
uint32_t DatagramRoom(MorlixConnection* connection) {
    // UDP has a fixed limit. Otherwise the capacity of the first free element is used, or the same
    // fixed size when the queue is empty.
    if (connection->transport == kMorlixUDP) return kMorlixDatagramSize;
    uint32_t room = kMorlixDatagramSize;
    // Testing and reading the queue head happen inside the interrupt section, so the element
    // cannot be taken away between the two.
    SystemEnterInterrupt();
    if (connection->freeQueue && connection->freeQueue->head)
        room = reinterpret_cast<DatagramElement*>(connection->freeQueue->head)->capacity;
    SystemLeaveInterrupt();
    return room;
}

// Whether a text of this length surely travels whole: deflate never makes more
// than compressBound, and a sync flush adds at most 6 bytes more to a piece.
bool Fits(MorlixConnection* connection, uint32_t length) {
    // With zlib's usual formula, 1000 bytes of text give a bound of 1013, or 1019 with the flush.
    // TCP adds 2 for its length field, and the total must stay below 65536.
    const uint64_t bound = compressBound(length) + 6;
    if (connection->transport == kMorlixTCP) return bound + 2 < 65536;
    return bound <= DatagramRoom(connection);
}

// Replaces text with its encoded form. Each datagram is compressed on its own, but TCP pieces
// continue one stream held in connection->sending, so they must be sent in the order they were
// compressed.
TSError Encode(MorlixConnection* connection, Indirect text) {
    if (connection->transport != kMorlixTCP) return IndirectCompress(text, kCompressZlib, nullptr);
    TSError err = ProgressiveCompress(text, &connection->sending);
    if (err != kTSNoError) return err;
    const uint32_t length = IndirectGetSize(text);
    // High byte first, and the count leaves out the prefix itself: 300 compressed bytes give 1 and
    // 44.
    const uint8_t prefix[2] = {uint8_t(length >> 8), uint8_t(length)};
    return IndirectSpliceData(text, 0, 0, prefix, 2);
}

}  // namespace

TSError _MorlixSendIndirect(MorlixConnection* connection, Indirect text) {
    if (!connection || !text) return kTSErrParam;
    // Tested before encoding, because compressing a TCP piece advances the stream state. A text
    // that is too long is refused without marking the server offline.
    if (!Fits(connection, IndirectGetSize(text))) return kTSErrParam;
    // Encoding works in place, so it is done on a copy and the caller's text stays readable.
    Indirect encoded = IndirectInitialize(*text, IndirectGetSize(text));
    TSError err = encoded ? Encode(connection, encoded) : kTSErrMemory;
    if (err == kTSNoError) err = SimpleSend(connection->endpoint, &connection->server, encoded);
    IndirectDeallocate(encoded);
    // Reached for a failed copy or encoding as well as a failed send.
    if (err != kTSNoError) _MorlixServerOffline(connection);
    return err;
}

TSError _MorlixSendHash(MorlixConnection* connection, Hash* message) {
    if (!connection || !message) return kTSErrParam;
    // The time shift rewrites fields, so it is applied to a clone.
    Hash* copy = HashClone(message);
    if (!copy) return kTSErrMemory;
    TSError err = _MorlixHashTimestamp(copy, 0, uint32_t(connection->clockOffset));
    Indirect text = err == kTSNoError ? HashSave(copy) : nullptr;
    HashDispose(copy);
    if (err != kTSNoError) return err;
    if (!text) return kTSErrMemory;
    err = _MorlixSendIndirect(connection, text);
    IndirectDeallocate(text);
    return err;
}

TSError _MorlixSendString(MorlixConnection* connection, const char* format, ...) {
    if (!connection || !format) return kTSErrParam;
    char buffer[4096];
    va_list args;
    va_start(args, format);
    // The formatted text is limited to 4095 characters plus the terminator.
    StringFormatVarg(buffer, sizeof buffer, format, args);
    va_end(args);
    Indirect text = IndirectInitialize(buffer, uint32_t(std::strlen(buffer)));
    if (!text) return kTSErrMemory;
    TSError err = _MorlixSendIndirect(connection, text);
    IndirectDeallocate(text);
    return err;
}

uint32_t _MorlixBufferCallback(uint32_t, uintptr_t, StreamElement* element, uint8_t) {
    // The size is unknown until both length bytes are present, so 0xFFFFFFFF is returned in its
    // place.
    if (!element || element->length < 2) return 0xFFFFFFFFu;
    // Reads the prefix written by Encode and adds its own 2 bytes: 1 and 44 give 302. The result
    // is capped at the element's capacity.
    const uint32_t length = 2u + (uint32_t(element->data[0]) << 8 | element->data[1]);
    return length < element->capacity ? length : element->capacity;
}

TSError _MorlixSendHello(MorlixConnection* connection) {
    Hash* hello = HashCreate(HASH_EXTENDED);
    if (!hello) return kTSErrMemory;
    // Built back to front: every entry goes first.
    TSError err = kTSNoError;
    // The finished order is MORLIX, HELLO, PROBE, "$KIND", "$USER", "$PASS". Empty fields are left
    // out, and PROBE appears only on a shared connection.
    if (connection->password[0]) err = HashInsert(hello, "$PASS", connection->password);
    if (!err && connection->user[0]) err = HashInsert(hello, "$USER", connection->user);
    if (!err && connection->kind[0]) err = HashInsert(hello, "$KIND", connection->kind);
    if (!err && connection->transport == kMorlixShared) err = HashInsert(hello, "PROBE", "UDP");
    if (!err) err = HashInsert(hello, "HELLO", nullptr);
    if (!err) err = HashInsert(hello, "MORLIX", nullptr);
    if (!err) err = _MorlixSendHash(connection, hello);
    HashDispose(hello);
    return err;
}
