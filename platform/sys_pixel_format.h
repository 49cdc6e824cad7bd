// Pixel formats of the 2-D drawing service: channel descriptors, the expansion of a
// channel to 8 bits and its reduction back, the nearest-colour table index, the
// packed colour word, and the wrapping 32-bit arithmetic that geometry relies on.
// Header-only: the blitters, image operations and codecs use these in their loops.
#pragma once
#include <cstdint>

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
