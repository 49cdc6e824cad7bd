/*
 * Converts names between Mac Roman bytes and the UTF-8 form used on disk, and compares them
 * without regard to case. Both directions refuse a character that would not survive the trip back,
 * swap "/" and ":", and limit the escaped length. Each builds its result in a local buffer and
 * copies it only at the end, so a failure leaves an empty string in out. Folding uses a table
 * built at compile time.
 */
#include "platform/sys_name.h"

#include <cstring>

#include "platform/sys_utf16.h"
#include "tessera/core.h"

namespace {

// The Mac Roman byte of a character, when the character comes back to it.
bool MacByteOf(uint32_t codePoint, uint8_t* out) {
    // Zero counts as no match, and the reverse lookup rejects a byte that stands for some other
    // code point.
    uint8_t b = uint8_t(UnicodePoint2Char8(codePoint));
    if (b == 0 || Char8_2UnicodePoint(b) != codePoint) return false;
    *out = b;
    return true;
}

// Handles code points up to U+FFFF, so at most three bytes each; SysNameToDisk sizes its buffer on
// that. U+00E9 takes the two-byte branch and gives C3 A9.
size_t EncodeUTF8(uint32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    out[0] = char(0xE0 | (cp >> 12));
    out[1] = char(0x80 | ((cp >> 6) & 0x3F));
    out[2] = char(0x80 | (cp & 0x3F));
    return 3;
}

// One strictly well-formed UTF-8 character at s (no overlong forms, no
// surrogates, nothing above U+10FFFF); 0 when the bytes are not one.
size_t DecodeUTF8(const uint8_t* s, size_t n, uint32_t* cp) {
    // Reads a byte unchecked, so n must be at least 1; the loop in SysNameFromDisk ensures it.
    uint8_t c = s[0];
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    size_t len;
    // The smallest value that needs this many bytes. C0 AF decodes to 0x2F, below 0x80, and is
    // refused as overlong.
    uint32_t min;
    if ((c & 0xE0) == 0xC0) {
        len = 2, min = 0x80, *cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, min = 0x800, *cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, min = 0x10000, *cp = c & 0x07;
    } else {
        return 0;
    }
    // Must precede the loop, or a name cut inside a character would be read past its end.
    if (n < len) return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        *cp = (*cp << 6) | (s[i] & 0x3F);
    }
    if (*cp < min || *cp > 0x10FFFF || SysIsSurrogate(*cp)) return 0;
    return len;
}

bool IsDots(const uint8_t* s, size_t n) {
    return (n == 1 && s[0] == '.') || (n == 2 && s[0] == '.' && s[1] == '.');
}

bool IsSidecarName(const uint8_t* s, size_t n) { return n >= 2 && s[0] == '.' && s[1] == '_'; }

// Lower- to upper-case pairs of Mac Roman beyond ASCII.
constexpr uint8_t kFoldPairs[][2] = {
    {0x8A, 0x80}, {0x8C, 0x81}, {0x8D, 0x82}, {0x8E, 0x83}, {0x96, 0x84}, {0x9A, 0x85},
    {0x9F, 0x86}, {0x88, 0xCB}, {0x8B, 0xCC}, {0x9B, 0xCD}, {0xCF, 0xCE}, {0xD8, 0xD9},
    {0xBE, 0xAE}, {0xBF, 0xAF}, {0x87, 0xE7}, {0x89, 0xE5}, {0x90, 0xE6}, {0x91, 0xE8},
    {0x8F, 0xE9}, {0x92, 0xEA}, {0x94, 0xEB}, {0x95, 0xEC}, {0x93, 0xED}, {0x97, 0xEE},
    {0x99, 0xEF}, {0x98, 0xF1}, {0x9C, 0xF2}, {0x9E, 0xF3}, {0x9D, 0xF4},
};

struct FoldTable {
    uint8_t map[256];
    constexpr FoldTable() : map() {
        // Identity goes in first, so bytes without an upper-case partner fold to themselves.
        for (int i = 0; i < 256; ++i) map[i] = uint8_t(i);
        for (int c = 'a'; c <= 'z'; ++c) map[c] = uint8_t(c - 'a' + 'A');
        for (const auto& p : kFoldPairs) map[p[0]] = p[1];
    }
};
constexpr FoldTable kFold;

}  // namespace

size_t SysNameEscapedLength(const uint8_t* name, size_t length) {
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) n += SysNameNeedsEscape(name[i]) ? 3 : 1;
    return n;
}

int32_t SysNameToDisk(const uint8_t* name, size_t length, char* out) {
    out[0] = 0;
    if (length == 0 || IsDots(name, length) || IsSidecarName(name, length)) return -7201;
    // Escaping never shortens a name, so this also caps length at 255 and keeps the loop below
    // inside buffer.
    if (SysNameEscapedLength(name, length) > kSysNameMaxEscaped) return -7201;
    char buffer[kSysNameMaxBytes * 3 + 1];
    size_t used = 0;
    for (size_t i = 0; i < length; ++i) {
        uint8_t b = name[i];
        if (b == 0 || b == ':') return -7201;
        // A ":" byte was refused just above, so a ":" on disk can only mean "/".
        if (b == '/') {
            buffer[used++] = ':';
            continue;
        }
        uint32_t cp = Char8_2UnicodePoint(b);
        if (uint8_t(UnicodePoint2Char8(cp)) != b) return -7201;
        used += EncodeUTF8(cp, buffer + used);
    }
    // The limit is on UTF-8 bytes: 128 letters of two bytes each make 256 and are refused.
    if (used > kSysNameMaxBytes) return -7201;
    std::memcpy(out, buffer, used);
    out[used] = 0;
    return 0;
}

int32_t SysNameFromDisk(const char* disk, size_t diskLength, uint8_t* out, size_t* length) {
    out[0] = 0;
    *length = 0;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(disk);
    if (diskLength == 0 || diskLength > kSysNameMaxBytes || IsDots(s, diskLength) ||
        IsSidecarName(s, diskLength))
        return -7201;
    uint8_t buffer[kSysNameMaxBytes];
    size_t used = 0;
    size_t escaped = 0;
    for (size_t i = 0; i < diskLength;) {
        uint32_t cp;
        size_t step = DecodeUTF8(s + i, diskLength - i, &cp);
        // A step of 0 must leave here, since the loop would otherwise stand still.
        if (step == 0 || cp == '/' || cp == 0) return -7201;
        uint8_t b;
        if (cp == ':') {
            b = '/';
        } else if (!MacByteOf(cp, &b)) {
            return -7201;
        }
        escaped += SysNameNeedsEscape(b) ? 3 : 1;
        if (escaped > kSysNameMaxEscaped) return -7201;
        buffer[used++] = b;
        i += step;
    }
    std::memcpy(out, buffer, used);
    // Each character takes at least one disk byte, so used is at most 255 and the NUL fits.
    out[used] = 0;
    *length = used;
    return 0;
}

uint8_t SysNameFoldByte(uint8_t c) { return kFold.map[c]; }

bool SysNameEqualFolded(const uint8_t* a, size_t aLength, const uint8_t* b, size_t bLength) {
    // Folding maps one byte to one byte, so names of different lengths cannot match.
    if (aLength != bLength) return false;
    for (size_t i = 0; i < aLength; ++i)
        if (kFold.map[a[i]] != kFold.map[b[i]]) return false;
    return true;
}
