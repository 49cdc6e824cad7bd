// Cursor images from 'CURS' resources: 16 rows of 16 one-bit pixels, a mask of
// the same shape and the hot spot, big-endian, 68 bytes.
#pragma once
#include <cstddef>
#include <cstdint>

struct SysCursorImage {
    uint16_t data[16];  // row by row, the leftmost pixel in the top bit: 1 is black
    uint16_t mask[16];  // where the cursor is opaque
    int16_t hotV;       // hot spot, row then column
    int16_t hotH;
};

constexpr size_t kSysCursorResourceSize = 68;

// Reads a 'CURS' resource of size bytes; false (nothing written) when it is
// shorter than 68 bytes or its hot spot lies outside the 16 x 16 image.
bool SysCursorDecode(const void* bytes, size_t size, SysCursorImage* out);
