// Text boxes over kept layouts and from text, line records, clones and fallback fonts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/display_fixtures.h"
#include "display/text/text_fixtures.h"
#include "platform/sys_memory.h"
#include "platform/sys_text_cg.h"
#include "platform/sys_text_draw.h"

namespace {

// gtest runs the environment's SetUp once, before the first test, so it has to be registered
// before RUN_ALL_TESTS starts; a static initialiser does that.
const ::testing::Environment* const kDisplay =
    ::testing::AddGlobalTestEnvironment(new tstest::OpenDisplay);

using tstest::InkOf;

// Long enough to wrap several times in the boxes below, with words short enough for the narrowest
// of them, 90 pixels, where a word that did not fit would make the draw fail.
const std::u16string kParagraph =
    u"The quick brown fox jumps over the lazy dog and keeps running far away";

// Lays the paragraph out as one run in a style taken from the canvas's port. The base SetUp comes
// first because the style is read through a null port argument, which needs a current port.
// TearDown goes the other way round: layout, style, then canvas.
class AtsuBox : public tstest::TextCanvas {
protected:
    AtsuBox() : tstest::TextCanvas(DT_GetRect(0, 0, 240, 160), 14) {}
    void SetUp() override {
        tstest::TextCanvas::SetUp();
        // Kept in a member because the layout points at these characters instead of copying them;
        // a local would be gone before the test body runs.
        text = U(kParagraph);
        ASSERT_EQ(ATSUCreateStyle(&style), 0);
        ASSERT_EQ(atsuSetStyleFromGrafPtr(style, nullptr, 0), 0);
        const uint32_t n = uint32_t(text.size());
        ASSERT_EQ(ATSUCreateTextLayoutWithTextPtr(text.data(), 0, n, n, 1, &n, &style, &layout), 0);
    }
    void TearDown() override {
        ATSUDisposeTextLayout(layout);
        ATSUDisposeStyle(style);
        tstest::TextCanvas::TearDown();
    }
    // Copies the records out, so the vector stays as it was when a later call rewrites or empties
    // the handle. The handle must not be null.
    std::vector<atsuLineInfo> Records(Indirect h) const {
        std::vector<atsuLineInfo> out(SysHandleRecordOf(h)->size / sizeof(atsuLineInfo));
        std::memcpy(out.data(), *h, out.size() * sizeof(atsuLineInfo));
        return out;
    }
    // Counts soft breaks, which is one less than the number of lines: text on a single line gives
    // 0.
    size_t Breaks(ATSUTextLayout l) const {
        std::vector<uint32_t> breaks;
        SysTextLayoutGetSoftBreaks(l, 0, kSysTextToEnd, &breaks);
        return breaks.size();
    }
    std::vector<UniChar> text;
    ATSUStyle style = nullptr;
    ATSUTextLayout layout = nullptr;
};

TEST_F(AtsuBox, LinesStackFromTheTopWithinTheWidth) {
    // Rect lists top, left, bottom, right, unlike DT_GetRect, which starts with left. This box
    // spans x 20..140 and y 10..150, and the ink limits below allow one pixel of overhang at the
    // sides.
    const Rect box{10, 20, 150, 140};
    ASSERT_EQ(atsuDrawTextInBox(layout, &box), 0);
    const DT_Rect ink = InkOf(canvas);
    EXPECT_GE(ink.left, 19);
    EXPECT_LE(ink.right, 141);
    EXPECT_GE(ink.top, 10);
    EXPECT_GT(ink.bottom - ink.top, 3 * 14);  // several lines
    // Three breaks mean at least four lines.
    EXPECT_GE(Breaks(layout), 3u);
}

TEST_F(AtsuBox, OtherAnglesANullBoxAndNoWidthDrawNothing) {
    const Rect box{10, 20, 150, 140};
    // 45 degrees as a Fixed. An angle the box cannot handle is not an error: the call returns 0
    // and leaves the canvas alone.
    ASSERT_EQ(atsuSetFixedLayoutControl(layout, 45 << 16, kATSULineRotationTag), 0);
    EXPECT_EQ(atsuDrawTextInBox(layout, &box), 0);
    EXPECT_EQ(atsuDrawTextInBox(layout, nullptr), 0);
    // With no ink, InkOf gives a right edge of 0, which the tests here use as the sign of an
    // untouched canvas.
    EXPECT_EQ(InkOf(canvas).right, 0);
    ASSERT_EQ(atsuSetFixedLayoutControl(layout, 0, kATSULineRotationTag), 0);
    // Left and right are both 20. Unlike the null box, a box without width is reported as an
    // error.
    const Rect flat{10, 20, 150, 20};
    EXPECT_EQ(atsuDrawTextInBox(layout, &flat), -50);
    // A negative line width is refused although the box itself is good, so the control is put back
    // to 0 before the next case.
    ASSERT_EQ(atsuSetFixedLayoutControl(layout, -(5 << 16), kATSULineWidthTag), 0);
    EXPECT_EQ(atsuDrawTextInBox(layout, &box), -50);
    ASSERT_EQ(atsuSetFixedLayoutControl(layout, 0, kATSULineWidthTag), 0);
    // 0xFFA60000 is -90.0 as a signed 16.16 value, since 0xFFA6 is -90. Lines then run along the
    // box's height, so it is the missing height below that leaves them no room.
    ASSERT_EQ(atsuSetFixedLayoutControl(layout, Fixed(0xFFA60000u), kATSULineRotationTag), 0);
    const Rect noHeight{10, 20, 10, 140};
    EXPECT_EQ(atsuDrawTextInBox(layout, &noHeight), -50);
    EXPECT_EQ(InkOf(canvas).right, 0);
}

TEST_F(AtsuBox, AKeptLayoutDrawsAgainAtAnotherWidth) {
    const Rect wide{0, 0, 160, 240}, narrow{0, 0, 160, 90};
    ASSERT_EQ(atsuDrawTextInBox(layout, &wide), 0);
    const size_t wideBreaks = Breaks(layout);
    // Erased between draws so that the ink found afterwards belongs to the latest one.
    DT_EraseRect(canvas.context, &canvas.bounds);
    ASSERT_EQ(atsuDrawTextInBox(layout, &narrow), 0);
    // The same layout goes from 240 to 90 pixels wide, so more breaks must appear; keeping the
    // first set would leave lines too long for the box.
    EXPECT_GT(Breaks(layout), wideBreaks);
    EXPECT_GT(InkOf(canvas).bottom, 0);
    DT_EraseRect(canvas.context, &canvas.bounds);
    ASSERT_EQ(atsuDrawTextInBox(layout, &wide), 0);  // and back: old breaks are dropped
    EXPECT_EQ(Breaks(layout), wideBreaks);
    EXPECT_GT(InkOf(canvas).bottom, 0);
}

TEST_F(AtsuBox, TurnedBoxesStackLeftwardFromTheRightEdge) {
    ASSERT_EQ(atsuSetFixedLayoutControl(layout, Fixed(0xFFA60000u), kATSULineRotationTag), 0);
    // This box spans x 20..230 and y 5..155. The first turned line stands against x = 230, hence
    // ink that ends between 215 and 231.
    const Rect box{5, 20, 155, 230};
    ASSERT_EQ(atsuDrawTextInBox(layout, &box), 0);
    const DT_Rect ink = InkOf(canvas);
    EXPECT_LE(ink.right, 231);
    EXPECT_GT(ink.right, 215);
    EXPECT_GE(ink.top, 4);
    EXPECT_GT(ink.bottom - ink.top, 100);  // lines run downward
}

TEST_F(AtsuBox, LineRecordsReplaceOldOnesAndStackBaselines) {
    // 100 bytes are exactly five records of 20, so leftovers would pass the size check below and
    // show up instead as a wrong line count or wrong offsets.
    Indirect h = SysHandleNew(100, true);  // old contents that must go
    ASSERT_NE(h, nullptr);
    const Rect box{10, 20, 150, 140};
    ASSERT_EQ(atsuDrawTextInBoxAndRecordLineInfo(layout, &box, h), 0);
    ASSERT_EQ(SysHandleRecordOf(h)->size % 20, 0u);
    const std::vector<atsuLineInfo> lines = Records(h);
    ASSERT_GE(lines.size(), 3u);
    // Ties the records to the layout: one break between each pair of neighbouring lines.
    EXPECT_EQ(Breaks(layout), lines.size() - 1);
    EXPECT_EQ(lines[0].start, 0u);
    // Baselines count from the top of the box, not of the canvas, so the first equals its line's
    // ascent.
    EXPECT_EQ(lines[0].baseline, lines[0].ascent);
    std::vector<uint32_t> breaks;
    SysTextLayoutGetSoftBreaks(layout, 0, kSysTextToEnd, &breaks);
    for (size_t n = 0; n < lines.size(); ++n) {
        // One font throughout: equal metrics, so baseline n is a + n (a + d).
        EXPECT_EQ(lines[n].ascent, lines[0].ascent);
        // With an ascent of 13 and a descent of 3, say, the baselines would be 13, 29 and 45.
        EXPECT_EQ(lines[n].baseline,
                  lines[0].ascent + Fixed(n) * (lines[0].ascent + lines[0].descent));
        if (n + 1 < lines.size()) {
            // The lines cover the text without gap or overlap: each end is the next start and also
            // the soft break between them. The last line has no successor and is checked after the
            // loop.
            EXPECT_EQ(lines[n].end, lines[n + 1].start);
            EXPECT_EQ(lines[n].end, breaks[n]);
        }
    }
    EXPECT_EQ(lines.back().end, uint32_t(text.size()));
    // The first line's ink sits on its recorded baseline.
    const DT_Rect ink = InkOf(canvas);
    // Baseline less ascent is 0 for the first line, so this asks for ink to begin at the box's
    // top, y = 10, give or take two pixels.
    EXPECT_NEAR(ink.top, 10 + (lines[0].baseline >> 16) - (lines[0].ascent >> 16), 2);

    // A null box returns before touching the handle; another angle empties it.
    EXPECT_EQ(atsuDrawTextInBoxAndRecordLineInfo(layout, nullptr, h), 0);
    // Compares the count with that of the earlier draw, since the null box must leave those
    // records in place.
    EXPECT_EQ(Records(h).size(), lines.size());
    ASSERT_EQ(atsuSetFixedLayoutControl(layout, 45 << 16, kATSULineRotationTag), 0);
    // The call succeeds without drawing, and its record list is empty, so the handle shrinks to 0
    // bytes instead of keeping the old lines.
    EXPECT_EQ(atsuDrawTextInBoxAndRecordLineInfo(layout, &box, h), 0);
    EXPECT_EQ(SysHandleRecordOf(h)->size, 0u);
    // Without a handle the records are kept nowhere.
    ASSERT_EQ(atsuSetFixedLayoutControl(layout, 0, kATSULineRotationTag), 0);
    EXPECT_EQ(atsuDrawTextInBoxAndRecordLineInfo(layout, &box, nullptr), 0);
    SysHandleDispose(h);
}

TEST_F(AtsuBox, TurnedLineRecordsMeasureAcross) {
    ASSERT_EQ(atsuSetFixedLayoutControl(layout, Fixed(0xFFA60000u), kATSULineRotationTag), 0);
    // Starts empty, so the call has to grow the handle itself.
    Indirect h = SysHandleNew(0, false);
    const Rect box{5, 20, 155, 230};
    ASSERT_EQ(atsuDrawTextInBoxAndRecordLineInfo(layout, &box, h), 0);
    const std::vector<atsuLineInfo> lines = Records(h);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_GT(lines[0].ascent, 0);
    EXPECT_GT(lines[0].descent, 0);
    // The recorded baselines grow from line to line although turned lines move leftward on the
    // canvas. The step is the ascent and descent of the second line.
    EXPECT_EQ(lines[1].baseline, lines[0].baseline + lines[1].ascent + lines[1].descent);
    EXPECT_LE(InkOf(canvas).right, 231);
    SysHandleDispose(h);
}

TEST_F(AtsuBox, AWordWiderThanTheBoxFailsExceptInAContext) {
    // Forty letters without a space offer no place to break, so a 50 pixel line can be filled only
    // by splitting the word.
    const std::u16string word(40, u'm');
    const auto units = U(word);
    ATSUTextLayout wide = nullptr;
    const uint32_t n = uint32_t(units.size());
    ASSERT_EQ(ATSUCreateTextLayoutWithTextPtr(units.data(), 0, n, n, 1, &n, &style, &wide), 0);
    const Rect box{0, 0, 160, 50};
    EXPECT_EQ(atsuDrawTextInBox(wide, &box), kATSULineBreakInWord);
    SysCGContext* cg = SysCGContextCreate(60, 160);
    // The layout now holds the context's pointer, so the layout is disposed of first below and the
    // context released after it.
    ASSERT_EQ(atsuSetPtrLayoutControl(wide, cg, kATSUCGContextTag), 0);
    const Rect up{0, 0, 160, 50};  // y up: lines go down from 160
    EXPECT_EQ(atsuCompositedDrawTextInBox(wide, &up), 0);
    bool top = false, bottom = false;
    // Looks at the two halves of the 160 rows separately: the conditional on the left picks which
    // flag to set. Ink in both shows that the split word went on over many lines.
    for (int32_t y = 0; y < 160; ++y)
        for (int32_t x = 0; x < 60; ++x)
            if (SysCGContextPixel(cg, x, y) != 0xFFFFFF) (y >= 80 ? top : bottom) = true;
    EXPECT_TRUE(top);
    EXPECT_TRUE(bottom);  // forty letters at 50 pixels a line go far down
    // The text went to the context, so the canvas must have stayed blank.
    EXPECT_EQ(InkOf(canvas).right, 0);
    ATSUDisposeTextLayout(wide);
    SysCGContextRelease(cg);
}

TEST_F(AtsuBox, ClonesKeepTheirRangeRunsAndBreaks) {
    ATSUStyle bold = nullptr;
    ASSERT_EQ(ATSUCreateStyle(&bold), 0);
    // Bold covers offsets 4 to 9, which cuts the single run into three: before, within and after
    // it.
    ASSERT_EQ(ATSUSetRunStyle(layout, bold, 4, 6), 0);
    const Rect box{0, 0, 100, 160};
    ASSERT_EQ(atsuDrawTextInBox(layout, &box), 0);
    std::vector<uint32_t> breaks;
    SysTextLayoutGetSoftBreaks(layout, 0, kSysTextToEnd, &breaks);
    // The tests below use the first two breaks as the start and end of the second line.
    ASSERT_GE(breaks.size(), 3u);
    ASSERT_EQ(atsuSetFixedLineControl(layout, breaks[0], 30 << 16, kATSULineWidthTag), 0);
    ASSERT_EQ(atsuSetFixedLayoutControl(layout, 3 << 16, kATSULineAscentTag), 0);

    ATSUTextLayout clone = nullptr;
    // Copies offsets 2 to 21. Offsets are not renumbered: the clone points at the same characters
    // and starts at 2, and its runs begin at 2, 4 and 10, so the bold one still starts at 4.
    ASSERT_EQ(atsuCloneTextLayout(layout, 2, 20, 0, &clone), 0);
    SysTextLocation where;
    ASSERT_EQ(SysTextLayoutGetText(clone, &where), 0);
    EXPECT_EQ(where.text, text.data());
    EXPECT_EQ(where.offset, 2u);
    EXPECT_EQ(where.length, 20u);
    const std::vector<SysTextRunStyle> runs = SysTextLayoutRuns(clone);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].start, 4u);
    EXPECT_EQ(runs[1].style, bold);
    Fixed ascent = 0;
    EXPECT_EQ(atsuGetOneLayoutControl(clone, kATSULineAscentTag, 4, &ascent), 0);
    EXPECT_EQ(ascent, 3 << 16);
    ATSUDisposeTextLayout(clone);

    // Whole lines: widened to the source's breaks, with the line's controls.
    ASSERT_EQ(atsuCloneTextLayout(layout, breaks[0] + 1, 2, 1, &clone), 0);
    ASSERT_EQ(SysTextLayoutGetText(clone, &where), 0);
    EXPECT_EQ(where.offset, breaks[0]);
    EXPECT_EQ(where.offset + where.length, breaks[1]);
    Fixed width = 0;
    // The line keeps its offset in the clone, so its control is found under breaks[0] as in the
    // source.
    EXPECT_EQ(atsuGetOneLineControl(clone, breaks[0], kATSULineWidthTag, 4, &width), 0);
    EXPECT_EQ(width, 30 << 16);
    ATSUDisposeTextLayout(clone);

    // A later start keeps the end inside the source's text.
    const uint32_t n = uint32_t(text.size());
    // The start plus this length would overflow 32 bits. The length is cut to the five characters
    // left after n - 5.
    ASSERT_EQ(atsuCloneTextLayout(layout, n - 5, 0xFFFFFFF0u, 0, &clone), 0);
    ASSERT_EQ(SysTextLayoutGetText(clone, &where), 0);
    EXPECT_EQ(where.offset, n - 5);
    EXPECT_EQ(where.length, 5u);
    SysTextLayoutGetSoftBreaks(clone, where.offset, kSysTextToEnd, &breaks);
    ATSUDisposeTextLayout(clone);
    // The whole range is a full copy, breaks and all.
    ASSERT_EQ(atsuCloneTextLayout(layout, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, &clone), 0);
    EXPECT_EQ(Breaks(clone), Breaks(layout));
    ATSUDisposeTextLayout(clone);
    // Starts as a non-null value, so the null checked below shows that a failing call clears the
    // result.
    clone = reinterpret_cast<ATSUTextLayout>(1);
    EXPECT_EQ(atsuCloneTextLayout(nullptr, 0, 1, 0, &clone), kATSUInvalidTextLayoutErr);
    EXPECT_EQ(clone, nullptr);
    ATSUDisposeStyle(bold);
}

TEST_F(AtsuBox, TextBoxesFlushAndJustify) {
    const auto ab = U(u"ab");
    // The box spans x 20..220, so 200 pixels are there to share out around the text.
    const Rect box{10, 20, 60, 220};
    const float wd = Width(u"ab");
    struct Case {
        int16_t justification;
        int32_t inkLeft;
    };
    // -2 and 0 put the text at the left, 1 in the centre and -1 at the right. For a text 16 pixels
    // wide the left edges would be 20, 112 and 204; the tolerance of two pixels covers side
    // bearings and rounding.
    const Case cases[] = {
        {-2, 20}, {0, 20}, {1, 20 + int32_t((200 - wd) / 2)}, {-1, 220 - int32_t(wd)},
    };
    for (const Case& c : cases) {
        DT_EraseRect(canvas.context, &canvas.bounds);
        ASSERT_EQ(atsuTextBox(ab.data(), 2, &box, c.justification, 0, 0, 0), 0);
        EXPECT_NEAR(InkOf(canvas).left, c.inkLeft, 2) << c.justification;
    }
    // Full justification fills every line but the last to the box's width.
    DT_EraseRect(canvas.context, &canvas.bounds);
    const Rect narrow{0, 10, 160, 130};
    ASSERT_EQ(atsuTextBox(text.data(), uint32_t(text.size()), &narrow, -2, kSysFractOne, 0, 0), 0);
    // Scans the top 18 rows, about one line at size 14, for the rightmost ink. The x + 1 makes the
    // edge exclusive, so it compares directly with the box's right side of 130.
    int32_t firstRowRight = 0;
    for (int32_t y = 0; y < 18; ++y)
        for (int32_t x = 0; x < 240; ++x)
            if (canvas.At(x, y) != 0xFFFFFF) firstRowRight = std::max(firstRowRight, x + 1);
    EXPECT_NEAR(firstRowRight, 130, 2);
    // As with kept layouts, a null box counts as success.
    EXPECT_EQ(atsuTextBox(ab.data(), 2, nullptr, 0, 0, 0, 0), 0);
}

TEST_F(AtsuBox, TurnedTextBoxes) {
    const auto ab = U(u"abc def");
    const Rect box{10, 20, 150, 200};
    // The 1 near the end turns the text. The box is wider than it is tall, so ink taller than wide
    // comes from the turning and not from the shape of the box.
    ASSERT_EQ(atsuTextBox(ab.data(), uint32_t(ab.size()), &box, 0, 0, 1, 0), 0);
    const DT_Rect ink = InkOf(canvas);
    EXPECT_GT(ink.bottom - ink.top, ink.right - ink.left);  // reads downward
    EXPECT_LE(ink.right, 201);
}

TEST_F(AtsuBox, CompositedTextBoxesDrawIntoTheContextInTheirOwnFont) {
    SysCGContext* cg = SysCGContextCreate(120, 60);
    ASSERT_NE(cg, nullptr);
    ATSUFontID font = 0;
    ASSERT_EQ(atsuFONDtoFontID(sans, 0, &font, nullptr), 0);
    // Red makes a leak visible: if the port's colour were taken, the scan below would find red
    // pixels instead of black ones.
    port->fore = RGBColor{0xFFFF, 0, 0};  // the port's colour is not taken
    const auto ab = U(u"Up here");
    const Rect box{0, 0, 60, 120};  // y up: the first line hangs from 60, the top
    ASSERT_EQ(atsuCompositedTextBox(ab.data(), uint32_t(ab.size()), &box, -2, 0, 0, 0, cg, font,
                                    20 << 16), 0);
    // Starting values outside the scan's results: the first inked pixel replaces both, and with no
    // ink highest stays at -1 and fails the check.
    int32_t lowest = 60, highest = -1;
    bool black = false, red = false;
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 120; ++x) {
            const uint32_t p = SysCGContextPixel(cg, x, y);
            if (p == 0xFFFFFF) continue;
            lowest = std::min(lowest, y), highest = std::max(highest, y);
            black |= p == 0x000000;
            // The low sixteen bits hold green and blue, so this catches a pixel of pure red such
            // as 0xFF0000 while leaving out black.
            red |= (p & 0xFFFF) == 0 && p != 0;
        }
    EXPECT_GT(highest, 50);       // near the top edge
    EXPECT_GT(lowest, 25);        // one line of 20 pixels only
    EXPECT_TRUE(black);
    EXPECT_FALSE(red);
    EXPECT_EQ(InkOf(canvas).right, 0);
    // The address of an integer stands in for a context; the call has to tell that it is not one
    // and refuse it.
    EXPECT_EQ(atsuCompositedTextBox(ab.data(), 2, &box, 0, 0, 0, 0,
                                    reinterpret_cast<CGContextRef>(&lowest), font, 20 << 16), -50);
    SysCGContextRelease(cg);
}

// Runs the box fixture over a font set that includes fallbacks. The family is looked up again
// after the fonts are pinned anew, and the style is cleared and refilled from the port, so neither
// keeps a number from the first set.
class AtsuFallback : public AtsuBox {
protected:
    void SetUp() override {
        AtsuBox::SetUp();
        tstest::PinHostFontsWithFallback();
        sans = SysFontGetFNum("DejaVu Sans");
        port->txFont = sans;
        ASSERT_EQ(atsuSetStyleFromGrafPtr(style, nullptr, 1), 0);
    }
};

TEST_F(AtsuFallback, CharactersTheFontLacksDrawInAFontThatHasThem) {
    const auto mixed = U(u"ab \u4E2D\u6587 cd");
    ATSUTextLayout l = nullptr;
    const uint32_t n = uint32_t(mixed.size());
    ASSERT_EQ(ATSUCreateTextLayoutWithTextPtr(mixed.data(), 0, n, n, 1, &n, &style, &l), 0);
    uint32_t font = 0, changed = 0, changedLength = 0;
    // The two ideographs sit at offsets 3 and 4 of eight characters, so the match stops at 3 with
    // length 2 and names the font that has them.
    EXPECT_EQ(SysTextMatchFonts(l, 0, n, &font, &changed, &changedLength), kATSUFontsMatched);
    EXPECT_EQ(changed, 3u);
    EXPECT_EQ(changedLength, 2u);
    int16_t family = 0;
    ASSERT_EQ(SysTextFamilyOfFont(font, &family, nullptr), 0);
    char name[256];
    SysFontGetName(family, name);
    EXPECT_NE(std::string(name).find("WenQuanYi"), std::string::npos) << name;
    // Searching on from just past the ideographs finds nothing to replace: the result is 0 and the
    // offset is the end of the range.
    EXPECT_EQ(SysTextMatchFonts(l, 5, n - 5, &font, &changed, &changedLength), 0);
    EXPECT_EQ(changed, n);
    // Private-use characters no font has.
    const auto lost = U(u"a\uE000b");
    ATSUTextLayout none = nullptr;
    // One run without a length or a style is refused, while no runs at all is allowed and leaves
    // the text unstyled.
    ASSERT_EQ(ATSUCreateTextLayoutWithTextPtr(lost.data(), 0, 3, 3, 1, nullptr, nullptr, &none), -50);
    ASSERT_EQ(ATSUCreateTextLayoutWithTextPtr(lost.data(), 0, 3, 3, 0, nullptr, nullptr, &none), 0);
    // No font has the character at offset 1, so the result differs from a plain match and the font
    // id comes back as 0.
    EXPECT_EQ(SysTextMatchFonts(none, 0, 3, &font, &changed, &changedLength), kATSUFontsNotMatched);
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(font, 0u);
    ATSUDisposeTextLayout(none);
    ATSUDisposeTextLayout(l);

    // Measuring and drawing turn matching on: the ideograph is an em wide, as its font has it.
    EXPECT_EQ(Width(u"\u4E2D"), 14.0f);
    // The box is 200 pixels wide, so four ideographs of 14 pixels, 56 in all, fit on one line and
    // the ink's width can be checked against that sum.
    const Rect box{10, 20, 150, 220};
    const auto chinese = U(u"\u4E2D\u6587\u4E2D\u6587");
    ASSERT_EQ(atsuTextBox(chinese.data(), 4, &box, -2, 0, 0, 1), 0);
    const DT_Rect ink = InkOf(canvas);
    EXPECT_NEAR(ink.right - ink.left, 4 * 14, 4);
}

}  // namespace
