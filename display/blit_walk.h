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
    uint32_t errorV = p.errorV;
    uint32_t tileRow = p.tileRow;
    for (uint32_t y = 0; y < p.rows; ++y) {
        uint8_t* d = dstRow;
        const uint8_t* s = srcRow;
        const uint8_t* m = maskRow;
        uint32_t errorH = p.errorH;
        uint32_t tileColumn = p.tileColumn;
        for (uint32_t x = 0; x < p.columns; ++x) {
            pixel(d, s, m);
            d += dstBytes;
            if constexpr (Op == kDTBlitOpBlit) {
                s += srcBytes;
                if constexpr (UsesMask) ++m;
            } else if constexpr (Op == kDTBlitOpScale) {
                errorH += p.srcColumns;
                while (errorH >= p.dstColumns) {
                    s += srcBytes;
                    if constexpr (UsesMask) ++m;
                    errorH -= p.dstColumns;
                }
            } else {
                s += srcBytes;
                if constexpr (UsesMask) ++m;
                if (++tileColumn == p.tileWidth) {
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
            errorV += p.srcRows;
            while (errorV >= p.dstRows) {
                srcRow += srcRowBytes;
                if constexpr (UsesMask) maskRow += maskRowBytes;
                errorV -= p.dstRows;
            }
        } else {
            srcRow += srcRowBytes;
            if constexpr (UsesMask) maskRow += maskRowBytes;
            if (++tileRow == p.tileHeight) {
                srcRow -= intptr_t(tileRow) * srcRowBytes;
                if constexpr (UsesMask) maskRow -= intptr_t(tileRow) * maskRowBytes;
                tileRow = 0;
            }
        }
    }
}

}  // namespace blit
