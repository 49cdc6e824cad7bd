#include "platform/sys_string.h"

#include <cstring>
#include <new>

SysString* SysStringCreate(const char* bytes, size_t length) {
    if (!bytes && length) return nullptr;
    auto* string = new (std::nothrow) SysString;
    if (!string) return nullptr;
    string->refcount.store(1);
    try {
        string->bytes.assign(bytes, length);
    } catch (...) {
        delete string;
        return nullptr;
    }
    return string;
}

SysString* SysStringCreateFromCString(const char* text) {
    return text ? SysStringCreate(text, std::strlen(text)) : nullptr;
}

SysString* SysStringRetain(SysString* string) {
    if (string) string->refcount.fetch_add(1, std::memory_order_relaxed);
    return string;
}

void SysStringRelease(SysString* string) {
    if (string && string->refcount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete string;
}

const char* SysStringCString(const SysString* string) { return string ? string->bytes.c_str() : nullptr; }
