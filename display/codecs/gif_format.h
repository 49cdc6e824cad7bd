// What the GIF reader and writer share: the signatures, the interlace passes, the bit
// masks of the code reader and the cursor that walks an image's rows in file order.
#pragma once
#include <cstdint>

#include "tessera/display.h"

extern const char gGIF87Signature[7];
extern const char gGIF89Signature[7];
extern const uint16_t gInterlaceOffsets[4];
extern const uint16_t gInterlaceJumps[4];
extern const uint32_t gBitMasks[17];

// LZW codes never grow past 12 bits, so no table holds more than this many entries.
constexpr int kGIFMaxCodes = 4096;

// Walks an image's rows in the order the file stores them (row by row, or the four
// interlace passes); the decoder's row writer and the encoder's pixel reader share it.
struct GIFImageCursor {
    uint8_t transparentIndex;
    uint8_t transparent;
    uint8_t interlaced;
    uint16_t pass;
    uint16_t width;
    uint16_t height;
    uint16_t column;
    uint16_t row;
    uint16_t rowsWritten;
    const DT_Palette* palette;  // direct pixels are read as this palette's nearest entries
};

// Moves the cursor's row to the next row in file order; the first row of a pass with no
// row inside the image is passed over.
inline void _GIFNextRow(GIFImageCursor* cursor) {
    if (!cursor->interlaced) {
        cursor->row++;
        return;
    }
    uint32_t y = uint32_t(cursor->row) + gInterlaceJumps[cursor->pass];
    while (y >= cursor->height && cursor->pass < 3) {
        cursor->pass++;
        y = gInterlaceOffsets[cursor->pass];
    }
    cursor->row = uint16_t(y > 0xFFFF ? 0xFFFF : y);
}
