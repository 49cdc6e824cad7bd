// Received datagrams and stream pieces to text, and text to messages.
#include <cstdarg>
#include <cstring>

#include "tessera/internal/tracker.h"

namespace {

// Turns received bytes into text and text into messages. _MorlixPacketDecode reads its input as a
// stream piece, as plain text or as compressed data, and gives the caller a new Indirect.
// _MorlixPacketExtract then cuts lines off the front of that text until one parses to a message,
// so it is called repeatedly until the message comes back null. _MorlixFormatIndirect is separate
// and builds formatted text in a buffer that grows as needed.
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// A plain datagram: its NUL bytes read as blanks.
TSError PlainText(const void* data, uint32_t length, Indirect* text) {
    Indirect h = IndirectInitialize(data, length);
    if (!h) return kTSErrMemory;
    char* p = *h;
    for (uint32_t i = 0; i < length; ++i)
        if (p[i] == 0) p[i] = ' ';
    *text = h;
    return kTSNoError;
}

// A TCP piece: the length field, then the next bytes of the receiving stream.
TSError StreamPiece(const void* data, uint32_t length, ProgressiveState* receive, Indirect* text) {
    // The length field is skipped, not compared with length.
    if (length < 2) return kTSErrState;
    Indirect h = IndirectInitialize(static_cast<const char*>(data) + 2, length - 2);
    if (!h) return kTSErrMemory;
    // Each piece advances the stream state, so pieces must arrive here once each and in order.
    TSError err = ProgressiveDecompress(h, receive);
    if (err != kTSNoError) {
        IndirectDeallocate(h);
        return err;
    }
    *text = h;
    return kTSNoError;
}

}  // namespace

TSError _MorlixPacketDecode(const void* data, uint32_t length, ProgressiveState* receive,
                            uint8_t compressed, Indirect* text) {
    if (!text) return kTSErrParam;
    *text = nullptr;
    if (!data && length) return kTSErrParam;
    // A stream state takes precedence over the compressed flag.
    if (receive) return StreamPiece(data, length, receive, text);
    // Text that starts with "MORLIX" is read as plain even when compression is expected. The
    // length test comes first so that memcmp stays within the data.
    if (!compressed || (length >= 6 && std::memcmp(data, "MORLIX", 6) == 0))
        return PlainText(data, length, text);
    // The limit applies to the inflated size, so a small datagram cannot grow without bound.
    return _IndirectInflateCapped(data, length, kMorlixMessageLimit, text);
}

TSError _MorlixPacketExtract(Indirect text, Hash** message) {
    if (!message) return kTSErrParam;
    *message = nullptr;
    if (!text) return kTSErrParam;
    for (;;) {
        const uint32_t size = IndirectGetSize(text);
        // No error with a null message means that the text is used up.
        if (size == 0) return kTSNoError;
        const char* p = *text;
        uint32_t end = 0;
        while (end < size && !IsLineEnd(p[end])) ++end;
        // The whole run of line ends is consumed: for "A\r\n\r\nB", end is 1 and next is 5, which
        // leaves "B".
        uint32_t next = end;
        while (next < size && IsLineEnd(p[next])) ++next;
        Indirect line = IndirectInitialize(p, end);
        if (!line) return kTSErrMemory;
        // The line leaves the text before it is parsed, so a parse failure does not bring it back
        // on the next call.
        TSError err = IndirectSpliceData(text, 0, next, nullptr, 0);
        if (err != kTSNoError) {
            IndirectDeallocate(line);
            return err;
        }
        Hash* parsed = HashLoad(HASH_EXTENDED, line);
        IndirectDeallocate(line);
        if (!parsed) return kTSErrMemory;
        if (!HashIsEmpty(parsed)) {
            *message = parsed;
            return kTSNoError;
        }
        HashDispose(parsed);
    }
}

Indirect _MorlixFormatIndirect(const char* format, ...) {
    if (!format) return nullptr;
    // Held in 64 bits so that doubling cannot wrap before the test against UINT32_MAX.
    uint64_t room = uint64_t(std::strlen(format)) + 1024;
    Indirect h = nullptr;
    for (;;) {
        if (room > UINT32_MAX) break;
        if (!h)
            h = IndirectAllocate(uint32_t(room));
        else if (IndirectSetSize(h, uint32_t(room)) != kTSNoError)
            break;
        if (!h) return nullptr;
        // Formatting uses up the argument list, so each attempt starts it again.
        va_list args;
        va_start(args, format);
        StringFormatVarg(*h, uint32_t(room), format, args);
        va_end(args);
        const uint64_t length = std::strlen(*h);
        // The formatter writes at most room - 1 characters: a full room may have cut the text.
        if (length + 1 < room) {
            IndirectSetSize(h, uint32_t(length));
            return h;
        }
        // With a room of 1030, a length of 1028 is accepted, but 1029 may be a cut text and is
        // tried again with 2060.
        room *= 2;
    }
    IndirectDeallocate(h);
    return nullptr;
}
