/*
 * Steps from header to header in 64-bit offsets, so a size near 4 GiB cannot wrap the walk back
 * into the buffer.
 */
#include "sound/chunk_walk.h"

#include "sound/byte_order.h"
#include "tessera/sound.h"

namespace sound {

TSError FindChunk(const uint8_t* bytes, uint64_t end, uint32_t id, bool bigSizes, Chunk* out) {
    uint64_t offset = 12;
    while (offset + 8 <= end) {
        const uint32_t chunkId = Load32(bytes + offset, true);
        const uint32_t size = Load32(bytes + offset + 4, bigSizes);
        if (chunkId == id) {
            if (uint64_t(size) > end - offset - 8) return kSTErrBadChunks;
            out->data = offset + 8;
            out->size = size;
            return kTSNoError;
        }
        offset += 8 + uint64_t(size);
        // Chunks start at even offsets: 5 data bytes at 20 end at 25, so the next header is at 26.
        if (offset & 1) ++offset;
    }
    return kSTErrBadChunks;
}

}  // namespace sound
