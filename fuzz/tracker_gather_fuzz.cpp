// A TCP tracker stream cut into pieces the way the buffered stream does it: bytes
// arrive in chunks (their sizes from the input) into a 4096-byte element, the
// gather procedure names the first whole piece, and the piece is expanded on one
// receiving stream. Output stays within the piece limit; the first failure ends it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tessera/internal/tracker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t chunk = 1 + data[0] % 64;
    ++data, --size;
    std::vector<uint8_t> block(sizeof(StreamElement) + 4096);
    auto* e = reinterpret_cast<StreamElement*>(block.data());
    e->capacity = 4096;
    e->length = 0;
    ProgressiveState receive{};
    size_t at = 0;
    bool failed = false;
    while (!failed && (at < size || e->length)) {
        const size_t take = std::min({chunk, size - at, size_t(e->capacity - e->length)});
        std::memcpy(e->data + e->length, data + at, take);
        e->length += uint32_t(take), at += take;
        const uint32_t piece = _MorlixBufferCallback(0, 0, e, 0);
        if (piece > e->length) {
            if (take == 0) break;  // incomplete and nothing more comes
            continue;
        }
        if (piece < 2 || piece > e->capacity) abort();
        Indirect text = nullptr;
        const uint32_t declared = 2u + (uint32_t(e->data[0]) << 8 | e->data[1]);
        if (declared > piece) {
            failed = true;  // the connection goes offline here
        } else if (_MorlixPacketDecode(e->data, piece, &receive, 1, &text) != kTSNoError) {
            if (text || receive.magic != kProgressiveFailed) abort();
            failed = true;
        } else {
            if (IndirectGetSize(text) > kProgressivePieceLimit) abort();
            for (;;) {
                Hash* m = nullptr;
                if (_MorlixPacketExtract(text, &m) != kTSNoError || !m) break;
                HashDispose(m);
            }
            IndirectDeallocate(text);
        }
        std::memmove(e->data, e->data + piece, e->length - piece);
        e->length -= piece;
    }
    ProgressiveDispose(&receive);
    return 0;
}
