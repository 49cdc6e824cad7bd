// Styled-text conversion: the style-run stream byte for byte, round trips through the
// TextEdit form in one and two scripts, the limits, and malformed input.
#include <cstring>

#include "display/text/font_names_fixture.h"
#include "platform/sys_script.h"
#include "tessera/display.h"

namespace {

using tstest::NameRecord;

// Bytes in host order, written one field at a time.
struct Bytes {
    std::string s;
    // The argument's type decides how many bytes are written, so callers cast every value:
    // int16_t(1) adds two bytes and uint32_t(24) adds four. Nothing is padded, and returning the
    // object lets the fields be chained.
    template <typename T>
    Bytes& operator()(T v) {
        s.append(reinterpret_cast<const char*>(&v), sizeof v);
        return *this;
    }
    Bytes& text(const std::string& t) {
        s += t;
        return *this;
    }
};

// The fields add up to 2 + 4 + 4 + 4 + 4 + 4 + 2 = 24 bytes. The text length in units sits at
// offset 2, the run count at 14 and, at 18, the offset of the first run, which is 24 because the
// runs follow directly.
Bytes StreamHeader(uint32_t units, uint32_t runs) {
    Bytes b;
    b(uint16_t(0))(units)(uint32_t(0))(uint32_t(0))(runs)(uint32_t(24))(uint16_t(0));
    return b;
}

// One 20-byte entry of the TextEdit style table: start at 0, height at 4, ascent at 6, font at 8,
// face at 10, size at 12 and colour at 14. Height and ascent are left at zero.
Bytes Entry(int32_t start, int16_t font, uint8_t face, int16_t size, uint16_t r = 0,
            uint16_t g = 0, uint16_t b = 0) {
    Bytes e;
    e(start)(int16_t(0))(int16_t(0))(font)(face)(uint8_t(0))(size)(r)(g)(b);
    return e;
}

// Each test feeds handles made by New to the converters and reads the results with Of. The fixture
// owns those handles, so tests never free them.
class StyledText : public tstest::MadeFonts {
protected:
    void SetUp() override {
        MadeFonts::SetUp();
        // A font whose unique name is exactly 9 bytes, and one for the second script.
        Install("styled", {{"golden.ttf", {{1, 0, 0, 1, "Golden"}, {1, 0, 0, 2, "Regular"},
                                           {1, 0, 0, 3, "Golden Re"}}},
                           {"ceska.ttf", tstest::MacNames("Ceska", "Regular")}});
        golden_ = SysFontGetFNum("Golden");
        ceska_ = SysFontGetFNum("Ceska");
        ASSERT_NE(golden_, 0);
        ASSERT_NE(ceska_, 0);
    }
    void TearDown() override {
        // Some tests install a second script, and that setting outlives the fixture. It is put
        // back here so that the next test starts with Roman alone.
        SysScriptInstallSecond(kSysScriptRoman, 0);
        for (Handle h : handles_) IndirectDeallocate(h);
        MadeFonts::TearDown();
    }
    Handle New(const std::string& bytes = std::string()) {
        // Without an argument this gives an empty handle, used as an output that the converter
        // resizes. The size is counted in bytes.
        Handle h = IndirectAllocate(uint32_t(bytes.size()));
        EXPECT_NE(h, nullptr);
        if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
        handles_.push_back(h);
        return h;
    }
    // The length comes from the handle and not from a terminator, because streams and tables
    // contain zero bytes.
    static std::string Of(Handle h) { return std::string(*h, IndirectGetSize(h)); }
    static std::string Units(const std::u16string& text) {
        return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    }
    int16_t golden_ = 0, ceska_ = 0;
    std::vector<Handle> handles_;
};

TEST_F(StyledText, StreamFromTextEditIsByteExact) {
    // A style table is a two-byte count followed by that many entries. Face 0x03 has its two low
    // bits set, for bold and italic.
    Handle styles = New((Bytes()(int16_t(1)).text(
                             Entry(0, golden_, 0x03, 14, 0x1111, 0x2222, 0x3333).s)).s);
    Handle units = New(), stream = New();
    ASSERT_EQ(ATSUConvertFromTEStyledText(New("Hi"), styles, units, stream), 0);
    EXPECT_EQ(Of(units), Units(u"Hi"));

    // Bold italic with a 9-byte name: a block of 48 + 9 + 18 = 75 bytes.
    Bytes expected = StreamHeader(2, 1);
    expected(uint32_t(2))(uint32_t(75));
    // The block opens with 14 bytes whose second field counts the attributes, here five. Each
    // attribute is a tag, a byte count and a value, so the 48 is 14 + 12 for the size + 14 for the
    // colour + 8 ahead of the name.
    expected(uint16_t(0))(uint32_t(5))(uint32_t(0))(uint32_t(0));
    // The size is written as 16.16 fixed point, so 14 points become 14 << 16.
    expected(uint32_t(262))(uint32_t(4))(int32_t(14 << 16));
    expected(uint32_t(263))(uint32_t(6))(uint16_t(0x1111))(uint16_t(0x2222))(uint16_t(0x3333));
    // The font travels by its unique name and not by its number. The 9 bytes are not padded, so
    // the next tag starts at the odd offset 89, and a stream reader can't count on aligned fields.
    expected(uint32_t(261))(uint32_t(9)).text("Golden Re");
    expected(uint32_t(256))(uint32_t(1))(uint8_t(1));
    expected(uint32_t(257))(uint32_t(1))(uint8_t(1));
    EXPECT_EQ(Of(stream), expected.s);
    EXPECT_EQ(kATSUStyleStreamHeaderSize, 24u);
}

TEST_F(StyledText, TwoStylesRoundTripThroughMacRoman) {
    const std::u16string text = u"Caf\u00e9 au lait";
    Bytes stream = StreamHeader(uint32_t(text.size()), 2);
    // "Café " large, bold, in Golden; the rest red in the default font.
    stream(uint32_t(5))(uint32_t(14 + 12 + 17 + 9));
    stream(uint16_t(0))(uint32_t(3))(uint32_t(0))(uint32_t(0));
    stream(uint32_t(262))(uint32_t(4))(int32_t(18 << 16));
    stream(uint32_t(261))(uint32_t(9)).text("Golden Re");
    stream(uint32_t(256))(uint32_t(1))(uint8_t(1));
    // The two runs cover the text exactly: 5 + 7 = 12 units. This block has the 14 opening bytes
    // and a single colour attribute of 4 + 4 + 6 = 14.
    stream(uint32_t(7))(uint32_t(14 + 14));
    stream(uint16_t(0))(uint32_t(1))(uint32_t(0))(uint32_t(0));
    stream(uint32_t(263))(uint32_t(6))(uint16_t(0xFFFF))(uint16_t(0))(uint16_t(0));

    Handle bytes = New(), styles = New();
    ASSERT_EQ(ATSUConvertToTEStyledText(New(Units(text)), New(stream.s), bytes, styles), 0);
    // In Mac Roman é is the single byte 0x8E, so here byte offsets equal unit offsets and the
    // second entry starts at 5 in both.
    EXPECT_EQ(Of(bytes), "Caf\x8e au lait");
    const std::string table = Of(styles);
    ASSERT_EQ(table.size(), 2u + 2 * 20);
    int16_t count = 0;
    std::memcpy(&count, table.data(), 2);
    EXPECT_EQ(count, 2);
    // Heights and ascents come from the font: compare the rest.
    auto field = [&](size_t entry, size_t at, size_t n) { return table.substr(2 + 20 * entry + at, n); };
    EXPECT_EQ(field(0, 0, 4), (Bytes()(int32_t(0))).s);
    EXPECT_EQ(field(0, 8, 12), (Bytes()(golden_)(uint8_t(1))(uint8_t(0))(int16_t(18))(uint16_t(0))(uint16_t(0))(uint16_t(0))).s);
    EXPECT_EQ(field(1, 0, 4), (Bytes()(int32_t(5))).s);
    // The second run named neither font nor size, so its entry shows the defaults: font 1 at 12
    // points, with a plain face.
    EXPECT_EQ(field(1, 8, 12), (Bytes()(int16_t(1))(uint8_t(0))(uint8_t(0))(int16_t(12))(uint16_t(0xFFFF))(uint16_t(0))(uint16_t(0))).s);
    int16_t height = 0, ascent = 0;
    std::memcpy(&height, table.data() + 2 + 4, 2);
    std::memcpy(&ascent, table.data() + 2 + 6, 2);
    EXPECT_GT(height, ascent);
    EXPECT_GT(ascent, 0);

    Handle units = New(), back = New();
    ASSERT_EQ(ATSUConvertFromTEStyledText(bytes, styles, units, back), 0);
    EXPECT_EQ(Of(units), Units(text));
    Handle again = New(), againStyles = New();
    // Going back a second time compares the whole table, including the heights and ascents that
    // were only checked loosely above.
    ASSERT_EQ(ATSUConvertToTEStyledText(units, back, again, againStyles), 0);
    EXPECT_EQ(Of(again), Of(bytes));
    // Font 1 draws with the first family installed here, so it comes back as that family.
    std::string expected = table;
    // 2 bytes of count, 20 of the first entry and 8 into the second lead to its font number at
    // offset 30. It is the only field allowed to differ.
    std::memcpy(&expected[2 + 20 + 8], &ceska_, 2);
    EXPECT_EQ(Of(againStyles), expected);
}

TEST_F(StyledText, OneStyleRunInTwoScriptsGivesTwoEntries) {
    SysScriptInstallSecond(kSysScriptCentralEuropean, ceska_);
    // "∞" is Roman only, "ą" Central European only; "a" stays in the script before it.
    const std::u16string text = u"\u221ea\u0105a";
    Handle bytes = New(), styles = New();
    ASSERT_EQ(ATSUConvertToTEStyledText(New(Units(text)), nullptr, bytes, styles), 0);
    // The literal is split because "a" is a hex digit and would otherwise join the escape before
    // it.
    EXPECT_EQ(Of(bytes), "\xb0" "a\x88" "a");
    const std::string table = Of(styles);
    ASSERT_EQ(table.size(), 2u + 2 * 20);
    int32_t start = -1;
    int16_t font = 0;
    // The second entry begins at 2 + 20 = 22. Its start of 2 is the byte offset after "∞" and the
    // first "a".
    std::memcpy(&start, table.data() + 22, 4);
    std::memcpy(&font, table.data() + 22 + 8, 2);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(font, ceska_);

    Handle units = New();
    // The bytes alone don't tell the script: 0x88 is "à" in Mac Roman and "ą" in Central European.
    // The entry's font selects the right reading, and a null stream asks for the text only.
    ASSERT_EQ(ATSUConvertFromTEStyledText(bytes, styles, units, nullptr), 0);
    EXPECT_EQ(Of(units), Units(text));
}

TEST_F(StyledText, StyleRunsOfManyScriptRunsStopAtTheEntryLimit) {
    SysScriptInstallSecond(kSysScriptCentralEuropean, ceska_);
    // 26 style runs of 64 characters alternating between the scripts: 1664 script runs,
    // 64 per style run, so the limit falls inside a run.
    std::u16string text;
    for (int i = 0; i < 26 * 32; ++i) text += u"\u221e\u0105";
    Bytes stream = StreamHeader(uint32_t(text.size()), 26);
    // Every run has a bare 14-byte block with no attributes. Twenty-five runs fill 25 x 64 = 1600
    // entries, which leaves no room for the twenty-sixth.
    for (int i = 0; i < 26; ++i)
        stream(uint32_t(64))(uint32_t(14))(uint16_t(0))(uint32_t(0))(uint32_t(0))(uint32_t(0));
    Handle bytes = New(), styles = New();
    EXPECT_EQ(ATSUConvertToTEStyledText(New(Units(text)), New(stream.s), bytes, styles), -50);
    // The error doesn't empty the output: the entries that fit stay in the handle, and the count
    // in front agrees with them.
    ASSERT_EQ(IndirectGetSize(styles), 2u + 1600 * 20);
    int16_t count = 0;
    std::memcpy(&count, *styles, 2);
    EXPECT_EQ(count, 1600);
}

TEST_F(StyledText, WithoutStylesTextIsUtf8) {
    const std::u16string text = u"\u00e9\u20ac!";
    Handle utf8 = New();
    ASSERT_EQ(ATSUConvertToTEStyledText(New(Units(text)), nullptr, utf8, nullptr), 0);
    EXPECT_EQ(Of(utf8), "\xc3\xa9\xe2\x82\xac!");
    Handle units = New(), stream = New();
    ASSERT_EQ(ATSUConvertFromTEStyledText(utf8, nullptr, units, stream), 0);
    EXPECT_EQ(Of(units), Units(text));
    const std::string s = Of(stream);
    // The smallest stream with one run is the 24-byte header plus that run's length and block
    // size, four bytes each.
    ASSERT_GE(s.size(), 24u + 8);
    uint32_t length = 0, runs = 0, runLength = 0;
    std::memcpy(&length, s.data() + 2, 4);
    std::memcpy(&runs, s.data() + 14, 4);
    std::memcpy(&runLength, s.data() + 24, 4);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(runs, 1u);
    // Run lengths count UTF-16 units and not bytes: the text has six bytes in UTF-8 but only three
    // units.
    EXPECT_EQ(runLength, 3u);
}

TEST_F(StyledText, PastTheLimitsGivesParamErr) {
    // 32001 bytes of text.
    Handle bytes = New(), styles = New();
    EXPECT_EQ(ATSUConvertToTEStyledText(New(Units(std::u16string(32001, u'a'))), nullptr, bytes,
                                        styles),
              -50);
    // 1601 style runs: the table stops at 1600 entries, never past its room.
    Bytes stream = StreamHeader(1601, 1601);
    for (int i = 0; i < 1601; ++i)
        stream(uint32_t(1))(uint32_t(14))(uint16_t(0))(uint32_t(0))(uint32_t(0))(uint32_t(0));
    EXPECT_EQ(ATSUConvertToTEStyledText(New(Units(std::u16string(1601, u'b'))), New(stream.s),
                                        bytes, styles),
              -50);
    EXPECT_EQ(IndirectGetSize(styles), 2u + 1600 * 20);
    EXPECT_EQ(ATSUConvertToTEStyledText(nullptr, nullptr, bytes, styles), -50);
    EXPECT_EQ(ATSUConvertFromTEStyledText(bytes, styles, nullptr, nullptr), -50);
}

TEST_F(StyledText, MalformedStreamsAndTablesAreRefused) {
    const std::string text = Units(u"abcd");
    // One run of four units with an empty block. It converts without error at the end, so each
    // case below fails because of what it changes.
    const std::string good = (StreamHeader(4, 1)(uint32_t(4))(uint32_t(0))).s;
    // A block size of 22 covers the 14 opening bytes and an attribute's tag and count, but not its
    // four value bytes. The last case sets the first run's offset to 4, inside the header; its
    // length is given as 6 because the literal contains zeros.
    struct StreamCase {
        const char* what;
        std::string stream;
    } streams[] = {
        {"short header", good.substr(0, 20)},
        {"more runs than there are", (StreamHeader(4, 2)(uint32_t(4))(uint32_t(0))).s},
        {"block past the end", (StreamHeader(4, 1)(uint32_t(4))(uint32_t(40))).s},
        {"attribute past its block",
         (StreamHeader(4, 1)(uint32_t(4))(uint32_t(22))(uint16_t(0))(uint32_t(1))(uint32_t(0))(
              uint32_t(0))(uint32_t(262))(uint32_t(4))).s},
        {"runs past the text", (StreamHeader(5, 1)(uint32_t(5))(uint32_t(0))).s},
        {"first run before the header", good.substr(0, 18) + std::string("\x04\0\0\0\0\0", 6)},
    };
    for (const StreamCase& c : streams)
        EXPECT_EQ(ATSUConvertToTEStyledText(New(text), New(c.stream), New(), New()), -50) << c.what;
    EXPECT_EQ(ATSUConvertToTEStyledText(New(text), New(good), New(), New()), 0);

    // Starts may repeat but not decrease, and a start of 5 lies beyond the four bytes of text. A
    // single byte is too short even for the count.
    struct TableCase {
        const char* what;
        std::string table;
        int32_t status;
    } tables[] = {
        {"negative count", (Bytes()(int16_t(-1))).s, -50},
        {"count past the handle", (Bytes()(int16_t(2)).text(Entry(0, 1, 0, 12).s)).s, -50},
        {"decreasing starts",
         (Bytes()(int16_t(2)).text(Entry(2, 1, 0, 12).s).text(Entry(1, 1, 0, 12).s)).s, -50},
        {"start past the text", (Bytes()(int16_t(1)).text(Entry(5, 1, 0, 12).s)).s, -50},
        {"equal starts", (Bytes()(int16_t(2)).text(Entry(0, 1, 0, 12).s).text(Entry(0, 1, 0, 12).s)).s, 0},
        {"one byte", std::string(1, '\x01'), -50},
    };
    for (const TableCase& c : tables)
        EXPECT_EQ(ATSUConvertFromTEStyledText(New("abcd"), New(c.table), New(), New()), c.status)
            << c.what;
}

}  // namespace
