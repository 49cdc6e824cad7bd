// Converters to the drawing service's 16-bit types: points clamp on both sides,
// rectangles on one side only, colours repeat or drop the low byte; and the
// proportional rectangle mapping.
#include <gtest/gtest.h>

#include <cstdint>

#include "tessera/display.h"

namespace {

bool Same(const DT_Rect& a, const DT_Rect& b) { return DT_IsRectEqual(&a, &b); }

TEST(Convert, PointsClampBothSides) {
    const DT_Point p = DT_GetPoint(40000, -40000);
    const Point s = DT_2SysPoint(&p);
    EXPECT_EQ(s.h, 32767);
    EXPECT_EQ(s.v, -32768);
    const DT_Point q = DT_GetPoint(-40000, 40000);
    Point t;
    EXPECT_EQ(CopyDT_2SysPoint(&t, &q), &t);
    EXPECT_EQ(t.h, -32768);
    EXPECT_EQ(t.v, 32767);
    const DT_Point back = Sys2DT_Point(&s);
    EXPECT_EQ(back.x, 32767);
    EXPECT_EQ(back.y, -32768);
}

TEST(Convert, RectanglesClampOneSided) {
    struct Case {
        DT_Rect in;
        Rect out;  // top, left, bottom, right
    };
    const Case cases[] = {
        {{-40000, -40000, 40000, 40000}, {-32768, -32768, 32767, 32767}},
        {{1, 2, 3, 4}, {2, 1, 4, 3}},
        // A left or top above the range and a right or bottom below it wrap.
        {{40000, 0x12345, -40000, -0x10001}, {0x2345, 40000 - 65536, -1, -40000 + 65536}},
    };
    for (const Case& c : cases) {
        const Rect r = DT_2SysRect(&c.in);
        EXPECT_EQ(r.top, c.out.top);
        EXPECT_EQ(r.left, c.out.left);
        EXPECT_EQ(r.bottom, c.out.bottom);
        EXPECT_EQ(r.right, c.out.right);
    }
    const Rect s = {-5, -6, 7, 8};
    DT_Rect back;
    CopySys2DT_Rect(&back, &s);
    EXPECT_EQ(back.left, -6);
    EXPECT_EQ(back.top, -5);
    EXPECT_EQ(back.right, 8);
    EXPECT_EQ(back.bottom, 7);
}

TEST(Convert, ColoursRepeatAndDropTheLowByte) {
    const DT_Color c = DT_GetColor(0, 0x80, 0xFF, 0x01);
    const RGBColor s = DT_2SysColor(&c);
    EXPECT_EQ(s.red, 0x8080);
    EXPECT_EQ(s.green, 0xFFFF);
    EXPECT_EQ(s.blue, 0x0101);
    const RGBColor t = {0x80FF, 0x00FF, 0xFF00};
    const DT_Color back = Sys2DT_Color(&t);
    EXPECT_EQ(DT_GetColorARGB(back), 0xFF8000FFu);
}

TEST(Convert, RectScaleKeepsFrameCornersAndProportions) {
    const DT_Rect from = DT_GetRect(0, 0, 100, 50), to = DT_GetRect(10, 20, 210, 70);
    DT_Rect r = from;
    DT_RectScale(&r, &to, &from);
    EXPECT_TRUE(DT_IsRectEqual(&r, &to));
    r = DT_GetRect(25, 10, 50, 40);
    DT_RectScale(&r, &to, &from);
    EXPECT_TRUE(Same(r, DT_GetRect(60, 30, 110, 60)));
    // A frame without extent only moves; results stay within 16 bits.
    const DT_Rect flat = DT_GetRect(5, 5, 5, 5);
    r = DT_GetRect(6, 7, 8, 9);
    DT_RectScale(&r, &to, &flat);
    EXPECT_TRUE(Same(r, DT_GetRect(11, 22, 13, 24)));
    const DT_Rect tiny = DT_GetRect(0, 0, 1, 1), huge = DT_GetRect(0, 0, 30000, 30000);
    r = DT_GetRect(0, 0, 2, 2);
    DT_RectScale(&r, &huge, &tiny);
    EXPECT_EQ(r.right, 32767);
}

}  // namespace
