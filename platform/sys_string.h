// The system string behind CFStringRef: reference-counted text. For now it holds
// UTF-8 bytes; the UTF-16 string functions build on it.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

struct SysString {
    std::atomic<uint32_t> refcount;
    std::string bytes;
};

// A new string (reference count 1) holding a copy of the bytes; null when memory runs out.
SysString* SysStringCreate(const char* bytes, size_t length);
SysString* SysStringCreateFromCString(const char* text);
SysString* SysStringRetain(SysString* string);
// Drops one reference; the last one frees the string. Null is ignored.
void SysStringRelease(SysString* string);
// The bytes, NUL-terminated; null for a null string.
const char* SysStringCString(const SysString* string);
