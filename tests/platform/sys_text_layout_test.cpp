// Text service objects: style tables and references, layouts with runs, controls and
// soft breaks.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sys_text_cg.h"
#include "platform/sys_text_layout.h"

namespace {

// Exercises style and layout objects over one fixed 13-unit text, then a small bitmap drawing
// context. Layouts are created over a range of the text, and the tests read back their runs, soft
// breaks and controls after each change. Styles are reference counted: a layout keeps the styles
// of its runs alive, so callers may release theirs first. Offsets count from the start of the
// whole text, not from the start of the layout's range.
const uint16_t kText[] = {'o', 'n', 'e', ' ', 't', 'w', 'o', ' ', 't', 'h', 'r', 'e', 'e'};
constexpr uint32_t kLength = 13;

// Holds one reference to each of two styles for the length of a test. The layouts take their own
// references, so the order in which the two are let go doesn't matter.
struct Styles {
    SysTextStyle* a = nullptr;
    SysTextStyle* b = nullptr;
    Styles() {
        SysTextStyleCreate(&a);
        SysTextStyleCreate(&b);
    }
    ~Styles() {
        SysTextStyleRelease(a);
        SysTextStyleRelease(b);
    }
};

// The runs as (start, length, style) for comparison.
std::vector<std::tuple<uint32_t, uint32_t, SysTextStyle*>> Runs(const SysTextLayout* layout) {
    std::vector<std::tuple<uint32_t, uint32_t, SysTextStyle*>> out;
    for (const SysTextRunStyle& run : SysTextLayoutRuns(layout))
        out.emplace_back(run.start, run.length, run.style);
    return out;
}

TEST(SysTextLayout, RangesAndRunsAreCheckedAtCreation) {
    Styles s;
    // A junk non-null value, so the null check after the first refusal proves that a failed create
    // overwrites the result.
    SysTextLayout* layout = reinterpret_cast<SysTextLayout*>(1);
    const uint32_t lengths[] = {4, kSysTextToEnd};
    SysTextStyle* styles[] = {s.a, s.b};
    EXPECT_EQ(SysTextLayoutCreate(kText, 4, 10, kLength, 0, nullptr, nullptr, &layout),
              kSysTextInvalidRange);
    EXPECT_EQ(layout, nullptr);
    EXPECT_EQ(SysTextLayoutCreate(kText, 0xFFFFFFF0u, 0x20, kLength, 0, nullptr, nullptr, &layout),
              kSysTextInvalidRange);  // offset + length wraps
    EXPECT_EQ(SysTextLayoutCreate(nullptr, 0, 1, 1, 0, nullptr, nullptr, &layout), kSysTextParamErr);
    // A run longer than the 13-unit range is reported as a bad parameter, not as a bad range.
    const uint32_t tooLong[] = {20};
    EXPECT_EQ(SysTextLayoutCreate(kText, 0, kLength, kLength, 1, tooLong, styles, &layout),
              kSysTextParamErr);
    // A non-null pointer to something that is not a style. The run length of 4 fits, so the style
    // is the only thing left to refuse.
    SysTextStyle* notStyle[] = {reinterpret_cast<SysTextStyle*>(&layout)};
    EXPECT_EQ(SysTextLayoutCreate(kText, 0, kLength, kLength, 1, lengths, notStyle, &layout),
              kSysTextInvalidStyle);

    // The range covers offsets 2 up to 11. The first run takes 4 units from 2, and the to-end
    // length becomes the remaining 9 - 4 = 5 units from 6.
    ASSERT_EQ(SysTextLayoutCreate(kText, 2, 9, kLength, 2, lengths, styles, &layout), 0);
    using R = std::tuple<uint32_t, uint32_t, SysTextStyle*>;
    EXPECT_EQ(Runs(layout), (std::vector<R>{R{2, 4, s.a}, R{6, 5, s.b}}));
    SysTextLocation where;
    ASSERT_EQ(SysTextLayoutGetText(layout, &where), 0);
    // The same pointer comes back: the layout refers to the caller's text rather than copying it,
    // so the text must outlive the layout.
    EXPECT_EQ(where.text, kText);
    EXPECT_EQ(where.offset, 2u);
    EXPECT_EQ(where.length, 9u);
    EXPECT_EQ(where.total, kLength);
    SysTextLayoutDispose(layout);

    // Runs that stop short leave the rest in the default style.
    const uint32_t shortRun[] = {3};
    ASSERT_EQ(SysTextLayoutCreate(kText, 0, kLength, kLength, 1, shortRun, styles, &layout), 0);
    EXPECT_EQ(Runs(layout), (std::vector<R>{R{0, 3, s.a}, R{3, 10, nullptr}}));
    SysTextLayoutDispose(layout);
}

TEST(SysTextLayout, RunStylesSplitAndMerge) {
    Styles s;
    SysTextLayout* layout = nullptr;
    const uint32_t whole[] = {kLength};
    ASSERT_EQ(SysTextLayoutCreate(kText, 0, kLength, kLength, 1, whole, &s.a, &layout), 0);
    using R = std::tuple<uint32_t, uint32_t, SysTextStyle*>;
    // Styling 4 up to 7 cuts the single run in three, and the tail from 7 keeps the old style.
    ASSERT_EQ(SysTextLayoutSetRunStyle(layout, s.b, 4, 3), 0);
    EXPECT_EQ(Runs(layout), (std::vector<R>{R{0, 4, s.a}, R{4, 3, s.b}, R{7, 6, s.a}}));
    // Units 2 up to 5 take the end of the first run and overlap one unit of the second. Equal
    // neighbours merge, so 2 up to 7 comes back as one run of 5.
    ASSERT_EQ(SysTextLayoutSetRunStyle(layout, s.b, 2, 3), 0);
    EXPECT_EQ(Runs(layout), (std::vector<R>{R{0, 2, s.a}, R{2, 5, s.b}, R{7, 6, s.a}}));
    ASSERT_EQ(SysTextLayoutSetRunStyle(layout, s.a, 0, kSysTextToEnd), 0);
    EXPECT_EQ(Runs(layout), (std::vector<R>{R{0, kLength, s.a}}));
    ASSERT_EQ(SysTextLayoutSetRunStyle(layout, s.b, 10, 3), 0);
    SysTextRunStyle run;
    ASSERT_EQ(SysTextLayoutGetRunStyle(layout, 11, &run), 0);
    EXPECT_EQ(run.start, 10u);
    EXPECT_EQ(run.style, s.b);
    ASSERT_EQ(SysTextLayoutGetRunStyle(layout, kLength, &run), 0);  // the end: the last run
    EXPECT_EQ(run.start, 10u);
    // 10 + 4 is 14, one past the text. An overlong length is refused, not trimmed.
    EXPECT_EQ(SysTextLayoutSetRunStyle(layout, s.b, 10, 4), kSysTextInvalidRange);
    EXPECT_EQ(SysTextLayoutGetRunStyle(layout, kLength + 1, &run), kSysTextInvalidRange);
    SysTextLayoutDispose(layout);
}

TEST(SysTextLayout, StylesLiveWhileARunHoldsThem) {
    SysTextStyle* style = nullptr;
    ASSERT_EQ(SysTextStyleCreate(&style), 0);
    const uint8_t bold = 1;
    const uint32_t tag = kSysTextBold, size = 1;
    const void* value = &bold;
    // Tags, sizes and value pointers are parallel arrays. With a count of 1, the addresses of
    // single variables serve as the arrays.
    ASSERT_EQ(SysTextStyleSet(style, 1, &tag, &size, &value), 0);
    SysTextLayout* layout = nullptr;
    const uint32_t whole[] = {kLength};
    ASSERT_EQ(SysTextLayoutCreate(kText, 0, kLength, kLength, 1, whole, &style, &layout), 0);
    SysTextLayout* copy = nullptr;
    // The copy takes its own reference to the style. Once the caller's reference and the first
    // layout are gone, it alone keeps the style valid for the reads below.
    ASSERT_EQ(SysTextLayoutCopy(layout, &copy), 0);
    SysTextStyleRelease(style);  // the caller's reference goes
    SysTextLayoutDispose(layout);
    SysTextRunStyle run;
    ASSERT_EQ(SysTextLayoutGetRunStyle(copy, 0, &run), 0);
    ASSERT_TRUE(SysTextStyleValid(run.style));
    uint8_t read = 0;
    EXPECT_EQ(SysTextStyleGet(run.style, kSysTextBold, 1, &read), 0);
    EXPECT_EQ(read, 1);
    SysTextLayoutDispose(copy);
}

TEST(SysTextLayout, CopiesOfStylesAreApart) {
    SysTextStyle* style = nullptr;
    SysTextStyle* copy = nullptr;
    ASSERT_EQ(SysTextStyleCreate(&style), 0);
    const uint32_t axes[] = {0x77676874, 0x77647468};
    const int32_t values[] = {700 << 16, 100 << 16};
    ASSERT_EQ(SysTextStyleSetVariations(style, 2, axes, values), 0);
    ASSERT_EQ(SysTextStyleCopy(style, &copy), 0);
    const int32_t heavier = 800 << 16;
    // Setting an axis that is already present replaces its value instead of adding a second entry.
    // The count of 1 means only the first axis is touched.
    ASSERT_EQ(SysTextStyleSetVariations(style, 1, axes, &heavier), 0);
    ASSERT_EQ(SysTextStyleVariations(copy).size(), 2u);
    EXPECT_EQ(SysTextStyleVariations(copy)[0].value, 700 << 16);
    EXPECT_EQ(SysTextStyleVariations(style)[0].value, 800 << 16);
    ASSERT_EQ(SysTextStyleClearVariations(style, 1, axes), 0);
    ASSERT_EQ(SysTextStyleVariations(style).size(), 1u);
    // Clearing the first axis moves the second one down to index 0.
    EXPECT_EQ(SysTextStyleVariations(style)[0].axis, axes[1]);
    ASSERT_EQ(SysTextStyleClear(copy), 0);
    EXPECT_TRUE(SysTextStyleVariations(copy).empty());
    SysTextStyleRelease(style);
    SysTextStyleRelease(copy);
}

TEST(SysTextLayout, SoftBreaksStayInsideTheRangeAndSorted) {
    SysTextLayout* layout = nullptr;
    ASSERT_EQ(SysTextLayoutCreate(kText, 0, kLength, kLength, 0, nullptr, nullptr, &layout), 0);
    // A break must lie strictly inside the range, so both of its ends are refused.
    EXPECT_EQ(SysTextLayoutSetSoftBreak(layout, 0), kSysTextInvalidRange);
    EXPECT_EQ(SysTextLayoutSetSoftBreak(layout, kLength), kSysTextInvalidRange);
    // The offsets arrive out of order and 8 comes twice. The repeat succeeds but is stored once.
    for (uint32_t at : {8u, 4u, 8u, 10u}) ASSERT_EQ(SysTextLayoutSetSoftBreak(layout, at), 0);
    std::vector<uint32_t> breaks;
    ASSERT_EQ(SysTextLayoutGetSoftBreaks(layout, 0, kSysTextToEnd, &breaks), 0);
    EXPECT_EQ(breaks, (std::vector<uint32_t>{4, 8, 10}));
    // Offset 4 with length 4 covers 4 up to but not including 8, so the break at 8 is left out.
    ASSERT_EQ(SysTextLayoutGetSoftBreaks(layout, 4, 4, &breaks), 0);
    EXPECT_EQ(breaks, (std::vector<uint32_t>{4}));
    ASSERT_EQ(SysTextLayoutClearSoftBreaks(layout, 5, 5), 0);  // 8 goes, 10 stays
    ASSERT_EQ(SysTextLayoutGetSoftBreaks(layout, 0, kSysTextToEnd, &breaks), 0);
    EXPECT_EQ(breaks, (std::vector<uint32_t>{4, 10}));
    EXPECT_EQ(SysTextLayoutClearSoftBreaks(layout, 5, 20), kSysTextInvalidRange);

    // New text forgets breaks and line controls, keeps the layout's controls.
    const int32_t width = 40 << 16;
    ASSERT_EQ(SysTextLayoutSetControl(layout, kSysTextLineWidth, 4, &width), 0);
    ASSERT_EQ(SysTextLayoutSetLineControl(layout, 4, kSysTextLineWidth, 4, &width), 0);
    // The new range starts at 4, so 4 is still a valid offset. The empty results below therefore
    // come from dropped data and not from asking outside the range.
    ASSERT_EQ(SysTextLayoutSetText(layout, kText, 4, 9, kLength), 0);
    ASSERT_EQ(SysTextLayoutGetSoftBreaks(layout, 4, kSysTextToEnd, &breaks), 0);
    EXPECT_TRUE(breaks.empty());
    EXPECT_EQ(SysTextLayoutLineControls(layout, 4), nullptr);
    int32_t read = 0;
    EXPECT_EQ(SysTextLayoutGetControl(layout, kSysTextLineWidth, 4, &read), 0);
    EXPECT_EQ(read, width);
    SysTextLayoutDispose(layout);
}

}  // namespace

namespace {

TEST(SysCGContext, PixelsAreYUpAndStatesStack) {
    // Creation returns null for a zero width or an oversized height.
    EXPECT_EQ(SysCGContextCreate(0, 5), nullptr);
    EXPECT_EQ(SysCGContextCreate(5, 20000), nullptr);
    SysCGContext* cg = SysCGContextCreate(4, 3);
    ASSERT_NE(cg, nullptr);
    EXPECT_EQ(SysCGContextPixel(cg, 0, 0), 0xFFFFFFu);
    // Local row 0 of its port is the context's top row, y 2.
    SysPortSetPixel(SysCGContextPort(cg), 1, 0, RGBColor{0xFFFF, 0, 0});
    // With a height of 3, port row 0 maps to y = 3 - 1 - 0 = 2. The 16-bit red component reads
    // back as 8 bits.
    EXPECT_EQ(SysCGContextPixel(cg, 1, 2), 0xFF0000u);
    EXPECT_EQ(SysCGContextPixel(cg, 1, 0), 0xFFFFFFu);
    // x 9 is outside the width of 4. Such a read gives 0, which differs from the white of an
    // untouched pixel.
    EXPECT_EQ(SysCGContextPixel(cg, 9, 0), 0u);
    SysCGContextSetFillColor(cg, RGBColor{1, 2, 3});
    SysCGContextSaveGState(cg);
    SysCGContextSetFillColor(cg, RGBColor{4, 5, 6});
    // Set after the save on purpose: if states held the text position, the restore below would
    // undo it.
    SysCGContextSetTextPosition(cg, 3.5f, 1.0f);
    EXPECT_EQ(SysCGContextStateDepth(cg), 1);
    SysCGContextRestoreGState(cg);
    SysCGContextRestoreGState(cg);  // one too many does nothing
    EXPECT_EQ(SysCGContextStateDepth(cg), 0);
    // The restore brings back the blue of 3 that was saved, in place of the later 6.
    EXPECT_EQ(SysCGContextFillColor(cg).blue, 3);
    float x = 0, y = 0;
    SysCGContextGetTextPosition(cg, &x, &y);
    EXPECT_EQ(x, 3.5f);  // the text position is not part of a state
    SysCGContextRelease(cg);
}

}  // namespace
