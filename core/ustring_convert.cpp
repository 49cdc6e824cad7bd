// Byte strings in Mac Roman to and from UTF-16 strings.
#include <cstring>

#include "core/ustring_macroman.h"
#include "platform/sys_memory.h"

namespace {

// The units a UTF-16 destination of size bytes holds besides its terminator.
size_t RoomOf(uint32_t size) { return size < 2 ? 0 : (size & ~1u) / 2u - 1u; }

}  // namespace

// Each Mac Roman byte becomes one UTF-16 unit, hence twice the length, without the terminator.
uint32_t C2UStringByteCount(const char* s) { return SysClamp32(uint64_t(std::strlen(s)) * 2u); }

UString* C2UStringCopySafe(UString* destination, const char* source, uint32_t size, uint32_t limit) {
    if (size < 2) return destination;
    // For a size of 7, RoomOf gives 2 units, which leaves bytes 4 and 5 for the terminator.
    const size_t units = macroman::ToUnicode(destination, RoomOf(size), source, nullptr, limit);
    destination[units] = 0;
    return destination;
}

// Here size is the whole buffer and limit the total of characters, both including what destination
// already holds. With size 10 and 3 units present, 4 bytes remain: one more unit and the
// terminator.
UString* C2UStringAppendSafe(UString* destination, const char* source, uint32_t size,
                             uint32_t limit) {
    const uint64_t even = size & ~1u;
    const uint64_t bytes = uint64_t(unicode_bytecount(destination));
    const uint32_t chars = unicode_charcount(destination);
    if (bytes >= even || chars >= limit) return destination;
    // The no-limit value is passed on unchanged, since subtracting from it would make it a real
    // limit.
    const uint32_t moreLimit = limit == kUnicodeNoLimit ? limit : limit - chars;
    C2UStringCopySafe(destination + bytes / 2u, source, uint32_t(even - bytes), moreLimit);
    return destination;
}

// One byte per character, so a surrogate pair needs one byte, not two.
uint32_t U2CStringByteCount(const UString* s) { return unicode_charcount(s); }

char* U2CStringCopySafe(char* destination, const UString* source, uint32_t size, uint32_t limit) {
    if (size == 0) return destination;
    // One byte is held back for the terminator; with size 0 the subtraction would wrap, hence the
    // earlier return.
    const size_t bytes = macroman::FromUnicode(destination, size - 1u, source, nullptr, limit, true);
    destination[bytes] = 0;
    return destination;
}

char* U2CStringAppendSafe(char* destination, const UString* source, uint32_t size, uint32_t limit) {
    // The search stops at size, so a destination without a terminator gives length equal to size
    // and is left unchanged.
    const size_t length = strnlen(destination, size);
    if (length >= size || length >= limit) return destination;
    const uint32_t moreLimit = limit == 0xFFFFFFFFu ? limit : limit - uint32_t(length);
    U2CStringCopySafe(destination + length, source, size - uint32_t(length), moreLimit);
    return destination;
}
