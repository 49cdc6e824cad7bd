/*
 * Checks the byte-string helpers of tessera/core.h: bounded copy, append and format, comparison,
 * tokenizing, searching, number and dump text, case mapping, and strings led by a length byte. The
 * bounds tests fill a buffer with 'Z' beforehand, so a 'Z' that survives just after the terminator
 * shows where writing ended. Sizes passed to the Safe functions count the terminator. Every test
 * builds its own buffers, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tessera/core.h"

namespace {

TEST(StringCopySafe, TruncatesAndAlwaysTerminates) {
    char d[8];
    std::memset(d, 'Z', sizeof d);
    EXPECT_EQ(StringCopySafe(d, "abcdef", 0), d);
    EXPECT_EQ(d[0], 'Z');  // size 0 writes nothing
    StringCopySafe(d, "abcdef", 1);
    EXPECT_STREQ(d, "");
    EXPECT_EQ(d[1], 'Z');
    // Size 4 is three letters and a terminator, so d[3] becomes 0 while d[4] still holds the fill
    // from the start.
    StringCopySafe(d, "abcdef", 4);
    EXPECT_STREQ(d, "abc");
    EXPECT_EQ(d[4], 'Z');
    // The fill must be renewed because the copy above left a 0 in d[3], the byte checked next.
    std::memset(d, 'Z', sizeof d);
    StringCopySafe(d, "ab", 8);
    EXPECT_STREQ(d, "ab");
    EXPECT_EQ(d[3], 'Z');  // stops after the source's terminator
}

TEST(StringAppendSafe, KeepsWithinTheSize) {
    char d[8] = "abc";
    // The size is that of the whole destination, not of the room left: 3 bytes are used, so 6
    // leaves room for "de" and the terminator.
    StringAppendSafe(d, "defghij", 6);
    EXPECT_STREQ(d, "abcde");
    StringAppendSafe(d, "xyz", 6);  // already full
    EXPECT_STREQ(d, "abcde");
    StringAppendSafe(d, "xyz", 0);
    EXPECT_STREQ(d, "abcde");

    // With no terminator inside the given size there is no end to append at, so all four bytes
    // must stay as they are. The check compares exactly 4 bytes, since a C-string comparison would
    // read past the array.
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    StringAppendSafe(unterminated, "x", 4);
    EXPECT_EQ(std::string(unterminated, 4), "abcd");

    char e[16] = "ab";
    StringAppend(e, "cd");
    // e + 4 is the terminator of "abcd", so the copy lands there and joins the text. The result
    // points at the copy's destination, which is why it reads as "!" alone.
    EXPECT_STREQ(StringCopy(e + 4, "!"), "!");
    EXPECT_STREQ(e, "abcd!");
    EXPECT_EQ(StringGetLength(e), 5u);
}

// A source that exactly fills the destination is kept whole; one byte less
// room cuts its last byte. Each Safe function writes nothing past its size.
TEST(StringSafe, ExactFitKeepsEveryByte) {
    using Safe = char* (*)(char*, const char*, uint32_t);
    const Safe copies[] = {StringCopySafe, String2UpperCopySafe, String2LowerCopySafe};
    for (Safe copy : copies) {
        char d[8];
        std::memset(d, 'Z', sizeof d);
        copy(d, "abcd", 5);
        // Six bytes are compared: four letters, the terminator and one untouched fill byte. The
        // zero is added as a counted string because a plain literal would end there.
        EXPECT_EQ(std::string(d, 6), std::string(copy == String2UpperCopySafe ? "ABCD" : "abcd") +
                                         std::string(1, '\0') + "Z");
        std::memset(d, 'Z', sizeof d);
        copy(d, "abcd", 4);
        // Size 4 keeps three letters, so index 3 is the terminator and index 4 the fill. Skipping
        // the letters lets one check serve both cases.
        EXPECT_EQ(std::string(d, 5).substr(3), std::string(1, '\0') + "Z");
    }
    char a[8];
    std::memset(a, 'Z', sizeof a);
    // Three bytes bring the terminator of "ab" along, which the append needs to find its starting
    // point among the fill.
    std::memcpy(a, "ab", 3);
    StringAppendSafe(a, "cde", 6);
    EXPECT_EQ(std::string(a, 7), std::string("abcde\0Z", 7));
    std::memset(a, 'Z', sizeof a);
    std::memcpy(a, "ab", 3);
    StringAppendSafe(a, "cde", 5);
    EXPECT_EQ(std::string(a, 6), std::string("abcd\0Z", 6));
    char f[8];
    std::memset(f, 'Z', sizeof f);
    // "abc42" and its terminator take exactly 6 bytes, so f[6] must keep its fill.
    StringFormatSafe(f, 6, "%s%d", "abc", 42);
    EXPECT_EQ(std::string(f, 7), std::string("abc42\0Z", 7));
}

TEST(StringCompare, OrdersUnsignedBytes) {
    EXPECT_EQ(StringCompare("abc", "abc"), 0);
    EXPECT_EQ(StringCompare("abc", "abd"), -1);
    EXPECT_EQ(StringCompare("abd", "abc"), 1);
    EXPECT_EQ(StringCompare("ab", "abc"), -1);
    // 0x80 is 128 and 'z' is 122. Compared as signed chars, 0x80 would be -128 and the order would
    // flip.
    EXPECT_EQ(StringCompare("\x80", "z"), 1);
    EXPECT_EQ(StringCompare("a", "A"), 1);
    EXPECT_EQ(StringCompareSafe("abcX", "abcY", 3), 0);
    EXPECT_EQ(StringCompareSafe("abcX", "abcY", 4), -1);
    EXPECT_EQ(StringCompareSafe("x", "y", 0), 0);
    EXPECT_EQ(StringCompareSafe("ab", "ab", 100), 0);  // stops at the common terminator
}

std::vector<std::string> Tokens(const char* text, char delimiter) {
    // StringTokenize writes terminators into its text, so it gets a writable copy; the + 1 brings
    // the closing zero along. Each token is copied into out before this buffer goes away.
    std::vector<char> buffer(text, text + std::strlen(text) + 1);
    std::vector<std::string> out;
    // A null state starts the scan. Later calls pass the same buffer again but go on from the
    // state.
    char* state = nullptr;
    while (char* token = StringTokenize(buffer.data(), delimiter, &state)) out.push_back(token);
    EXPECT_EQ(StringTokenize(buffer.data(), delimiter, &state), nullptr);  // stays exhausted
    return out;
}

TEST(StringTokenize, SplitsInPlaceWithEmptyTokens) {
    EXPECT_EQ(Tokens("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
    // A trailing delimiter yields no empty last token, while a leading one does yield an empty
    // first token.
    EXPECT_EQ(Tokens("a,", ','), (std::vector<std::string>{"a"}));
    EXPECT_EQ(Tokens(",a", ','), (std::vector<std::string>{"", "a"}));
    EXPECT_EQ(Tokens("", ','), (std::vector<std::string>{}));
    EXPECT_EQ(Tokens("abc", ','), (std::vector<std::string>{"abc"}));
}

TEST(StringTokenize, KeepsItsPlaceOnlyInTheCallersState) {
    char outer[] = "a b";
    char inner[] = "1,2";
    char* outerState = nullptr;
    char* innerState = nullptr;
    EXPECT_STREQ(StringTokenize(outer, ' ', &outerState), "a");
    EXPECT_STREQ(StringTokenize(inner, ',', &innerState), "1");
    EXPECT_STREQ(StringTokenize(outer, ' ', &outerState), "b");
    EXPECT_STREQ(StringTokenize(inner, ',', &innerState), "2");
    EXPECT_EQ(StringTokenize(outer, ' ', &outerState), nullptr);
    EXPECT_EQ(StringTokenize(inner, ',', &innerState), nullptr);
    // The comparison covers 4 bytes with the final terminator: the space has become a 0 and
    // nothing else has changed.
    EXPECT_EQ(std::memcmp(outer, "a\0b", 4), 0);
}

TEST(StringFind, ReturnsFirstMatchOrNull) {
    const char* s = "hello world";
    EXPECT_EQ(StringFindString(s, "o w"), s + 4);
    EXPECT_EQ(StringFindString(s, "xyz"), nullptr);
    // An empty pattern counts as no match, unlike strstr, which would return the start of the
    // text.
    EXPECT_EQ(StringFindString(s, ""), nullptr);
    // The second argument is a set of single characters: the 'o' at index 4 comes before the space
    // at index 5.
    EXPECT_EQ(StringFindDelimiter(s, " ,o"), s + 4);
    EXPECT_EQ(StringFindDelimiter(s, "xyz"), nullptr);
    EXPECT_EQ(StringFindDelimiter(s, ""), nullptr);
}

TEST(StringNumbers, DecimalTextBothWays) {
    // The largest 32-bit value has ten digits, and the terminator makes 11.
    char d[11];
    EXPECT_STREQ(StringFromNumber(d, 0), "0");
    EXPECT_STREQ(StringFromNumber(d, 4294967295u), "4294967295");
    EXPECT_STREQ(StringFromNumber(d, 1000), "1000");
    EXPECT_EQ(StringToNumber("123abc"), 123u);
    EXPECT_EQ(StringToNumber("abc"), 0u);
    EXPECT_EQ(StringToNumber("-5"), 0u);
    EXPECT_EQ(StringToNumber(" 5"), 0u);
    EXPECT_EQ(StringToNumber("4294967295"), 4294967295u);
    // 4294967297 is 2^32 + 1, so 1 is left after the wrap.
    EXPECT_EQ(StringToNumber("4294967297"), 1u);  // wraps
}

TEST(StringFromBytes, WritesOneDumpLine) {
    uint8_t data[20];
    for (int i = 0; i < 20; ++i) data[i] = uint8_t(0x41 + i);
    // 0x7F and 0x1F are control characters, which the text column must show as '*'.
    data[9] = 0x7F;
    data[10] = 0x1F;
    char hex[40], chars[20];
    std::memset(hex, 'Z', sizeof hex);
    std::memset(chars, 'Z', sizeof chars);
    // With 12 bytes of data and offset 8, only 49 7F 1F 4C remain, and the other 12 of the 16
    // places are filled with ':'. The result is the offset of the next line, 8 + 16 = 24, even
    // though that lies past the data.
    EXPECT_EQ(StringFromBytes(data, 12, 8, hex, chars), 24);
    EXPECT_STREQ(hex, "497F1F4C :::::::: :::::::: :::::::: ");
    // Four groups of eight digits and a space make 36 characters, so the terminator is at index 36
    // and index 37 must be untouched.
    EXPECT_EQ(hex[37], 'Z');
    EXPECT_STREQ(chars, "I**L::::::::::::");
    EXPECT_EQ(chars[17], 'Z');

    EXPECT_EQ(StringFromBytes(data, 20, 0, hex, nullptr), 16);
    EXPECT_STREQ(hex, "41424344 45464748 497F1F4C 4D4E4F50 ");
    EXPECT_EQ(StringFromBytes(data, 20, 0, nullptr, chars), 16);
    EXPECT_STREQ(chars, "ABCDEFGHI**LMNOP");
    // An offset near the top does not wrap back into the data.
    StringFromBytes(data, 20, 0xFFFFFFF8u, hex, chars);
    EXPECT_STREQ(chars, "::::::::::::::::");
}

TEST(StringDuplicate, CopiesIntoABlockTheCallerFrees) {
    char* copy = StringDuplicate("tessera");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "tessera");
    MemoryDeallocate(copy);
}

TEST(StringCase, MapsOnlyAsciiLetters) {
    // '{' follows 'z' and '@' precedes 'A', so they catch a letter range that is one too wide. The
    // bytes from 0x80 up must pass through unchanged.
    char s[] = "aZ09\x80\xe0{@";
    EXPECT_STREQ(String2Upper(s), "AZ09\x80\xe0{@");
    EXPECT_STREQ(String2Lower(s), "az09\x80\xe0{@");
    char d[5];
    std::memset(d, 'Q', sizeof d);
    EXPECT_STREQ(String2UpperCopySafe(d, "hello", 4), "HEL");
    EXPECT_STREQ(String2LowerCopySafe(d, "HeLLo", 5), "hell");
    String2LowerCopySafe(d, "AB", 0);
    EXPECT_STREQ(d, "hell");
}

TEST(PString, ConvertsAndCutsAt255) {
    char text[301];
    std::memset(text, 'x', 300);
    text[300] = 0;
    text[0] = 'a';
    // The length byte shifts the text by one, so text[254] is the last character that fits and
    // ends up in p[255].
    text[254] = 'b';
    uint8_t* p = C2PString(text);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 'a');
    EXPECT_EQ(p[255], 'b');

    char empty[4] = "";
    EXPECT_EQ(C2PString(empty)[0], 0);

    // The length byte 3 decides where the text ends, so the 'Z' behind it must not appear.
    uint8_t buffer[256] = {3, 'a', 'b', 'c', 'Z'};
    EXPECT_STREQ(P2CString(buffer), "abc");

    uint8_t pstr[256];
    C2PStringCopy(pstr, "hello");
    EXPECT_EQ(pstr[0], 5);
    EXPECT_EQ(std::memcmp(pstr + 1, "hello", 5), 0);
    char c[256];
    EXPECT_STREQ(P2CStringCopy(c, pstr), "hello");
    std::memset(text, 'y', 300);
    EXPECT_EQ(C2PStringCopy(pstr, text)[0], 255);
}

TEST(PString, AppendsUpTo255) {
    // Lengths 100 and 200 would make 300, more than a length byte can hold. Only 155 bytes of b
    // fit, in a[101] to a[255].
    uint8_t a[256] = {100}, b[256] = {200};
    std::memset(a + 1, 'a', 100);
    std::memset(b + 1, 'b', 200);
    PStringAppend(a, b);
    EXPECT_EQ(a[0], 255);
    EXPECT_EQ(a[100], 'a');
    EXPECT_EQ(a[101], 'b');
    EXPECT_EQ(a[255], 'b');

    uint8_t c[256] = {2, 'x', 'y'}, d[256];
    PStringCopy(d, c);
    PStringAppend(d, c);
    EXPECT_EQ(std::memcmp(d, "\x04xyxy", 5), 0);
}

}  // namespace
