// Pixel formats of the 2-D drawing service: channel descriptors, the expansion of a
// channel to 8 bits and its reduction back, the nearest-colour table index, pixel
// words in memory, and the wrapping 32-bit arithmetic that geometry relies on.
// Header-only: the blitters, image operations and codecs use these in their loops.
//
// A pixel of 2 or 4 bytes is a host-order (little-endian) word; a channel of n bits sits
// at its shift. A one-byte pixel is a palette index, and a palette entry (the bytes
// alpha, red, green, blue) read as a host-order word is a pixel of the layout with all
// four channels 8 bits wide at shifts alpha 0, red 8, green 16, blue 24.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "pixel words are little-endian");

// Channel order of every per-channel array.
enum SysChannel { kSysAlpha = 0, kSysRed = 1, kSysGreen = 2, kSysBlue = 3 };

// The layout of a pixel: per channel its bit count, its position, (1 << bits) - 1 and the
// multiplier that scales the field to 16 bits (65535 / (2^bits - 1), 0 for no bits).
struct SysChannels {
    uint8_t bits[4];
    uint8_t shifts[4];
    uint8_t masks[4];
    uint16_t multipliers[4];
};

constexpr uint16_t SysChannelMultiplier(unsigned bits) {
    return bits == 0 ? 0 : static_cast<uint16_t>(65535u / ((1u << bits) - 1u));
}

// A channel of a pixel, expanded to 8 bits: field x multiplier >> 8. For every width from
// 1 to 8, SysReduceChannel of the result gives the field back.
inline uint8_t SysExpandChannel(uint32_t pixel, uint8_t shift, uint8_t mask, uint16_t multiplier) {
    return static_cast<uint8_t>((((pixel >> shift) & mask) * uint32_t(multiplier)) >> 8);
}

// An 8-bit channel value reduced to bits and placed at its shift (0 for no bits).
inline uint32_t SysReduceChannel(uint8_t value, uint8_t bits, uint8_t shift) {
    return bits == 0 ? 0 : (uint32_t(value) >> (8 - bits)) << shift;
}

// The entry of the 4096-entry nearest-colour table for a colour: the top four bits of
// red, green and blue.
inline uint32_t SysInverseIndex(uint8_t red, uint8_t green, uint8_t blue) {
    return ((uint32_t(red) & 0xF0) << 4) | (uint32_t(green) & 0xF0) | (uint32_t(blue) >> 4);
}

// A palette entry as a pixel word (alpha in the lowest byte) and back.
template <class Color>
inline uint32_t SysColorToWord(const Color& color) {
    static_assert(sizeof(Color) == 4);
    uint32_t word;
    std::memcpy(&word, &color, 4);
    return word;
}
template <class Color>
inline Color SysWordToColor(uint32_t word) {
    static_assert(sizeof(Color) == 4);
    Color color;
    std::memcpy(&color, &word, 4);
    return color;
}

// The packed 0xAARRGGBB form from the four bytes, and the bytes from it.
inline uint32_t SysPackARGB(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

// Pixels of 1 to 4 bytes in memory, lowest byte first.
inline uint32_t SysLoadPixel(const uint8_t* p, int bytes) {
    switch (bytes) {
        case 1: return p[0];
        case 2: { uint16_t v; std::memcpy(&v, p, 2); return v; }
        case 3: return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
        default: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    }
}
inline void SysStorePixel(uint8_t* p, int bytes, uint32_t value) {
    switch (bytes) {
        case 1: p[0] = static_cast<uint8_t>(value); break;
        case 2: { const auto v = static_cast<uint16_t>(value); std::memcpy(p, &v, 2); break; }
        case 3:
            p[0] = static_cast<uint8_t>(value);
            p[1] = static_cast<uint8_t>(value >> 8);
            p[2] = static_cast<uint8_t>(value >> 16);
            break;
        default: std::memcpy(p, &value, 4); break;
    }
}

// Coordinates wrap as plain 32-bit integers; signed overflow is undefined in C++, so
// the sums are formed in unsigned arithmetic.
inline int32_t SysWrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t SysWrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline int16_t SysClamp16(int64_t v) {
    return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
}
// The low 16 bits of a value, as a signed 16-bit number.
inline int16_t SysLow16(int32_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v)));
}
