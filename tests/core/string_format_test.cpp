/*
 * Pins down the exact text that the library's formatter and its date writer produce, including
 * where they part from printf. Most tests build a table of got and want strings through small
 * helpers, which fill a buffer with 'Z' first so that a write past the end shows. The tables go
 * from the formatting rules to the limits on numbers and the cut at the destination size, and a
 * comparison with snprintf covers the common ground. The last tests call the number and string
 * helpers directly, to check how they share out the room that is left.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "tessera/core.h"
#include "tessera/internal/core.h"

namespace {

// Formats into a large buffer and checks that nothing was written past the terminator.
std::string F(const char* format, ...) {
    // The formatter is told 1000 bytes, so the text has at most 999 characters and the guard byte
    // checked below is at index 1000 or lower, inside the buffer.
    char buffer[1024];
    std::memset(buffer, 'Z', sizeof buffer);
    va_list ap;
    va_start(ap, format);
    StringFormatVarg(buffer, 1000, format, ap);
    va_end(ap);
    std::string out(buffer);
    EXPECT_EQ(buffer[out.size() + 1], 'Z') << format;
    return out;
}

// The same through StringFormatSafe with a small destination.
std::string S(uint32_t size, const char* format, ...) {
    // The size has to stay below 64, because the byte at that index is read as the guard.
    char buffer[64];
    std::memset(buffer, 'Z', sizeof buffer);
    va_list ap;
    va_start(ap, format);
    StringFormatVarg(buffer, size, format, ap);
    va_end(ap);
    // With size 0 no terminator is expected, so the buffer can't be read as a C string; four raw
    // bytes show whether it was touched.
    if (size == 0) return std::string(buffer, 4);
    EXPECT_EQ(buffer[size], 'Z') << "wrote past the size: " << format;
    return std::string(buffer);
}

// A length byte of 2, then the text. The 'X' lies beyond that length and would show up if the
// length were ignored.
const uint8_t kPascalHi[] = {2, 'h', 'i', 'X'};

// Holds copies as std::string, so the helpers' local buffers may be gone by the time the loop
// compares them.
struct Case {
    std::string got;
    std::string want;
};

// For "%5d" with -42 the digits are padded to five and the sign goes in front, giving the six
// characters "-   42" where printf gives "  -42". A string width cuts as well as pads: "%2s" turns
// "abcdef" into "ab". Without a width the field is as wide as the string, so "%.2s" of "abc" keeps
// two characters in a field of three and gives " ab". A "*" argument of -1 counts as no width or
// precision at all.
TEST(StringFormat, FollowsItsOwnRulesNotPrintf) {
    const Case cases[] = {
        // The sign stands outside the width; "-" leaves numbers right-aligned.
        {F("%5d", -42), "-   42"},
        {F("%05d", -42), "-00042"},
        {F("%-5d", 42), "   42"},
        {F("%+d", 0), "0"},
        {F("%+d", 5), "+5"},
        {F("%+i", -5), "-5"},
        {F("%+u", 5), "+5"},
        {F("%+u", 0), "0"},
        {F("%+x", 5), "5"},
        // Precision, the blank flag and zero fill.
        {F("%.0d", 0), "0"},
        {F("% .0d", 0), " "},
        {F("% 8.0d", 0), " "},
        {F("% d", 5), "5"},
        {F("%.3d", 7), "007"},
        {F("%6.3d", 7), "   007"},
        {F("%06.3d", 7), "000007"},
        {F("%.d", 7), "7"},
        {F("%*d", 4, 7), "   7"},
        {F("%*d", -1, 7), "7"},
        {F("%.*d", -1, 7), "7"},
        {F("%.*d", 3, 7), "007"},
        // Sizes: "h" and "l" read 32 bits without shortening; "ll", "L", "q" 64.
        {F("%hd", 70000), "70000"},
        {F("%ld", int32_t(-1)), "-1"},
        {F("%lu", 4294967295u), "4294967295"},
        {F("%i", INT32_MIN), "-2147483648"},
        {F("%lld", INT64_MIN), "-9223372036854775808"},
        {F("%llu", UINT64_MAX), "18446744073709551615"},
        {F("%qx", uint64_t(0x123456789ABCDEFull)), "123456789abcdef"},
        {F("%LX%d", uint64_t(0xFull << 40), 3), "F00000000003"},
        {F("%ls", "abc"), "abc"},
        // Bases; "#" does nothing to numbers.
        {F("%o %#o", 8u, 8u), "10 10"},
        {F("%x %#X", 255u, 255u), "ff FF"},
        {F("%8.8lX", 0xABCDu), "0000ABCD"},
        // "c" ignores flags, width and precision.
        {F("%c%-5.3c", 'A', 'B'), "AB"},
        // String fields are exactly their width.
        {F("%2s", "abcdef"), "ab"},
        {F("%.2s", "abc"), " ab"},
        {F("%-.2s", "abc"), "ab "},
        {F("%-6s|", "ab"), "ab    |"},
        {F("%6s|", "ab"), "    ab|"},
        {F("%4.1s", "abc"), "   a"},
        {F("%-4.1s|", "abc"), "a   |"},
        {F("%.5s", "ab"), "ab"},
        {F("%s", static_cast<const char*>(nullptr)), "<NULL>"},
        {F("%3s", static_cast<const char*>(nullptr)), "<NU"},
        {F("%#s", kPascalHi), "hi"},
        {F("%#4s", kPascalHi), "  hi"},
        {F("%#s", static_cast<const uint8_t*>(nullptr)), "<NULL>"},
        // The whole pointer; flags and width ignored.
        {F("%p", reinterpret_cast<void*>(0x1234)), "0x0000000000001234"},
        {F("%-20p", reinterpret_cast<void*>(uintptr_t(0xDEADBEEFCAFEull))), "0x0000DEADBEEFCAFE"},
        // Unknown conversions and cut-off formats are copied.
        {F("%5.2f"), "%5.2f"},
        {F("%hhd", 5), "%hhd"},
        {F("%*f%d", 3, 9), "%*f9"},
        {F("%5%"), "%5%"},
        {F("100%%"), "100%"},
        {F("abc%"), "abc%"},
        {F("abc%-5"), "abc%-5"},
        {F("abc%.*", 4), "abc%.*"},
        {F("abc%ll"), "abc%ll"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// A number gets at most 255 characters, sign included: "%300d" of 5 gives 254 blanks and the
// digit, while -5 gives the sign, 253 blanks and the digit. A "*" argument of -5 acts as a huge
// width and ends at the same limit, unlike -1, which means none. Strings go straight to the
// destination, so "%300s" keeps its full 300.
TEST(StringFormat, ClampsNumbersToTheScratchButNotStrings) {
    const Case cases[] = {
        {F("%300d", 5), std::string(254, ' ') + "5"},
        {F("%300d", -5), "-" + std::string(253, ' ') + "5"},
        {F("%0300d", -5), "-" + std::string(253, '0') + "5"},
        {F("%.300u", 5u), std::string(254, '0') + "5"},
        {F("%+400.300u", 5u), "+" + std::string(253, '0') + "5"},
        {F("%99999999999999d", 5), std::string(254, ' ') + "5"},
        {F("%*d", -5, 7), std::string(254, ' ') + "7"},
        {F("%.*d", -2, 7), std::string(254, '0') + "7"},
        {F("%300s|", "ab"), std::string(298, ' ') + "ab|"},
        {F("%-*s|", 300, "ab"), "ab" + std::string(298, ' ') + "|"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
    // A negative string width is a huge one: the space left bounds it.
    EXPECT_EQ(S(8, "%*s", -3, "ab"), "     ab");
}

// The size includes the terminator, so size 4 leaves three characters. "%5d" of -42 would be "-
// 42" and is cut to "-  ", which shows that the sign is written before the padding. Copied text of
// an unknown conversion is cut in the same way.
TEST(StringFormat, StopsAtTheSizeAndAlwaysTerminates) {
    const Case cases[] = {
        {S(5, "abcdefgh"), "abcd"},
        {S(1, "abcdefgh"), ""},
        {S(0, "abcdefgh"), "ZZZZ"},  // nothing written, not even a terminator
        {S(0, "%d", 5), "ZZZZ"},
        {S(4, "%d", 123456), "123"},
        {S(4, "%5d", -42), "-  "},
        {S(2, "a%%"), "a"},
        {S(3, "a%%"), "a%"},
        {S(2, "a%c", 'b'), "a"},
        {S(4, "%s", "abcdef"), "abc"},
        {S(4, "%-6s", "ab"), "ab "},
        {S(4, "%6s", "ab"), " ab"},
        {S(3, "%5.2f"), "%5"},
        {S(6, "%p", reinterpret_cast<void*>(0x1234)), "0x000"},
        {S(8, "x%300d", 1), "x      "},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// The count is of characters written, and "%n" itself adds none: it is 3 after "abc" and 6 after
// "def".
TEST(StringFormat, StoresTheCountSoFarThroughN) {
    int32_t n = -1, m = -1;
    EXPECT_EQ(F("abc%ndef%n", &n, &m), "abcdef");
    EXPECT_EQ(n, 3);
    EXPECT_EQ(m, 6);
    char small[4];
    StringFormatSafe(small, sizeof small, "ab%n", &n);
    EXPECT_EQ(n, 2);
}

TEST(StringFormat, AllThreeEntriesAgree) {
    char a[64], b[64];
    // This entry takes no size, so the caller must provide enough room. Precision 3 makes 42 into
    // "042", then width 5 adds two blanks.
    StringFormat(a, "%s=%5.3d", "x", 42);
    StringFormatSafe(b, sizeof b, "%s=%5.3d", "x", 42);
    EXPECT_STREQ(a, "x=  042");
    EXPECT_STREQ(b, a);
    // Both entries return their destination, even when a size of 0 means that nothing may be
    // written there.
    EXPECT_EQ(StringFormat(a, "q"), a);
    EXPECT_EQ(StringFormatSafe(b, 0, "q"), b);
}

// Where the two sets of rules agree (no sign, strings no wider than the field).
TEST(StringFormat, MatchesSnprintfWhereTheRulesAgree) {
    const char* numberFormats[] = {"%d", "%7d", "%07d", "%.3d", "%7.4u", "%x", "%08X", "%o"};
    // The values stop at 0x7FFFFFFF because "%d" would read larger ones as negative, and the two
    // sides place the sign of a padded number differently.
    const uint32_t values[] = {0, 1, 42, 65535, 0x7FFFFFFF};
    char want[64];
    for (const char* format : numberFormats) {
        for (uint32_t v : values) {
            std::snprintf(want, sizeof want, format, v);
            EXPECT_EQ(F(format, v), want) << format << " " << v;
        }
    }
    // The top bit is set, so the octal form needs all 22 digits and exactly fills its width.
    const uint64_t wide = 0xFEDCBA9876543210ull;
    std::snprintf(want, sizeof want, "%llu %llx %22llo", (unsigned long long)wide,
                  (unsigned long long)wide, (unsigned long long)wide);
    EXPECT_EQ(F("%llu %llx %22llo", wide, wide, wide), want);
    // The longest string has eight characters, the same as the field width. One more and the
    // library would cut it where snprintf lets it run over.
    const char* strings[] = {"", "a", "abcdefgh"};
    for (const char* s : strings) {
        std::snprintf(want, sizeof want, "[%s][%8s][%-8s][%.9s]", s, s, s, s);
        EXPECT_EQ(F("[%s][%8s][%-8s][%.9s]", s, s, s, s), want) << s;
    }
}

// Date and time text, built from calendar seconds so the time zone plays no part.
std::string Date(uint32_t flags, uint32_t year, uint32_t month, uint32_t day, uint32_t hour = 0,
                 uint32_t minute = 0, uint32_t second = 0) {
    // Thirty-two characters and their terminator take indexes 0 to 32, so index 33 is the first
    // byte that must keep its 'Z'.
    char d[40];
    std::memset(d, 'Z', sizeof d);
    StringFromSeconds(d, TimerDate2Seconds(year, month, day, hour, minute, second), flags);
    EXPECT_EQ(d[33], 'Z') << "longer than 32 characters";
    return d;
}

// The low number picks the date style: 1 to 5 give a date, while 0, 6 and 15 give none. Time and
// date are separate parts, and the blank between them appears only when both are there. On the
// 12-hour clock hour 0 is written as 12 AM and hour 12 as 12 PM. With the whole time mask set, no
// time is written.
TEST(StringFromSeconds, WritesTimeThenDate) {
    const uint32_t kOrdinal = kStringDateOrdinal, kDayFirst = kStringDateDayFirst;
    const Case cases[] = {
        {Date(kStringTimeMinutes | kOrdinal | 3, 2008, 12, 25, 15, 7), "3:07 PM Dec 25th, 2008"},
        {Date(kStringTime24Hour | kStringTimeSeconds, 2008, 12, 25, 5, 7, 9), "05:07:09"},
        {Date(kStringTime24Hour | kStringTimeMinutes, 2008, 12, 25, 23, 59), "23:59"},
        {Date(0, 2008, 12, 25, 15, 7), ""},
        {Date(kStringTimeSeconds, 2008, 12, 25, 0, 5, 9), "12:05:09 AM"},
        {Date(kStringTimeMinutes, 2008, 12, 25, 12, 0), "12:00 PM"},
        {Date(kStringTimeMinutes, 2008, 12, 25, 11, 59), "11:59 AM"},
        {Date(kStringTimeMask, 2008, 12, 25, 11, 59), ""},
        {Date(1, 2005, 1, 2), "1/2/05"},
        {Date(1 | kDayFirst, 2008, 12, 25), "25/12/08"},
        {Date(2, 2008, 12, 25), "12/25/2008"},
        {Date(2 | kDayFirst, 2008, 12, 25), "25/12/2008"},
        {Date(3, 2008, 12, 25), "Dec 25, 2008"},
        {Date(3 | kDayFirst | kOrdinal, 2008, 12, 25), "25th Dec 2008"},
        {Date(4, 2008, 9, 1), "Sept 1, 2008"},
        {Date(4 | kOrdinal, 2008, 6, 2), "June 2nd, 2008"},
        {Date(5, 2008, 12, 25), "December 25, 2008"},
        {Date(5 | kDayFirst | kOrdinal, 2008, 12, 25), "25th December 2008"},
        {Date(2 | kOrdinal, 2008, 12, 1), "12/1/2008"},  // only named months take the suffix
        {Date(6, 2008, 12, 25), ""},
        {Date(15 | kStringTimeMinutes, 2008, 12, 25, 1, 2), "1:02 AM"},
        {Date(kStringTimeSeconds | kDayFirst | kOrdinal | 5, 2008, 9, 30, 12, 7, 9),
         "12:07:09 PM 30th September 2008"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// The last digit picks the suffix, except that 11, 12 and 13 take "th": 21 gives "21st" but 11
// gives "11th".
TEST(StringFromSeconds, OrdinalSuffixes) {
    const struct {
        uint32_t day;
        const char* suffix;
    } days[] = {{1, "st"},  {2, "nd"},  {3, "rd"},  {4, "th"},  {11, "th"}, {12, "th"},
                {13, "th"}, {21, "st"}, {22, "nd"}, {23, "rd"}, {30, "th"}, {31, "st"}};
    for (const auto& d : days)
        EXPECT_EQ(Date(kStringDateOrdinal | kStringDateAbbreviated, 2008, 1, d.day),
                  "Jan " + std::to_string(d.day) + d.suffix + ", 2008");
}

// The helper appends to the string already in the scratch. After 200 characters, 256 bytes leave
// room for 55 more and the terminator, so the width of 100 shrinks to 54 zeros and the digit.
TEST(StringFormatInner, NumberFitsWhateverIsAlreadyInTheScratch) {
    char scratch[256];
    std::memset(scratch, 'p', 200);
    scratch[200] = 0;
    _StringFormatNumber(scratch, 5, 10, "0123456789", kStringFormatZero, 100, kStringFormatNone);
    EXPECT_EQ(std::strlen(scratch), 255u);
    EXPECT_EQ(std::string(scratch + 200), std::string(54, '0') + "5");

    // An empty string makes the helper start at the front. Ten in base 2 is "1010", padded to six
    // places.
    scratch[0] = 0;
    _StringFormatNumber(scratch, 10, 2, "01", 0, 6, kStringFormatNone);
    EXPECT_STREQ(scratch, "  1010");
}

// The helper returns the position after what it wrote and lowers the space by the same amount, so
// calls can be chained. The field of four takes the space from 5 to 1.
TEST(StringFormatInner, StringFieldSpendsTheSpace) {
    char out[16] = {};
    uint32_t space = 5;
    char* end = _StringFormatString(out, "abc", &space, kStringFormatLeft, 4, kStringFormatNone);
    EXPECT_EQ(end, out + 4);
    EXPECT_EQ(space, 1u);
    EXPECT_EQ(std::string(out, 4), "abc ");
    // Without a width the field would be three characters, but only one space is left, so just the
    // 'x' is written.
    end = _StringFormatString(end, "xyz", &space, 0, kStringFormatNone, kStringFormatNone);
    EXPECT_EQ(end, out + 5);
    EXPECT_EQ(space, 0u);
    EXPECT_EQ(out[4], 'x');
}

}  // namespace
