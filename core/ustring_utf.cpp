// UTF-16 strings to and from UTF-8, UTF-32 and 4-byte wide-character strings,
// on the converters' whole-string wrappers: illegal input becomes U+0013 and
// output that does not fit is cut at a whole character.
#include <cwchar>

#include "tessera/core.h"

// Sizes and converts terminated strings by forwarding to the shared converters. Wide-character
// text takes the UTF-32 routines, which is why the width is checked here. A caller can get the
// byte count first, add room for a terminator and then copy. Copies return the destination, so cut
// text is not reported.
static_assert(sizeof(wchar_t) == 4, "wide-character strings are UTF-32 here");

namespace {

// Means unbounded. Rounding must leave it alone, because 0xFFFFFFFE would be taken as a real
// bound.
constexpr uint32_t kNoSize = 0xFFFFFFFFu;

// A size cut down to whole output units; "no size" stays as it is.
uint32_t Whole(uint32_t size, uint32_t unit) { return size == kNoSize ? size : size & ~(unit - 1u); }

}  // namespace

// These counts are in bytes and leave out the terminator; a null source gives 0.
uint32_t UString2UTF8ByteCount(const UString* s) { return count_UTF16_to_UTF8(s, kNoSize); }
uint32_t UTF8_2UStringByteCount(const char* s) { return count_UTF8_to_UTF16(s, kNoSize); }
uint32_t UString2UTF32ByteCount(const UString* s) { return count_UTF16_to_UTF32(s, kNoSize); }
uint32_t UTF32_2UStringByteCount(const uint32_t* s) { return count_UTF32_to_UTF16(s, kNoSize); }
uint32_t WCS2UStringByteCount(const wchar_t* s) { return count_UTF32_to_UTF16(s, kNoSize); }
uint32_t UString2WCSByteCount(const UString* s) { return count_UTF16_to_UTF32(s, kNoSize); }

char* UString2UTF8CopySafe(char* destination, const UString* source, uint32_t size, uint32_t limit) {
    // The size includes the terminator and needs no rounding, as a unit is one byte. A size of 0
    // leaves the destination untouched.
    convert_UTF16_to_UTF8(destination, source, size, limit, 1);
    return destination;
}

UString* UTF8_2UStringCopySafe(UString* destination, const char* source, uint32_t size,
                               uint32_t limit) {
    convert_UTF8_to_UTF16(destination, source, Whole(size, 2), limit, 1);
    return destination;
}

uint32_t* UString2UTF32CopySafe(uint32_t* destination, const UString* source, uint32_t size,
                                uint32_t limit) {
    // A size of 10 becomes 8, room for one character and the terminator; below 4 nothing is
    // written.
    convert_UTF16_to_UTF32(destination, source, Whole(size, 4), limit, 1);
    return destination;
}

UString* UTF32_2UStringCopySafe(UString* destination, const uint32_t* source, uint32_t size,
                                uint32_t limit) {
    convert_UTF32_to_UTF16(destination, source, Whole(size, 2), limit, 1);
    return destination;
}

UString* WCS2UStringCopySafe(UString* destination, const wchar_t* source, uint32_t size,
                             uint32_t limit) {
    convert_UTF32_to_UTF16(destination, source, Whole(size, 2), limit, 1);
    return destination;
}

wchar_t* UString2WCSCopySafe(wchar_t* destination, const UString* source, uint32_t size,
                             uint32_t limit) {
    convert_UTF16_to_UTF32(destination, source, Whole(size, 4), limit, 1);
    return destination;
}

// Both size and limit apply to the whole result, including the text already there, which must be
// terminated.
UString* WCS2UStringAppendSafe(UString* destination, const wchar_t* source, uint32_t size,
                               uint32_t limit) {
    const uint64_t even = Whole(size, 2);
    const uint64_t bytes = unicode_bytecount(destination);
    const uint32_t chars = unicode_charcount(destination);
    if (bytes >= even || chars >= limit) return destination;
    const uint32_t moreLimit = limit == kUnicodeNoLimit ? limit : limit - chars;
    // The old terminator's bytes count as free, since the new text starts on it. With size 11 and
    // "abc" in place, 10 - 6 leaves 4 bytes: one unit and the terminator.
    const uint32_t moreSize = size == kNoSize ? kNoSize : uint32_t(even - bytes);
    convert_UTF32_to_UTF16(destination + bytes / 2u, source, moreSize, moreLimit, 1);
    return destination;
}
