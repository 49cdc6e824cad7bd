// Copying, comparing, searching and tokenising UTF-16 strings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tessera/core.h"

namespace {

// Only a cast, so the result lives as long as the argument; for a literal that is the whole run,
// and it may be stored.
const UString* U(const char16_t* s) { return reinterpret_cast<const UString*>(s); }
std::u16string S(const UString* s) { return reinterpret_cast<const char16_t*>(s); }

// Must not occur in the source strings, because the first unit with this value is taken as the end
// of what was written.
constexpr UString kGuard = 0xEEEE;

// A destination of units filled with a guard value, to see what was written.
struct Buffer {
    // The eight extra units catch a small overrun inside the vector, where it can be measured.
    // Some tests pass a size of 100 bytes, more than the 40 units allocated by default, so their
    // strings must stay short.
    explicit Buffer(size_t units = 32) : units(units + 8, kGuard) {}
    UString* get() { return units.data(); }
    // Units written: everything before the first guard.
    size_t Written() const {
        // The count includes the terminator: a string of two units gives 3.
        size_t n = 0;
        while (n < units.size() && units[n] != kGuard) ++n;
        return n;
    }
    std::vector<UString> units;
};

TEST(UStringCopy, CopySafeNeverSplitsAPair) {
    // Four units, 8 bytes, or 10 with the terminator.
    const UString* source = U(u"a\U0001F600b");
    // The size is in bytes with the terminator included, the limit in characters without it. Size
    // 8 takes 2 bytes for a, 4 for the pair and 2 for the terminator; with 6 the pair would leave
    // no room for the terminator and is dropped whole.
    struct Case {
        uint32_t size, limit;
        std::u16string want;
    } cases[] = {
        {2, kUnicodeNoLimit, u""},
        {3, kUnicodeNoLimit, u""},
        {4, kUnicodeNoLimit, u"a"},
        {5, kUnicodeNoLimit, u"a"},
        {6, kUnicodeNoLimit, u"a"},  // the pair does not fit in the 2 bytes left
        {7, kUnicodeNoLimit, u"a"},
        {8, kUnicodeNoLimit, u"a\U0001F600"},
        {9, kUnicodeNoLimit, u"a\U0001F600"},
        {10, kUnicodeNoLimit, u"a\U0001F600b"},
        {100, kUnicodeNoLimit, u"a\U0001F600b"},
        {100, 0, u""},
        {100, 1, u"a"},
        {100, 2, u"a\U0001F600"},
        {100, 3, u"a\U0001F600b"},
        {6, 1, u"a"},
    };
    using CopyFn = UString* (*)(UString*, const UString*, uint32_t, uint32_t);
    // All three functions share one signature and must give the same results. The casts give the
    // list a single element type.
    for (CopyFn copy : {CopyFn(UnicodeCopySafe), CopyFn(UString2UTF16CopySafe),
                        CopyFn(UTF16_2UStringCopySafe)}) {
        for (const Case& c : cases) {
            Buffer d;
            EXPECT_EQ(copy(d.get(), source, c.size, c.limit), d.get());
            EXPECT_EQ(S(d.get()), c.want) << "size " << c.size << " limit " << c.limit;
            // Checks the extent and not just the text: for size 7 no more than 6 bytes may have
            // been touched.
            EXPECT_LE(d.Written() * 2, c.size & ~1u) << "size " << c.size;
        }
    }
}

TEST(UStringCopy, CopySafeOfLoneSurrogates) {
    // The high surrogate is followed by the terminator, which must not be taken for its second
    // half.
    const UString trailingHigh[] = {'a', 0xD800, 0};
    Buffer d;
    UnicodeCopySafe(d.get(), trailingHigh, 100, kUnicodeNoLimit);
    EXPECT_EQ(d.Written(), 3u);
    EXPECT_EQ(d.units[1], 0xD800);
    EXPECT_EQ(d.units[2], 0);

    // Copied one unit at a time: the lone high is one character of 2 bytes.
    Buffer e;
    // Both bounds are exact: 6 bytes are two units and the terminator, and the limit of 2 is
    // enough only if the lone surrogate counts as one character.
    UnicodeCopySafe(e.get(), trailingHigh, 6, 2);
    EXPECT_EQ(e.Written(), 3u);
    Buffer f;
    UnicodeCopySafe(f.get(), trailingHigh, 4, kUnicodeNoLimit);
    EXPECT_EQ(S(f.get()), u"a");
}

TEST(UStringCopy, AppendSafe) {
    // Size and limit cover the whole destination, including what it held before. With size 8, ab
    // and the terminator leave room for c alone. In the last case the pair already there counts as
    // one character, so a limit of 2 admits only x.
    struct Case {
        std::u16string start, source;
        uint32_t size, limit;
        std::u16string want;
    } cases[] = {
        {u"ab", u"cd", 100, kUnicodeNoLimit, u"abcd"},
        {u"ab", u"cd", 8, kUnicodeNoLimit, u"abc"},
        {u"ab", u"cd", 9, kUnicodeNoLimit, u"abc"},
        {u"ab", u"cd", 4, kUnicodeNoLimit, u"ab"},  // already fills the size: untouched
        {u"ab", u"cd", 100, 3, u"abc"},
        {u"ab", u"cd", 100, 2, u"ab"},
        {u"a", u"\U0001F600", 6, kUnicodeNoLimit, u"a"},
        {u"a", u"\U0001F600", 8, kUnicodeNoLimit, u"a\U0001F600"},
        {u"\U0001F600", u"xy", 100, 2, u"\U0001F600x"},
    };
    for (const Case& c : cases) {
        Buffer d;
        // The extra unit copies the terminator, which the append needs to find the end.
        std::memcpy(d.get(), c.start.c_str(), (c.start.size() + 1) * 2);
        EXPECT_EQ(UnicodeAppendSafe(d.get(), U(c.source.c_str()), c.size, c.limit), d.get());
        EXPECT_EQ(S(d.get()), c.want);
        // A start that already exceeds the size sets the bound itself: ab with its terminator is 6
        // bytes against a size of 4, and those 6 may remain but not grow.
        EXPECT_LE(d.Written() * 2, std::max<size_t>(c.size & ~1u, (c.start.size() + 1) * 2));
    }
}

TEST(UStringCopy, CopyAppendDuplicate) {
    Buffer d;
    EXPECT_EQ(UnicodeCopy(d.get(), U(u"ab")), d.get());
    EXPECT_EQ(UnicodeAppend(d.get(), U(u"\U0001F600")), d.get());
    EXPECT_EQ(S(d.get()), u"ab\U0001F600");
    // The string is now five units, so its terminator is at index 5 and the result points to index
    // 6, unlike UnicodeAppend, which returns the start.
    EXPECT_EQ(unicode_strcat(d.get(), U(u"c")), d.get() + 6);  // after the written terminator
    EXPECT_EQ(unicode_strcpy(d.get(), U(u"")), d.get());
    EXPECT_EQ(S(d.get()), u"");

    UString* copy = UnicodeDuplicate(U(u"x\U0001F600"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(S(copy), u"x\U0001F600");
    // The duplicate is a separate block that the caller has to free.
    MemoryDeallocate(copy);
}

// Reduces a result to -1, 0 or 1, since the comparisons are checked for their sign and not for a
// particular value.
int Sign(int32_t v) { return (v > 0) - (v < 0); }

TEST(UStringCompare, CodePointOrder) {
    // Comparing raw units would go wrong for pairs: D83D is less than FFFD as a unit, yet the pair
    // it starts stands for U+1F600, which comes after U+FFFD.
    struct Case {
        std::vector<UString> a, b;  // terminated
        int sign;
    } cases[] = {
        {{0xFFFD, 0}, {0xD83D, 0xDE00, 0}, -1},  // U+FFFD before U+1F600
        {{0xE000, 0}, {0xD800, 0xDC00, 0}, -1},
        {{'a', 'b', 0}, {'a', 'b', 'c', 0}, -1},
        {{'a', 'b', 0}, {'a', 'b', 0}, 0},
        {{0}, {0}, 0},
        {{'b', 0}, {'a', 'z', 0}, 1},
        {{0xD800, 0}, {0xE000, 0}, -1},           // a lone high is the code point D800
        {{0xDC00, 0}, {0xD800, 0xDC00, 0}, -1},   // lone low against a pair
        {{0xFFFF, 0}, {0xDC00, 0}, 1},
        {{0xD7FF, 0}, {0xDFFF, 0}, -1},
        {{0xD800, 0xDC00, 0}, {0xD800, 'x', 0}, 1},  // U+10000 after U+D800 x
        {{0xD800, 0}, {0xD800, 0xDC00, 0}, -1},
        {{0xDBFF, 0xDFFF, 0}, {0xD800, 0xDC00, 0}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(UnicodeCompare(c.a.data(), c.b.data())), c.sign);
        // Swapping the arguments must flip the sign, which tests the surrogate handling on both
        // sides.
        EXPECT_EQ(Sign(UnicodeCompare(c.b.data(), c.a.data())), -c.sign);
        // A length of -1 means up to the terminator, so this must agree with the plain comparison.
        EXPECT_EQ(Sign(unicode_strncmp(c.a.data(), -1, c.b.data(), -1)), c.sign);
        EXPECT_EQ(Sign(UnicodeCompareSafe(c.a.data(), c.b.data(), 100)), c.sign);
    }
    const UString* s = U(u"same");
    EXPECT_EQ(UnicodeCompare(s, s), 0);
}

// The order of code point sequences, a lone surrogate read as its own value.
int ReferenceCompare(const std::vector<UString>& a, const std::vector<UString>& b) {
    // Looking at the unit after a high surrogate stays in range because each string ends with a
    // zero, which also fails the test for a low one.
    auto decode = [](const std::vector<UString>& s) {
        std::vector<uint32_t> out;
        for (size_t i = 0; s[i];) {
            if ((s[i] & 0xFC00) == 0xD800 && (s[i + 1] & 0xFC00) == 0xDC00) {
                // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                out.push_back(0x10000 + ((s[i] - 0xD800u) << 10) + (s[i + 1] - 0xDC00u));
                i += 2;
            } else {
                out.push_back(s[i++]);
            }
        }
        return out;
    };
    auto x = decode(a), y = decode(b);
    // Vectors compare element by element and a prefix sorts first, which is the order wanted for
    // strings.
    return x < y ? -1 : (y < x ? 1 : 0);
}

TEST(UStringCompare, AgreesWithCodePointSequences) {
    // The units lie at the edges of the surrogate ranges: the last before them, the first and last
    // of each half, the first after them and the highest unit.
    const UString units[] = {'a', 0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFF};
    std::vector<std::vector<UString>> strings;
    for (UString x : units)
        for (UString y : units) strings.push_back({x, y, 0});
    for (UString x : units) strings.push_back({x, 0});
    // There are 64 strings of two units and 8 of one, and each is compared with all 72, itself
    // included, in both orders.
    for (const auto& a : strings)
        for (const auto& b : strings)
            ASSERT_EQ(Sign(UnicodeCompare(a.data(), b.data())), ReferenceCompare(a, b))
                << std::hex << a[0] << " " << a[1] << " / " << b[0] << " " << b[1];
}

TEST(UStringCompare, SafeComparesCharacters) {
    EXPECT_EQ(UnicodeCompareSafe(U(u"abcX"), U(u"abcY"), 3), 0);
    EXPECT_LT(UnicodeCompareSafe(U(u"abcX"), U(u"abcY"), 4), 0);
    // With no characters to compare, the strings count as equal whatever they hold.
    EXPECT_EQ(UnicodeCompareSafe(U(u"abcX"), U(u"zzz"), 0), 0);
    // Both units of a pair take part.
    EXPECT_LT(UnicodeCompareSafe(U(u"a\U0001F600"), U(u"a\U0001F601"), 2), 0);
    // The limit ends after a, before the differing pairs are reached.
    EXPECT_EQ(UnicodeCompareSafe(U(u"a\U0001F600"), U(u"a\U0001F601"), 1), 0);
    // All of a shorter string.
    EXPECT_LT(UnicodeCompareSafe(U(u"ab"), U(u"abc"), 5), 0);
    EXPECT_GT(UnicodeCompareSafe(U(u"abc"), U(u"ab"), 5), 0);
}

TEST(UStringCompare, UnitLengths) {
    // Lengths here count units, so X and Y at index 2 are outside both ranges.
    EXPECT_EQ(unicode_strncmp(U(u"abX"), 2, U(u"abY"), 2), 0);
    EXPECT_LT(unicode_strncmp(U(u"abX"), 2, U(u"abY"), 3), 0);  // the shorter first
    EXPECT_GT(unicode_strncmp(U(u"abX"), 3, U(u"abY"), 2), 0);
    const UString ab1[] = {'a', 'b', 0}, ab2[] = {'a', 'b', 0};
    // Both lengths take in the terminator, and comparison ends there with a tie. The differing
    // lengths must not decide, and the 5 must not lead to reads beyond the three units of the
    // array.
    EXPECT_EQ(unicode_strncmp(ab1, 3, ab2, 5), 0);  // a common terminator
    const UString* s = U(u"abc");
    // Equal pointers alone do not make the ranges equal; the shorter one still sorts first.
    EXPECT_LT(unicode_strncmp(s, 1, s, 2), 0);                   // equal pointers
    // A high half at the end of a's range is lone there.
    const UString pair[] = {0xD800, 0xDC00, 0};
    const UString other[] = {0xE000, 0};
    // With length 1 the range holds just D800, which is below E000. With length 2 it is the pair
    // U+10000, which is above it, so the sign changes.
    EXPECT_LT(unicode_strncmp(pair, 1, other, 1), 0);
    EXPECT_GT(unicode_strncmp(pair, 2, other, 1), 0);
}

TEST(UStringSearch, FindString) {
    // The pair takes indices 7 and 8, so the offsets expected below count units: r is at 9.
    const UString* hay = U(u"hello w\U0001F600rld");
    // An empty pattern matches at the start, even in an empty string.
    EXPECT_EQ(UnicodeFindString(hay, U(u"")), hay);
    const UString* empty = U(u"");
    EXPECT_EQ(unicode_strstr(empty, empty), empty);
    EXPECT_EQ(unicode_strstr(empty, U(u"a")), nullptr);
    EXPECT_EQ(UnicodeFindString(hay, U(u"l")), hay + 2);
    EXPECT_EQ(UnicodeFindString(hay, U(u"lo")), hay + 3);
    EXPECT_EQ(UnicodeFindString(hay, U(u"\U0001F600r")), hay + 7);
    EXPECT_EQ(UnicodeFindString(hay, U(u"rld")), hay + 9);
    // The first three units match at the end of the text; the search must stop at the terminator
    // there.
    EXPECT_EQ(UnicodeFindString(hay, U(u"rldx")), nullptr);
    EXPECT_EQ(UnicodeFindString(hay, U(u"z")), nullptr);
    const UString* aaab = U(u"aaab");
    // The attempt at index 0 matches two units and then fails. The search has to resume at index
    // 1, not after the matched part, or it would miss this match.
    EXPECT_EQ(UnicodeFindString(aaab, U(u"aab")), aaab + 1);
}

TEST(UStringSearch, FindStringRespectsPairs) {
    // As plain units the four patterns occur at indices 2, 1, 2 and 0, but each of those matches
    // would begin or end in the middle of the pair, so none may be reported.
    const UString hay[] = {'x', 0xD83D, 0xDE00, 'y', 0};
    const UString low[] = {0xDE00, 0};
    const UString high[] = {0xD83D, 0};
    const UString lowY[] = {0xDE00, 'y', 0};
    const UString xHigh[] = {'x', 0xD83D, 0};
    EXPECT_EQ(UnicodeFindString(hay, low), nullptr);
    EXPECT_EQ(UnicodeFindString(hay, high), nullptr);
    EXPECT_EQ(UnicodeFindString(hay, lowY), nullptr);
    EXPECT_EQ(UnicodeFindString(hay, xHigh), nullptr);
    // A lone half outside a pair is found.
    const UString loneLow[] = {'x', 0xDE00, 0};
    EXPECT_EQ(UnicodeFindString(loneLow, low), loneLow + 1);
    const UString loneHighEnd[] = {'x', 0xD83D, 0};
    // The terminator follows, so this high surrogate is not half of a pair and may match.
    EXPECT_EQ(UnicodeFindString(loneHighEnd, high), loneHighEnd + 1);
}

TEST(UStringSearch, Sets) {
    const UString* s = U(u"ab\U0001F600cd");
    // The earliest position in the string wins, not the order of the set: c at index 4 comes
    // before d.
    EXPECT_EQ(UnicodeFindDelimiter(s, U(u"dc")), s + 4);
    EXPECT_EQ(unicode_strpbrk(s, U(u"\U0001F600")), s + 2);
    EXPECT_EQ(unicode_strpbrk(s, U(u"z\U0001F600d")), s + 2);
    EXPECT_EQ(unicode_strpbrk(s, U(u"xyz")), nullptr);
    EXPECT_EQ(unicode_strpbrk(s, U(u"")), nullptr);
    // Spans are counted in units: a, b and the two halves of the pair make 4.
    EXPECT_EQ(unicode_strcspn(s, U(u"c")), 4u);
    // When nothing from the set occurs, the span is the whole length.
    EXPECT_EQ(unicode_strcspn(s, U(u"xyz")), 6u);
    EXPECT_EQ(unicode_strspn(s, U(u"ba")), 2u);
    EXPECT_EQ(unicode_strspn(s, U(u"ba\U0001F600")), 4u);
    EXPECT_EQ(unicode_strspn(s, U(u"ba\U0001F600cd")), 6u);
    EXPECT_EQ(unicode_strspn(s, U(u"")), 0u);
    // A lone high half in the string is not the pair of the set, nor its half.
    const UString lone[] = {'a', 0xD83D, 'b', 0};
    EXPECT_EQ(unicode_strpbrk(lone, U(u"\U0001F600")), nullptr);
    EXPECT_EQ(unicode_strcspn(lone, U(u"\U0001F600")), 3u);
    const UString loneSet[] = {0xD83D, 0};
    EXPECT_EQ(unicode_strpbrk(lone, loneSet), lone + 1);
    // The string holds this half only inside a pair, so it does not match.
    EXPECT_EQ(unicode_strpbrk(s, loneSet), nullptr);
}

// Takes the text by value because tokenising writes terminators into it; the caller's string stays
// intact.
std::vector<std::u16string> TokensR(std::u16string text, const char16_t* set) {
    std::vector<std::u16string> out;
    UString* state = nullptr;
    UString* s = reinterpret_cast<UString*>(text.data());
    // Only the first call gets the string. Later calls pass null and go on from the state, and a
    // null result ends the loop.
    for (UString* t = unicode_strtok_r(s, U(set), &state); t; t = unicode_strtok_r(nullptr, U(set), &state))
        out.push_back(S(t));
    return out;
}

TEST(UStringTokenize, StrtokSkipsRunsOfDelimiters) {
    using V = std::vector<std::u16string>;
    // Runs at the start, in the middle and at the end produce no empty tokens.
    EXPECT_EQ(TokensR(u"  a b\t\tc ", u" \t"), (V{u"a", u"b", u"c"}));
    EXPECT_EQ(TokensR(u"abc", u" "), (V{u"abc"}));
    EXPECT_EQ(TokensR(u"   ", u" "), V{});
    EXPECT_EQ(TokensR(u"", u" "), V{});
    EXPECT_EQ(TokensR(u"a\U0001F600\U0001F600b\U0001F600", u"\U0001F600"), (V{u"a", u"b"}));
    UString* state = nullptr;
    // With neither a string nor a saved position there is nothing to split.
    EXPECT_EQ(unicode_strtok_r(nullptr, U(u" "), &state), nullptr);
}

TEST(UStringTokenize, StrtokStateMovesPastTheWholeDelimiter) {
    std::u16string text = u"a\U0001F600b";
    UString* s = reinterpret_cast<UString*>(text.data());
    UString* state = nullptr;
    EXPECT_EQ(unicode_strtok_r(s, U(u"\U0001F600"), &state), s);
    // The delimiter takes indices 1 and 2. Stopping after its first half would leave the second
    // half at the front of the next token.
    EXPECT_EQ(state, s + 3);
    EXPECT_EQ(unicode_strtok_r(nullptr, U(u"\U0001F600"), &state), s + 3);
    // The last token ended at the terminator, so the null state marks that nothing is left.
    EXPECT_EQ(state, nullptr);
}

// The delimiter is a single code point here, not a set of characters.
std::vector<std::u16string> Tokens(std::u16string text, uint32_t delimiter) {
    std::vector<std::u16string> out;
    UString* state = nullptr;
    UString* s = reinterpret_cast<UString*>(text.data());
    // Passes s on each call, so the function must prefer the state once it has one over starting
    // again from s.
    while (UString* t = UnicodeTokenize(s, delimiter, &state)) {
        out.push_back(S(t));
        // Stops after 11 tokens, so that a tokeniser which keeps starting over fails the
        // comparison instead of looping without end.
        if (out.size() > 10) break;
    }
    return out;
}

TEST(UStringTokenize, TokenizeKeepsEmptyTokens) {
    using V = std::vector<std::u16string>;
    // Two delimiters in a row enclose an empty token, and one at the start precedes an empty
    // token, but one at the very end adds none.
    EXPECT_EQ(Tokens(u"a,,b", ','), (V{u"a", u"", u"b"}));
    EXPECT_EQ(Tokens(u"a,", ','), (V{u"a"}));
    EXPECT_EQ(Tokens(u",a", ','), (V{u"", u"a"}));
    EXPECT_EQ(Tokens(u"", ','), V{});
    // Both units of the delimiter are removed, and as with the comma, the one at the end adds no
    // empty token.
    EXPECT_EQ(Tokens(u"x\U0001F600y\U0001F600", 0x1F600), (V{u"x", u"y"}));
    // The high half alone is not the delimiter character.
    EXPECT_EQ(Tokens(u"x\U0001F600y", 0xD83D), (V{u"x\U0001F600y"}));
}

}  // namespace
