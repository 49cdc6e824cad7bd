// Normalising buffers and strings to tagged host-order UTF-16 or to Mac Roman,
// and the Unicode tag.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "encoding_samples.h"
#include "platform/sys_memory.h"
#include "support/core_fixtures.h"
#include "tessera/core.h"

namespace {

// This initializer runs before main, so the environment is registered before the tests start and
// its SetUp comes ahead of the first test. Google Test takes ownership of the pointer, which must
// therefore not be deleted here.
const auto* const kOpen = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);
using tstest::Buffer;

// A plain literal stops at its first NUL when it is made into a std::string, so NUL bytes that
// have to be joined to other text come from here or from the constructor that takes a length.
std::string Z(size_t n = 1) { return std::string(n, '\0'); }

TEST(NormalizeUnicode, EightBitTextIsWidenedAndTagged) {
    Buffer latin(std::string("encoding=latin1 \xE9\x80"));
    ASSERT_EQ(IndirectNormalizeUnicode(latin.h, nullptr), kTSNoError);
    // The 16 characters of "encoding=latin1 " and the two bytes after it make 18 units of 2 bytes,
    // and the tag adds 2 more: 38 bytes.
    EXPECT_EQ(IndirectGetSize(latin.h), 2u * 18 + 2);
    // Byte 0x80 has no character in the ISO-8859-1 table, so it becomes the substitute 0x1A. The
    // same byte is the euro in the Windows-1252 case below.
    EXPECT_EQ(latin.Units(), u"\uFEFFencoding=latin1 \u00E9\u001A");
    EXPECT_TRUE(IndirectIsNormalizedUnicode(latin.h));

    Buffer win(std::string("encoding=cp1252 \x80\x9E"));
    ASSERT_EQ(IndirectNormalizeUnicode(win.h, ""), kTSNoError);
    EXPECT_EQ(win.Units(), u"\uFEFFencoding=cp1252 \u20AC\u017E");

    // Named: every byte counts, a 0 byte becomes the substitute.
    Buffer named(std::string("a\0\x81", 3));
    // The explicit length of 3 keeps the NUL inside the buffer. The tag is followed by one unit
    // for each byte: "a", the substitute for the NUL, and the substitute for 0x81, which
    // Windows-1252 leaves unassigned.
    ASSERT_EQ(IndirectNormalizeUnicode(named.h, "Windows-1252"), kTSNoError);
    EXPECT_EQ(named.Units(), u"\uFEFFa\u001A\u001A");
}

TEST(NormalizeUnicode, SamplesBecomeTheirText) {
    // Each sample is converted twice: once from its own bytes by detection, and once from its
    // expected UTF-8 text. Equal units show that both routes agree, so a fault in the UTF-8 route
    // would show up here too.
    for (const samples::Sample& s : samples::kDetected) {
        if (s.code == kEncodingMacRoman) continue;  // Mac Roman stays 8-bit
        Buffer text(s.bytes, s.size);
        ASSERT_EQ(IndirectNormalizeUnicode(text.h, nullptr), kTSNoError) << s.label;
        // The signature has to be put in front, because UTF-8 without one is refused with
        // kTSErrWrongText.
        Buffer utf8(std::string("\xEF\xBB\xBF") +
                    std::string(reinterpret_cast<const char*>(s.utf8), s.utf8Size));
        ASSERT_EQ(IndirectNormalizeUnicode(utf8.h, nullptr), kTSNoError) << s.label;
        EXPECT_EQ(text.Units(), utf8.Units()) << s.label;
    }
}

TEST(NormalizeUnicode, SevenBitAndMacRomanStayAsTheyAre) {
    // The three texts are 7-bit, Mac Roman recognised without a declaration, and Mac Roman that is
    // declared. Comparing whole byte strings also proves that no tag was put in front.
    for (const std::string& text : {std::string("plain"), std::string("caf\x8E \xD5"),
                                    std::string("encoding=MacRoman \xE9")}) {
        Buffer b(text);
        EXPECT_EQ(IndirectNormalizeUnicode(b.h, nullptr), kTSNoError);
        EXPECT_EQ(b.Bytes(), text);
    }
    Buffer named(std::string("caf\xE9"));
    EXPECT_EQ(IndirectNormalizeUnicode(named.h, "MacRoman"), kTSNoError);
    EXPECT_EQ(named.Bytes(), "caf\xE9");
    // Naming US-ASCII does not check that the bytes are 7-bit: 0xE9 passes and is left as it is.
    EXPECT_EQ(IndirectNormalizeUnicode(named.h, "US-ASCII"), kTSNoError);
    EXPECT_EQ(named.Bytes(), "caf\xE9");
}

TEST(NormalizeUnicode, Errors) {
    // The length of 4 keeps the NUL in the text. There is neither a signature nor a declaration to
    // go by. A name with no encoding record, as below, ends in the same error.
    Buffer unknown(std::string("ab\0c", 4));
    EXPECT_EQ(IndirectNormalizeUnicode(unknown.h, nullptr), kTSErrWrongText);
    EXPECT_EQ(IndirectNormalizeUnicode(unknown.h, "KOI8-R"), kTSErrWrongText);
    // UTF-8 declared or named without a signature is not handled.
    Buffer utf8(std::string("encoding=utf-8 \xC3\xA9"));
    EXPECT_EQ(IndirectNormalizeUnicode(utf8.h, nullptr), kTSErrWrongText);
    EXPECT_EQ(IndirectNormalizeUnicode(utf8.h, "UTF-8"), kTSErrWrongText);
    EXPECT_EQ(utf8.Bytes(), "encoding=utf-8 \xC3\xA9");
    // The result, a tag and one unit, would take 4 bytes just like the input, yet the lock alone
    // is enough for a refusal.
    Buffer locked(std::string("\xEF\xBB\xBFx"));
    IndirectSetLock(locked.h, 1);
    EXPECT_EQ(IndirectNormalizeUnicode(locked.h, nullptr), kTSErrState);
    IndirectSetLock(locked.h, 0);
    EXPECT_EQ(IndirectNormalizeUnicode(nullptr, nullptr), kTSErrParam);
}

TEST(NormalizeUnicode, Utf16) {
    // Bytes 3C 00 are "<" on a little-endian host, which the literals in this test assume. Text
    // that comes without a tag is recognised by its first characters and gets no tag added.
    Buffer host(std::string("<\0?\0", 4));
    EXPECT_EQ(IndirectNormalizeUnicode(host.h, nullptr), kTSNoError);
    EXPECT_EQ(host.Units(), u"<?");
    // The signature is swapped together with the text, so FE FF 00 3C 00 3F becomes the host-order
    // units FEFF, 003C, 003F.
    Buffer big(std::string("\xFE\xFF\0<\0?", 6));
    EXPECT_EQ(IndirectNormalizeUnicode(big.h, nullptr), kTSNoError);
    EXPECT_EQ(big.Units(), u"\uFEFF<?");
    // A trailing odd byte is no unit: it is left as it is.
    Buffer odd(Z() + "<" + Z() + "?x");
    EXPECT_EQ(IndirectNormalizeUnicode(odd.h, nullptr), kTSNoError);
    // The two whole units are swapped, 00 3C 00 3F to 3C 00 3F 00, and the buffer keeps all 5
    // bytes.
    EXPECT_EQ(odd.Bytes(), std::string("<\0?\0x", 5));
}

TEST(NormalizeUnicode, Utf8ReadsToTheEndOfTheBufferOnly) {
    // "\xC3" is cut off by the end: illegal input, never a read past the buffer.
    Buffer cut(
        std::string("\xEF\xBB\xBF"
                    "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC3"));
    // The input holds sequences of one, two, three and four bytes. The last needs a surrogate
    // pair, so seven units come out in all, tag included. The cut-off lead byte becomes U+0013,
    // not the 0x1A that the byte tables use.
    ASSERT_EQ(IndirectNormalizeUnicode(cut.h, nullptr), kTSNoError);
    EXPECT_EQ(cut.Units(), u"\uFEFFa\u00E9\u20AC\U0001F600\u0013");
    // The text ends at its first NUL.
    Buffer nul(
        std::string("\xEF\xBB\xBF"
                    "ab\0cd",
                    8));
    // The length of 8 covers the signature, "ab", the NUL and "cd". What follows the NUL is
    // dropped, so the buffer shrinks to 6 bytes: the tag and two units.
    ASSERT_EQ(IndirectNormalizeUnicode(nul.h, nullptr), kTSNoError);
    EXPECT_EQ(nul.Units(), u"\uFEFFab");
    Buffer only(std::string("\xEF\xBB\xBF"));
    // With a signature present the name "utf-8" is accepted, unlike in the Errors test. The 3-byte
    // signature becomes the 2-byte tag even when no text follows.
    ASSERT_EQ(IndirectNormalizeUnicode(only.h, "utf-8"), kTSNoError);
    EXPECT_EQ(only.Units(), u"\uFEFF");
}

// Writes each character as four bytes. An entry in order says which byte goes to that place,
// counted from 1 for the most significant. For example {3, 4, 1, 2} writes U+0001F600 as F6 00 00
// 01.
std::string Utf32(const std::u32string& text, const int order[4]) {
    std::string out;
    for (char32_t c : text) {
        const uint8_t be[4] = {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
        for (int i = 0; i < 4; ++i) out += char(be[order[i] - 1]);
    }
    return out;
}

TEST(NormalizeUnicode, Utf32InEveryByteOrder) {
    // In turn: big-endian, little-endian, and the two orders that swap bytes within 16-bit halves
    // or swap the halves themselves.
    const int orders[4][4] = {{1, 2, 3, 4}, {4, 3, 2, 1}, {2, 1, 4, 3}, {3, 4, 1, 2}};
    for (const auto& order : orders) {
        const std::string label = testing::PrintToString(std::vector<int>(order, order + 4));
        // Recognised by its "<": no tag; a trailing partial unit is dropped.
        Buffer plain(Utf32(U"<a\u00E9\U0001F600>", order) + "xy");
        ASSERT_EQ(IndirectNormalizeUnicode(plain.h, nullptr), kTSNoError) << label;
        EXPECT_EQ(plain.Units(), u"<a\u00E9\U0001F600>") << label;
    }
    // With a signature: the tag leads. (The other two orders' signatures, FF FE 00 00
    // and FE FF 00 00, read as UTF-16 by the table's order.)
    for (const auto& order : {orders[0], orders[2]}) {
        Buffer tagged(Utf32(U"\uFEFF<a\u00E9\U0001F600>", order));
        ASSERT_EQ(IndirectNormalizeUnicode(tagged.h, nullptr), kTSNoError);
        EXPECT_EQ(tagged.Units(), u"\uFEFF<a\u00E9\U0001F600>");
    }
}

TEST(NormalizeUnicode, Utf32StopsAtAZeroUnit) {
    const int le[4] = {4, 3, 2, 1};
    // The zero is appended as a separate character because a char32_t literal would end there. Of
    // the 16 bytes only the two units before the zero survive.
    Buffer b(Utf32(std::u32string(U"<a") + char32_t(0) + U"b", le));
    ASSERT_EQ(IndirectNormalizeUnicode(b.h, nullptr), kTSNoError);
    EXPECT_EQ(b.Units(), u"<a");
}

TEST(NormalizeUnicode, FailedConversionLeavesTheBufferUnchanged) {
    const int swapped[4] = {2, 1, 4, 3};
    struct Case {
        std::string text;
        const char* encoding;
    };
    // One case for each kind of conversion: UTF-8 with a signature, UTF-32 with a signature, and
    // an 8-bit encoding given by name.
    const Case cases[] = {{"\xEF\xBB\xBF"
                           "caf\xC3\xA9",
                           nullptr},
                          {Utf32(U"\uFEFF<x>", swapped), nullptr},
                          {"some latin1 text \xE9", "latin1"}};
    for (const Case& c : cases) {
        Buffer b(c.text);
        // Armed only after the Buffer is built, so that the failure strikes inside the conversion
        // and not during the setup.
        SysMemoryFailAfter(1);
        // The result is kept and the failure switched off before anything is checked, so that the
        // checks and the next case run with working memory.
        const TSError error = IndirectNormalizeUnicode(b.h, c.encoding);
        SysMemoryFailAfter(0);
        EXPECT_EQ(error, kTSErrMemory) << testing::PrintToString(c.text);
        // A caller may therefore try again after kTSErrMemory, because the source text is still
        // whole.
        EXPECT_EQ(b.Bytes(), c.text);
    }
}

TEST(EncodingDetect, NoMemoryForTheFirstLineMeansNoDeclaration) {
    Buffer b(std::string("encoding=latin1 \xE9"));
    SysMemoryFailAfter(1);
    char name[256];
    // The function returns an encoding code and not an error, so a failed allocation looks the
    // same to the caller as text that declares nothing. With memory available, this declaration is
    // understood.
    const uint32_t code = IndirectGetEncoding(b.h, name);
    SysMemoryFailAfter(0);
    EXPECT_EQ(code, kEncodingUnknown);
    EXPECT_STREQ(name, "Unknown");
}

TEST(UnicodeTag, InsertAndRemove) {
    Buffer empty(std::string{});
    EXPECT_EQ(IndirectInsertUnicodeTag(empty.h), kTSNoError);
    // The tag is U+FEFF in host order, which is FF FE on a little-endian machine. An empty buffer
    // may be tagged.
    EXPECT_EQ(empty.Bytes(), "\xFF\xFE");
    // A second tag is refused, since it would be read as part of the text.
    EXPECT_EQ(IndirectInsertUnicodeTag(empty.h), kTSErrState);
    EXPECT_EQ(IndirectRemoveUnicodeTag(empty.h), kTSNoError);
    EXPECT_EQ(IndirectGetSize(empty.h), 0u);

    Buffer big(std::string("\xFE\xFF\0<", 4));
    // Only the tag is removed and the text is not swapped. The buffer stays big-endian but no
    // longer carries a mark that says so.
    EXPECT_EQ(IndirectRemoveUnicodeTag(big.h), kTSNoError);
    EXPECT_EQ(big.Bytes(), std::string("\0<", 2));

    Buffer untagged(std::string("<\0?\0", 4));
    // Having no tag to remove counts as success, as long as the text reads as UTF-16.
    EXPECT_EQ(IndirectRemoveUnicodeTag(untagged.h), kTSNoError);
    EXPECT_EQ(untagged.Bytes(), std::string("<\0?\0", 4));

    Buffer notUtf16(std::string("\xEF\xBB\xBFx"));
    EXPECT_EQ(IndirectRemoveUnicodeTag(notUtf16.h), kTSErrWrongText);
    Buffer utf32(std::string("\xFF\xFE\0\0", 4));  // UTF-16 by the table's order
    // FF FE is taken as the tag, and the two zero bytes after it stay as one zero unit.
    EXPECT_EQ(IndirectRemoveUnicodeTag(utf32.h), kTSNoError);
    EXPECT_EQ(IndirectGetSize(utf32.h), 2u);

    Buffer locked(std::string("\xFF\xFEx\0", 4));
    // Inserting or removing the tag changes the size, which a locked buffer does not allow. Both
    // calls fail, and the removal leaves all 4 bytes in place.
    IndirectSetLock(locked.h, 1);
    EXPECT_EQ(IndirectRemoveUnicodeTag(locked.h), kTSErrState);
    EXPECT_EQ(IndirectGetSize(locked.h), 4u);
    Buffer lockedInsert(std::string("x"));
    IndirectSetLock(lockedInsert.h, 1);
    EXPECT_EQ(IndirectInsertUnicodeTag(lockedInsert.h), kTSErrState);
    IndirectSetLock(locked.h, 0);
    IndirectSetLock(lockedInsert.h, 0);
}

TEST(NormalizeEncoding, IndirectBytesBecomeMacRoman) {
    // The curly quotes 0x93 and 0x94 become 0xD2 and 0xD3, the unassigned 0x81 becomes the
    // substitute, and the euro moves from 0x80 to 0xDB.
    Buffer win(std::string("\x93x\x94\x81\x80", 5));
    ASSERT_EQ(IndirectNormalizeEncoding(win.h, "Windows-1252"), kTSNoError);
    EXPECT_EQ(win.Bytes(), "\xD2x\xD3\x1A\xDB");

    std::string all;
    for (int b = 0; b < 256; ++b) all += char(b);
    Buffer mac(all);
    ASSERT_EQ(IndirectNormalizeEncoding(mac.h, "MacRoman"), kTSNoError);
    // Naming MacRoman is not quite a no-op for a buffer: byte 0 becomes the substitute, while the
    // other 255 values map to themselves.
    EXPECT_EQ(mac.Bytes(), "\x1A" + all.substr(1));

    // A locked buffer keeps its size, so it may be converted.
    Buffer locked(std::string("\xE9t\xE9"));
    IndirectSetLock(locked.h, 1);
    EXPECT_EQ(IndirectNormalizeEncoding(locked.h, "latin1"), kTSNoError);
    EXPECT_EQ(locked.Bytes(), "\x8Et\x8E");
    IndirectSetLock(locked.h, 0);
}

TEST(NormalizeEncoding, SamplesBecomeTheirMacRomanForm) {
    for (const samples::Sample& s : samples::kDetected) {
        // The name is passed because this conversion does not guess from statistics. Whatever is
        // neither Windows-1252 nor ISO-8859-1 is treated as MacRoman, so a sample of another kind
        // would need its own branch.
        const char* name = s.code == kEncodingWindows1252 ? "Windows-1252"
                           : s.code == kEncodingISOLatin1 ? "ISO-8859-1"
                                                          : "MacRoman";
        Buffer b(s.bytes, s.size);
        ASSERT_EQ(IndirectNormalizeEncoding(b.h, name), kTSNoError) << s.label;
        // One byte comes out for each byte that goes in, so the expected text has the length of
        // the source.
        EXPECT_EQ(b.Bytes(), std::string(reinterpret_cast<const char*>(s.mac), s.size)) << s.label;
    }
}

TEST(NormalizeEncoding, DetectionUsesSignaturesAndDeclarationsOnly) {
    struct Case {
        std::string text;
        const char* encoding;
        TSError result;
        std::string after;
    };
    // In the failing rows the text after the call equals the text before it. UTF-8 has an encoding
    // record but no byte table, and KOI8-R has no record; both end in kTSErrWrongText.
    const Case cases[] = {
        {"encoding=latin1 \xE9", nullptr, kTSNoError, "encoding=latin1 \x8E"},
        {"encoding=cp1252 \x80", "", kTSNoError, "encoding=cp1252 \xDB"},
        {"encoding=MacRoman \xE9", nullptr, kTSNoError, "encoding=MacRoman \xE9"},
        {"plain \xE9", nullptr, kTSErrWrongText, "plain \xE9"},  // no statistics here
        {"\xEF\xBB\xBF\xC3\xA9", nullptr, kTSErrWrongText, "\xEF\xBB\xBF\xC3\xA9"},
        {"encoding=utf-8 x", nullptr, kTSErrWrongText, "encoding=utf-8 x"},
        {"x", "UTF-8", kTSErrWrongText, "x"},
        {"x", "KOI8-R", kTSErrWrongText, "x"},
        {"caf\xE9", "ASCII", kTSNoError, "caf\xE9"},
    };
    for (const Case& c : cases) {
        Buffer b(c.text);
        EXPECT_EQ(IndirectNormalizeEncoding(b.h, c.encoding), c.result) << c.text;
        EXPECT_EQ(b.Bytes(), c.after) << c.text;
    }
}

TEST(NormalizeEncoding, StringsStopAtTheLimitOrTheTerminator) {
    char text[] = "\xE9t\xE9\xE9";
    // The limit of 3 covers 0xE9, "t" and 0xE9. The fourth byte lies beyond it and keeps its old
    // value.
    EXPECT_EQ(EncodingNormalize(text, 3, "Latin1"), kTSNoError);
    EXPECT_STREQ(text, "\x8Et\x8E\xE9");

    char unchanged[] = "caf\xE9";
    EXPECT_EQ(EncodingNormalize(unchanged, 100, "ASCII"), kTSNoError);
    EXPECT_EQ(EncodingNormalize(unchanged, 100, "MacRoman"), kTSNoError);
    EXPECT_STREQ(unchanged, "caf\xE9");
    EXPECT_EQ(EncodingNormalize(unchanged, 100, "UTF-8"), kTSErrWrongText);
    EXPECT_EQ(EncodingNormalize(unchanged, 100, "nonesuch"), kTSErrWrongText);
    // A null name asks for detection, and "caf\xE9" declares nothing that detection could use.
    EXPECT_EQ(EncodingNormalize(unchanged, 100, nullptr), kTSErrWrongText);
    EXPECT_EQ(EncodingNormalize(nullptr, 1, "Latin1"), kTSErrParam);
}

TEST(NormalizeEncoding, DetectedStringIsCopiedOnlyUpToItsTerminator) {
    // An exact-size heap string with a limit far beyond it: the detection copy
    // must stop at the terminator (the sanitizers watch the heap).
    const std::string declared = "encoding=cp1252 \x93hi\x94";
    std::vector<char> heap(declared.begin(), declared.end());
    heap.push_back(0);
    EXPECT_EQ(EncodingNormalize(heap.data(), 0xFFFFFFFFu, nullptr), kTSNoError);
    EXPECT_STREQ(heap.data(), "encoding=cp1252 \xD2hi\xD3");
    // The limit also bounds the copy that detection reads.
    std::vector<char> cut(declared.begin(), declared.end());
    // This copy has no terminator, so the limit alone ends both the copy for detection and the
    // conversion.
    EXPECT_EQ(EncodingNormalize(cut.data(), uint32_t(cut.size()), nullptr), kTSNoError);
    EXPECT_EQ(std::string(cut.data(), cut.size()), "encoding=cp1252 \xD2hi\xD3");
}

}  // namespace
