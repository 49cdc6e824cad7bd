// Unit tests shared by the UTF-16 string files: what a surrogate is, and how
// one character is read and written.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/sys_utf16.h"
#include "tessera/core.h"

namespace ustring {

inline bool IsHigh(uint32_t u) { return SysIsHighSurrogate(u); }
inline bool IsLow(uint32_t u) { return SysIsLowSurrogate(u); }
inline bool IsSurrogate(uint32_t u) { return SysIsSurrogate(u); }
inline uint32_t Combine(uint32_t high, uint32_t low) { return SysCombineSurrogates(high, low); }

// The character at s and its unit count (1 or 2). A high surrogate pairs only
// with a low one after it, so a lone high before the terminator is read alone
// and no walk ever steps over the terminator by pairing with it.
inline uint32_t Read(const UString* s, size_t* units) {
    uint32_t u = s[0];
    if (IsHigh(u) && IsLow(s[1])) {
        *units = 2;
        return Combine(u, s[1]);
    }
    *units = 1;
    return u;
}

// Units a code point takes when written.
inline uint32_t UnitsOf(uint32_t c) { return c > 0xFFFFu ? 2u : 1u; }

// Writes one character (a pair above U+FFFF); returns the next position.
inline UString* Write(UString* d, uint32_t c) {
    if (c > 0xFFFFu) {
        d[0] = UString(0xD7C0u + (c >> 10));
        d[1] = UString(0xDC00u + (c & 0x3FFu));
        return d + 2;
    }
    d[0] = UString(c);
    return d + 1;
}

// Unit length up to the terminator.
inline size_t Length(const UString* s) {
    const UString* p = s;
    while (*p) ++p;
    return size_t(p - s);
}

}  // namespace ustring
