// Received tracker bytes: as one datagram (plain or inflated) split into
// messages, and as a sequence of length-prefixed TCP pieces expanded on one
// receiving stream. Nothing may expand beyond one message's limit, and a
// failed stream stays failed.
#include <cstdlib>
#include <cstring>

#include "tessera/internal/tracker.h"

namespace {

void Split(Indirect text) {
    for (int lines = 0; lines < 10000; ++lines) {
        Hash* m = nullptr;
        if (_MorlixPacketExtract(text, &m) != kTSNoError || !m) return;
        if (HashIsEmpty(m)) abort();  // empty lines are skipped, never returned
        HashDispose(m);
    }
}

void Datagram(const uint8_t* data, size_t size, uint8_t compressed) {
    Indirect text = nullptr;
    TSError err = _MorlixPacketDecode(data, uint32_t(size), nullptr, compressed, &text);
    if (err != kTSNoError) {
        if (text) abort();
        return;
    }
    if (IndirectGetSize(text) > kMorlixMessageLimit && compressed &&
        !(size >= 6 && std::memcmp(data, "MORLIX", 6) == 0))
        abort();
    Split(text);
    IndirectDeallocate(text);
}

void Pieces(const uint8_t* data, size_t size) {
    ProgressiveState receive{};
    size_t at = 0;
    while (at + 2 <= size) {
        size_t length = 2 + ((size_t(data[at]) << 8) | data[at + 1]);
        if (length > size - at) length = size - at;
        Indirect text = nullptr;
        TSError err = _MorlixPacketDecode(data + at, uint32_t(length), &receive, 1, &text);
        at += length;
        if (err != kTSNoError) {
            if (text || receive.magic != kProgressiveFailed) abort();
            break;
        }
        if (IndirectGetSize(text) > kProgressivePieceLimit) abort();
        Split(text);
        IndirectDeallocate(text);
    }
    ProgressiveDispose(&receive);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    if (mode & 1)
        Pieces(data, size);
    else
        Datagram(data, size, uint8_t(mode & 2));
    return 0;
}
