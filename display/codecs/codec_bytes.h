// Little-endian fields, image size limits and cursor skips shared by the codecs.
#pragma once
#include <cstdint>

#include "tessera/display.h"

namespace tessera::codecs {

inline uint16_t ReadLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t ReadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void WriteLE16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void WriteLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// Whether DT_ImageCreate can hold an image of this size at the origin: each side 1 to
// 32767 and at most kDTImageMaxPixels pixels.
inline bool FitsImageLimits(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= 32767 && height <= 32767 &&
           width * height <= int64_t(kDTImageMaxPixels);
}

// Passes over count bytes: -7302 when fewer remain.
inline TSError SkipBytes(DT_Buffer* cursor, uint64_t count) {
    if (cursor->position + count > cursor->size) return kDTErrData;
    cursor->position += uint32_t(count);
    return kTSNoError;
}

}  // namespace tessera::codecs
