// Length-prefixed strings and their conversions to and from byte strings.
#include <cstring>

#include "tessera/core.h"

namespace {

// Length of a byte string, looking at no more than 255 bytes.
uint8_t ShortLength(const char* s) {
    // Counted in 32 bits and stopped at 255, the largest value a length byte holds.
    uint32_t n = 0;
    while (n < 255 && s[n]) ++n;
    return uint8_t(n);
}

}  // namespace

char* P2CStringCopy(char* destination, const uint8_t* source) {
    // Read before the move, which overwrites source[0] when P2CString passes one buffer twice: 3 a
    // b c becomes a b c 0.
    uint8_t length = source[0];
    std::memmove(destination, source + 1, length);
    destination[length] = 0;
    return destination;
}

uint8_t* C2PStringCopy(uint8_t* destination, const char* source) {
    uint8_t length = ShortLength(source);
    std::memmove(destination + 1, source, length);
    // Stored after the move: in place, this byte held the first character until then.
    destination[0] = length;
    return destination;
}

char* P2CString(uint8_t* buffer) {
    return P2CStringCopy(reinterpret_cast<char*>(buffer), buffer);
}

uint8_t* C2PString(char* buffer) {
    return C2PStringCopy(reinterpret_cast<uint8_t*>(buffer), buffer);
}

uint8_t* PStringCopy(uint8_t* destination, const uint8_t* source) {
    MemoryCopy(destination, source, uint32_t(source[0]) + 1);
    return destination;
}

uint8_t* PStringAppend(uint8_t* destination, const uint8_t* source) {
    // With 250 bytes held and 10 to add, room is 5: five are copied, the rest dropped, and the
    // length ends at 255.
    uint32_t room = 255u - destination[0];
    uint32_t count = source[0] < room ? source[0] : room;
    MemoryCopy(destination + 1 + destination[0], source + 1, count);
    destination[0] = uint8_t(destination[0] + count);
    return destination;
}
