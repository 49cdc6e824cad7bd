/*
 * Checks the conversions between UTF-8, UTF-16 and UTF-32 on two levels. The wrappers turn a whole
 * string into a terminated one and put U+0013 in place of much of the illegal input; the step
 * converters stop at an obstacle, return a code for it and leave their progress in the caller's
 * source, target and limit variables. Small helpers supply the buffers and turn results into
 * comparable strings. A template then runs a step converter in one call and again character by
 * character, and expects the same outcome. The legality checks for single UTF-8 sequences come
 * last.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/utf_convert.h"
#include "tessera/core.h"

namespace {

using U16 = std::u16string;
using U32 = std::u32string;
using Bytes = std::string;

// The largest limit, used where the number of characters should not cut the output.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// The size is in bytes and includes the terminator, so it must be at least 2 here: with less,
// nothing is written and the result would be read from filler. The vector has one unit more than
// the size covers.
U16 ToU16(const char* utf8, uint32_t size = 1024, uint32_t limit = kNone) {
    std::vector<uint16_t> out(size / 2 + 1, 0xAAAA);
    convert_UTF8_to_UTF16(out.data(), utf8, size, limit, 1);
    return U16(reinterpret_cast<const char16_t*>(out.data()));
}

// The counterpart for UTF-8 output, where one byte is enough for the terminator. The result ends
// at the first NUL written.
Bytes ToU8(const U16& utf16, uint32_t size = 1024, uint32_t limit = kNone) {
    std::vector<char> out(size + 1, '\x55');
    convert_UTF16_to_UTF8(out.data(), utf16.c_str(), size, limit, 1);
    return Bytes(out.data());
}

TEST(UTFWrappers, CountsMatchTheirConversions) {
    // With 0 as second argument the count is in output bytes without a terminator: three units, 6
    // bytes.
    EXPECT_EQ(count_UTF8_to_UTF16("abc", 0), 6u);
    EXPECT_EQ(count_UTF8_to_UTF16("\xF0\x9F\x98\x80", 0), 4u);
    // C0 80, an overlong form of NUL, neither ends the text nor is decoded. Each of its two bytes
    // becomes a U+0013, which makes two units or 4 bytes.
    EXPECT_EQ(count_UTF8_to_UTF16("\xC0\x80", 0), 4u);
    EXPECT_EQ(ToU16("\xC0\x80"), U16(u"\x13\x13"));
    EXPECT_EQ(ToU16("\xF0\x9F\x98\x80"), U16(u"\U0001F600"));

    const U16 mixed = u"a\u00E9\u20AC\U0001F600";
    // One character for each UTF-8 length from one to four bytes, 10 bytes together. In UTF-32 the
    // same four characters take 4 bytes each, 16 in total.
    EXPECT_EQ(count_UTF16_to_UTF8(mixed.c_str(), 0), 1u + 2 + 3 + 4);
    EXPECT_EQ(ToU8(mixed), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(count_UTF16_to_UTF32(mixed.c_str(), 0), 16u);
    const U32 wide = U"a\U0001F600";
    // 'a' takes one unit and U+1F600 a surrogate pair, so three units or 6 bytes.
    EXPECT_EQ(count_UTF32_to_UTF16(wide.c_str(), 0), 6u);
}

TEST(UTFWrappers, OutputIsCutAtAWholeCharacter) {
    // Size 4 with the terminator leaves three bytes: the second é does not fit.
    EXPECT_EQ(ToU8(u"\u00E9\u00E9", 4), "\xC3\xA9");
    // Size 6 holds two units and the terminator: the surrogate pair does not fit.
    EXPECT_EQ(ToU16("a\xF0\x9F\x98\x80", 6), U16(u"a"));
    // The limit counts characters and not bytes, and the terminator is not charged to it.
    EXPECT_EQ(ToU16("abcd", 1024, 2), U16(u"ab"));
}

TEST(UTFWrappers, IllegalInputBecomesU0013WhileThereIsRoom) {
    EXPECT_EQ(ToU8(u"\xDC00x"), "\x13x");           // lone low surrogate
    EXPECT_EQ(ToU8(u"\xD800x"), "\x13x");           // high surrogate without partner
    // Each illegal byte gets a mark of its own. The literal is split because 'b' is a hex digit
    // and would otherwise become part of the escape before it.
    EXPECT_EQ(ToU16("a\xFF\xFE" "b"), U16(u"a\x13\x13" "b"));
    // The sequence has the right shape but encodes U+D800, so it is refused, and each of its three
    // bytes is marked separately.
    EXPECT_EQ(ToU16("\xED\xA0\x80"), U16(u"\x13\x13\x13"));  // encoded surrogate
    // Room for one unit plus the terminator: one mark, then the conversion ends.
    EXPECT_EQ(ToU16("\xFF\xFF\xFF", 4), U16(u"\x13"));
    // The marks count against the character limit.
    EXPECT_EQ(ToU16("\xFF\xFF" "abc", 1024, 3), U16(u"\x13\x13" "a"));

    // Values above 0x10FFFF vanish without a mark, while the surrogate 0xD800 becomes one. What
    // remains is 'A', the mark and 'B': three units, the 6 bytes that the count below reports.
    const uint32_t wide[] = {'A', 0x110000, 0xFFFFFFFF, 0xD800, 'B', 0};
    uint16_t out[8];
    convert_UTF32_to_UTF16(out, wide, sizeof out, kNone, 1);
    EXPECT_EQ(U16(reinterpret_cast<const char16_t*>(out)), U16(u"A\x13" "B"));
    EXPECT_EQ(count_UTF32_to_UTF16(wide, 0), 6u);
}

TEST(UTFWrappers, TooSmallDestinationsAreLeftAlone) {
    uint16_t out[2] = {0x5555, 0x5555};
    // A UTF-16 terminator needs two bytes, so sizes 0 and 1 have no room even for an empty string
    // and the target is not touched.
    convert_UTF8_to_UTF16(out, "ab", 0, kNone, 1);
    convert_UTF8_to_UTF16(out, "ab", 1, kNone, 1);
    EXPECT_EQ(out[0], 0x5555);
    // Two bytes hold the terminator and no text.
    convert_UTF8_to_UTF16(out, "ab", 2, kNone, 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0x5555);
    uint8_t bytes[2] = {0x55, 0x55};
    // A last argument of 0 asks for no terminator, so the single byte can go to the letter and the
    // second one keeps its filler.
    convert_UTF16_to_UTF8(bytes, u"a", 1, kNone, 0);
    EXPECT_EQ(bytes[0], 'a');
    EXPECT_EQ(bytes[1], 0x55);
}

TEST(UTFWrappers, CutSequenceBeforeTheNulIsNotReadPast) {
    // Exact-size heap copies: a read past the NUL shows up under AddressSanitizer.
    for (const Bytes cut : {Bytes("\xE3\x82"), Bytes("\xF0\x9F\x98"), Bytes("\xF4")}) {
        // The copy ends right at the NUL, while the lead byte promises more trailing bytes than
        // there are.
        auto text = std::make_unique<char[]>(cut.size() + 1);
        std::memcpy(text.get(), cut.c_str(), cut.size() + 1);
        // Each byte of the cut sequence counts as one U+0013 of two bytes: F0 9F 98 gives three
        // marks, 6 bytes.
        EXPECT_EQ(count_UTF8_to_UTF16(text.get(), 0), 2 * cut.size());
        EXPECT_EQ(ToU16(text.get()), U16(cut.size(), u'\x13'));
    }
}

TEST(UTFBounded, EndOfTextCountsAsTheEnd) {
    const char text[] = "ab\xE2\x82";  // cut off by the end, not by a NUL
    uint16_t out[8];
    // The end pointer lies right behind the two bytes of the unfinished sequence. Both are marked,
    // so the result is four units, or 8 bytes when counted.
    convert_UTF8_to_UTF16_bounded(out, text, text + 4, sizeof out, kNone, 1);
    EXPECT_EQ(U16(reinterpret_cast<const char16_t*>(out)), U16(u"ab\x13\x13"));
    EXPECT_EQ(count_UTF8_to_UTF16_bounded(text, text + 4), 8u);
    EXPECT_EQ(count_UTF8_to_UTF16_bounded("a\0b", static_cast<const char*>("a\0b") + 3), 2u);

    const char16_t high[] = u"x\xD800";
    uint8_t bytes[8];
    // The end comes directly after the high surrogate, so it has no partner and is marked like a
    // lone one inside a text.
    convert_UTF16_to_UTF8_bounded(bytes, high, high + 2, sizeof bytes, kNone, 1);
    EXPECT_STREQ(reinterpret_cast<char*>(bytes), "x\x13");
    EXPECT_EQ(count_UTF16_to_UTF8_bounded(high, high + 2), 2u);

    const char16_t pair[] = u"\U0001F600";
    uint32_t wide[4];
    // The size is in bytes for this target too: 16 bytes are room for the code point and a 32-bit
    // terminator.
    convert_UTF16_to_UTF32_bounded(wide, pair, pair + 2, sizeof wide, kNone, 1);
    EXPECT_EQ(wide[0], 0x1F600u);
    EXPECT_EQ(wide[1], 0u);
}

// One step converter call over a UTF-8 source with room for 16 units.
struct Step8 {
    uint32_t result;
    // Source bytes passed by the call, which shows where a following call would resume.
    size_t consumed;
    U16 out;
};

// The room must not exceed the 16 units of the buffer; a smaller value makes the target fill
// early. The limit is the function's own copy, so what the converter leaves of it is not reported.
Step8 RunUTF8toUTF16(const Bytes& in, uint32_t flags, uint32_t limit = kNone, size_t room = 16) {
    uint16_t buffer[16] = {};
    const auto* s = reinterpret_cast<const uint8_t*>(in.data());
    uint16_t* t = buffer;
    uint32_t result = ConvertUTF8toUTF16(&s, s + in.size(), &t, buffer + room, &limit, flags);
    // The string is built from a length, so a NUL that was converted stays part of the output.
    return {result, size_t(s - reinterpret_cast<const uint8_t*>(in.data())),
            U16(reinterpret_cast<const char16_t*>(buffer), size_t(t - buffer))};
}

TEST(UTFStep, ResultCodesAndPositions) {
    struct Case {
        const char* name;
        Bytes in;
        uint32_t flags;
        uint32_t limit;
        size_t room;
        uint32_t result;
        size_t consumed;
        U16 out;
    };
    // A stop leaves the source at the start of the character that could not be converted. In "cut
    // sequence" one byte is consumed, and E2 82 stays for a call that has the third byte. In "pair
    // needs two" one free unit is not enough for the emoji, so its four bytes stay unread. A NUL
    // that stops the conversion is not consumed either.
    const Case cases[] = {
        {"nul stops", Bytes("ab\0c", 4), kUTFStrict, kNone, 16, kUTFReachedNul, 2, u"ab"},
        {"nul passes", Bytes("ab\0c", 4), kUTFStrict | kUTFConvertNul, kNone, 16, kUTFSourceEnd,
         4, U16(u"ab\0c", 4)},
        {"source end", "abc", kUTFStrict, kNone, 16, kUTFSourceEnd, 3, u"abc"},
        {"cut sequence", "a\xE2\x82", kUTFStrict, kNone, 16, kUTFSourcePartial, 1, u"a"},
        {"target full", "abc", kUTFStrict, kNone, 2, kUTFTargetFull, 2, u"ab"},
        {"pair needs two", "a\xF0\x9F\x98\x80", kUTFStrict, kNone, 2, kUTFTargetFull, 1, u"a"},
        {"limit", "abc", kUTFStrict, 2, 16, kUTFLimitReached, 2, u"ab"},
        {"illegal", "a\x80", kUTFStrict, kNone, 16, kUTFSourceIllegal, 1, u"a"},
        {"illegal lenient", "a\x80", 0, kNone, 16, kUTFSourceIllegal, 1, u"a"},
        {"surrogate strict", "\xED\xA0\x80", kUTFStrict, kNone, 16, kUTFSourceIllegal, 0, u""},
        {"surrogate lenient", "\xED\xA0\x80", 0, kNone, 16, kUTFSourceEnd, 3, u"\xD800"},
        {"overlong", "\xE0\x80\x80", 0, kNone, 16, kUTFSourceIllegal, 0, u""},
        {"past last plane", "\xF4\x90\x80\x80", 0, kNone, 16, kUTFSourceIllegal, 0, u""},
        {"F4 then ASCII", "\xF4" "ABC", 0, kNone, 16, kUTFSourceIllegal, 0, u""},
        {"five bytes", "\xF8\x88\x80\x80\x80", 0, kNone, 16, kUTFSourceIllegal, 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Step8 r = RunUTF8toUTF16(c.in, c.flags, c.limit, c.room);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.consumed, c.consumed);
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(UTFStep, SurrogatesStrictAndLenient) {
    const char16_t lone[] = u"\xDC00";
    const uint16_t* s = reinterpret_cast<const uint16_t*>(lone);
    uint8_t bytes[8] = {};
    uint8_t* t = bytes;
    uint32_t limit = kNone;
    // Strict conversion refuses the lone surrogate and moves neither source nor target, so the
    // next call can take the same variables and convert it leniently to the three bytes ED B0 80.
    EXPECT_EQ(ConvertUTF16toUTF8(&s, s + 1, &t, bytes + 8, &limit, kUTFStrict), kUTFSourceIllegal);
    EXPECT_EQ(t, bytes);
    EXPECT_EQ(ConvertUTF16toUTF8(&s, s + 1, &t, bytes + 8, &limit, 0), kUTFSourceEnd);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(bytes), t - bytes), "\xED\xB0\x80");

    // A high surrogate right before the source end is passed on even when strict.
    const char16_t high[] = u"\xD83D";
    s = reinterpret_cast<const uint16_t*>(high);
    uint32_t wide[4] = {};
    uint32_t* w = wide;
    EXPECT_EQ(ConvertUTF16toUTF32(&s, s + 1, &w, wide + 4, &limit, kUTFStrict), kUTFSourceEnd);
    EXPECT_EQ(wide[0], 0xD83Du);

    const char16_t broken[] = u"\xD83D" "A";
    s = reinterpret_cast<const uint16_t*>(broken);
    w = wide;
    // Here the unit after the high surrogate is present and is no low half, so strict conversion
    // refuses it. Source and target have not moved, and the lenient call starts again from the
    // first unit and writes both values.
    EXPECT_EQ(ConvertUTF16toUTF32(&s, s + 2, &w, wide + 4, &limit, kUTFStrict), kUTFSourceIllegal);
    EXPECT_EQ(ConvertUTF16toUTF32(&s, s + 2, &w, wide + 4, &limit, 0), kUTFSourceEnd);
    EXPECT_EQ(wide[0], 0xD83Du);
    EXPECT_EQ(wide[1], uint32_t('A'));

    // UTF-8 to UTF-32 writes every decoded value, surrogates included.
    const uint8_t enc[] = {0xED, 0xA0, 0x80};
    const uint8_t* e = enc;
    w = wide;
    EXPECT_EQ(ConvertUTF8toUTF32(&e, enc + 3, &w, wide + 4, &limit, kUTFStrict), kUTFSourceEnd);
    EXPECT_EQ(wide[0], 0xD800u);
}

TEST(UTFStep, UTF32Sources) {
    uint32_t limit = kNone;
    const uint32_t in[] = {0xD800, 0x110000, 'A'};
    uint16_t out[8] = {};
    const uint32_t* s = in;
    uint16_t* t = out;
    // The surrogate comes first, so the call ends before anything is consumed or written, and the
    // lenient call below sees the same three values.
    EXPECT_EQ(ConvertUTF32toUTF16(&s, in + 3, &t, out + 8, &limit, kUTFStrict), kUTFSourceIllegal);
    EXPECT_EQ(s, in);
    EXPECT_EQ(ConvertUTF32toUTF16(&s, in + 3, &t, out + 8, &limit, 0), kUTFSourceEnd);
    // Lenient conversion copies the surrogate as it is, but 0x110000 has no UTF-16 form and
    // becomes U+FFFD.
    EXPECT_EQ(U16(reinterpret_cast<char16_t*>(out), t - out), U16(u"\xD800\xFFFD" "A"));
    // Strict: the value past the last plane is dropped and the loop goes on.
    s = in + 1;
    t = out;
    EXPECT_EQ(ConvertUTF32toUTF16(&s, in + 3, &t, out + 8, &limit, kUTFStrict), kUTFSourceEnd);
    EXPECT_EQ(t - out, 1);
    EXPECT_EQ(out[0], 'A');
    // A full target is seen before the illegal character.
    s = in;
    t = out;
    // The target end equals its start, so there is no room at all. With room, the same input gave
    // kUTFSourceIllegal above.
    EXPECT_EQ(ConvertUTF32toUTF16(&s, in + 3, &t, out, &limit, kUTFStrict), kUTFTargetFull);

    // For UTF-8 output the bound is what four bytes can hold, not the last plane: 0x110000 and
    // 0x1FFFFF are still encoded, and 0x200000 becomes U+FFFD. That makes 4 + 4 + 4 + 3 = 15 of
    // the 16 bytes.
    const uint32_t big[] = {0x10FFFF, 0x110000, 0x1FFFFF, 0x200000};
    uint8_t bytes[16];
    s = big;
    uint8_t* b = bytes;
    EXPECT_EQ(ConvertUTF32toUTF8(&s, big + 4, &b, bytes + 16, &limit, kUTFStrict), kUTFSourceEnd);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(bytes), b - bytes),
              "\xF4\x8F\xBF\xBF\xF4\x90\x80\x80\xF7\xBF\xBF\xBF\xEF\xBF\xBD");
    const uint32_t sur[] = {0xDFFF};
    s = sur;
    // b was not reset, so one byte is left where a surrogate would need three. The illegal
    // character is reported all the same, and not a full target.
    EXPECT_EQ(ConvertUTF32toUTF8(&s, sur + 1, &b, bytes + 16, &limit, kUTFStrict),
              kUTFSourceIllegal);
}

// Long runs of plain characters are copied in one go. Converting one
// character per call never does that, so both must stop at the same place,
// with the same result, output and limit left.
template <class S, class T>
struct RunCheck {
    using Convert = uint32_t (*)(const S**, const S*, T**, T*, uint32_t*, uint32_t);
    // What a run leaves behind, compared field by field. The output vector is compared in full,
    // including the elements behind the given room.
    struct Outcome {
        uint32_t result;
        size_t consumed, written;
        uint32_t limitLeft;
        std::vector<T> out;
        bool operator==(const Outcome&) const = default;
    };

    // Converts the input once, either in a single call or with a limit of 1 per call. Without
    // bounds the source end is null, and a NUL in the input has to stop the conversion.
    static Outcome Run(Convert convert, const std::vector<S>& in, bool bounded, size_t room,
                       uint32_t limit, uint32_t flags, bool oneByOne) {
        // Four elements more than the room, all filled with 0x55: if just one of the two ways
        // writes too far, the outcomes differ.
        Outcome o{0, 0, 0, limit, std::vector<T>(room + 4, T(0x55))};
        const S* s = in.data();
        const S* end = bounded ? in.data() + in.size() : nullptr;
        T* t = o.out.data();
        T* targetEnd = o.out.data() + room;
        if (!oneByOne) {
            o.result = convert(&s, end, &t, targetEnd, &o.limitLeft, flags);
        } else {
            for (;;) {
                // Must be tested here, because the converter is handed a limit of 1 each time and
                // never sees the real one.
                if (o.limitLeft == 0) {
                    o.result = kUTFLimitReached;
                    break;
                }
                uint32_t one = 1;
                o.result = convert(&s, end, &t, targetEnd, &one, flags);
                // The call used its limit, so one character was converted. This comes before the
                // result is judged, since a call may convert the last character and report the
                // source end at once.
                if (one == 0) --o.limitLeft;
                // Reaching the limit of 1 is the normal case and means going on. Any other result
                // is the final one. With room 3 and limit 5, three calls succeed, the fourth finds
                // the target full, and 2 is left of the limit.
                if (o.result != kUTFLimitReached) break;
            }
        }
        o.consumed = size_t(s - in.data());
        o.written = size_t(t - o.out.data());
        return o;
    }

    static void Compare(Convert convert, const std::vector<S>& in) {
        const uint32_t flagSets[] = {0, kUTFStrict, kUTFStrict | kUTFConvertNul};
        for (uint32_t flags : flagSets) {
            for (bool bounded : {false, true}) {
                if (!bounded && (flags & kUTFConvertNul)) continue;  // would run off the end
                // The runs are 37 characters long, so rooms of 3 and 17 end inside the first and
                // 40 inside the second. The limits 5, 16 and 33 also fall in the middle of the
                // first run, where copying in one go could overshoot.
                for (size_t room : {size_t(0), size_t(3), size_t(17), size_t(40), size_t(200)}) {
                    for (uint32_t limit : {1u, 5u, 16u, 33u, kNone}) {
                        SCOPED_TRACE(testing::Message() << "flags " << flags << " bounded "
                                                        << bounded << " room " << room
                                                        << " limit " << limit);
                        EXPECT_TRUE(Run(convert, in, bounded, room, limit, flags, false) ==
                                    Run(convert, in, bounded, room, limit, flags, true));
                    }
                }
            }
        }
    }
};

// Builds runs of 37 letters, 'a' to 'z' and on to 'k', each followed by one of the given values.
// The final 0 terminates the input for calls without a source end.
template <class S>
std::vector<S> LongRuns(std::initializer_list<uint32_t> breaks) {
    std::vector<S> v;
    for (uint32_t b : breaks) {
        for (int i = 0; i < 37; ++i) v.push_back(S('a' + i % 26));
        v.push_back(S(b));
    }
    v.push_back(0);
    return v;
}

TEST(UTFStep, LongRunsStopWhereOneCharacterAtATimeStops) {
    // UTF-8: a two-byte character, a NUL, an illegal byte between the runs.
    const Bytes pieces[] = {"\xC3\xA9", Bytes("\0", 1), "\x80", "!"};
    Bytes text;
    // The pieces keep their order: without kUTFConvertNul a conversion ends at the NUL after the
    // second run, and with it the conversion goes on to the illegal byte after the third.
    for (const Bytes& piece : pieces) {
        for (int i = 0; i < 37; ++i) text += char('a' + i % 26);
        text += piece;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.c_str());
    const std::vector<uint8_t> utf8(bytes, bytes + text.size() + 1);  // with the NUL
    RunCheck<uint8_t, uint16_t>::Compare(ConvertUTF8toUTF16, utf8);
    RunCheck<uint8_t, uint32_t>::Compare(ConvertUTF8toUTF32, utf8);

    // 0xE9 and 0x6F22 need two and three bytes in UTF-8, so the output position shifts against the
    // input between runs. The lone 0xDC00 stops the strict conversion that gets past the NUL.
    const auto utf16 = LongRuns<uint16_t>({0xE9, 0, 0x6F22, 0xDC00, 0xD83D, 0xDE00});
    RunCheck<uint16_t, uint8_t>::Compare(ConvertUTF16toUTF8, utf16);
    RunCheck<uint16_t, uint32_t>::Compare(ConvertUTF16toUTF32, utf16);

    const auto utf32 = LongRuns<uint32_t>({0xE9, 0, 0x6F22, 0xD800, 0x1F600, 0x110000});
    RunCheck<uint32_t, uint16_t>::Compare(ConvertUTF32toUTF16, utf32);
    RunCheck<uint32_t, uint8_t>::Compare(ConvertUTF32toUTF8, utf32);
}

TEST(UTFStep, CountingLeavesTheByteCountInTheTargetPosition) {
    const Bytes in = "a\xC3\xA9\xF0\x9F\x98\x80";
    const auto* s = reinterpret_cast<const uint8_t*>(in.data());
    uint16_t* t = nullptr;
    uint32_t limit = kNone;
    // With a null target and target end the converter writes nothing and just advances the target
    // position by the size of the output: 2 bytes for 'a', 2 for U+00E9 and 4 for the pair, 8 in
    // all.
    EXPECT_EQ(ConvertUTF8toUTF16(&s, s + in.size(), &t, nullptr, &limit, kUTFStrict),
              kUTFSourceEnd);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t), 8u);
    // Counting uses up the limit as well, by one for each of the three characters.
    EXPECT_EQ(limit, kNone - 3);
}

TEST(UTFLegality, ChecksEveryTrailingByte) {
    struct Case {
        Bytes seq;
        bool legal;
    };
    // The second byte decides many of these cases. E0 9F and F0 8F would be overlong, and F4 90
    // lies past U+10FFFF, while E0 A0, F0 90 and F4 8F are the nearest legal neighbours. ED A0 80,
    // an encoded surrogate, is legal here, so the strict converters have to refuse it themselves.
    const Case cases[] = {
        {"A", true},           {"\x80", false},        {"\xC1\xBF", false},
        {"\xC2\x80", true},    {"\xC2\xC0", false},    {"\xE0\x9F\x80", false},
        {"\xE0\xA0\x80", true}, {"\xED\xA0\x80", true}, {"\xEF\xBF\x41", false},
        {"\xF0\x8F\x80\x80", false}, {"\xF0\x90\x80\x80", true}, {"\xF4\x8F\xBF\xBF", true},
        {"\xF4\x90\x80\x80", false}, {"\xF4\x41\x80\x80", false}, {"\xF5\x80\x80\x80", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.seq));
        const auto* p = reinterpret_cast<const uint8_t*>(c.seq.data());
        EXPECT_EQ(isLegalUTF8(p, int32_t(c.seq.size())), c.legal);
        // This function gets the end of the source instead of a length, so the lead byte has to
        // tell how long the sequence is.
        EXPECT_EQ(isLegalUTF8Sequence(p, p + c.seq.size()), c.legal);
    }
    const uint8_t cut[] = {0xE2, 0x82};
    // E2 announces three bytes and the source ends after two, so the sequence is not legal.
    EXPECT_FALSE(isLegalUTF8Sequence(cut, cut + 2));
    // No UTF-8 sequence is five bytes long, so this length is refused.
    EXPECT_FALSE(isLegalUTF8(cut, 5));
}

}  // namespace
