// The one name boundary between the file tool and the disk.
//
// Inside the library a name is Mac Roman bytes, already unescaped, and may hold
// a "/" (never a ":", the old system's separator). On disk it is UTF-8, and the
// "/" is stored as ":". Every real-file call goes through these two functions.
#pragma once
#include <cstddef>
#include <cstdint>

// Longest on-disk name, in bytes, and longest escaped name, in characters.
constexpr size_t kSysNameMaxBytes = 255;
constexpr size_t kSysNameMaxEscaped = 255;

// Whether a byte of a name is escaped in path strings (as "%" and two hexadecimal digits):
// NUL, TAB, LF, CR, "%", "/", ":" and "\".
inline bool SysNameNeedsEscape(uint8_t c) {
    return c == 0 || c == 9 || c == 10 || c == 13 || c == '%' || c == '/' || c == ':' || c == '\\';
}
// Characters a name takes once escaped: the bytes above take three, every other byte one.
size_t SysNameEscapedLength(const uint8_t* name, size_t length);

// Mac Roman name -> on-disk UTF-8 name in out (room for kSysNameMaxBytes + 1,
// NUL-terminated). -7201 for "", ".", "..", a NUL or ":" byte, a name beginning
// "._" (the sidecars' names), a byte whose character does not come back to the
// same byte, an escaped length over 255, or a UTF-8 form over 255 bytes.
int32_t SysNameToDisk(const uint8_t* name, size_t length, char* out);

// On-disk name -> Mac Roman name in out (room for 256 bytes, NUL-terminated),
// its length in *length. -7201 when the name does not come back exactly (bad
// UTF-8, a character Mac Roman lacks), holds "/", is ".", ".." or a sidecar name,
// or escapes to more than 255 characters. Listings leave such names out.
int32_t SysNameFromDisk(const char* disk, size_t diskLength, uint8_t* out, size_t* length);

// Mac Roman case folding (A-Z and the accented letters to upper case); other bytes stay.
uint8_t SysNameFoldByte(uint8_t c);
// True when the names are equal after folding.
bool SysNameEqualFolded(const uint8_t* a, size_t aLength, const uint8_t* b, size_t bLength);
