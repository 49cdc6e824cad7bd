// UTF-16 strings to and from Mac Roman byte strings, Indirect buffers, UTF-8,
// UTF-32, wide-character strings, literal caches and system strings.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys_string.h"
#include "tessera/core.h"
#include "tessera/internal/core.h"

namespace {

using U16 = std::u16string;
using Bytes = std::string;
// Passed as the character limit where only the byte size should cut the result.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// The byte tables come from the character table; build them once for the process.
class EncodingTables : public ::testing::Environment {
    // Runs before the first test. A fatal failure here keeps the tests from running, so they never
    // convert with tables that failed to build.
    void SetUp() override { ASSERT_EQ(_EncodingPreflightMappings(nullptr), kTSNoError); }
};
// The variable exists only so that the registration runs during static initialisation, before main
// starts the tests. GoogleTest owns and deletes the environment object, so nothing here may free
// it.
const auto* const gTables = ::testing::AddGlobalTestEnvironment(new EncodingTables);

// A cast, not a copy: the result points into s. With a temporary argument it is valid only to the
// end of the full expression, so use it inside the call and do not store it.
const UString* U(const U16& s) { return reinterpret_cast<const UString*>(s.c_str()); }
// Reads up to the first zero unit, so the argument must be terminated and anything after that zero
// goes unseen.
U16 Text(const UString* s) { return U16(reinterpret_cast<const char16_t*>(s)); }

// An Indirect with exactly these bytes, freed with the test.
struct Buffer {
    // The size is passed explicitly, so zero bytes inside the string become part of the buffer.
    explicit Buffer(const Bytes& bytes) : h(IndirectInitialize(bytes.data(), uint32_t(bytes.size()))) {}
    // Takes over a handle returned by the call under test; the test must not free it as well.
    explicit Buffer(Indirect handle) : h(handle) {}
    ~Buffer() { IndirectDeallocate(h); }
    // A null handle also reads as empty, so tests that may expect an empty result assert the
    // handle first. The data pointer is fetched through h on each call, since a conversion may
    // have changed the block.
    Bytes bytes() const { return h ? Bytes(*h, IndirectGetSize(h)) : Bytes(); }
    Indirect h;
};

// Gives the units in host byte order without a terminator; zero units inside the string are kept.
Bytes UnitBytes(const U16& s) { return Bytes(reinterpret_cast<const char*>(s.data()), s.size() * 2); }

// Owns one system string.
struct CFText {
    explicit CFText(CFStringRef s) : s(s) {}
    ~CFText() { CFRelease(s); }
    // Takes the length from the system string rather than looking for a terminator, so extra or
    // missing units at the end show up in a comparison.
    U16 units() const { return U16(reinterpret_cast<const char16_t*>(SysStringGetCharactersPtr(s)), SysStringGetLength(s)); }
    CFStringRef s;
};

// The default size of 512 bytes is exactly the 256 units allocated here. A caller that names a
// larger size must know that its result still fits in 256 units. The fill is nonzero, so the end
// that Text finds is a terminator the copy wrote.
U16 C2U(const char* s, uint32_t size = 512, uint32_t limit = kNone) {
    std::vector<UString> out(256, 0xAAAA);
    C2UStringCopySafe(out.data(), s, size, limit);
    return Text(out.data());
}

// The source passes through U, so a zero unit inside s ends it even though s carries its own
// length.
Bytes U2C(const U16& s, uint32_t size = 512, uint32_t limit = kNone) {
    std::vector<char> out(512, 'Z');
    U2CStringCopySafe(out.data(), U(s), size, limit);
    return Bytes(out.data());
}

TEST(MacRoman, ConvertsBytesAndCharacters) {
    struct Case {
        Bytes bytes;
        U16 text;
    } cases[] = {
        {"caf\x8E", u"caf\u00E9"},
        {"\xDB", u"\u20AC"},            // the euro sign, where older tables had the currency sign
        {"\xA5\xF0\xDE", u"\u2022\uF8FF\uFB01"},
        {"\xAD\xB0\xCE", u"\u2260\u221E\u0152"},
        {"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(C2U(c.bytes.c_str()), c.text) << c.bytes;
        EXPECT_EQ(U2C(c.text), c.bytes) << c.bytes;
        // Byte counts leave out the terminator: the four bytes of the first case give 8 bytes of
        // UTF-16, and its four units give 4 bytes back.
        EXPECT_EQ(C2UStringByteCount(c.bytes.c_str()), 2 * c.bytes.size());
        EXPECT_EQ(U2CStringByteCount(U(c.text)), c.bytes.size());
    }
}

TEST(MacRoman, EveryByteRoundTrips) {
    char bytes[256];
    // Byte 0 is left out because it would end the string; values 1 to 255 fill indices 0 to 254
    // and the terminator takes the last one.
    for (int b = 1; b < 256; ++b) bytes[b - 1] = char(b);
    bytes[255] = 0;
    // The 255 units and the terminator exactly fill the 256 units that C2U allocates, so the
    // larger size given here is never used up.
    const U16 text = C2U(bytes, 1024);
    ASSERT_EQ(text.size(), 255u);
    EXPECT_EQ(U2C(text, 1024), Bytes(bytes));
    // No two bytes may share a character.
    EXPECT_EQ(std::set<char16_t>(text.begin(), text.end()).size(), 255u);
}

TEST(MacRoman, UnmappableCharactersBecomeTheSubstitute) {
    struct Case {
        U16 text;
        Bytes bytes;
    } cases[] = {
        {u"\u4E00", "\x1A"},
        {u"\uFEFF" u"a", "\x1A" "a"},       // the Unicode tag has no Mac Roman byte
        {u"a\U0001F600b", "a\x1A" "b"},     // a pair is one character
        {U16(u"\xD83D" u"a"), "\x1A" "a"},  // a lone high surrogate is one as well
        {U16(u"\xDC00"), "\x1A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(U2C(c.text), c.bytes);
        // The count includes substitutes: a, a pair and b are four units but only 3 bytes.
        EXPECT_EQ(U2CStringByteCount(U(c.text)), c.bytes.size());
    }
    const char previous = EncodingSetSubstitute('?');
    EXPECT_EQ(U2C(u"x\u4E00"), "x?");
    // The other tests expect 0x1A, so the old substitute has to come back. The check above is an
    // EXPECT, which lets this line run even when it fails.
    EncodingSetSubstitute(previous);
}

TEST(MacRoman, SafeCopiesCutAtWholeCharacters) {
    // Sizes are in bytes and include the terminator: 6 bytes are three units, two for text and one
    // for the zero.
    EXPECT_EQ(C2U("abcd", 6), u"ab");
    EXPECT_EQ(C2U("abcd", 7), u"ab");  // odd sizes count as the even size below
    // Two bytes hold only the terminator, so the result is empty but still terminated.
    EXPECT_EQ(C2U("abcd", 2), u"");
    EXPECT_EQ(C2U("abcd", 512, 3), u"abc");
    EXPECT_EQ(C2U("abcd", 512, 0), u"");

    // On the Mac Roman side a unit of size is one character: 3 bytes hold two and the terminator.
    EXPECT_EQ(U2C(u"abcd", 3), "ab");
    EXPECT_EQ(U2C(u"abcd", 1), "");
    // The pair uses up one of the three characters allowed, so b still gets in and c does not.
    EXPECT_EQ(U2C(u"a\U0001F600bc", 512, 3), "a\x1A" "b");
    EXPECT_EQ(U2C(U16(u"ab\0cd", 5), 512), "ab");  // stops at the terminator

    // One byte rounds down to none. Not even a terminator fits, so the destination must stay as it
    // was; size 0 below is the same case for bytes.
    UString untouched[2] = {0x5555, 0x5555};
    C2UStringCopySafe(untouched, "a", 1, kNone);
    EXPECT_EQ(untouched[0], 0x5555);
    char byte = 'Z';
    U2CStringCopySafe(&byte, U(u"a"), 0, kNone);
    EXPECT_EQ(byte, 'Z');
}

TEST(MacRoman, AppendsWithinWhatRemains) {
    UString d[8] = {'a', 'b', 0};
    C2UStringAppendSafe(d, "c\x8E" "xyz", 10, kNone);  // 4 units of room
    EXPECT_EQ(Text(d), u"abc\u00E9");
    C2UStringAppendSafe(d, "q", 10, kNone);  // full
    EXPECT_EQ(Text(d), u"abc\u00E9");
    UString e[8] = {'a', 'b', 0};
    // Two characters are already there, so a limit of 3 admits one more although the size has room
    // for all four.
    C2UStringAppendSafe(e, "cdef", 16, 3);  // the limit counts the destination's characters
    EXPECT_EQ(Text(e), u"abc");
    C2UStringAppendSafe(e, "d", 16, 3);
    EXPECT_EQ(Text(e), u"abc");

    char c[8] = "ab";
    // Of the 5 bytes, two are taken and one is kept for the terminator, which leaves room for the
    // accented letter and x.
    U2CStringAppendSafe(c, U(u"\u00E9xyzw"), 5, kNone);
    EXPECT_EQ(Bytes(c), "ab\x8E" "x");
    U2CStringAppendSafe(c, U(u"q"), 5, kNone);
    EXPECT_EQ(Bytes(c), "ab\x8E" "x");
    char f[8] = "ab";
    U2CStringAppendSafe(f, U(u"cde"), 8, 3);
    EXPECT_EQ(Bytes(f), "abc");
    // No terminator lies within the given size, so the append finds no end to write at and must
    // leave the array alone. The check below names the length because the array cannot be read as
    // a C string.
    char unterminated[3] = {'a', 'b', 'c'};
    U2CStringAppendSafe(unterminated, U(u"d"), 3, kNone);
    EXPECT_EQ(Bytes(unterminated, 3), "abc");
}

TEST(IndirectC2U, ConvertsTheWholeBuffer) {
    Buffer source("ca\x8E");
    // The last argument asks for a leading U+FEFF tag; 0 leaves it out.
    Buffer tagged(IndirectAllocateC2U(source.h, 1));
    ASSERT_NE(tagged.h, nullptr);
    EXPECT_EQ(tagged.bytes(), UnitBytes(u"\uFEFF" u"ca\u00E9"));
    Buffer plain(IndirectAllocateC2U(source.h, 0));
    EXPECT_EQ(plain.bytes(), UnitBytes(u"ca\u00E9"));

    // The size still follows the source, 3 bytes to 6, but conversion ends at the zero: b is not
    // converted and its unit comes out as zero.
    Buffer zero(Bytes("a\0b", 3));
    Buffer early(IndirectAllocateC2U(zero.h, 0));
    EXPECT_EQ(early.bytes(), UnitBytes(U16(u"a\0\0", 3)));

    Buffer empty(Bytes{});
    // An empty source is valid and yields just the two bytes of the tag, whereas a null source
    // yields null.
    Buffer tagOnly(IndirectAllocateC2U(empty.h, 1));
    EXPECT_EQ(tagOnly.bytes(), UnitBytes(u"\uFEFF"));
    EXPECT_EQ(IndirectAllocateC2U(nullptr, 0), nullptr);
}

TEST(IndirectC2U, ConvertsIntoAnExistingBuffer) {
    Buffer source("ab\xDB");
    Buffer destination("old text");
    EXPECT_EQ(IndirectConvertC2U(destination.h, source.h, 1), kTSNoError);
    EXPECT_EQ(destination.bytes(), UnitBytes(u"\uFEFF" u"ab\u20AC"));

    IndirectSetLock(destination.h, 1);
    // This call asks for no tag, so if it wrote to the locked buffer in spite of the error, the
    // check of the old tagged contents would catch it.
    EXPECT_EQ(IndirectConvertC2U(destination.h, source.h, 0), kTSErrState);
    IndirectSetLock(destination.h, 0);
    EXPECT_EQ(destination.bytes(), UnitBytes(u"\uFEFF" u"ab\u20AC"));

    // Source and destination are one buffer that grows from 4 to 8 bytes. Writing two bytes for
    // each one read would overtake the unread input, so a plain forward loop over the same memory
    // would corrupt the second half.
    Buffer inPlace("x\x8Ey\x8E");
    EXPECT_EQ(IndirectConvertC2U(inPlace.h, inPlace.h, 0), kTSNoError);
    EXPECT_EQ(inPlace.bytes(), UnitBytes(u"x\u00E9y\u00E9"));
}

// Buffers of 16 bytes or more hold exactly their size, so under the address
// sanitizer a read past the end of the longer cases fails the test.
TEST(IndirectU2C, ReadsOnlyWithinTheSize) {
    // Eight units are 16 bytes, which brings the cases that use it up to the size where the buffer
    // has no slack.
    const U16 prefix = u"01234567";
    // A byte left over after the last whole unit is dropped: 21 bytes give ten characters. In the
    // case of 19 bytes, the final 0xDC must not be joined with a byte beyond the end to complete
    // the pair, so the high surrogate counts as lone and becomes one substitute.
    struct Case {
        const char* what;
        Bytes source;
        Bytes expected;
    } cases[] = {
        {"plain", UnitBytes(u"ca\u00E9"), "ca\x8E"},
        {"tag", UnitBytes(u"\uFEFF" u"a"), "\x1A" "a"},
        {"odd size", UnitBytes(prefix + u"ab") + "c", "01234567ab"},
        {"one byte", "x", ""},
        {"empty", "", ""},
        {"trailing high surrogate", UnitBytes(prefix + U16(u"\xD83D")), "01234567\x1A"},
        {"pair at the end", UnitBytes(prefix + u"\U0001F600"), "01234567\x1A"},
        {"high surrogate then odd byte", UnitBytes(prefix + U16(u"\xD83D")) + "\xDC",
         "01234567\x1A"},
        {"zero unit", UnitBytes(U16(u"ab\0cd", 5)), "ab"},
    };
    for (const Case& c : cases) {
        Buffer source(c.source);
        Buffer result(IndirectAllocateU2C(source.h));
        // Needed because Buffer reads a null handle as empty, which would pass the cases that
        // expect no bytes.
        ASSERT_NE(result.h, nullptr) << c.what;
        EXPECT_EQ(result.bytes(), c.expected) << c.what;

        Buffer destination("previous contents");
        EXPECT_EQ(IndirectConvertU2C(destination.h, source.h), kTSNoError) << c.what;
        EXPECT_EQ(destination.bytes(), c.expected) << c.what;
        // In place comes last, since it overwrites the source that the two conversions above read.
        EXPECT_EQ(IndirectConvertU2C(source.h, source.h), kTSNoError) << c.what;
        EXPECT_EQ(source.bytes(), c.expected) << c.what;
    }
}

TEST(IndirectU2C, RefusesALockedDestination) {
    Buffer source(UnitBytes(u"ab"));
    Buffer destination("keep");
    IndirectSetLock(destination.h, 1);
    EXPECT_EQ(IndirectConvertU2C(destination.h, source.h), kTSErrState);
    EXPECT_EQ(destination.bytes(), "keep");
    IndirectSetLock(destination.h, 0);
}

TEST(UTF8, ConvertsAndReplacesIllegalInput) {
    // Each illegal byte becomes one U+0013, not each illegal sequence: C0 80 gives two, and so do
    // the two bytes of a character that was cut short.
    struct Case {
        const char* utf8;
        U16 text;
    } cases[] = {
        {"abc", u"abc"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600"},
        {"a\xC0\x80" "b", u"a\x13\x13" "b"},
        {"\xFF", u"\x13"},
        {"a\xE2\x82", u"a\x13\x13"},  // cut off by the terminator
    };
    for (const Case& c : cases) {
        UString out[32];
        UTF8_2UStringCopySafe(out, c.utf8, sizeof out, kNone);
        EXPECT_EQ(Text(out), c.text) << c.utf8;
        // The count has to agree with the copy on replacements too: a, two illegal bytes and b
        // make four units, 8 bytes.
        EXPECT_EQ(UTF8_2UStringByteCount(c.utf8), 2 * c.text.size()) << c.utf8;
    }
    char out[16];
    UString2UTF8CopySafe(out, U(u"a\U0001F600"), sizeof out, kNone);
    EXPECT_EQ(Bytes(out), "a\xF0\x9F\x98\x80");
    // A lone surrogate has no legal UTF-8 form, so it is replaced by the single byte 0x13.
    UString2UTF8CopySafe(out, U(U16(u"a\xDC00" u"b")), sizeof out, kNone);
    EXPECT_EQ(Bytes(out), "a\x13" "b");
    // One, two and four bytes for the three characters.
    EXPECT_EQ(UString2UTF8ByteCount(U(u"a\u00E9\U0001F600")), 7u);
}

TEST(UTF8, CutsAtWholeCharacters) {
    char out[8];
    std::memset(out, 'Z', sizeof out);
    // The first letter takes two bytes. The second would need bytes 3 and 4, leaving none for the
    // terminator, so it is dropped whole.
    UString2UTF8CopySafe(out, U(u"\u00E9\u00E9"), 4, kNone);
    EXPECT_EQ(Bytes(out), "\xC3\xA9");
    UString2UTF8CopySafe(out, U(u"abcd"), sizeof out, 2);
    EXPECT_EQ(Bytes(out), "ab");

    UString text[8];
    std::fill(std::begin(text), std::end(text), 0x5555);
    UTF8_2UStringCopySafe(text, "abcd", 7, kNone);  // cut to 6: two units and the terminator
    EXPECT_EQ(Text(text), u"ab");
    // The rounded size ends after index 2, so the next unit must still hold the fill value.
    EXPECT_EQ(text[3], 0x5555);
    UTF8_2UStringCopySafe(text, "a\xF0\x9F\x98\x80", 6, kNone);  // the pair does not fit
    EXPECT_EQ(Text(text), u"a");
}

TEST(UTF32, ConvertsAndReplacesIllegalInput) {
    // The value D800 is a surrogate and not a character in UTF-32, so it is replaced like other
    // illegal input.
    const uint32_t source[] = {'a', 0x1F600, 0xD800, 'b', 0};
    UString out[16];
    UTF32_2UStringCopySafe(out, source, sizeof out, kNone);
    EXPECT_EQ(Text(out), u"a\U0001F600\x13" "b");
    // Two bytes for a, four for the pair, two for the replacement and two for b.
    EXPECT_EQ(UTF32_2UStringByteCount(source), 10u);

    uint32_t wide[8];
    std::fill(std::begin(wide), std::end(wide), 0x55555555u);
    UString2UTF32CopySafe(wide, U(u"a\U0001F600b"), 11, kNone);  // cut to 8: one character
    EXPECT_EQ(wide[0], uint32_t('a'));
    EXPECT_EQ(wide[1], 0u);
    // Only the character and its terminator fit in 8 bytes; the third element shows that the copy
    // stopped there.
    EXPECT_EQ(wide[2], 0x55555555u);
    UString2UTF32CopySafe(wide, U(U16(u"\xD800" u"a")), sizeof wide, kNone);
    EXPECT_EQ(wide[0], 0x13u);
    EXPECT_EQ(wide[1], uint32_t('a'));
    EXPECT_EQ(UString2UTF32ByteCount(U(u"a\U0001F600")), 8u);
}

TEST(WideStrings, ConvertLikeUTF32) {
    UString out[16];
    WCS2UStringCopySafe(out, L"x\U0001F600", sizeof out, kNone);
    EXPECT_EQ(Text(out), u"x\U0001F600");
    EXPECT_EQ(WCS2UStringByteCount(L"x\U0001F600"), 6u);
    wchar_t wide[8];
    UString2WCSCopySafe(wide, U(u"x\U0001F600"), sizeof wide, kNone);
    EXPECT_EQ(std::wstring(wide), L"x\U0001F600");
    // Two wide characters of four bytes each. The figure holds only where wchar_t is 32 bits wide.
    EXPECT_EQ(UString2WCSByteCount(U(u"x\U0001F600")), 8u);
}

TEST(WideStrings, AppendWithinWhatRemains) {
    UString d[8] = {'a', 'b', 0};
    WCS2UStringAppendSafe(d, L"cdefgh", 11, kNone);  // cut to 10: two more units
    EXPECT_EQ(Text(d), u"abcd");
    WCS2UStringAppendSafe(d, L"x", 10, kNone);  // already fills the size
    EXPECT_EQ(Text(d), u"abcd");
    WCS2UStringAppendSafe(d, L"x", 16, 4);  // already at the limit
    EXPECT_EQ(Text(d), u"abcd");
    // One character may still be added, and the pair counts as one although it takes two units.
    // The size would have had room for y as well, so it is the limit that keeps it out.
    WCS2UStringAppendSafe(d, L"\U0001F600y", 16, 5);
    EXPECT_EQ(Text(d), u"abcd\U0001F600");
}

TEST(Literals, SameTextGivesTheSamePointer) {
    char first[] = "caf\x8E literal";
    // A second array with the same text at another address: the cache must match by content, not
    // by the pointer it is given.
    char second[] = "caf\x8E literal";
    const UString* a = C2UStringLiteral(first);
    EXPECT_EQ(Text(a), u"caf\u00E9 literal");
    EXPECT_EQ(C2UStringLiteral(second), a);
    EXPECT_NE(C2UStringLiteral("another literal"), a);
    EXPECT_EQ(Text(C2UStringLiteral("")), u"");

    wchar_t wideFirst[] = L"wide \U0001F600";
    wchar_t wideSecond[] = L"wide \U0001F600";
    const UString* w = WCS2UStringLiteral(wideFirst);
    EXPECT_EQ(Text(w), u"wide \U0001F600");
    EXPECT_EQ(WCS2UStringLiteral(wideSecond), w);
    EXPECT_EQ(Text(WCS2UStringLiteral(L"")), u"");

    const std::string longLiteral(300, 'x');
    // Literals are cut at 255 characters, so the last 45 of these 300 are lost.
    EXPECT_EQ(Text(C2UStringLiteral(longLiteral.c_str())), U16(255, u'x'));
}

TEST(Literals, AgreeAcrossThreads) {
    constexpr int kThreads = 8, kLiterals = 200;
    std::vector<std::string> literals;
    for (int i = 0; i < kLiterals; ++i) literals.push_back("thread literal " + std::to_string(i));
    // All rows are sized before the threads start. Each thread then writes only its own row and
    // nothing reallocates, so the results need no lock.
    std::vector<std::vector<const UString*>> seen(kThreads, std::vector<const UString*>(kLiterals));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop changes it. The rest is captured
        // by reference, which is sound only because the threads are joined before those variables
        // go away.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (int i = 0; i < kLiterals; ++i) {
                    // Odd threads walk the list backwards, 199 down to 0, so that threads meet the
                    // same literals in different orders and race to add them.
                    const int k = (t % 2) ? kLiterals - 1 - i : i;
                    const std::string copy = literals[size_t(k)];  // different storage each time
                    // The copy dies at the end of this pass, so the returned string must not
                    // depend on its storage. Later rounds overwrite the slot, leaving the pointer
                    // from the last round to be compared.
                    seen[size_t(t)][size_t(k)] = C2UStringLiteral(copy.c_str());
                }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < kLiterals; ++i) {
        const std::string& text = literals[size_t(i)];
        // Widening char by char is correct here because these literals are plain ASCII.
        EXPECT_EQ(Text(seen[0][size_t(i)]), U16(text.begin(), text.end()));
        for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[size_t(t)][size_t(i)], seen[0][size_t(i)]);
    }
}

TEST(SystemStrings, CreateFromBytesAndUnits) {
    // The length counts bytes and stops before the exclamation mark.
    CFText bytes(CFStringCreateFromString("caf\x8E!", 4));
    EXPECT_EQ(bytes.units(), u"caf\u00E9");
    CFText shortText(CFStringCreateFromString("ab", 10));  // stops at the terminator
    EXPECT_EQ(shortText.units(), u"ab");

    const U16 text = u"a\U0001F600bc";
    // The count is in characters: two of them are three units here. A count of -1, used next,
    // takes the text up to its terminator.
    CFText first(CFStringCreateFromUnicode(U(text), 2));
    EXPECT_EQ(first.units(), u"a\U0001F600");
    CFText all(CFStringCreateFromUnicode(U(text), -1));
    EXPECT_EQ(all.units(), text);
    EXPECT_STREQ(SysStringCString(all.s), "a\xF0\x9F\x98\x80" "bc");
}

TEST(SystemStrings, CreateFromIndirect) {
    // The leading bytes choose the reading: a tag or mark means UTF-16 in that order, EF BB BF
    // means UTF-8, and anything else here is Mac Roman, even a single FF. The mark does not appear
    // in the text. Unlike the Mac Roman conversions, a lone surrogate is kept as it is.
    struct Case {
        const char* what;
        Bytes bytes;
        U16 text;
    } cases[] = {
        {"host-order tag", UnitBytes(u"\uFEFF" u"a\u00E9"), u"a\u00E9"},
        {"big-endian mark", Bytes("\xFE\xFF\x00\x61\x20\xAC", 6), u"a\u20AC"},
        {"odd size", UnitBytes(u"\uFEFF" u"01234567ab") + "c", u"01234567ab"},
        {"trailing high surrogate", UnitBytes(U16(u"\uFEFF" u"01234567\xD83D")),
         U16(u"01234567\xD83D")},
        {"Mac Roman", "ab\x8E", u"ab\u00E9"},
        {"UTF-8 signature", "\xEF\xBB\xBF" "a\xC3\xA9", u"a\u00E9"},
        {"tag only", UnitBytes(u"\uFEFF"), u""},
        {"one byte", "\xFF", u"\u02C7"},
    };
    for (const Case& c : cases) {
        Buffer source(c.bytes);
        IndirectSetLock(source.h, 0);
        CFText string(CFStringCreateFromIndirect(source.h));
        ASSERT_NE(string.s, nullptr) << c.what;
        EXPECT_EQ(string.units(), c.text) << c.what;
        // The lock state must be the same after the call as before it; the locked buffer below
        // checks the other value.
        EXPECT_EQ(IndirectGetLock(source.h), 0) << c.what;
    }
    Buffer locked("x");
    IndirectSetLock(locked.h, 1);
    CFText string(CFStringCreateFromIndirect(locked.h));
    EXPECT_EQ(IndirectGetLock(locked.h), 1);
    IndirectSetLock(locked.h, 0);
}

TEST(SystemStrings, CopyOutAsBytesAndUnits) {
    const U16 text = u"a\u00E9\U0001F600\u4E00z";
    CFText string(CFStringCreateFromUnicode(U(text), -1));
    // The text has five characters in six units: 5 bytes in Mac Roman, where the pair becomes one
    // substitute, and 12 bytes as UTF-16.
    EXPECT_EQ(CF2CStringByteCount(string.s), 5u);
    EXPECT_EQ(CF2UStringByteCount(string.s), 12u);

    char bytes[16];
    CF2CStringCopySafe(bytes, string.s, sizeof bytes, kNone);
    EXPECT_EQ(Bytes(bytes), "a\x8E\x1A\x1Az");
    CF2CStringCopySafe(bytes, string.s, 3, kNone);
    EXPECT_EQ(Bytes(bytes), "a\x8E");
    CF2CStringCopySafe(bytes, string.s, sizeof bytes, 2);
    EXPECT_EQ(Bytes(bytes), "a\x8E");

    UString units[16];
    CF2UStringCopySafe(units, string.s, sizeof units, kNone);
    EXPECT_EQ(Text(units), text);
    CF2UStringCopySafe(units, string.s, 8, kNone);  // the pair does not fit in what is left
    EXPECT_EQ(Text(units), u"a\u00E9");
    // Three characters are four units here, the pair counting once.
    CF2UStringCopySafe(units, string.s, sizeof units, 3);
    EXPECT_EQ(Text(units), u"a\u00E9\U0001F600");

    // Both duplicates belong to the caller and are released with MemoryDeallocate.
    char* duplicate = StringDuplicateFromCFString(string.s);
    ASSERT_NE(duplicate, nullptr);
    EXPECT_EQ(Bytes(duplicate), "a\x8E\x1A\x1Az");
    MemoryDeallocate(duplicate);
    UString* unicode = UnicodeDuplicateFromCFString(string.s);
    ASSERT_NE(unicode, nullptr);
    EXPECT_EQ(Text(unicode), text);
    MemoryDeallocate(unicode);

    Buffer external(IndirectInitializeFromCFString(string.s));
    ASSERT_NE(external.h, nullptr);
    // The tag is what lets the call below read these bytes as UTF-16 again.
    EXPECT_EQ(external.bytes(), UnitBytes(u"\uFEFF" + text));
    EXPECT_EQ(IndirectGetLock(external.h), 0);
    CFText back(CFStringCreateFromIndirect(external.h));
    EXPECT_EQ(back.units(), text);
}

TEST(SystemStrings, NullStringsGiveEmptyResults) {
    EXPECT_EQ(CF2CStringByteCount(nullptr), 0u);
    EXPECT_EQ(CF2UStringByteCount(nullptr), 0u);
    // The destinations start with text in them, so an empty result proves that a terminator was
    // written for the null string.
    char bytes[4] = "xyz";
    CF2CStringCopySafe(bytes, nullptr, sizeof bytes, kNone);
    EXPECT_EQ(Bytes(bytes), "");
    UString units[2] = {'x', 0};
    CF2UStringCopySafe(units, nullptr, sizeof units, kNone);
    EXPECT_EQ(units[0], 0);
    EXPECT_EQ(StringDuplicateFromCFString(nullptr), nullptr);
    EXPECT_EQ(UnicodeDuplicateFromCFString(nullptr), nullptr);
    EXPECT_EQ(IndirectInitializeFromCFString(nullptr), nullptr);
    EXPECT_EQ(CFStringCreateFromIndirect(nullptr), nullptr);
}

}  // namespace
