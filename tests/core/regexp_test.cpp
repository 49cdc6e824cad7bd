#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys_memory.h"
#include "tessera/core.h"

namespace {

std::string Text(Indirect h) { return std::string(*h, IndirectGetSize(h)); }

// A buffer freed at the end of the test.
struct Buffer {
    explicit Buffer(const std::string& s) : h(IndirectInitialize(s.data(), uint32_t(s.size()))) {}
    ~Buffer() { IndirectDeallocate(h); }
    Indirect h;
};

struct RegExpObject {
    RegExpObject(const char* pattern, uint32_t options) : re(RegExpCreate(pattern, options)) {}
    ~RegExpObject() { RegExpDispose(re); }
    RegExp re;
};

// The string munge in a buffer of `size` bytes followed by guard bytes that must stay.
std::string MungeInBuffer(const std::string& text, uint32_t size, const char* pattern,
                          const char* replacement, uint8_t options, uint32_t offset,
                          bool* matched = nullptr) {
    std::vector<char> buffer(size + 16, '#');
    std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
    bool result = StringRegExpMungeSafe(buffer.data(), size, pattern, replacement, options, offset);
    if (matched) *matched = result;
    for (size_t i = size; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], '#') << "byte " << i;
    return std::string(buffer.data());
}

// ---------------------------------------------------------------------------
// Searching

TEST(RegExpSearch, StringRegExpGivesTheFirstMatch) {
    uint32_t start = 99, end = 99;
    EXPECT_TRUE(StringRegExp("hello", "l+", &start, &end));
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(end, 4u);
    EXPECT_TRUE(StringRegExp("hello", "l+", nullptr, &end));
    EXPECT_EQ(end, 4u);
    EXPECT_TRUE(StringRegExp("hello", "o$", nullptr, nullptr));
    EXPECT_FALSE(StringRegExp("hello", "z", &start, &end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 0u);
}

TEST(RegExpSearch, ByMatchLeavesTheLastMatch) {
    RegExpMatch m[kRegExpMatchCount];
    EXPECT_TRUE(StringRegExpParam("a1b22c333", "[0-9]+", kRegExpByMatch, 0, m));
    EXPECT_TRUE(m[0].found);
    EXPECT_EQ(m[0].start, 6u);
    EXPECT_EQ(m[0].end, 9u);
    EXPECT_FALSE(m[1].found);

    // Without a repeat option the first match from the offset.
    EXPECT_TRUE(StringRegExpParam("a1b22c333", "[0-9]+", 0, 2, m));
    EXPECT_EQ(m[0].start, 3u);
    EXPECT_EQ(m[0].end, 5u);
    // No array: a yes-or-no answer.
    EXPECT_TRUE(StringRegExpParam("a1b22c333", "[0-9]+", kRegExpByMatch, 0, nullptr));
    EXPECT_FALSE(StringRegExpParam("a1b22c333", "[0-9]+", kRegExpByMatch, 10, nullptr));  // past the end
}

TEST(RegExpSearch, GroupsFillTheirRecords) {
    RegExpMatch m[kRegExpMatchCount];
    ASSERT_TRUE(StringRegExpParam("key = value", "([a-z]+) *= *([a-z]+)|(x)", 0, 0, m));
    EXPECT_EQ(m[0].start, 0u);
    EXPECT_EQ(m[0].end, 11u);
    EXPECT_TRUE(m[1].found);
    EXPECT_EQ(m[1].end, 3u);
    EXPECT_TRUE(m[2].found);
    EXPECT_EQ(m[2].start, 6u);
    EXPECT_EQ(m[2].end, 11u);
    EXPECT_FALSE(m[3].found);  // a group that took no part
    EXPECT_EQ(m[3].start, 0u);
    EXPECT_FALSE(m[4].found);
}

TEST(RegExpSearch, LineStartFollowsTheByteBeforeTheOffset) {
    RegExpMatch m[kRegExpMatchCount];
    EXPECT_FALSE(StringRegExpParam("xd", "^d", 0, 1, m));
    EXPECT_FALSE(m[0].found);
    EXPECT_TRUE(StringRegExpParam("x\nd", "^d", 0, 2, m));
    EXPECT_EQ(m[0].start, 2u);
    // A carriage return starts a line here too.
    EXPECT_TRUE(StringRegExpParam("x\rd", "^d", 0, 2, m));
    EXPECT_EQ(m[0].start, 2u);

    Buffer no("xd"), lf("x\nd"), cr("x\rd");
    EXPECT_EQ(IndirectRegExpParam(no.h, "^d", 0, 1, m), 0);
    EXPECT_FALSE(m[0].found);
    EXPECT_EQ(IndirectRegExpParam(lf.h, "^d", 0, 2, m), 0);
    EXPECT_EQ(m[0].start, 2u);
    EXPECT_EQ(IndirectRegExpParam(cr.h, "^d", 0, 2, m), 0);
    EXPECT_EQ(m[0].start, 2u);
}

TEST(RegExpSearch, ByLineGivesTheFirstMatchOfTheLastLineWithOne) {
    RegExpMatch m[kRegExpMatchCount];
    // Lines end in CR LF, CR and LF; the last line has no match.
    const char* text = "x1 x2\r\ny2 y3\rz3 z4\nnone";
    EXPECT_TRUE(StringRegExpParam(text, "[a-z][0-9]", kRegExpByLine, 0, m));
    EXPECT_EQ(m[0].start, 13u);
    EXPECT_EQ(m[0].end, 15u);
    // "^" holds after the CR LF and after the lone CR.
    EXPECT_TRUE(StringRegExpParam(text, "^[a-z][0-9]", kRegExpByLine, 0, m));
    EXPECT_EQ(m[0].start, 13u);
    EXPECT_TRUE(StringRegExpParam(text, "^[a-z][0-9]", kRegExpByLine | kRegExpByMatch, 0, m));
    EXPECT_EQ(m[0].start, 13u);
    // Without a line option the byte-by-match search sees every match.
    EXPECT_TRUE(StringRegExpParam(text, "[a-z][0-9]", kRegExpByMatch, 0, m));
    EXPECT_EQ(m[0].start, 16u);
}

TEST(RegExpSearch, IndirectSearchesItsBytesFromTheOffset) {
    // No terminator, and a 0 byte inside.
    Buffer b(std::string("one two\0three", 13));
    RegExpMatch match;
    EXPECT_EQ(IndirectRegExp(b.h, "t[a-z]+", &match), 0);
    EXPECT_TRUE(match.found);
    EXPECT_EQ(match.start, 4u);
    EXPECT_EQ(match.end, 7u);
    EXPECT_EQ(IndirectRegExp(b.h, "e$", &match), 0);
    EXPECT_EQ(match.start, 12u);
    EXPECT_EQ(IndirectRegExp(b.h, "q", &match), 0);
    EXPECT_FALSE(match.found);

    RegExpMatch m[kRegExpMatchCount];
    EXPECT_EQ(IndirectRegExpParam(b.h, "t[a-z]+", 0, 5, m), 0);
    EXPECT_EQ(m[0].start, 8u);
    EXPECT_EQ(m[0].end, 13u);
    EXPECT_EQ(IndirectRegExpParam(b.h, "[a-z]+", kRegExpByMatch, 0, m), 0);
    EXPECT_EQ(m[0].start, 8u);
    // At the end only an empty match is left; past it nothing.
    EXPECT_EQ(IndirectRegExpParam(b.h, "$", 0, 13, m), 0);
    EXPECT_TRUE(m[0].found);
    EXPECT_EQ(m[0].start, 13u);
    EXPECT_EQ(IndirectRegExpParam(b.h, "$", 0, 14, m), 0);
    EXPECT_FALSE(m[0].found);
    EXPECT_FALSE(StringRegExpParam("abc", "", 0, 4, m));

    // The caller's lock state survives the search.
    EXPECT_EQ(IndirectRegExp(b.h, "one", &match), 0);
    EXPECT_FALSE(IndirectGetLock(b.h));
    IndirectSetLock(b.h, 1);
    EXPECT_EQ(IndirectRegExp(b.h, "one", &match), 0);
    EXPECT_TRUE(IndirectGetLock(b.h));
    IndirectSetLock(b.h, 0);
}

TEST(RegExpSearch, LiteralPatternsMatchOnlyThemselves) {
    uint32_t start, end;
    EXPECT_FALSE(StringRegExpParam("abc", "a.c", kRegExpLiteral, 0, nullptr));
    EXPECT_TRUE(StringRegExpParam("xa.c", "a.c", kRegExpLiteral, 0, nullptr));
    const char* special = "\\^$.[]|()*+?{}";
    std::string text = std::string("zz") + special + "zz";
    EXPECT_TRUE(StringRegExpParam(text.c_str(), special, kRegExpLiteral, 0, nullptr));
    EXPECT_FALSE(StringRegExpParam("zz", special, kRegExpLiteral, 0, nullptr));
    RegExpObject re(special, kRegExpLiteral);
    ASSERT_NE(re.re, nullptr);
    EXPECT_TRUE(StringRegExp(text.c_str(), re.re, &start, &end));
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(end, 2 + std::strlen(special));
    EXPECT_TRUE(StringRegExpParam("A.C", "a.c", kRegExpLiteral | kRegExpIgnoreCase, 0, nullptr));
}

// ---------------------------------------------------------------------------
// RegExp objects

TEST(RegExpObjects, ACompiledPatternServesEveryFunction) {
    RegExpObject re("ABC", kRegExpIgnoreCase);
    ASSERT_NE(re.re, nullptr);
    uint32_t start, end;
    EXPECT_TRUE(StringRegExp("xabcx", re.re, &start, &end));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 4u);
    RegExpMatch m[kRegExpMatchCount];
    EXPECT_TRUE(StringRegExpParam("xabcx", re.re, 0, 0, m));
    EXPECT_EQ(m[0].start, 1u);
    EXPECT_TRUE(StringRegExpParam("xabcx", re.re, 0, 0, nullptr));
    EXPECT_EQ(MungeInBuffer("xabcx", 16, re.re, "-", 0, 0), "x-x");

    Buffer b("xabcx");
    RegExpMatch match;
    EXPECT_EQ(IndirectRegExp(b.h, re.re, &match), 0);
    EXPECT_EQ(match.start, 1u);
    EXPECT_EQ(IndirectRegExpParam(b.h, re.re, 0, 0, m), 0);
    EXPECT_EQ(m[0].end, 4u);
    EXPECT_EQ(IndirectRegExpMunge(b.h, re.re, "-", 0, 0), 0);
    EXPECT_EQ(Text(b.h), "x-x");
}

TEST(RegExpObjects, OnlyLiveObjectsAreTakenAsCompiled) {
    // Text that begins with the marker, and marker bytes that end early, are patterns.
    const char* fake = "\xFF\xFF\xFF\xFFz";
    std::string text = std::string("a") + fake + "b";
    uint32_t start, end;
    EXPECT_TRUE(StringRegExp(text.c_str(), fake, &start, &end));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 6u);
    EXPECT_TRUE(StringRegExp(text.c_str(), "\xFF\xFF\xFF", &start, &end));
    EXPECT_FALSE(StringRegExp("abc", "\xFF", nullptr, nullptr));
    // Marker bytes up to the end of a block that holds nothing more: the test stops at
    // the terminator instead of reading four bytes.
    for (size_t marks = 0; marks < 4; ++marks) {
        char* shortPattern = static_cast<char*>(std::malloc(marks + 1));
        std::memset(shortPattern, 0xFF, marks);
        shortPattern[marks] = 0;
        EXPECT_EQ(StringRegExp(text.c_str(), shortPattern, nullptr, nullptr), 1) << marks;
        std::free(shortPattern);
    }
    Buffer b(text);
    RegExpMatch match;
    EXPECT_EQ(IndirectRegExp(b.h, fake, &match), 0);
    EXPECT_EQ(match.start, 1u);

    // A copy of a live object's bytes is not that object.
    RegExpObject re("b", 0);
    ASSERT_NE(re.re, nullptr);
    char copy[8];
    std::memcpy(copy, re.re, 4);
    std::memcpy(copy + 4, "b", 2);
    EXPECT_EQ(std::memcmp(copy, "\xFF\xFF\xFF\xFF", 4), 0);
    EXPECT_FALSE(StringRegExp("b", copy, nullptr, nullptr));
    EXPECT_TRUE(StringRegExp("b", re.re, nullptr, nullptr));
}

TEST(RegExpObjects, FailuresGiveNull) {
    EXPECT_EQ(RegExpCreate("(", 0), nullptr);
    EXPECT_EQ(RegExpCreate(nullptr, 0), nullptr);
    SysMemoryFailAfter(1);
    EXPECT_EQ(RegExpCreate("a", 0), nullptr);
    SysMemoryFailAfter(0);
    RegExp literal = RegExpCreate("(", kRegExpLiteral);
    ASSERT_NE(literal, nullptr);
    EXPECT_TRUE(StringRegExp("x(", literal, nullptr, nullptr));
    RegExpDispose(literal);
}

TEST(RegExpErrors, BadPatternsAndArguments) {
    RegExpMatch m[kRegExpMatchCount];
    m[0].found = 1;
    Buffer b("abc");
    EXPECT_FALSE(StringRegExp("abc", "(", nullptr, nullptr));
    EXPECT_FALSE(StringRegExpParam("abc", "a{2,1}", 0, 0, m));
    EXPECT_FALSE(m[0].found);
    EXPECT_EQ(IndirectRegExp(b.h, "(", m), kTSErrParam);
    EXPECT_EQ(IndirectRegExpParam(b.h, "[", 0, 0, m), kTSErrParam);
    EXPECT_EQ(IndirectRegExpMunge(b.h, "(", "x", 0, 0), kTSErrParam);
    EXPECT_EQ(IndirectRegExp(nullptr, "a", m), kTSErrParam);
    EXPECT_EQ(IndirectRegExp(b.h, nullptr, m), kTSErrParam);
    EXPECT_FALSE(StringRegExp(nullptr, "a", nullptr, nullptr));
    EXPECT_EQ(Text(b.h), "abc");
}

// ---------------------------------------------------------------------------
// Replacing

struct MungeCase {
    const char* text;
    const char* pattern;
    const char* replacement;
    uint8_t options;
    uint32_t offset;
    const char* expected;
};

// Each case runs on a string in a roomy buffer and on an Indirect, with one result.
const MungeCase kMungeCases[] = {
    {"2024-03-15", "([0-9]+)-([0-9]+)-([0-9]+)", "\\3/\\2/\\1", 0, 0, "15/03/2024"},
    {"2024-03-15", "([0-9]+)-([0-9]+)-([0-9]+)", "\\3.\\0", 0, 0, "15.\\0"},
    {"ab", "(a)(b)", "\\2\\1\\2", 0, 0, "bab"},
    {"b", "(a)|(b)", "[\\1]", 0, 0, "[]"},       // a group that took no part
    {"ab", "a", "\\n\\", 0, 0, "\\n\\b"},         // other backslashes stay
    {"a a a", "a", "b", 0, 0, "b a a"},           // one replacement without options
    {"a a a", "a", "aa", kRegExpByMatch, 0, "aa aa aa"},
    {"a a a", "a", "b", kRegExpByMatch, 2, "a b b"},
    {"ABC abc", "abc", "x", kRegExpIgnoreCase | kRegExpByMatch, 0, "x x"},
    {"a.c abc", "a.c", "\\1", kRegExpLiteral | kRegExpByMatch, 0, "\\1 abc"},
    {"a a\nb b\r\nc c", "[a-z]", "X", kRegExpByLine, 0, "X a\nX b\r\nX c"},
    {"x\rd", "^d", "D", 0, 2, "x\rD"},
    {"xd", "^d", "D", 0, 1, "xd"},
    {"a", "$", "!", 0, 0, "a!"},
    {"", "^", "x", kRegExpByMatch, 0, "x"},
    {"abc", "z", "x", kRegExpByMatch, 0, "abc"},
    // An empty replacement removes every match and skips nothing.
    {"aab", "a", "", kRegExpByMatch, 0, "b"},
    {"aaa", "a", "", kRegExpByMatch, 0, ""},
    {"abab", "ab", "", kRegExpByMatch, 0, ""},
    // A pattern that matches nothing moves on one byte after each insert.
    {"abc", "x*", "-", kRegExpByMatch, 0, "-a-b-c"},
    {"abc", "x*", "", kRegExpByMatch, 0, "abc"},
    {"ab\ncd", "^", "> ", kRegExpByLine, 0, "> ab\n> cd"},
    // Line by line, removing a match at a line start still ends that line's turn.
    {"aaa\naa", "^a", "", kRegExpByLine, 0, "aa\na"},
    {"aaa\naa", "a", "", kRegExpByLine | kRegExpByMatch, 0, "aa\na"},
};

TEST(RegExpMunge, StringsAndIndirectsAgree) {
    for (const MungeCase& c : kMungeCases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\" pattern \"" + c.pattern + "\"");
        bool matched;
        EXPECT_EQ(MungeInBuffer(c.text, 64, c.pattern, c.replacement, c.options, c.offset, &matched),
                  c.expected);
        EXPECT_EQ(matched, StringRegExpParam(c.text, c.pattern, c.options, c.offset, nullptr));
        Buffer b(c.text);
        EXPECT_EQ(IndirectRegExpMunge(b.h, c.pattern, c.replacement, c.options, c.offset), 0);
        EXPECT_EQ(Text(b.h), c.expected);
    }
}

TEST(RegExpMunge, StringStaysWithinItsBuffer) {
    // Insertions stop when the buffer is full.
    bool matched;
    EXPECT_EQ(MungeInBuffer("abc", 8, "x*", "-", kRegExpByMatch, 0, &matched), "-a-b-c");
    EXPECT_TRUE(matched);
    EXPECT_EQ(MungeInBuffer("abcdef", 8, "x*", "-", kRegExpByMatch, 0), "-a-b-c-");
    EXPECT_EQ(MungeInBuffer("abc", 8, "x*", "--", kRegExpByMatch, 0), "--a--b-");
    // A replacement that reaches the last byte is cut and the rest dropped; otherwise
    // the tail is cut.
    EXPECT_EQ(MungeInBuffer("ab", 6, "a", "123456789", 0, 0), "12345");
    EXPECT_EQ(MungeInBuffer("abcdef", 7, "a", "12", 0, 0), "12bcde");
    EXPECT_EQ(MungeInBuffer("abcdef", 7, "a", "\\0\\0\\0\\0", kRegExpByMatch, 0), "\\0\\0\\0");
    for (uint32_t size = 1; size <= 12; ++size)
        for (const char* replacement : {"", "x", "xyz", "0123456789abcdef"})
            MungeInBuffer("hello", size < 6 ? 6 : size, "l", replacement, kRegExpByMatch, 0);
    EXPECT_EQ(MungeInBuffer("", 1, "^", "xyz", kRegExpByMatch, 0), "");
}

// Every combination of options ends and keeps the string within its buffer,
// with patterns that match empty text and replacements that grow it.
TEST(RegExpMunge, EveryOptionCombinationEndsWithinTheBuffer) {
    const char* texts[] = {"", "ab", "a\nb\r\nc\rd"};
    const char* patterns[] = {"", "^", "$", "x*", "a*", "\n", "(a)|(b)"};
    const char* replacements[] = {"", "-", "\\1\\2--"};
    for (uint8_t options = 0; options < 16; ++options)
        for (const char* text : texts)
            for (const char* pattern : patterns)
                for (const char* replacement : replacements) {
                    SCOPED_TRACE(std::string("options ") + std::to_string(options) + " pattern \"" +
                                 pattern + "\" replacement \"" + replacement + "\"");
                    const uint32_t length = uint32_t(std::strlen(text));
                    for (uint32_t slack = 0; slack < 6; ++slack)
                        MungeInBuffer(text, length + 1 + slack, pattern, replacement, options, 0);
                    Buffer b(text);
                    EXPECT_EQ(IndirectRegExpMunge(b.h, pattern, replacement, options, 0), 0);
                }
}

TEST(RegExpMunge, StringBufferWithoutRoomIsLeftAlone) {
    char buffer[4] = {'a', 'b', 'c', 'd'};
    EXPECT_FALSE(StringRegExpMungeSafe(buffer, 0, "a", "x", 0, 0));
    EXPECT_FALSE(StringRegExpMungeSafe(buffer, 4, "a", "x", 0, 0));  // no terminator within
    EXPECT_EQ(std::string(buffer, 4), "abcd");
}

TEST(RegExpMunge, LockedIndirectFailsAtTheFirstMatch) {
    Buffer b("abc");
    IndirectSetLock(b.h, 1);
    EXPECT_EQ(IndirectRegExpMunge(b.h, "b", "xx", 0, 0), kTSErrState);
    EXPECT_EQ(IndirectRegExpMunge(b.h, "z", "xx", 0, 0), 0);
    EXPECT_TRUE(IndirectGetLock(b.h));
    IndirectSetLock(b.h, 0);
    EXPECT_EQ(Text(b.h), "abc");
}

TEST(RegExpMunge, MemoryFailureKeepsEarlierReplacements) {
    Buffer b("a1 b2 c3");
    // One block per pass for the replacement; equal sizes need no resize.
    SysMemoryFailAfter(2);
    EXPECT_EQ(IndirectRegExpMunge(b.h, "([a-z])[0-9]", "\\1x", kRegExpByMatch, 0), kTSErrMemory);
    SysMemoryFailAfter(0);
    EXPECT_EQ(Text(b.h), "ax b2 c3");

    char s[16] = "a1 b2";
    SysMemoryFailAfter(1);
    EXPECT_TRUE(StringRegExpMungeSafe(s, sizeof s, "([a-z])[0-9]", "\\1x", kRegExpByMatch, 0));
    SysMemoryFailAfter(0);
    EXPECT_STREQ(s, "a1 b2");
}

}  // namespace
