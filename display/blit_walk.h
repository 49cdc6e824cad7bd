// How the three blitter operations walk the source while they visit every
// destination pixel: one to one, by error terms (scaling) or wrapping at the
// tile's edges. The pixel work is the caller's functor: f(dst, src, mask).
#pragma once
#include <cstdint>

#include "display/blit.h"

namespace blit {

template <DT_BlitOp Op, bool UsesMask, class PixelFn>
inline void Walk(const DT_BlitParams& p, int srcBytes, int dstBytes, PixelFn&& pixel) {
    const intptr_t srcRowBytes = p.source->rowBytes;
    const intptr_t dstRowBytes = p.destination->rowBytes;
    const intptr_t maskRowBytes = p.mask ? p.mask->rowBytes : srcRowBytes;
    uint8_t* dstRow = p.dstPixels;
    const uint8_t* srcRow = p.srcPixels;
    const uint8_t* maskRow = UsesMask ? p.maskPixels : nullptr;
    // The call's numbers as locals: stores through the pixel pointers could otherwise
    // alias them and make every iteration read them again.
    const uint32_t rows = p.rows, columns = p.columns;
    const uint32_t srcColumns = p.srcColumns, dstColumns = p.dstColumns;
    const uint32_t srcRows = p.srcRows, dstRows = p.dstRows;
    const uint32_t tileWidth = p.tileWidth, tileHeight = p.tileHeight;
    const uint32_t startErrorH = p.errorH, startTileColumn = p.tileColumn;
    uint32_t errorV = p.errorV;
    uint32_t tileRow = p.tileRow;
    for (uint32_t y = 0; y < rows; ++y) {
        uint8_t* d = dstRow;
        const uint8_t* s = srcRow;
        const uint8_t* m = maskRow;
        uint32_t errorH = startErrorH;
        uint32_t tileColumn = startTileColumn;
        for (uint32_t x = 0; x < columns; ++x) {
            pixel(d, s, m);
            d += dstBytes;
            if constexpr (Op == kDTBlitOpBlit) {
                s += srcBytes;
                if constexpr (UsesMask) ++m;
            } else if constexpr (Op == kDTBlitOpScale) {
                errorH += srcColumns;
                while (errorH >= dstColumns) {
                    s += srcBytes;
                    if constexpr (UsesMask) ++m;
                    errorH -= dstColumns;
                }
            } else {
                s += srcBytes;
                if constexpr (UsesMask) ++m;
                if (++tileColumn == tileWidth) {
                    s -= intptr_t(tileColumn) * srcBytes;
                    if constexpr (UsesMask) m -= tileColumn;
                    tileColumn = 0;
                }
            }
        }
        dstRow += dstRowBytes;
        if constexpr (Op == kDTBlitOpBlit) {
            srcRow += srcRowBytes;
            if constexpr (UsesMask) maskRow += maskRowBytes;
        } else if constexpr (Op == kDTBlitOpScale) {
            errorV += srcRows;
            while (errorV >= dstRows) {
                srcRow += srcRowBytes;
                if constexpr (UsesMask) maskRow += maskRowBytes;
                errorV -= dstRows;
            }
        } else {
            srcRow += srcRowBytes;
            if constexpr (UsesMask) maskRow += maskRowBytes;
            if (++tileRow == tileHeight) {
                srcRow -= intptr_t(tileRow) * srcRowBytes;
                if constexpr (UsesMask) maskRow -= intptr_t(tileRow) * maskRowBytes;
                tileRow = 0;
            }
        }
    }
}

}  // namespace blit
