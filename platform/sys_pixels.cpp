/*
 * Reads, writes and fills pixels in the storage a SysPixels view describes, and converts between
 * raw pixel values and 8-bit colours. Address turns storage coordinates into a byte pointer
 * without checking them against the bounds, so callers clip first. Reading a colour is a raw read
 * followed by a decode; writing one is an encode followed by a raw write or fill. For 8-bit views
 * the conversions go through the palette and the nearest-colour table, for deeper views through
 * each channel's bit count and shift.
 */
#include "platform/sys_pixels.h"

#include <algorithm>
#include <cstring>

#include <pixman.h>

namespace {

// field * (65535 / (2^n - 1)) >> 8: a channel of n bits widened to 8.
constexpr uint16_t kWiden[9] = {0, 65535, 21845, 9362, 4369, 2114, 1040, 516, 257};

// The multiplier takes a full field to 255: for 5 bits, 31 * 2114 = 65534, and >> 8 gives 255,
// while a field of 16 gives 132.
inline uint8_t Widen(uint32_t field, uint8_t bits) {
    return bits == 0 ? 0 : uint8_t((field * kWiden[bits]) >> 8);
}

// Rows and columns count from the view's top-left corner: with bounds.left -4 in a 32-bit view, x
// = -2 lies 8 bytes into its row.
inline uint8_t* Address(const SysPixels& p, int32_t x, int32_t y) {
    return p.base + ptrdiff_t(y - p.bounds.top) * p.rowBytes +
           ptrdiff_t(x - p.bounds.left) * (p.depth / 8);
}

// Writes value into the first n pixels of each of rows rows from row on.
template <typename Pixel>
void FillRows(uint8_t* row, int32_t rowBytes, int32_t rows, size_t n, Pixel value) {
    for (int32_t y = 0; y < rows; ++y, row += rowBytes) {
        Pixel* to = reinterpret_cast<Pixel*>(row);  // rows are aligned to their pixels
        if (n == 1) *to = value;
        else std::fill_n(to, n, value);
    }
}

}  // namespace

SysPixels SysPixelsDirect(uint8_t* base, int32_t rowBytes, int32_t depth, const SysBox& bounds) {
    SysPixels p;
    p.base = base;
    p.rowBytes = rowBytes;
    p.depth = depth;
    p.bounds = bounds;
    const uint8_t n = depth == 16 ? 5 : 8;
    const uint8_t a = depth == 16 ? 1 : 8;
    p.bits[0] = a, p.bits[1] = n, p.bits[2] = n, p.bits[3] = n;
    // Channels stack upwards from blue: shifts 0, 5, 10, 15 at depth 16, and 0, 8, 16, 24
    // otherwise.
    p.shifts[3] = 0, p.shifts[2] = n, p.shifts[1] = uint8_t(2 * n), p.shifts[0] = uint8_t(3 * n);
    return p;
}

uint32_t SysPixelsLayout(const SysPixels& p) {
    if (p.depth == 8) return 8;
    uint32_t code = (uint32_t(p.bits[0]) << 12) | (p.bits[1] << 8) | (p.bits[2] << 4) | p.bits[3];
    // Bit counts alone cannot tell the two channel orders apart, so the top bit marks alpha lying
    // below blue: 8-8-8-8 with alpha at 24 gives 0x8888, with alpha at 0 and blue at 24 it gives
    // 0x80008888.
    if (p.bits[0] && p.shifts[0] < p.shifts[3]) code |= 0x80000000u;
    return code;
}

// From 5-5-5 without alpha to 1-5-5-5 at the same colour shifts, mask becomes 0x7FFF and fill
// 0x8000. Both outputs are written only on success.
bool SysPixelsMaskedCopy(const SysPixels& dst, const SysPixels& src, uint32_t* mask, uint32_t* fill) {
    if (src.depth == 8 || dst.depth != src.depth) return false;
    uint32_t keep = 0, add = 0;
    for (int i = 0; i < 4; ++i) {
        const uint8_t n = dst.bits[i];
        // Bits of a channel that dst lacks enter neither mask, so they come out as 0, just as
        // encoding leaves them.
        if (n == 0) continue;
        const uint32_t field = ((1u << n) - 1) << dst.shifts[i];
        // A field widened and narrowed again at its own precision comes back unchanged.
        if (src.bits[i] == n && src.shifts[i] == dst.shifts[i]) keep |= field;
        else if (src.bits[i] == 0) add |= i == 0 ? field : 0;  // opaque, or a colour of 0
        else return false;
    }
    *mask = keep;
    *fill = add;
    return true;
}

uint32_t SysPixelsReadRaw(const SysPixels& p, int32_t x, int32_t y) {
    const uint8_t* a = Address(p, x, y);
    switch (p.depth) {
        case 8: return *a;
        case 16: {
            uint16_t v;
            std::memcpy(&v, a, 2);
            return v;
        }
        default: {
            uint32_t v;
            std::memcpy(&v, a, 4);
            return v;
        }
    }
}

void SysPixelsWriteRaw(const SysPixels& p, int32_t x, int32_t y, uint32_t value) {
    uint8_t* a = Address(p, x, y);
    switch (p.depth) {
        case 8: *a = uint8_t(value); break;
        case 16: {
            const uint16_t v = uint16_t(value);
            std::memcpy(a, &v, 2);
            break;
        }
        default: std::memcpy(a, &value, 4); break;
    }
}

void SysPixelsFillRaw(const SysPixels& p, int32_t x0, int32_t x1, int32_t y, uint32_t value) {
    // An inverted span must stop here, because a negative width converted to size_t would become a
    // huge count.
    if (x0 >= x1) return;
    uint8_t* a = Address(p, x0, y);
    const size_t n = size_t(x1 - x0);
    switch (p.depth) {
        case 8: std::memset(a, int(value & 0xFF), n); break;
        case 16: {
            uint16_t* row = reinterpret_cast<uint16_t*>(a);  // rows are 2-byte aligned
            std::fill_n(row, n, uint16_t(value));
            break;
        }
        default: {
            uint32_t* row = reinterpret_cast<uint32_t*>(a);
            std::fill_n(row, n, value);
            break;
        }
    }
}

void SysPixelsFillBox(const SysPixels& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      uint32_t value) {
    if (x0 >= x1 || y0 >= y1) return;
    // pixman's fill takes whole 32-bit words per row; it pays for its set-up only on large
    // boxes, not on lines.
    constexpr int64_t kPixmanFillArea = 4096;
    const size_t n = size_t(x1 - x0);
    // pixman counts the stride in 32-bit words, hence the multiple-of-4 tests, and takes the box
    // relative to base. When it declines by returning false, the plain loops below do the work.
    if (int64_t(n) * (y1 - y0) >= kPixmanFillArea && p.rowBytes % 4 == 0 &&
        reinterpret_cast<uintptr_t>(p.base) % 4 == 0 &&
        pixman_fill(reinterpret_cast<uint32_t*>(p.base), p.rowBytes / 4, p.depth,
                    x0 - p.bounds.left, y0 - p.bounds.top, x1 - x0, y1 - y0, value))
        return;
    uint8_t* row = Address(p, x0, y0);
    switch (p.depth) {
        case 8: FillRows(row, p.rowBytes, y1 - y0, n, uint8_t(value)); break;
        case 16: FillRows(row, p.rowBytes, y1 - y0, n, uint16_t(value)); break;
        default: FillRows(row, p.rowBytes, y1 - y0, n, value); break;
    }
}

SysRGBA SysPixelsDecode(const SysPixels& p, uint32_t value) {
    if (p.depth == 8) {
        // An index past the palette, or a view without one, decodes to opaque black.
        if (int32_t(value) >= p.colorCount || !p.colors) return SysRGBA{255, 0, 0, 0};
        const DT_Color& c = p.colors[value];
        return SysRGBA{255, c.red, c.green, c.blue};
    }
    uint8_t c[4];
    for (int i = 0; i < 4; ++i) {
        const uint32_t mask = (1u << p.bits[i]) - 1;
        c[i] = Widen((value >> p.shifts[i]) & mask, p.bits[i]);
    }
    // Widen turns a missing channel into 0, which is right for a colour, but a missing alpha has
    // to read as opaque.
    return SysRGBA{p.bits[0] ? c[0] : uint8_t(255), c[1], c[2], c[3]};
}

uint32_t SysPixelsEncode(const SysPixels& p, const SysRGBA& color) {
    if (p.depth == 8) {
        if (!p.inverse) return 0;
        // Red 0xFF, green 0x80, blue 0x10 look up entry 0xF81.
        return p.inverse[((color.r >> 4) << 8) | ((color.g >> 4) << 4) | (color.b >> 4)];
    }
    // In 1-5-5-5, opaque red 255, green 128, blue 0 becomes 0x8000 | 0x7C00 | 0x0200 = 0xFE00.
    const uint8_t c[4] = {color.a, color.r, color.g, color.b};
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        if (p.bits[i]) value |= uint32_t(c[i] >> (8 - p.bits[i])) << p.shifts[i];
    return value;
}

SysRGBA SysPixelsRead(const SysPixels& p, int32_t x, int32_t y) {
    return SysPixelsDecode(p, SysPixelsReadRaw(p, x, y));
}
