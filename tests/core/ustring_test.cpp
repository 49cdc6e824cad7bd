// Counting and walking UTF-16 strings, lone surrogates included.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tessera/core.h"

namespace {

const UString* U(const char16_t* s) { return reinterpret_cast<const UString*>(s); }

// A heap copy of exactly the given units, so that a read past them is caught
// by the address sanitizer.
struct Exact {
    // The allocation has no spare unit, and the vector passed in decides whether there is a
    // terminator. Tests can therefore leave it out to check functions that are bounded by a byte
    // count.
    explicit Exact(std::vector<UString> units) : data(new UString[units.size()]), size(units.size()) {
        std::memcpy(data.get(), units.data(), units.size() * sizeof(UString));
    }
    const UString* get() const { return data.get(); }
    std::unique_ptr<UString[]> data;
    size_t size;
};

TEST(UStringCount, MixedPlanes) {
    // Three characters in four units: the emoji is a surrogate pair. Byte counts therefore give 8
    // and character counts 3, neither including the terminator.
    const UString* s = U(u"a\U0001F600b");
    EXPECT_EQ(unicode_bytecount(s), 8u);
    EXPECT_EQ(UnicodeGetByteCount(s), 8u);
    EXPECT_EQ(UString2UTF16ByteCount(s), 8u);
    EXPECT_EQ(UTF16_2UStringByteCount(s), 8u);
    EXPECT_EQ(unicode_charcount(s), 3u);
    EXPECT_EQ(UnicodeGetCharCount(s), 3u);
    EXPECT_EQ(UnicodeGetByteCountFromChars(s, 0), 0u);
    EXPECT_EQ(UnicodeGetByteCountFromChars(s, 1), 2u);
    // Two characters are 'a' with 2 bytes and the pair with 4, so 6. Asking for more characters
    // than there are gives the bytes of the whole string.
    EXPECT_EQ(UnicodeGetByteCountFromChars(s, 2), 6u);
    EXPECT_EQ(UnicodeGetByteCountFromChars(s, 99), 8u);
    EXPECT_EQ(UnicodeGetCharCountFromBytes(s, 2), 1u);
    EXPECT_EQ(UnicodeGetCharCountFromBytes(s, 6), 2u);
    EXPECT_EQ(UnicodeGetCharCountFromBytes(s, 100), 3u);
    EXPECT_EQ(UnicodeGetCharByIndex(s, 0), 'a');
    EXPECT_EQ(UnicodeGetCharByIndex(s, 1), 0x1F600u);
    EXPECT_EQ(UnicodeGetCharByIndex(s, 2), 'b');
    // An index at or past the end gives 0 and does not read on behind the terminator.
    EXPECT_EQ(UnicodeGetCharByIndex(s, 3), 0u);
    EXPECT_EQ(UnicodeGetCharByIndex(s, 1000), 0u);
    EXPECT_EQ(UnicodeAdvanceCount(s, 2), s + 3);
    // A count that is too large stops on the terminator, at s + 4. UnicodeAdvance differs: called
    // on the terminator, it steps over it.
    EXPECT_EQ(UnicodeAdvanceCount(s, 50), s + 4);
}

TEST(UStringCount, EmptyString) {
    const UString empty[] = {0};
    EXPECT_EQ(unicode_bytecount(empty), 0u);
    EXPECT_EQ(unicode_charcount(empty), 0u);
    EXPECT_EQ(UnicodeGetCharByIndex(empty, 0), 0u);
    // Starts nonzero, so that the 0 expected below proves that the terminator was stored.
    uint32_t c = 1;
    EXPECT_EQ(UnicodeAdvance(empty, &c), empty + 1);  // steps over the terminator
    EXPECT_EQ(c, 0u);
}

// Each unit that is not the high half of a real pair is a character of its own.
TEST(UStringCount, LoneSurrogates) {
    struct Case {
        std::vector<UString> units;  // with the terminator
        uint32_t chars;
    } cases[] = {
        {{0xD800, 'a', 0}, 2},          // high before a non-surrogate
        {{'a', 0xD800, 0}, 2},          // high before the terminator
        {{0xDC00, 'a', 0}, 2},          // lone low
        {{0xDC00, 0xD800, 0}, 2},       // halves in the wrong order
        {{0xD800, 0xD800, 0xDC00, 0}, 2},  // lone high, then a pair
        {{0xDBFF, 0xDFFF, 0}, 1},       // U+10FFFF
    };
    for (const Case& c : cases) {
        Exact s(c.units);
        EXPECT_EQ(unicode_charcount(s.get()), c.chars);
        // The last unit of each case is the terminator, hence size() - 1, with two bytes for each
        // remaining unit.
        EXPECT_EQ(unicode_bytecount(s.get()), (c.units.size() - 1) * 2);
        // The limit is far larger than the heap copy, so the terminator has to end the walk here
        // and in the two calls below.
        EXPECT_EQ(unicode_bytecount_limit(s.get(), 0xFFFFFFFFu), (c.units.size() - 1) * 2);
        EXPECT_EQ(unicode_charcount_limit(s.get(), 0xFFFFFFFFu), c.chars);
        EXPECT_EQ(UnicodeAdvanceCount(s.get(), 0xFFFFFFFFu), s.get() + c.units.size() - 1);
        EXPECT_EQ(UnicodeGetCharByIndex(s.get(), c.chars), 0u);
    }
}

// A high surrogate just before the terminator must not swallow it.
TEST(UStringWalk, TrailingHighSurrogateStopsAtTerminator) {
    Exact s({'a', 0xD800, 0});
    EXPECT_EQ(UnicodeGetCharByIndex(s.get(), 1), 0xD800u);
    EXPECT_EQ(UnicodeGetCharByIndex(s.get(), 2), 0u);

    uint32_t c = 0;
    EXPECT_EQ(UnicodeAdvance(s.get() + 1, &c), s.get() + 2);
    EXPECT_EQ(c, 0xD800u);

    const UString* p = s.get();
    // UnicodeAdvancePtr returns false on reading the terminator, but it has already moved the
    // pointer past it and stored 0. The loop must end there, since another call would start
    // outside the string.
    std::vector<uint32_t> seen;
    while (UnicodeAdvancePtr(&p, &c)) seen.push_back(c);
    EXPECT_EQ(seen, (std::vector<uint32_t>{'a', 0xD800}));
    EXPECT_EQ(p, s.get() + 3);  // just past the terminator, never beyond
    EXPECT_EQ(c, 0u);
}

TEST(UStringWalk, AdvanceReadsPairs) {
    const UString* s = U(u"\U0010FFFFz");
    uint32_t c = 0;
    const UString* p = s;
    EXPECT_TRUE(UnicodeAdvancePtr(&p, &c));
    EXPECT_EQ(c, 0x10FFFFu);
    EXPECT_EQ(p, s + 2);
    // The output for the code point may be null when just the new position is wanted.
    EXPECT_EQ(UnicodeAdvance(p, nullptr), s + 3);
    EXPECT_TRUE(UnicodeAdvancePtr(&p, nullptr));
    EXPECT_EQ(p, s + 3);
}

// Bounded by the byte count alone: serves buffers without a terminator.
TEST(UStringCount, CharCountFromBytesStaysInsideTheBytes) {
    Exact noTerminator({'a', 'b', 'c', 'd'});
    EXPECT_EQ(unicode_charcount_limit(noTerminator.get(), 8), 4u);
    // The high surrogate is the last unit inside the four bytes. It counts as a character by
    // itself, without a look at the unit behind it, which does not exist here.
    Exact trailingHigh({'a', 0xD83D});
    EXPECT_EQ(unicode_charcount_limit(trailingHigh.get(), 4), 2u);
    // Three bytes hold one whole unit, and the half unit left over is not counted.
    Exact odd({'a', 'b'});
    EXPECT_EQ(unicode_charcount_limit(odd.get(), 3), 1u);
    EXPECT_EQ(unicode_charcount_limit(odd.get(), 0), 0u);
}

struct Visit {
    uint32_t codePoint, index, count;
    bool operator==(const Visit&) const = default;
};

// Carries a test's instructions into Record and the visits back out. The default stopAt is an
// index that these short strings never reach, so the walk runs to the end unless a test sets it.
struct Visitor {
    std::vector<Visit> visits;
    uint32_t stopAt = 0xFFFFFFFFu;
    uint32_t answerToStop = 0;
};

uint8_t Record(const UString*, uintptr_t refcon, uint32_t codePoint, uint32_t index, uint32_t count) {
    auto* v = reinterpret_cast<Visitor*>(refcon);
    // Stored before the answer is chosen, so the character at which the walk stops is among the
    // visits too.
    v->visits.push_back({codePoint, index, count});
    // Nonzero lets the walk go on, and 0 ends it.
    return index == v->stopAt ? uint8_t(v->answerToStop) : 1;
}

TEST(UStringWalk, IterateVisitsEveryCharacter) {
    // Five units but four characters, as D83D and DE00 form a pair. Indexes count characters, and
    // the total of 4 is already known at the first visit.
    Exact s({'x', 0xD83D, 0xDE00, 0xDC00, 0xD800, 0});
    Visitor v;
    EXPECT_FALSE(UnicodeIterate(s.get(), Record, reinterpret_cast<uintptr_t>(&v)));
    const std::vector<Visit> want = {{'x', 0, 4}, {0x1F600, 1, 4}, {0xDC00, 2, 4}, {0xD800, 3, 4}};
    EXPECT_EQ(v.visits, want);
}

TEST(UStringWalk, IterateStopsWhenTheProcedureSaysSo) {
    const UString* s = U(u"abcd");
    Visitor v;
    v.stopAt = 1;
    // True means that the procedure ended the walk, here on its second call. A walk that reaches
    // the end gives false, as does an empty string, for which the procedure is never called.
    EXPECT_TRUE(UnicodeIterate(s, Record, reinterpret_cast<uintptr_t>(&v)));
    EXPECT_EQ(v.visits.size(), 2u);

    const UString empty[] = {0};
    Visitor none;
    EXPECT_FALSE(UnicodeIterate(empty, Record, reinterpret_cast<uintptr_t>(&none)));
    EXPECT_TRUE(none.visits.empty());
}

}  // namespace
