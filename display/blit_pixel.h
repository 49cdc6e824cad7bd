// Per-pixel pieces of the blitters: reading, blending and writing pixels through
// 8-bit channels. Per-image constants are gathered once per call.
#pragma once
#include <cstdint>

#include "display/blit.h"
#include "platform/sys_pixel_format.h"

namespace blit {

// A colour in 8-bit channels.
struct Rgba {
    uint32_t a, r, g, b;
};

// The constants of one image's layout, read once per call.
struct Layout {
    int bytes;
    uint32_t shift[4];
    uint32_t mask[4];
    uint32_t mult[4];
    uint32_t bits[4];
    uint32_t alphaOnes;   // the alpha channel all ones, at its shift (0 without one)
    uint32_t colourMask;  // red, green and blue masks at their shifts

    explicit Layout(const DT_ImageRecord* image) {
        bytes = image->bytesPerPixel;
        for (int c = 0; c < 4; ++c) {
            shift[c] = image->shifts[c];
            mask[c] = image->masks[c];
            mult[c] = image->multipliers[c];
            bits[c] = image->bits[c];
        }
        alphaOnes = mask[kSysAlpha] << shift[kSysAlpha];
        colourMask = (mask[kSysRed] << shift[kSysRed]) | (mask[kSysGreen] << shift[kSysGreen]) |
                     (mask[kSysBlue] << shift[kSysBlue]);
    }

    uint32_t Expand(uint32_t pixel, int c) const { return (((pixel >> shift[c]) & mask[c]) * mult[c]) >> 8; }
    uint32_t Reduce(uint32_t value, int c) const { return bits[c] ? (value >> (8 - bits[c])) << shift[c] : 0; }
    Rgba Colour(uint32_t pixel) const {
        return {Expand(pixel, kSysAlpha), Expand(pixel, kSysRed), Expand(pixel, kSysGreen), Expand(pixel, kSysBlue)};
    }
};

// Pixels of B bytes (0: the layout's own count) as words.
template <int B>
inline uint32_t Load(const uint8_t* p, int bytes) {
    return SysLoadPixel(p, B ? B : bytes);
}
template <int B>
inline void Store(uint8_t* p, int bytes, uint32_t v) {
    SysStorePixel(p, B ? B : bytes, v);
}

// One channel of a blend: d + trunc((s - d) * w / 256), truncating toward zero.
inline uint32_t Blend(uint32_t s, uint32_t d, uint32_t w) {
    const int32_t product = (int32_t(s) - int32_t(d)) * int32_t(w);
    const int32_t step = product < 0 ? (product + 255) >> 8 : product >> 8;
    return uint32_t(int32_t(d) + step);
}

inline uint32_t Weight(uint32_t coverage) { return coverage + ((coverage >> 7) & 1); }

}  // namespace blit
