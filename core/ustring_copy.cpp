// Copying and appending UTF-16 strings within a byte size and a character limit.
#include <cstring>

#include "core/ustring_copy.h"
#include "core/ustring_unit.h"

namespace ustring {

UString* CopyMapped(UString* destination, const UString* source, uint32_t size, uint32_t limit,
                    uint32_t (*map)(uint32_t)) {
    const uint64_t even = size & ~1u;
    if (even < 2) return destination;  // no room even for the terminator
    uint64_t room = even - 2;
    // Counting first bounds the loop, which therefore needs no terminator test. The whole source
    // is counted even under a small limit, so it must be terminated.
    const uint32_t chars = unicode_charcount(source);
    uint32_t left = chars < limit ? chars : limit;
    UString* out = destination;
    size_t units;
    for (; left; --left, source += units) {
        uint32_t c = Read(source, &units);
        if (map) c = map(c);
        // Measured after mapping, because that is what gets written. A character that does not fit
        // ends the copy instead of being split: with size 6, room is 4, so a BMP character fits
        // but a pair after it needs 4 of the remaining 2 bytes.
        const uint64_t need = uint64_t(UnitsOf(c)) * 2u;
        if (need > room) break;
        out = Write(out, c);
        room -= need;
    }
    *out = 0;
    return destination;
}

}  // namespace ustring

// Nothing is checked against the destination's size; the caller must provide room for the text and
// its terminator. The two may overlap.
UString* unicode_strcpy(UString* destination, const UString* source) {
    std::memmove(destination, source, (ustring::Length(source) + 1) * sizeof(UString));
    return destination;
}

// Returns the position just past the new terminator, not destination as UnicodeAppend does.
UString* unicode_strcat(UString* destination, const UString* source) {
    UString* end = destination + ustring::Length(destination);
    // Taken before the move, which overwrites the source's terminator when a string is appended to
    // itself.
    const size_t units = ustring::Length(source) + 1;
    std::memmove(end, source, units * sizeof(UString));
    return end + units;
}

UString* UnicodeCopy(UString* destination, const UString* source) {
    return unicode_strcpy(destination, source);
}

UString* UnicodeAppend(UString* destination, const UString* source) {
    unicode_strcat(destination, source);
    return destination;
}

UString* UnicodeCopySafe(UString* destination, const UString* source, uint32_t size,
                         uint32_t limit) {
    const uint64_t even = size & ~1u;
    // When everything fits, the string is moved in one block; otherwise the loop cuts it at a
    // character boundary. Three units need 8 bytes, so size 9 takes this path, while size 7 is cut
    // to 6 and leaves room for two units. A count equal to limit takes the loop and gives the same
    // text.
    if (even >= uint64_t(ustring::Length(source)) * 2u + 2u && unicode_charcount(source) < limit)
        return unicode_strcpy(destination, source);
    return ustring::CopyMapped(destination, source, size, limit, nullptr);
}

// Both sides use the same units, so this is a plain copy that adds no byte-order mark.
UString* UString2UTF16CopySafe(UString* destination, const UString* source, uint32_t size,
                               uint32_t limit) {
    return UnicodeCopySafe(destination, source, size, limit);
}

UString* UTF16_2UStringCopySafe(UString* destination, const UString* source, uint32_t size,
                                uint32_t limit) {
    return UnicodeCopySafe(destination, source, size, limit);
}

// Both size and limit cover the text already in destination. With size 12 and 3 units present, 6
// bytes remain: two more units and the terminator.
UString* UnicodeAppendSafe(UString* destination, const UString* source, uint32_t size,
                           uint32_t limit) {
    const uint64_t even = size & ~1u;
    const uint64_t bytes = uint64_t(ustring::Length(destination)) * 2u;
    const uint32_t chars = unicode_charcount(destination);
    // Also keeps both subtractions below from wrapping.
    if (bytes >= even || chars >= limit) return destination;
    const uint32_t moreLimit = limit == kUnicodeNoLimit ? limit : limit - chars;
    // The copy starts on the old terminator and overwrites it.
    UnicodeCopySafe(destination + bytes / 2u, source, uint32_t(even - bytes), moreLimit);
    return destination;
}

UString* UnicodeDuplicate(const UString* s) {
    const uint64_t bytes = (uint64_t(ustring::Length(s)) + 1u) * 2u;
    // The allocator takes a 32-bit size, so a larger one would be truncated to a block too small
    // for the copy.
    if (bytes > 0xFFFFFFFFu) return nullptr;
    auto* copy = static_cast<UString*>(MemoryAllocate(uint32_t(bytes)));
    if (copy) std::memcpy(copy, s, size_t(bytes));
    return copy;
}
