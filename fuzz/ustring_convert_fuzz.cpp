// Converts untrusted text between UTF-16 strings and UTF-8, UTF-32, wide and Mac Roman strings,
// whole and into small buffers, and looks it up as a character entity. Every buffer is a heap
// block of exactly the size the call is given, so a write past it is caught; counts must match
// what the copies write, and what went into UTF-16 comes back out unchanged.
// Input: one byte that picks the small buffer's size and limit, then the text (read as bytes,
// and again as UTF-16 and as 32-bit units, little-endian).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tessera/core.h"

namespace {

constexpr size_t kMaxInput = 2048;

template <class Unit>
size_t Length(const Unit* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

bool IsHigh(UString u) { return (u & 0xFC00) == 0xD800; }
bool IsLow(UString u) { return (u & 0xFC00) == 0xDC00; }

// A UTF-16 result cut to fit: terminated inside its size and the start of the whole result,
// never ending between the halves of a pair.
void CheckUStringPrefix(const UString* cut, uint32_t size, const std::vector<UString>& whole) {
    if (size < 2) return;
    size_t n = Length(cut);
    if ((n + 1) * 2 > size || n > whole.size() - 1) abort();
    if (std::memcmp(cut, whole.data(), n * 2) != 0) abort();
    if (n && IsHigh(cut[n - 1]) && IsLow(whole[n])) abort();
}

template <class Unit>
void CheckPrefix(const Unit* cut, uint32_t size, const std::vector<Unit>& whole) {
    if (size < sizeof(Unit)) return;
    size_t n = Length(cut);
    if ((n + 1) * sizeof(Unit) > size || n > whole.size() - 1) abort();
    if (std::memcmp(cut, whole.data(), n * sizeof(Unit)) != 0) abort();
}

// text -> UTF-16 through a count and a copy of exactly that size, and once into a small buffer.
template <class Unit, class Count, class Copy>
std::vector<UString> ToUString(const Unit* text, Count count, Copy copy, uint32_t small,
                               uint32_t limit) {
    uint32_t bytes = count(text);
    if (bytes % 2) abort();
    std::vector<UString> whole(bytes / 2 + 1, 0xFFFF);
    copy(whole.data(), text, uint32_t(whole.size() * 2), 0xFFFFFFFFu);
    if (Length(whole.data()) != bytes / 2) abort();
    std::vector<UString> cut(small / 2 + 1);
    copy(cut.data(), text, small, limit);
    CheckUStringPrefix(cut.data(), small, whole);
    return whole;
}

// UTF-16 -> units through a count and a copy of exactly that size, and into a small buffer.
template <class Unit, class Count, class Copy>
std::vector<Unit> FromUString(const UString* s, Count count, Copy copy, uint32_t small,
                              uint32_t limit) {
    uint32_t bytes = count(s);
    if (bytes % sizeof(Unit)) abort();
    std::vector<Unit> whole(bytes / sizeof(Unit) + 1, Unit(-1));
    copy(whole.data(), s, uint32_t(whole.size() * sizeof(Unit)), 0xFFFFFFFFu);
    if (Length(whole.data()) != bytes / sizeof(Unit)) abort();
    std::vector<Unit> cut(small / sizeof(Unit) + 1);
    copy(cut.data(), s, small, limit);
    CheckPrefix(cut.data(), small, whole);
    return whole;
}

// Every form a UTF-16 string converts to; the Unicode forms give it back.
void AllForms(const UString* s, uint32_t small, uint32_t limit, bool exact) {
    std::vector<char> utf8 = FromUString<char>(s, UString2UTF8ByteCount, UString2UTF8CopySafe,
                                               small, limit);
    std::vector<uint32_t> utf32 = FromUString<uint32_t>(s, UString2UTF32ByteCount,
                                                        UString2UTF32CopySafe, small, limit);
    std::vector<wchar_t> wide = FromUString<wchar_t>(s, UString2WCSByteCount, UString2WCSCopySafe,
                                                     small, limit);
    std::vector<char> roman = FromUString<char>(s, U2CStringByteCount, U2CStringCopySafe, small,
                                                limit);
    if (roman.size() - 1 > Length(s)) abort();  // one byte per character
    std::vector<UString> back8 = ToUString(utf8.data(), UTF8_2UStringByteCount,
                                           UTF8_2UStringCopySafe, small, limit);
    std::vector<UString> back32 = ToUString(utf32.data(), UTF32_2UStringByteCount,
                                            UTF32_2UStringCopySafe, small, limit);
    std::vector<UString> backWide = ToUString(wide.data(), WCS2UStringByteCount,
                                              WCS2UStringCopySafe, small, limit);
    if (back8 != back32 || back8 != backWide) abort();
    if (exact && std::memcmp(back8.data(), s, back8.size() * 2) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool open = PlatformOpen() == kTSNoError;  // the character tables
    if (!open) abort();
    if (size < 1 || size > kMaxInput) return 0;
    const uint32_t small = data[0] & 0x3F;
    const uint32_t limit = data[0] & 0x40 ? (data[0] >> 1) & 7 : 0xFFFFFFFFu;
    ++data;
    --size;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    const char* text = bytes.c_str();

    // Bytes as UTF-8: what they decode to converts onwards and back unchanged.
    std::vector<UString> fromUtf8 = ToUString(text, UTF8_2UStringByteCount, UTF8_2UStringCopySafe,
                                              small, limit);
    AllForms(fromUtf8.data(), small, limit, true);

    // Bytes as Mac Roman: every byte is one character, and the characters give the bytes back.
    std::vector<UString> fromRoman = ToUString(text, C2UStringByteCount, C2UStringCopySafe, small,
                                               limit);
    if (fromRoman.size() - 1 != std::strlen(text)) abort();
    std::vector<char> roman(std::strlen(text) + 1);
    U2CStringCopySafe(roman.data(), fromRoman.data(), uint32_t(roman.size()), 0xFFFFFFFFu);
    if (std::strcmp(roman.data(), text) != 0) abort();
    AllForms(fromRoman.data(), small, limit, true);

    // The same bytes as raw UTF-16 units (lone surrogates included) and as 32-bit units.
    std::vector<UString> units(size / 2 + 1, 0);
    for (size_t i = 0; i + 1 < size; i += 2) units[i / 2] = UString(data[i] | data[i + 1] << 8);
    AllForms(units.data(), small, limit, false);
    std::vector<uint32_t> wide(size / 4 + 1, 0);
    for (size_t i = 0; i + 3 < size; i += 4)
        wide[i / 4] = uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16 |
                      uint32_t(data[i + 3]) << 24;
    std::vector<UString> fromUtf32 = ToUString(wide.data(), UTF32_2UStringByteCount,
                                               UTF32_2UStringCopySafe, small, limit);
    AllForms(fromUtf32.data(), small, limit, true);

    // As a character entity: a known one names a character, which its Mac Roman byte (when
    // it has one that is not the substitute) stands for too.
    uint32_t code = UnicodeLookupTag(text);
    char byte = EncodingLookupTag(text);
    if (code > 0x10FFFF || (code == 0) != (byte == 0)) abort();
    if (byte && byte != EncodingGetSubstitute() && Char8_2UnicodePoint(uint8_t(byte)) != code)
        abort();
    return 0;
}
