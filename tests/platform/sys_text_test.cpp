// The shaping text engine: shaped runs, measured ranges and line breaks over pinned fonts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys_font.h"
#include "platform/sys_text.h"
#include "support/fonts.h"
#include "tessera/core.h"

namespace {

std::u16string U(const char16_t* s) { return s; }

class SysText : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(PlatformOpen(), 0);
        tstest::PinHostFonts();
    }
    void TearDown() override { SysFontUseBackend(nullptr); }
    static const uint16_t* Units(const std::u16string& s) {
        return reinterpret_cast<const uint16_t*>(s.data());
    }
    int64_t Measure(const std::u16string& s, size_t start, size_t end) const {
        return SysTextMeasure(style, Units(s), s.size(), start, end);
    }
    SysFontStyle style{kSysFontApplication, 12, 0};
};

TEST_F(SysText, ShapesOneGlyphPerCharacterWithClustersAndTheRegistryWidth) {
    const std::u16string text = u"Hamburg";
    SysTextRun run;
    ASSERT_TRUE(SysTextShape(style, Units(text), text.size(), &run));
    ASSERT_EQ(run.glyphs.size(), text.size());
    int64_t sum = 0;
    for (size_t i = 0; i < run.glyphs.size(); ++i) {
        EXPECT_NE(run.glyphs[i].glyph, 0u);
        EXPECT_EQ(run.glyphs[i].cluster, i);
        sum += run.glyphs[i].advance;
    }
    EXPECT_EQ(run.width, sum);
    EXPECT_GT(run.ascent, 0);
    EXPECT_GT(run.descent, 0);
    // The same unhinted face the registry draws byte strings with: whole-pixel widths
    // agree within rounding of each glyph.
    const int32_t pixels = SysFontTextWidth(style, "Hamburg", 7);
    EXPECT_NEAR(double(run.width) / 64.0, pixels, 7.0 / 2.0 + 1.0);
    // Size scales the run.
    SysTextRun big;
    ASSERT_TRUE(SysTextShape(SysFontStyle{kSysFontApplication, 24, 0}, Units(text),
                             text.size(), &big));
    EXPECT_NEAR(double(big.width), 2.0 * double(run.width), 64.0);
}

TEST_F(SysText, SurrogatePairsAndMissingCharactersKeepTheirClusters) {
    // U+20000 is a pair DejaVu has no glyph for; a lone low surrogate follows.
    const std::u16string text = u"a\U00020000b\xDC00" u"c";
    SysTextRun run;
    ASSERT_TRUE(SysTextShape(style, Units(text), text.size(), &run));
    ASSERT_EQ(run.glyphs.size(), 5u);
    const uint32_t clusters[] = {0, 1, 3, 4, 5};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(run.glyphs[i].cluster, clusters[i]) << i;
    EXPECT_EQ(run.glyphs[1].glyph, 0u);
    EXPECT_NE(run.glyphs[2].glyph, 0u);
}

TEST_F(SysText, WalksRenderedGlyphsAtTheirShapedPenPositions) {
    struct Seen {
        int64_t penX, penY;
        int32_t advance, top, height;
        int ink;
    };
    std::vector<Seen> seen;
    const std::u16string text = u"Ty g";
    ASSERT_TRUE(SysTextWalkRun(
        style, Units(text), text.size(),
        [](void* refcon, const SysFontGlyph& glyph, int64_t penX, int64_t penY) {
            int ink = 0;
            for (uint8_t c : glyph.coverage) ink += c != 0;
            static_cast<std::vector<Seen>*>(refcon)->push_back(
                {penX, penY, glyph.advance, glyph.top, glyph.height, ink});
        },
        &seen));
    SysTextRun run;
    ASSERT_TRUE(SysTextShape(style, Units(text), text.size(), &run));
    ASSERT_EQ(seen.size(), run.glyphs.size());
    int64_t pen = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].penX, pen + run.glyphs[i].xOffset) << i;
        EXPECT_EQ(seen[i].advance, (run.glyphs[i].advance + 32) >> 6) << i;
        pen += run.glyphs[i].advance;
    }
    // Letters have ink standing on the baseline; the space has none; "g" descends.
    EXPECT_GT(seen[0].ink, 0);
    EXPECT_LT(seen[0].top, 0);
    EXPECT_EQ(seen[2].ink, 0);
    EXPECT_GT(seen[3].top + seen[3].height, 0);
    EXPECT_FALSE(SysTextWalkRun(SysFontStyle{kSysFontApplication, 12, 0}, nullptr, size_t(1) << 40,
                                nullptr, nullptr));
}

TEST_F(SysText, MeasuresRangesInContextAndRefusesBadRanges) {
    const std::u16string text = u"hello world";
    const int64_t whole = Measure(text, 0, text.size());
    ASSERT_GT(whole, 0);
    EXPECT_EQ(Measure(text, 0, 5) + Measure(text, 5, text.size()), whole);
    EXPECT_EQ(Measure(text, 3, 3), 0);
    EXPECT_EQ(Measure(text, 4, 3), -1);
    EXPECT_EQ(Measure(text, 0, text.size() + 1), -1);
}

TEST_F(SysText, ARangeShapedAgainShapesInItsOwnContext) {
    // Kept runs are told apart by the text around them: an Arabic letter joins its
    // neighbour and takes another glyph than standing alone.
    auto glyphOf = [&](const std::u16string& text, size_t at) {
        SysTextRun run;
        EXPECT_TRUE(SysTextShapeRange(style, Units(text), text.size(), at, at + 1, &run));
        EXPECT_EQ(run.glyphs.size(), 1u);
        return run.glyphs.empty() ? 0u : run.glyphs[0].glyph;
    };
    const uint32_t alone = glyphOf(u"a\u0628", 1);
    if (alone == 0) GTEST_SKIP() << "the pinned font has no Arabic";
    const uint32_t joined = glyphOf(u"\u0628\u0628", 1);
    EXPECT_NE(joined, alone);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(glyphOf(u"a\u0628", 1), alone);
        EXPECT_EQ(glyphOf(u"\u0628\u0628", 1), joined);
        EXPECT_EQ(glyphOf(u"\u0628", 0), alone);
    }
    // Two ranges of one text that hold the same units are still shaped apart.
    const std::u16string text = u"a\u0628 \u0628\u0628";
    EXPECT_EQ(glyphOf(text, 1), alone);
    EXPECT_EQ(glyphOf(text, 4), joined);
}

TEST_F(SysText, TheFakeBackEndHasNothingToShape) {
    SysFontUseFake({"Geneva"});
    const std::u16string text = u"abc";
    SysTextRun run;
    run.glyphs.resize(3);
    EXPECT_FALSE(SysTextShape(style, Units(text), text.size(), &run));
    EXPECT_TRUE(run.glyphs.empty());
    EXPECT_EQ(SysTextMeasure(style, Units(text), text.size(), 0, 3), -1);
    EXPECT_EQ(SysTextBreakLine(style, Units(text), text.size(), 0, 1 << 20, nullptr), 0u);
}

TEST_F(SysText, BreaksLinesAtOpportunitiesGraphemesAndMandatoryBreaks) {
    struct Case {
        const char16_t* text;
        size_t start;
        // The width is that of text[widthStart, widthEnd), plus extra 26.6 units.
        size_t widthStart, widthEnd;
        int64_t extra;
        size_t end;
        bool mandatory;
    } cases[] = {
        // The trailing space hangs: "hello world " fits in the width of "hello world".
        {u"hello world again", 0, 0, 11, 0, 12, false},
        {u"hello world again", 0, 0, 11, -1, 6, false},
        // A later line starts where the first ended.
        {u"hello world again", 6, 6, 17, 0, 17, false},
        // The rest fits: the line never breaks at the end of the text.
        {u"hello world", 0, 0, 11, 0, 11, false},
        {u"hello world\n", 0, 0, 11, 0, 12, false},
        // A mandatory break ends the line even with room to spare.
        {u"ab\ncd", 0, 0, 5, 6400, 3, true},
        {u"ab\x2029" u"cd", 0, 0, 5, 0, 3, true},
        // No opportunity fits: the last grapheme that does.
        {u"abcdefgh", 0, 0, 3, 0, 3, false},
        // At least one grapheme, a base with its combining mark, even at width 0.
        {u"e\x0301xyz", 0, 0, 0, 0, 2, false},
        {u"\U0001F600xyz", 0, 0, 0, -64, 2, false},
    };
    for (const Case& c : cases) {
        const std::u16string text = c.text;
        const int64_t width = Measure(text, c.widthStart, c.widthEnd) + c.extra;
        bool mandatory = !c.mandatory;
        EXPECT_EQ(SysTextBreakLine(style, Units(text), text.size(), c.start, width, &mandatory),
                  c.end)
            << c.start << " " << width;
        EXPECT_EQ(mandatory, c.mandatory) << c.start;
    }
    const std::u16string text = u"abc";
    EXPECT_EQ(SysTextBreakLine(style, Units(text), 3, 3, 1 << 20, nullptr), 3u);
}

TEST_F(SysText, BreakingEveryLineWalksTheWholeTextForward) {
    const std::u16string text =
        u"The quick brown fox jumps over the lazy dog.\nSupercalifragilistic words "
        u"wrap\x2028too, \x0915\x094D\x0937 and \U0001F600 pairs.";
    for (int64_t width : {0, 64, 640, 3200, 64000}) {
        size_t start = 0, lines = 0;
        while (start < text.size()) {
            const size_t end =
                SysTextBreakLine(style, Units(text), text.size(), start, width, nullptr);
            ASSERT_GT(end, start) << width;
            // Never inside a surrogate pair.
            ASSERT_FALSE(end < text.size() && (text[end] & 0xFC00) == 0xDC00) << width;
            start = end;
            ASSERT_LT(++lines, text.size() + 1);
        }
        EXPECT_EQ(start, text.size());
    }
}

}  // namespace
