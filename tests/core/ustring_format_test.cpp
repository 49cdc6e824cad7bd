// The UTF-16 formatter: its differences from the byte-string formatter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessera/core.h"
#include "tessera/internal/core.h"

namespace {

// Views a char16_t literal as the UString units the formatter takes. S goes the other way and
// reads up to the first zero unit, so whatever it is given must be terminated.
const UString* U(const char16_t* s) { return reinterpret_cast<const UString*>(s); }
std::u16string S(const UString* s) { return reinterpret_cast<const char16_t*>(s); }

class UnicodeFormatTest : public ::testing::Test {
protected:
    // The Mac Roman byte table that "%s" and "%c" read.
    static void SetUpTestSuite() { ASSERT_EQ(_EncodingPreflightMappings(nullptr), 0); }
    UString out[300];
};

TEST_F(UnicodeFormatTest, Numbers) {
    EXPECT_EQ(S(UnicodeFormat(out, U(u"%5d"), 42)), u"   42");
    EXPECT_EQ(S(UnicodeFormat(out, U(u"%05d"), 42)), u"00042");
    // The width pads the digits alone and the sign goes in front of the padding: three spaces and
    // "42" fill the five places, and the minus makes six characters.
    EXPECT_EQ(S(UnicodeFormat(out, U(u"%5d"), -42)), u"-   42");
    // Lowercase %x prints capital digits too, so 255 gives FF for both conversions.
    EXPECT_EQ(S(UnicodeFormat(out, U(u"%x %X %o"), 255, 255u, 8u)), u"FF FF 10");
    EXPECT_EQ(S(UnicodeFormat(out, U(u"%lld"), int64_t(-1) << 40)), u"-1099511627776");
    // A plus sign is honoured even for an unsigned value. Zero with precision 0 prints no digits,
    // which leaves just the space that the space flag asks for.
    EXPECT_EQ(S(UnicodeFormat(out, U(u"%+u|% .0d"), 5u, 0)), u"+5| ");
    EXPECT_EQ(S(UnicodeFormat(out, U(u"%.3d"), 7)), u"007");
}

TEST_F(UnicodeFormatTest, Strings) {
    const UString* none = nullptr;
    const char* noBytes = nullptr;
    EXPECT_EQ(S(UnicodeFormat(out, U(u"%ls"), none)), u"<NULL>");
    EXPECT_EQ(S(UnicodeFormat(out, U(u"%s"), noBytes)), u"<NULL>");
    EXPECT_EQ(S(UnicodeFormat(out, U(u"[%ls]"), U(u"\U0001F600x"))), u"[\U0001F600x]");
    // Widths and precisions count characters, a pair being one.
    EXPECT_EQ(S(UnicodeFormat(out, U(u"[%4ls]"), U(u"\U0001F600x"))), u"[  \U0001F600x]");
    EXPECT_EQ(S(UnicodeFormat(out, U(u"[%-4ls]"), U(u"\U0001F600x"))), u"[\U0001F600x  ]");
    // The width is a maximum as well as a minimum: a two-character string in a field of 1 loses
    // its second character.
    EXPECT_EQ(S(UnicodeFormat(out, U(u"[%1ls]"), U(u"\U0001F600x"))), u"[\U0001F600]");
    // The precision keeps one character, but the field stays as wide as the uncut string's two, so
    // one space is put in front.
    EXPECT_EQ(S(UnicodeFormat(out, U(u"[%.1ls]"), U(u"\U0001F600x"))), u"[ \U0001F600]");
    // Byte strings are Mac Roman.
    EXPECT_EQ(S(UnicodeFormat(out, U(u"%s"), "caf\x8E")), u"caf\u00e9");
    // The first byte is the length, 3, so the 'z' after the counted bytes must not be printed.
    const uint8_t prefixed[] = {3, 'a', 0x8E, 'c', 'z'};
    EXPECT_EQ(S(UnicodeFormat(out, U(u"%#s"), prefixed)), u"a\u00e9c");
    const uint8_t* noPrefixed = nullptr;
    EXPECT_EQ(S(UnicodeFormat(out, U(u"%#s|%5s"), noPrefixed, noBytes)), u"<NULL>|<NULL");
    EXPECT_EQ(S(UnicodeFormat(out, U(u"%3s"), "abcdef")), u"abc");
}

TEST_F(UnicodeFormatTest, Characters) {
    EXPECT_EQ(S(UnicodeFormat(out, U(u"%c%c"), 'a', 0x8E)), u"a\u00e9");
    EXPECT_EQ(S(UnicodeFormat(out, U(u"%lc%lc"), 0x1F600, 0x20AC)), u"\U0001F600\u20AC");
    EXPECT_EQ(S(UnicodeFormat(out, U(u"\U0001F600%%\U0001F601"))), u"\U0001F600%\U0001F601");
    // Unknown conversions are copied, a pair in them whole.
    EXPECT_EQ(S(UnicodeFormat(out, U(u"%5.2f|%\U0001F600|%"))), u"%5.2f|%\U0001F600|%");
    // %n stores UTF-16 units, not characters: two for the pair plus 'a' and 'b' make 4.
    int32_t units = -1;
    UnicodeFormat(out, U(u"\U0001F600ab%n"), &units);
    EXPECT_EQ(units, 4);
}

TEST_F(UnicodeFormatTest, PlainCharactersKeepTheLastTwoBytes) {
    // The filler makes a unit that the formatter did not write recognisable afterwards.
    for (UString& u : out) u = 0xEEEE;
    // Ten bytes are five units. Plain text leaves the last one unused and the terminator takes
    // another, so three letters fit and out[4] keeps its filler.
    UnicodeFormatSafe(out, 10, kUnicodeNoLimit, U(u"abcde"));
    EXPECT_EQ(S(out), u"abc");
    EXPECT_EQ(out[4], 0xEEEE);
    UnicodeFormatSafe(out, 11, kUnicodeNoLimit, U(u"abcde"));
    EXPECT_EQ(S(out), u"abc");
    UnicodeFormatSafe(out, 2, kUnicodeNoLimit, U(u"abcde"));
    EXPECT_EQ(S(out), u"");
    // A conversion may use them.
    UnicodeFormatSafe(out, 10, kUnicodeNoLimit, U(u"%d"), 1234);
    EXPECT_EQ(S(out), u"1234");
    // Four digits and the terminator fill the ten bytes exactly; the remaining digits are dropped
    // from the end.
    UnicodeFormatSafe(out, 10, kUnicodeNoLimit, U(u"%d"), 123456);
    EXPECT_EQ(S(out), u"1234");
}

TEST_F(UnicodeFormatTest, SizeAndLimitCutAtWholeCharacters) {
    struct Case {
        uint32_t size, limit;
        std::u16string want;
    } cases[] = {
        {100, kUnicodeNoLimit, u"x\U0001F600yz"},
        {100, 2, u"x\U0001F600"},
        {100, 0, u""},
        {4, kUnicodeNoLimit, u"x"},
        {6, kUnicodeNoLimit, u"x"},  // the pair does not fit in the 2 bytes left
        {8, kUnicodeNoLimit, u"x\U0001F600"},
        {10, kUnicodeNoLimit, u"x\U0001F600y"},
        {11, kUnicodeNoLimit, u"x\U0001F600y"},
        {12, kUnicodeNoLimit, u"x\U0001F600yz"},
    };
    for (const Case& c : cases) {
        std::vector<UString> buffer(64, 0xEEEE);
        UnicodeFormatSafe(buffer.data(), c.size, c.limit, U(u"%ls"), U(u"x\U0001F600yz"));
        EXPECT_EQ(S(buffer.data()), c.want) << c.size << " " << c.limit;
        // The first unit past the size must keep its filler. An odd size is rounded down first: 11
        // becomes 10, so the unit checked is buffer[5].
        EXPECT_EQ(buffer[(c.size & ~1u) / 2], 0xEEEE) << c.size;
    }
    // The limit counts plain characters and fields alike.
    UnicodeFormatSafe(out, 100, 4, U(u"ab%dcd"), 123);
    EXPECT_EQ(S(out), u"ab12");
    UnicodeFormatSafe(out, 100, 3, U(u"a%lcb"), 0x1F600);
    EXPECT_EQ(S(out), u"a\U0001F600b");
    // Six bytes are three units. 'a' and the pair would fill them and leave no place for the
    // terminator, so the pair is left out whole.
    UnicodeFormatSafe(out, 6, kUnicodeNoLimit, U(u"a%lcb"), 0x1F600);
    EXPECT_EQ(S(out), u"a");
}

}  // namespace
