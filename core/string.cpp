// Byte strings: copy, compare, search, tokenise, numbers, hex dump, case.
#include <cstring>

#include "tessera/core.h"

namespace {

struct CaseTable {
    uint8_t map[256];
};

// Built at compile time: callers on any thread read the same bytes and nobody writes them.
constexpr CaseTable MakeCaseTable(char from, char to) {
    CaseTable t{};
    for (int i = 0; i < 256; ++i) t.map[i] = uint8_t(i);
    // Only these 26 entries leave the identity mapping, so digits, punctuation and bytes from 0x80
    // up pass through unchanged, and 0 still ends a string.
    for (int i = 0; i < 26; ++i) t.map[uint8_t(from + i)] = uint8_t(to + i);
    return t;
}

constexpr CaseTable kUpper = MakeCaseTable('a', 'A');
constexpr CaseTable kLower = MakeCaseTable('A', 'a');

char* MapInPlace(char* s, const CaseTable& table) {
    for (char* p = s; *p; ++p) *p = char(table.map[uint8_t(*p)]);
    return s;
}

// StringCopySafe with every byte mapped through table.
char* MapCopySafe(char* destination, const char* source, uint32_t size, const CaseTable& table) {
    // Without this test size - 1 would wrap to the largest uint32_t and the loop would run on to
    // the source's terminator.
    if (size == 0) return destination;
    uint32_t i = 0;
    for (; i < size - 1 && source[i]; ++i) destination[i] = char(table.map[uint8_t(source[i])]);
    destination[i] = 0;
    return destination;
}

// What *state points at once a string is used up; never written.
char gTokenEnd[1] = {0};

}  // namespace

uint32_t StringGetLength(const char* s) { return uint32_t(std::strlen(s)); }

char* StringCopy(char* destination, const char* source) {
    return std::strcpy(destination, source);
}

char* StringCopySafe(char* destination, const char* source, uint32_t size) {
    if (size == 0) return destination;
    uint32_t i = 0;
    for (; i < size - 1 && source[i]; ++i) destination[i] = source[i];
    destination[i] = 0;
    return destination;
}

char* StringAppend(char* destination, const char* source) {
    return std::strcat(destination, source);
}

char* StringAppendSafe(char* destination, const char* source, uint32_t size) {
    // A destination with no terminator in its first size bytes, or a size of 0, is returned
    // unchanged.
    const void* end = std::memchr(destination, 0, size);
    if (!end) return destination;
    uint32_t length = uint32_t(static_cast<const char*>(end) - destination);
    // size counts the whole buffer. With size 8 and "hello" in place, 3 bytes remain, so two
    // characters and the terminator go in. The remainder is at least 1, because the terminator was
    // found inside the buffer.
    StringCopySafe(destination + length, source, size - length);
    return destination;
}

int32_t StringCompare(const char* a, const char* b) {
    return StringCompareSafe(a, b, 0xFFFFFFFFu);
}

int32_t StringCompareSafe(const char* a, const char* b, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        // Compared as unsigned, so bytes from 0x80 up sort after ASCII whether or not char is
        // signed.
        uint8_t x = uint8_t(a[i]), y = uint8_t(b[i]);
        if (x != y) return x < y ? -1 : 1;
        // The two bytes are equal here, so a 0 ends both strings at once.
        if (x == 0) break;
    }
    return 0;
}

char* StringTokenize(char* s, char delimiter, char** state) {
    // *state must be null on the first call; after that s is ignored and the scan resumes where
    // *state points. The string is cut in place, so it must be writable. "a,,b" gives "a", "" and
    // "b", while "a," gives only "a".
    char* start = *state ? *state : s;
    *state = gTokenEnd;
    // *state already points at an empty string here, so further calls keep returning null instead
    // of starting on s again.
    if (*start == 0) return nullptr;
    for (char* p = start; *p; ++p) {
        if (*p == delimiter) {
            *p = 0;
            *state = p + 1;
            break;
        }
    }
    return start;
}

char* StringFindString(const char* haystack, const char* needle) {
    // strstr would report an empty needle as found at the start; here it counts as not found.
    if (*needle == 0) return nullptr;
    return const_cast<char*>(std::strstr(haystack, needle));
}

char* StringFindDelimiter(const char* s, const char* set) {
    if (*set == 0) return nullptr;
    const char* p = std::strpbrk(s, set);
    return const_cast<char*>(p);
}

char* StringFromNumber(char* destination, uint32_t value) {
    // Ten digits hold the largest value, 4294967295. They come out lowest first and are copied
    // back in reverse; the do loop gives 0 its one digit.
    char digits[10];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    char* out = destination;
    while (n) *out++ = digits[--n];
    *out = 0;
    return destination;
}

uint32_t StringToNumber(const char* s) {
    uint32_t value = 0;
    // Stops at the first byte that is not a digit, so "12a" gives 12, and "-5" or an empty string
    // gives 0. Larger numbers wrap modulo 2^32: "4294967296" gives 0.
    for (; *s >= '0' && *s <= '9'; ++s) value = value * 10u + uint32_t(*s - '0');
    return value;
}

// Dumps one row of 16 bytes and returns the offset of the next row. hex needs 37 bytes (32 digits,
// a space after each group of four bytes, the terminator) and characters needs 17; either may be
// null. Positions past size show as colons, so a short last row keeps its width.
int32_t StringFromBytes(const void* data, uint32_t size, uint32_t offset, char* hex,
                        char* characters) {
    static const char kHex[] = "0123456789ABCDEF";
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    char* h = hex;
    for (uint32_t i = 0; i < 16; ++i) {
        // In 64 bits, so that an offset near the top cannot wrap back into the data.
        uint64_t position = uint64_t(offset) + i;
        bool inside = position < size;
        uint8_t byte = inside ? bytes[position] : 0;
        if (h) {
            *h++ = inside ? kHex[byte >> 4] : ':';
            *h++ = inside ? kHex[byte & 15] : ':';
            if ((i & 3) == 3) *h++ = ' ';
        }
        if (characters) characters[i] = !inside ? ':' : (byte >= 0x20 && byte <= 0x7E) ? char(byte) : '*';
    }
    if (h) *h = 0;
    if (characters) characters[16] = 0;
    return int32_t(offset + 16u);
}

char* StringDuplicate(const char* s) {
    size_t length = std::strlen(s);
    // The length plus its terminator has to fit the 32-bit size that MemoryAllocate is given.
    if (length >= 0xFFFFFFFFu) return nullptr;
    char* copy = static_cast<char*>(MemoryAllocate(uint32_t(length + 1)));
    if (copy) std::memcpy(copy, s, length + 1);
    return copy;
}

char* String2Upper(char* s) { return MapInPlace(s, kUpper); }

char* String2Lower(char* s) { return MapInPlace(s, kLower); }

char* String2UpperCopySafe(char* destination, const char* source, uint32_t size) {
    return MapCopySafe(destination, source, size, kUpper);
}

char* String2LowerCopySafe(char* destination, const char* source, uint32_t size) {
    return MapCopySafe(destination, source, size, kLower);
}
