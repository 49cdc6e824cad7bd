// UTF-16 surrogates, for every layer that reads or writes UTF-16 units or checks code points.
#pragma once
#include <cstdint>

inline bool SysIsHighSurrogate(uint32_t c) { return c >= 0xD800u && c <= 0xDBFFu; }
inline bool SysIsLowSurrogate(uint32_t c) { return c >= 0xDC00u && c <= 0xDFFFu; }
inline bool SysIsSurrogate(uint32_t c) { return c >= 0xD800u && c <= 0xDFFFu; }
// The character a high and a low surrogate stand for together.
inline uint32_t SysCombineSurrogates(uint32_t high, uint32_t low) {
    return 0x10000u + ((high - 0xD800u) << 10) + (low - 0xDC00u);
}
