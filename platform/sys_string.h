// The system string behind CFStringRef: reference-counted UTF-16 text. Its
// UTF-8 form is kept beside it for the host services that take names as bytes
// (symbol lookup); the 8-bit encodings the library knows are the core's concern.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

struct SysString {
    std::atomic<uint32_t> refcount;
    std::string bytes;     // UTF-8
    std::u16string units;  // the text, host order
};

// A new string (reference count 1); null when memory runs out. From UTF-8
// bytes (each byte of a malformed sequence reads as U+FFFD), or from UTF-16
// units (a lone surrogate is kept in the units and shows as U+FFFD in the bytes).
SysString* SysStringCreate(const char* bytes, size_t length);
SysString* SysStringCreateFromCString(const char* text);
SysString* SysStringCreateWithCharacters(const uint16_t* units, size_t count);
SysString* SysStringRetain(SysString* string);
// Drops one reference; the last one frees the string. Null is ignored.
void SysStringRelease(SysString* string);
// The bytes, NUL-terminated; null for a null string.
const char* SysStringCString(const SysString* string);
// The number of UTF-16 units; 0 for a null string.
size_t SysStringGetLength(const SysString* string);
// The units, followed by a zero unit; null for a null string.
const uint16_t* SysStringGetCharactersPtr(const SysString* string);
