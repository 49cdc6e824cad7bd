// Counting and walking the characters of UTF-16 strings.
#include "core/ustring_unit.h"
#include "platform/sys_memory.h"

using ustring::IsHigh;
using ustring::IsLow;

// The terminator is not counted. The product is formed in 64 bits, so a huge string reaches the
// clamp instead of wrapping.
uint32_t unicode_bytecount(const UString* s) { return SysClamp32(uint64_t(ustring::Length(s)) * 2u); }

// Steps by the units that Read reports, so a surrogate pair counts once.
uint32_t unicode_charcount(const UString* s) {
    uint64_t count = 0;
    size_t units;
    for (; *s; s += units) {
        ustring::Read(s, &units);
        ++count;
    }
    return SysClamp32(count);
}

// Turns a character limit into a byte length, stopping early at the terminator. For one BMP
// character followed by a pair, a count of 2 walks 3 units and returns 6.
uint32_t unicode_bytecount_limit(const UString* s, uint32_t count) {
    const UString* p = s;
    size_t units;
    for (; count && *p; --count) {
        ustring::Read(p, &units);
        p += units;
    }
    return SysClamp32(uint64_t(p - s) * 2u);
}

// Never reads at or past byteCount, so it also serves text without a terminator.
uint32_t unicode_charcount_limit(const UString* s, uint32_t byteCount) {
    // An odd last byte is dropped: 5 bytes are 2 units.
    const size_t end = byteCount / 2u;
    uint32_t count = 0;
    // The bound is tested before each unit is read, including the second half of a pair. A pair
    // cut by the end therefore counts as one character.
    for (size_t i = 0; i < end && s[i]; ++count)
        i += (IsHigh(s[i]) && i + 1 < end && IsLow(s[i + 1])) ? 2 : 1;
    return count;
}

uint32_t UnicodeGetByteCount(const UString* s) { return unicode_bytecount(s); }
uint32_t UnicodeGetCharCount(const UString* s) { return unicode_charcount(s); }
uint32_t UnicodeGetByteCountFromChars(const UString* s, uint32_t count) {
    return unicode_bytecount_limit(s, count);
}
uint32_t UnicodeGetCharCountFromBytes(const UString* s, uint32_t byteCount) {
    return unicode_charcount_limit(s, byteCount);
}
uint32_t UString2UTF16ByteCount(const UString* s) { return unicode_bytecount(s); }
uint32_t UTF16_2UStringByteCount(const UString* s) { return unicode_bytecount(s); }

// An index past the end reads the terminator and nothing beyond it, because UnicodeAdvanceCount
// stops there.
uint32_t UnicodeGetCharByIndex(const UString* s, uint32_t index) {
    const UString* p = UnicodeAdvanceCount(s, index);
    size_t units;
    return ustring::Read(p, &units);
}

// Reads without first testing for the terminator, unlike UnicodeAdvanceCount, so a caller that
// loops must check the code point itself.
UString* UnicodeAdvance(const UString* s, uint32_t* codePoint) {
    size_t units;
    uint32_t c = ustring::Read(s, &units);
    if (codePoint) *codePoint = c;
    return const_cast<UString*>(s + units);
}

uint8_t UnicodeAdvancePtr(const UString** s, uint32_t* codePoint) {
    // A local receives the character, so the end can be reported even when codePoint is null.
    uint32_t c;
    *s = UnicodeAdvance(*s, &c);
    if (codePoint) *codePoint = c;
    return c != 0;
}

UString* UnicodeAdvanceCount(const UString* s, uint32_t count) {
    size_t units;
    for (; count && *s; --count) {
        ustring::Read(s, &units);
        s += units;
    }
    return const_cast<UString*>(s);
}

// Returns 1 when proc stopped the walk by returning 0, and 0 when every character was visited or
// the string is empty. The index passed to proc counts characters, not units.
uint8_t UnicodeIterate(const UString* s, UnicodeIterateProc proc, uintptr_t refcon) {
    const uint32_t count = unicode_charcount(s);
    const UString* p = s;
    size_t units;
    for (uint32_t index = 0; index < count; ++index, p += units) {
        uint32_t c = ustring::Read(p, &units);
        if (uint8_t(proc(s, refcon, c, index, count)) == 0) return 1;
    }
    return 0;
}
