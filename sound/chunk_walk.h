// The chunk walk of AIFF and WAVE containers.
#pragma once
#include <cstdint>

#include "tessera/core.h"

namespace sound {

struct Chunk {
    uint64_t data;  // offset of the chunk's data
    uint32_t size;
};

// Finds the first chunk with that identifier (as its four bytes read big-endian) in a
// container whose chunks start at offset 12 and end at end (at most the buffer's size).
// Every 8-byte chunk header must lie wholly before end, and the found chunk's data too;
// -7405 otherwise or when no such chunk exists.
TSError FindChunk(const uint8_t* bytes, uint64_t end, uint32_t id, bool bigSizes, Chunk* out);

}  // namespace sound
