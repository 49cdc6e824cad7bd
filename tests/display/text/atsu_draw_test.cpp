// Drawing and measuring runs of UTF-16 text in the current port or a context, rotated
// image corners, and the drawing contexts' Unicode text calls.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "display/display_fixtures.h"
#include "display/text/text_fixtures.h"
#include "platform/sys_text.h"
#include "platform/sys_text_cg.h"
#include "platform/sys_text_draw.h"
#include "platform/sys_text_layout.h"

namespace {

const ::testing::Environment* const kDisplay =
    ::testing::AddGlobalTestEnvironment(new tstest::OpenDisplay);

using tstest::InkOf;

class AtsuDraw : public tstest::TextCanvas {};

TEST_F(AtsuDraw, WidthIsTheRoundedAdvanceAndClampsAt32767) {
    EXPECT_EQ(Width(u""), 0.0f);
    const std::u16string hello = u"Hello, world ";
    const SysFontStyle style{sans, 16, 0};
    const auto units = U(hello);
    const int64_t advance = SysTextMeasure(style, units.data(), units.size(), 0, units.size());
    ASSERT_GT(advance, 0);
    // Trailing blanks count: the caret after the text.
    EXPECT_EQ(Width(hello), float((advance + 32) >> 6));
    EXPECT_GT(Width(hello), Width(u"Hello, world"));
    // A run far wider than a port can be.
    port->txSize = 200;
    EXPECT_EQ(Width(std::u16string(400, u'W')), 32767.0f);
}

TEST_F(AtsuDraw, RepeatedCallsFollowTheTextAndThePortsSettings) {
    std::vector<UniChar> text = U(u"iiii");
    auto width = [&] {
        float w = 0;
        EXPECT_EQ(atsuTextWidth(text.data(), 0, 4, &w), 0);
        return w;
    };
    const float narrow = width();
    EXPECT_EQ(width(), narrow);
    text[0] = text[1] = 'W';  // changed in place, same address
    const float wide = width();
    EXPECT_GT(wide, narrow);
    const int16_t size = port->txSize;
    port->txSize = int16_t(size * 2);
    const float big = width();
    EXPECT_GT(big, wide);
    port->txFace = 1;  // bold
    EXPECT_GT(width(), big);
    // The fore colour of each call draws.
    port->txFace = 0;
    port->txSize = size;
    SysPortMoveTo(port, 5, 30);
    port->fore = RGBColor{0xFFFF, 0, 0};
    ASSERT_EQ(atsuDrawText(text.data(), 0, 4), 0);
    port->fore = RGBColor{0, 0, 0xFFFF};
    SysPortMoveTo(port, 105, 30);
    ASSERT_EQ(atsuDrawText(text.data(), 0, 4), 0);
    bool red = false, blue = false;
    for (int32_t y = canvas.bounds.top; y < canvas.bounds.bottom; ++y)
        for (int32_t x = canvas.bounds.left; x < canvas.bounds.right; ++x) {
            red |= x < 100 && canvas.At(x, y) == 0xFF0000;
            blue |= x >= 100 && canvas.At(x, y) == 0x0000FF;
        }
    EXPECT_TRUE(red);
    EXPECT_TRUE(blue);
}

TEST_F(AtsuDraw, MeasuringFailsCleanly) {
    const UniChar text[] = {'a', 'b'};
    float width = 5;
    EXPECT_EQ(atsuTextWidth(text, 0xFFFFFFFFu, 2, &width), -50);  // offset + length wraps
    EXPECT_EQ(width, 0.0f);
    EXPECT_EQ(atsuDrawText(text, 1, 0xFFFFFFFFu), -50);
    EXPECT_EQ(atsuTextWidth(nullptr, 0, 2, &width), -50);
    SetPort(nullptr);
    width = 5;
    EXPECT_EQ(atsuTextWidth(text, 0, 2, &width), -50);  // no port to take settings from
    EXPECT_EQ(width, 0.0f);
    SetPort(port);
    port->txFont = 12345;
    EXPECT_EQ(atsuTextWidth(text, 0, 2, &width), kATSUInvalidFontErr);
}

TEST_F(AtsuDraw, DrawingLeavesThePenAfterTheTextAndInksOnlyThere) {
    const auto text = U(u"xxHello");
    const float width = [&] {
        float w = 0;
        atsuTextWidth(text.data(), 2, 5, &w);
        return w;
    }();
    SysPortMoveTo(port, 10, 25);
    port->fore = RGBColor{0xFFFF, 0, 0};
    ASSERT_EQ(atsuDrawText(text.data(), 2, 5), 0);
    EXPECT_EQ(port->pen.location.h, 10 + int16_t(width));
    EXPECT_EQ(port->pen.location.v, 25);
    const DT_Rect ink = InkOf(canvas);
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 10 + int32_t(width) + 1);
    EXPECT_LT(ink.top, 25 - 8);  // capitals reach well above the baseline
    EXPECT_LE(ink.bottom, 26);   // nothing of "Hello" hangs below it
    // The fore colour draws: the darkest pixel is pure red.
    bool red = false;
    for (int32_t y = ink.top; y < ink.bottom; ++y)
        for (int32_t x = ink.left; x < ink.right; ++x) red |= canvas.At(x, y) == 0xFF0000;
    EXPECT_TRUE(red);
    // Nothing to draw moves nothing.
    ASSERT_EQ(atsuDrawText(text.data(), 0, 0), 0);
    EXPECT_EQ(port->pen.location.h, 10 + int16_t(width));
}

TEST_F(AtsuDraw, ContextsDrawAtTheirTextPositionWithYUp) {
    SysCGContext* cg = SysCGContextCreate(100, 30);
    ASSERT_NE(cg, nullptr);
    SysCGContextSetTextPosition(cg, 4.0f, 6.0f);  // six pixels above the bottom edge
    const auto text = U(u"Hi");
    float width = 0;
    ASSERT_EQ(atsuTextWidth_CGContext(text.data(), 0, 2, cg, &width), 0);
    EXPECT_EQ(width, Width(u"Hi"));
    SysPortMoveTo(port, 50, 20);
    ASSERT_EQ(atsuDrawText_CGContext(text.data(), 0, 2, cg), 0);
    float x = 0, y = 0;
    SysCGContextGetTextPosition(cg, &x, &y);
    EXPECT_NEAR(x, 4.0f + width, 0.5f);
    EXPECT_EQ(y, 6.0f);
    EXPECT_EQ(port->pen.location.h, 50 + int16_t(width));
    EXPECT_EQ(SysCGContextStateDepth(cg), 0);  // saved and put back
    EXPECT_EQ(InkOf(canvas).right, 0);         // the port's pixels are untouched
    // Ink stands on row 6 (y up) and rises from there; nothing below the baseline.
    bool above = false, below = false;
    for (int32_t py = 0; py < 30; ++py)
        for (int32_t px = 0; px < 100; ++px)
            if (SysCGContextPixel(cg, px, py) != 0xFFFFFF) (py >= 6 ? above : below) = true;
    EXPECT_TRUE(above);
    EXPECT_FALSE(below);
    EXPECT_EQ(atsuDrawText_CGContext(text.data(), 0, 2, reinterpret_cast<CGContextRef>(&x)), -50);
    SysCGContextRelease(cg);
}

// The corners by the rotated-image rule's own arithmetic: the angle times 1144 as a
// 16.16 product, Fract cosine and sine taken to Fixed, 16.16 products.
Fixed Mul(Fixed a, Fixed b) { return Fixed(std::lround(double(a) * double(b) / 65536.0)); }
FixedPoint Turned(FixedPoint p, int32_t degrees, Fixed x, Fixed y) {
    const Fixed radians = Mul(degrees << 16, 1144);
    const Fixed c = Fixed(std::lround(std::cos(radians / 65536.0) * 65536.0));
    const Fixed s = Fixed(std::lround(std::sin(radians / 65536.0) * 65536.0));
    return FixedPoint{Mul(p.x, c) + Mul(p.y, s) + x, Mul(p.y, c) - Mul(p.x, s) + y};
}

TEST_F(AtsuDraw, RotatedImageCorners) {
    const auto text = U(u"Turn me");
    ATSUStyle style = nullptr;
    ATSUTextLayout layout = nullptr;
    ASSERT_EQ(ATSUCreateStyle(&style), 0);
    ASSERT_EQ(atsuSetStyleFromGrafPtr(style, nullptr, 0), 0);
    const uint32_t length = uint32_t(text.size());
    ASSERT_EQ(ATSUCreateTextLayoutWithTextPtr(text.data(), 0, length, length, 1, &length, &style,
                                              &layout), 0);
    FixedPoint tl, tr, br, bl;
    ASSERT_EQ(atsuMeasureRotatedTextImage(layout, 0, length, 10 << 16, 30 << 16, &tl, &tr, &br, &bl), 0);
    EXPECT_EQ(tl.y, tr.y);
    EXPECT_EQ(tr.x, br.x);
    EXPECT_EQ(bl.y, br.y);
    EXPECT_GE(tl.x >> 16, 9);  // a glyph's ink may start a pixel before its origin
    EXPECT_LT(tl.y >> 16, 30);
    const int32_t wide = (tr.x - tl.x) >> 16, high = (bl.y - tl.y) >> 16;
    ASSERT_GT(wide, high);
    // Measured upright at the origin for the arbitrary angle.
    FixedPoint o[4];
    ASSERT_EQ(atsuMeasureRotatedTextImage(layout, 0, length, 0, 0, &o[0], &o[1], &o[2], &o[3]), 0);

    // A quarter turn measures the turned image: tall, not wide.
    ASSERT_EQ(atsuSetFixedLayoutControl(layout, 90 << 16, kATSULineRotationTag), 0);
    ASSERT_EQ(atsuMeasureRotatedTextImage(layout, 0, length, 0, 0, &tl, &tr, &br, &bl), 0);
    EXPECT_EQ((tr.x - tl.x) >> 16, high);
    EXPECT_EQ((bl.y - tl.y) >> 16, wide);
    // Turned counterclockwise: the text rises from the origin.
    EXPECT_LE(tl.y, -(wide - 2) << 16);
    EXPECT_LE(bl.y, 1 << 16);

    // 45 degrees: the upright corners turned about the origin and moved by (x, y).
    ASSERT_EQ(atsuSetFixedLayoutControl(layout, 45 << 16, kATSULineRotationTag), 0);
    const Fixed x = 7 << 16, y = 40 << 16;
    FixedPoint got[4];
    ASSERT_EQ(atsuMeasureRotatedTextImage(layout, 0, length, x, y, &got[0], &got[1], &got[2], &got[3]), 0);
    for (int i = 0; i < 4; ++i) {
        const FixedPoint want = Turned(o[i], 45, x, y);
        EXPECT_NEAR(got[i].x, want.x, 1) << i;
        EXPECT_NEAR(got[i].y, want.y, 1) << i;
    }
    Fixed rotation = 0;
    ASSERT_EQ(atsuGetOneLayoutControl(layout, kATSULineRotationTag, 4, &rotation), 0);
    EXPECT_EQ(rotation, 45 << 16);

    // A failed measure writes no corners and still puts the rotation back.
    FixedPoint untouched{123, 456};
    EXPECT_EQ(atsuMeasureRotatedTextImage(layout, 3, 100, x, y, &untouched, nullptr, nullptr, nullptr),
              kATSUInvalidTextRangeErr);
    EXPECT_EQ(untouched.x, 123);
    ASSERT_EQ(atsuGetOneLayoutControl(layout, kATSULineRotationTag, 4, &rotation), 0);
    EXPECT_EQ(rotation, 45 << 16);
    ATSUDisposeTextLayout(layout);
    ATSUDisposeStyle(style);
}

TEST_F(AtsuDraw, KeptLinesFollowChangesToStylesControlsAndText) {
    std::vector<UniChar> text = U(u"iiii");
    ATSUStyle style = nullptr;
    ATSUTextLayout layout = nullptr;
    ASSERT_EQ(ATSUCreateStyle(&style), 0);
    ASSERT_EQ(atsuSetStyleFromGrafPtr(style, nullptr, 0), 0);
    const uint32_t n = 4;
    ASSERT_EQ(ATSUCreateTextLayoutWithTextPtr(text.data(), 0, n, n, 1, &n, &style, &layout), 0);
    auto width = [&] {
        SysTextTrapezoid b;
        EXPECT_EQ(SysTextGlyphBounds(layout, 0, 0, 0, n, &b), 0);
        return b.upperRight.x - b.upperLeft.x;
    };
    const Fixed narrow = width();
    ASSERT_EQ(atsuSetFixedAttribute(style, 32 << 16, kATSUSizeTag), 0);
    const Fixed bigger = width();
    EXPECT_GT(bigger, narrow);
    text[0] = text[1] = 'W';  // changed in place
    EXPECT_GT(width(), bigger);
    SysTextTrapezoid b;
    ASSERT_EQ(atsuSetFixedLayoutControl(layout, 400 << 16, kATSULineWidthTag), 0);
    ASSERT_EQ(atsuSetFractLayoutControl(layout, 0x40000000, kATSULineFlushFactorTag), 0);
    ASSERT_EQ(SysTextGlyphBounds(layout, 0, 0, 0, n, &b), 0);
    EXPECT_EQ(b.upperRight.x, 400 << 16);  // flushed to the end of the line width
    ATSUDisposeTextLayout(layout);
    ATSUDisposeStyle(style);
}

TEST_F(AtsuDraw, KeptLinesFollowClearedAttributesAndLineControls) {
    std::vector<UniChar> text = U(u"iiii");
    ATSUStyle style = nullptr;
    ATSUTextLayout layout = nullptr;
    ASSERT_EQ(ATSUCreateStyle(&style), 0);
    ASSERT_EQ(atsuSetStyleFromGrafPtr(style, nullptr, 0), 0);
    const uint32_t n = 4;
    ASSERT_EQ(ATSUCreateTextLayoutWithTextPtr(text.data(), 0, n, n, 1, &n, &style, &layout), 0);
    auto bounds = [&] {
        SysTextTrapezoid b;
        EXPECT_EQ(SysTextGlyphBounds(layout, 0, 0, 0, n, &b), 0);
        return b;
    };
    const SysTextTrapezoid plain = bounds();
    ASSERT_EQ(atsuSetFixedAttribute(style, 32 << 16, kATSUSizeTag), 0);
    const Fixed big = bounds().upperRight.x;
    EXPECT_GT(big, plain.upperRight.x);
    ASSERT_EQ(atsuSetFixedAttribute(style, 32 << 16, kATSUSizeTag), 0);  // the same again
    EXPECT_EQ(bounds().upperRight.x, big);
    const uint32_t size = kATSUSizeTag;
    ASSERT_EQ(SysTextStyleClearAttributes(style, 1, &size), 0);  // the default size
    EXPECT_LT(bounds().upperRight.x, big);
    ASSERT_EQ(atsuSetStyleFromGrafPtr(style, nullptr, 0), 0);
    EXPECT_EQ(bounds().upperRight.x, plain.upperRight.x);
    // A line's own controls, set and then replaced by the layout's text anew.
    ASSERT_EQ(atsuSetFixedLineControl(layout, 0, 300 << 16, kATSULineWidthTag), 0);
    ASSERT_EQ(atsuSetFractLineControl(layout, 0, 0x40000000, kATSULineFlushFactorTag), 0);
    EXPECT_EQ(bounds().upperRight.x, 300 << 16);
    ASSERT_EQ(SysTextLayoutSetText(layout, text.data(), 0, n, n), 0);
    EXPECT_EQ(bounds().upperRight.x, plain.upperRight.x);
    ATSUDisposeTextLayout(layout);
    ATSUDisposeStyle(style);
}

TEST_F(AtsuDraw, KeptLinesFollowTheTextAroundTheirRange) {
    // An Arabic letter joins the one before it, outside the layout's range: changing that
    // one in place changes the line.
    ATSUStyle style = nullptr;
    ASSERT_EQ(ATSUCreateStyle(&style), 0);
    ASSERT_EQ(atsuSetStyleFromGrafPtr(style, nullptr, 0), 0);
    const uint32_t one = 1;
    auto width = [&](ATSUTextLayout layout) {
        SysTextTrapezoid b;
        EXPECT_EQ(SysTextGlyphBounds(layout, 0, 0, 1, 1, &b), 0);
        return b.upperRight.x - b.upperLeft.x;
    };
    auto fresh = [&](const std::vector<UniChar>& text) {
        ATSUTextLayout layout = nullptr;
        EXPECT_EQ(ATSUCreateTextLayoutWithTextPtr(text.data(), 1, 1, 2, 1, &one, &style, &layout), 0);
        const Fixed w = width(layout);
        ATSUDisposeTextLayout(layout);
        return w;
    };
    const std::vector<UniChar> lone = {'a', 0x0628}, pair = {0x0628, 0x0628};
    const Fixed alone = fresh(lone), joined = fresh(pair);
    if (joined == alone) GTEST_SKIP() << "the font draws both forms equally wide";
    std::vector<UniChar> text = lone;
    ATSUTextLayout layout = nullptr;
    ASSERT_EQ(ATSUCreateTextLayoutWithTextPtr(text.data(), 1, 1, 2, 1, &one, &style, &layout), 0);
    EXPECT_EQ(width(layout), alone);
    text[0] = 0x0628;
    EXPECT_EQ(width(layout), joined);
    text[0] = 'a';
    EXPECT_EQ(width(layout), alone);
    ATSUDisposeTextLayout(layout);
    ATSUDisposeStyle(style);
}

TEST_F(AtsuDraw, ContextCallsSkipTheSignatureAndAlign) {
    DT_Context c = canvas.context;
    const UString signed_[] = {0xFEFF, 'a', 'b', 'c'};
    const int32_t abc = DT_GetUnicodeWidth(c, signed_ + 1, 3);
    ASSERT_GT(abc, 0);
    EXPECT_EQ(DT_GetUnicodeWidth(c, signed_, 4), abc);
    EXPECT_EQ(DT_GetUnicodeWidth(c, signed_, 1), 0);   // the signature alone
    EXPECT_EQ(DT_GetUnicodeWidth(c, signed_, -3), 0);  // negative: empty
    EXPECT_EQ(DT_DrawUnicodeAt(c, 0, 20, signed_, 0), 0);
    const float wd = Width(u"abc");
    CGrafPtr current = nullptr;
    SetPort(nullptr);
    EXPECT_EQ(DT_GetUnicodeWidth(c, signed_, 4), abc);  // the context's port is used
    GetPort(&current);
    EXPECT_EQ(current, nullptr);                        // and the current port put back

    struct Case {
        int32_t align;
        int16_t penAfter;  // where the pen ends for an anchor at 100
        int32_t inkLeft;   // where the ink starts, within a pixel
    };
    const Case cases[] = {
        {kDTAlignLeft, int16_t(100 + abc), 100},
        {kDTAlignCenter, 100, int32_t(100.0f - 0.5f * wd)},
        {kDTAlignRight, int16_t(100 - abc), 100 - abc},
    };
    for (const Case& k : cases) {
        DT_EraseRect(c, &canvas.bounds);
        DT_SetTextAlign(c, k.align);
        ASSERT_EQ(DT_DrawUnicodeAt(c, 100, 20, signed_, 4), 0);
        EXPECT_EQ(port->pen.location.h, k.penAfter) << k.align;
        EXPECT_EQ(port->pen.location.v, 20);
        EXPECT_NEAR(InkOf(canvas).left, k.inkLeft, 2) << k.align;
    }
    // At the pen: the left-aligned text continues where the pen is.
    DT_SetTextAlign(c, kDTAlignLeft);
    SysPortMoveTo(port, 30, 20);
    ASSERT_EQ(DT_DrawUnicode(c, signed_ + 1, 3), 0);
    EXPECT_EQ(port->pen.location.h, 30 + abc);
}

}  // namespace

namespace {

TEST(AtsuVariations, AStylesVariationsDrawTheFontAtThoseAxes) {
    SysFontUseBackend(nullptr);
    SysFontUseDirectories({"/usr/share/fonts/truetype/inter-vf"});
    const int16_t inter = SysFontGetFNum("Inter");
    ASSERT_NE(inter, 0);
    std::vector<UniChar> text = {'H', 'a', 'm', 'b', 'u', 'r', 'g'};
    ATSUStyle style = nullptr;
    ASSERT_EQ(ATSUCreateStyle(&style), 0);
    ATSUFontID font = 0;
    ASSERT_EQ(atsuFONDtoFontID(inter, 0, &font, nullptr), 0);
    ASSERT_EQ(atsuSetIntAttribute(style, int32_t(font), kATSUFontTag), 0);
    ASSERT_EQ(atsuSetFixedAttribute(style, 20 << 16, kATSUSizeTag), 0);
    const uint32_t n = uint32_t(text.size());
    ATSUTextLayout layout = nullptr;
    ASSERT_EQ(ATSUCreateTextLayoutWithTextPtr(text.data(), 0, n, n, 1, &n, &style, &layout), 0);
    auto width = [&](int32_t weight) {
        const uint32_t axis = 0x77676874;  // 'wght'
        EXPECT_EQ(SysTextStyleSetVariations(style, 1, &axis, &weight), 0);
        Fixed x = 0, y = 0;
        EXPECT_EQ(SysTextOffsetToPosition(layout, n, &x, &y), 0);
        return x;
    };
    const Fixed thin = width(100 << 16), black = width(900 << 16);
    EXPECT_GT(black, thin);
    EXPECT_EQ(width(100 << 16), thin);  // and back
    ATSUDisposeTextLayout(layout);
    ATSUDisposeStyle(style);
    SysFontUseBackend(nullptr);
}

}  // namespace
