// Bridges between byte strings, UTF-16 strings, Indirect buffers and system
// strings. A system string holds UTF-16 units; byte strings are Mac Roman.
// The external representation of a string is its units in host order led by
// the byte-order mark, as normalised UTF-16 text in an Indirect is.
#include <cstring>

#include "core/utf_convert.h"
#include "core/ustring_macroman.h"
#include "platform/sys_memory.h"
#include "platform/sys_string.h"

namespace {

constexpr uint64_t kMaxSize = 0xFFFFFFFFu;

// A memory block for count units and a terminator; null when that is more
// than a block can hold or memory runs out.
UString* AllocateUnits(uint64_t count) {
    const uint64_t bytes = (count + 1u) * 2u;
    return bytes > kMaxSize ? nullptr : static_cast<UString*>(MemoryAllocate(uint32_t(bytes)));
}

// A string of the Mac Roman bytes [s, s + n); a 0 byte is the character U+0000.
CFStringRef CreateFromMacRoman(const uint8_t* s, size_t n) {
    UString* units = AllocateUnits(n);
    if (!units) return nullptr;
    for (size_t i = 0; i < n; ++i) units[i] = s[i] ? Char8_2UnicodePoint(s[i]) : 0;
    CFStringRef string = SysStringCreateWithCharacters(units, n);
    MemoryDeallocate(units);
    return string;
}

// A string of the n bytes of UTF-16 at s, swapping each unit when asked.
CFStringRef CreateFromUTF16(const uint8_t* s, size_t n, bool swap) {
    const size_t count = n / 2u;
    UString* units = AllocateUnits(count);
    if (!units) return nullptr;
    std::memcpy(units, s, count * 2u);
    if (swap)
        for (size_t i = 0; i < count; ++i) units[i] = UString((units[i] << 8) | (units[i] >> 8));
    CFStringRef string = SysStringCreateWithCharacters(units, count);
    MemoryDeallocate(units);
    return string;
}

// A string of the UTF-8 bytes [s, s + n), up to a 0 byte; illegal input becomes U+0013.
CFStringRef CreateFromUTF8(const uint8_t* s, size_t n) {
    // Every byte gives at most one unit, so the count cannot outgrow the block.
    if ((uint64_t(n) + 1u) * 2u > kMaxSize) return nullptr;
    const uint32_t bytes = count_UTF8_to_UTF16_bounded(s, s + n) + 2u;
    auto* units = static_cast<UString*>(MemoryAllocate(bytes));
    if (!units) return nullptr;
    convert_UTF8_to_UTF16_bounded(units, s, s + n, bytes, kUnicodeNoLimit, 1);
    CFStringRef string = SysStringCreateWithCharacters(units, unicode_bytecount(units) / 2u);
    MemoryDeallocate(units);
    return string;
}

const UString* UnitsOf(CFStringRef string) { return SysStringGetCharactersPtr(string); }

}  // namespace

CFStringRef CFStringCreateFromString(const char* s, uint32_t n) {
    if (!s) return nullptr;
    return CreateFromMacRoman(reinterpret_cast<const uint8_t*>(s), strnlen(s, n));
}

CFStringRef CFStringCreateFromUnicode(const UString* s, int32_t n) {
    if (!s) return nullptr;
    const uint32_t count = n < 0 ? kUnicodeNoLimit : uint32_t(n);
    return SysStringCreateWithCharacters(s, unicode_bytecount_limit(s, count) / 2u);
}

CFStringRef CFStringCreateFromIndirect(Indirect h) {
    if (!h) return nullptr;
    const uint8_t locked = IndirectSetLock(h, 1);
    const auto* s = reinterpret_cast<const uint8_t*>(*h);
    const size_t n = IndirectGetSize(h);
    CFStringRef string;
    if (n >= 2 && s[0] == 0xFF && s[1] == 0xFE)
        string = CreateFromUTF16(s + 2, n - 2, false);
    else if (n >= 2 && s[0] == 0xFE && s[1] == 0xFF)
        string = CreateFromUTF16(s + 2, n - 2, true);
    else if (n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF)
        string = CreateFromUTF8(s + 3, n - 3);
    else
        string = CreateFromMacRoman(s, n);
    IndirectSetLock(h, locked);
    return string;
}

Indirect IndirectInitializeFromCFString(CFStringRef string) {
    if (!string) return nullptr;
    const uint64_t bytes = uint64_t(SysStringGetLength(string)) * 2u;
    if (bytes + 2u > kMaxSize) return nullptr;
    Indirect h = IndirectAllocate(uint32_t(bytes + 2u));
    if (!h) return nullptr;
    IndirectSetLock(h, 1);
    const UString tag = kUnicodeTag;
    std::memcpy(*h, &tag, 2);
    std::memcpy(*h + 2, UnitsOf(string), size_t(bytes));
    IndirectSetLock(h, 0);
    return h;
}

uint32_t CF2CStringByteCount(CFStringRef string) {
    const UString* s = UnitsOf(string);
    if (!s) return 0;
    return SysClamp32(macroman::FromUnicode(nullptr, 0, s, s + SysStringGetLength(string),
                                            kUnicodeNoLimit, false));
}

uint32_t CF2UStringByteCount(CFStringRef string) { return SysClamp32(uint64_t(SysStringGetLength(string)) * 2u); }

char* CF2CStringCopySafe(char* destination, CFStringRef string, uint32_t size, uint32_t limit) {
    if (size == 0) return destination;
    const UString* s = UnitsOf(string);
    size_t written = 0;
    if (s) {
        const size_t length = SysStringGetLength(string);
        const size_t units = limit < length ? limit : length;
        written = macroman::FromUnicode(destination, size - 1u, s, s + units, kUnicodeNoLimit, false);
    }
    destination[written] = 0;
    return destination;
}

UString* CF2UStringCopySafe(UString* destination, CFStringRef string, uint32_t size, uint32_t limit) {
    const UString* s = UnitsOf(string);
    if (s) return UnicodeCopySafe(destination, s, size, limit);
    if (size >= 2) destination[0] = 0;
    return destination;
}

char* StringDuplicateFromCFString(CFStringRef string) {
    if (!string) return nullptr;
    const uint64_t bytes = uint64_t(CF2CStringByteCount(string)) + 1u;
    if (bytes > kMaxSize) return nullptr;
    auto* copy = static_cast<char*>(MemoryAllocate(uint32_t(bytes)));
    if (copy) CF2CStringCopySafe(copy, string, uint32_t(bytes), kUnicodeNoLimit);
    return copy;
}

UString* UnicodeDuplicateFromCFString(CFStringRef string) {
    if (!string) return nullptr;
    const uint64_t bytes = (uint64_t(SysStringGetLength(string)) + 1u) * 2u;
    if (bytes > kMaxSize) return nullptr;
    auto* copy = static_cast<UString*>(MemoryAllocate(uint32_t(bytes)));
    if (copy) std::memcpy(copy, UnitsOf(string), size_t(bytes));
    return copy;
}

CFStringRef CFRetain(CFStringRef string) { return string ? SysStringRetain(string) : nullptr; }

void CFRelease(CFStringRef string) {
    if (string) SysStringRelease(string);
}
