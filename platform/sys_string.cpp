/*
 * Builds reference-counted strings that hold the same text as UTF-8 and as UTF-16. Each
 * constructor stores its input form as given and derives the other, through AppendUnits or
 * AppendBytes, before the string is handed out. Running out of memory on the way frees the
 * half-built string and yields null. The accessors return pointers into the string, good only
 * while the caller holds a reference.
 */
#include "platform/sys_string.h"

#include <cstring>
#include <new>

#include "platform/sys_utf16.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The length of the well-formed UTF-8 sequence at p (at most end - p bytes),
// with its code point; 0 when the sequence is malformed.
size_t DecodeOne(const unsigned char* p, const unsigned char* end, uint32_t* c) {
    const unsigned char lead = *p;
    if (lead < 0x80) {
        *c = lead;
        return 1;
    }
    size_t length;
    uint32_t value, minimum;
    // C0 and C1 could only start overlong forms, and leads above F4 only values past U+10FFFF, so
    // neither range is accepted.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1Fu, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0Fu, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07u, minimum = 0x10000;
    } else {
        return 0;
    }
    if (size_t(end - p) < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0u) != 0x80u) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        value = (value << 6) | (p[i] & 0x3Fu);
    }
    // minimum catches overlong forms the lead byte lets through, such as E0 80 80.
    if (value < minimum || value > 0x10FFFF || SysIsSurrogate(value)) return 0;
    *c = value;
    return length;
}

void AppendUnits(std::u16string& out, const char* bytes, size_t length) {
    auto* p = reinterpret_cast<const unsigned char*>(bytes);
    auto* end = p + length;
    // Enough for any input: a byte yields at most one unit, and a four-byte sequence yields two.
    out.reserve(length);
    while (p < end) {
        uint32_t c = 0;
        size_t n = DecodeOne(p, end, &c);
        if (!n) {
            out.push_back(kReplacement);
            // Only one byte is skipped, so decoding resumes at the next: E2 82 41 gives two
            // replacements, then A.
            ++p;
            continue;
        }
        p += n;
        if (c > 0xFFFF) {
            // 0xD7C0 is 0xD800 less 0x10000 >> 10, which folds the usual subtraction into the
            // base. U+1F600 becomes D83D DE00.
            out.push_back(char16_t(0xD7C0 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
    }
}

void AppendBytes(std::string& out, const char16_t* units, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = units[i];
        if (SysIsHighSurrogate(c) && i + 1 < count && SysIsLowSurrogate(units[i + 1])) {
            // The increment consumes the low surrogate, so the loop does not see it again.
            c = SysCombineSurrogates(c, units[++i]);
        } else if (SysIsSurrogate(c)) {
            c = kReplacement;
        }
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
}

SysString* NewString() {
    auto* string = new (std::nothrow) SysString;
    // The creator owns this first reference.
    if (string) string->refcount.store(1);
    return string;
}

}  // namespace

SysString* SysStringCreate(const char* bytes, size_t length) {
    // A null pointer is accepted only with length zero, which makes an empty string.
    if (!bytes && length) return nullptr;
    SysString* string = NewString();
    if (!string) return nullptr;
    try {
        string->bytes.assign(bytes, length);
        AppendUnits(string->units, bytes, length);
    } catch (...) {
        // Deleted directly, as nobody else has a reference yet.
        delete string;
        return nullptr;
    }
    return string;
}

SysString* SysStringCreateFromCString(const char* text) {
    return text ? SysStringCreate(text, std::strlen(text)) : nullptr;
}

SysString* SysStringCreateWithCharacters(const uint16_t* units, size_t count) {
    if (!units && count) return nullptr;
    SysString* string = NewString();
    if (!string) return nullptr;
    try {
        auto* text = reinterpret_cast<const char16_t*>(units);
        // Units are copied unchanged, so a lone surrogate survives here though the bytes show a
        // replacement.
        string->units.assign(text, count);
        AppendBytes(string->bytes, text, count);
    } catch (...) {
        delete string;
        return nullptr;
    }
    return string;
}

SysString* SysStringRetain(SysString* string) {
    // Relaxed order is enough, because the caller must already hold a reference that keeps the
    // string alive.
    if (string) string->refcount.fetch_add(1, std::memory_order_relaxed);
    return string;
}

void SysStringRelease(SysString* string) {
    // fetch_sub returns the old count, so 1 marks the last holder. Acquire-release order makes the
    // other threads' uses finish before the delete.
    if (string && string->refcount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete string;
}

const char* SysStringCString(const SysString* string) { return string ? string->bytes.c_str() : nullptr; }

size_t SysStringGetLength(const SysString* string) { return string ? string->units.size() : 0; }

const uint16_t* SysStringGetCharactersPtr(const SysString* string) {
    return string ? reinterpret_cast<const uint16_t*>(string->units.c_str()) : nullptr;
}
