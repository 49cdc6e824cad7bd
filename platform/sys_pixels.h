// A view of locked pixel storage as the host ports read and write it: where the
// pixels are, how a pixel is laid out, and for 8-bit pixels the colours and the
// nearest-colour table. The view owns nothing.
#pragma once
#include <cstdint>

#include "platform/sys_region.h"
#include "tessera/display.h"

// An 8-bit colour with alpha, the unit the port's kernels compute in.
struct SysRGBA {
    uint8_t a, r, g, b;
};
inline bool operator==(const SysRGBA& x, const SysRGBA& y) {
    return x.a == y.a && x.r == y.r && x.g == y.g && x.b == y.b;
}

struct SysPixels {
    uint8_t* base = nullptr;  // the pixel at (bounds.left, bounds.top); null: nothing to draw on
    int32_t rowBytes = 0;
    int32_t depth = 0;        // bits per pixel: 8, 16 or 32
    SysBox bounds{};          // the storage's own coordinates
    // Direct pixels: bit count and position of alpha, red, green and blue, in that
    // order, within the host-order 16- or 32-bit word. Unused for 8-bit pixels.
    uint8_t bits[4] = {};
    uint8_t shifts[4] = {};
    // 8-bit pixels: colour i of the palette (count entries; alpha is not read), and the
    // 4096-entry table indexed by the top four bits of red, green and blue giving the
    // nearest index.
    const DT_Color* colors = nullptr;
    int32_t colorCount = 0;
    const uint8_t* inverse = nullptr;
};

// A view of direct pixels in the layouts the ports know without an image record:
// depth 16 is 1-5-5-5 and depth 32 is 8-8-8-8, alpha highest.
SysPixels SysPixelsDirect(uint8_t* base, int32_t rowBytes, int32_t depth, const SysBox& bounds);

// The view's layout code (0x1555, 0x8888, 0x80008888, ...) for direct pixels, 8 for
// 8-bit pixels; two views with equal codes (and, for 8-bit, the same colours)
// exchange raw pixels.
uint32_t SysPixelsLayout(const SysPixels& pixels);

// When every direct pixel of src comes out in dst's layout as (pixel & *mask) | *fill, the
// same as decoding and encoding it: equal depths, and each channel of dst either where src
// has it at the same precision or missing from src (a missing alpha reads as opaque).
// False otherwise, and for 8-bit pixels.
bool SysPixelsMaskedCopy(const SysPixels& dst, const SysPixels& src, uint32_t* mask, uint32_t* fill);

// Reading and writing one pixel at storage coordinates known to lie inside bounds.
// Direct channels widen as field * (65535 / (2^n - 1)) >> 8 and narrow by dropping
// low bits; a view without an alpha channel reads as opaque. 8-bit pixels read their
// colour (alpha 255) and are written through the nearest-colour table.
SysRGBA SysPixelsRead(const SysPixels& pixels, int32_t x, int32_t y);
uint32_t SysPixelsEncode(const SysPixels& pixels, const SysRGBA& color);
SysRGBA SysPixelsDecode(const SysPixels& pixels, uint32_t value);
uint32_t SysPixelsReadRaw(const SysPixels& pixels, int32_t x, int32_t y);
void SysPixelsWriteRaw(const SysPixels& pixels, int32_t x, int32_t y, uint32_t value);
// Writes value into columns [x0, x1) of row y.
void SysPixelsFillRaw(const SysPixels& pixels, int32_t x0, int32_t x1, int32_t y, uint32_t value);
// Writes value into the box [x0, x1) x [y0, y1) of storage coordinates.
void SysPixelsFillBox(const SysPixels& pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      uint32_t value);

// 8-bit colours of the drawing service's 16-bit colours: the high byte of each.
inline SysRGBA SysRGBAOf(const RGBColor& c) {
    return SysRGBA{255, uint8_t(c.red >> 8), uint8_t(c.green >> 8), uint8_t(c.blue >> 8)};
}
// d + (s - d) * w / 255 rounded to nearest: the arithmetic of every weighted mix.
inline uint8_t SysMix(uint8_t s, uint8_t d, uint8_t w) {
    return uint8_t((s * w + d * (255 - w) + 127) / 255);
}
