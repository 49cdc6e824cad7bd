// Points and rectangles: emptiness, containment, pinning, centring and the field-wise
// union and intersection, with arithmetic that wraps instead of overflowing.
#include <gtest/gtest.h>

#include <cstdint>

#include "tessera/display.h"

namespace {

// Runs the point and rectangle helpers on small literal values and checks the exact fields they
// leave behind. Results land in storage the caller passes in, and several calls also return that
// pointer, so a test can compare a result in the same expression. The tests share no state and may
// run in any order.
bool Same(const DT_Rect& a, const DT_Rect& b) { return DT_IsRectEqual(&a, &b); }

struct EmptyCase {
    DT_Rect rect;
    bool empty;
    bool reallyEmpty;
};

// Zero width with positive height is empty but not really empty, while a point or an inverted
// rectangle is both.
TEST(Geometry, EmptinessTellsLinesFromPoints) {
    const EmptyCase cases[] = {
        {{0, 0, 0, 10}, true, false},   // a zero-width line
        {{5, 5, 5, 5}, true, true},     // a point
        {{10, 0, 0, 10}, true, true},   // inverted
        {{0, 10, 10, 0}, true, true},
        {{0, 0, 1, 1}, false, false},
    };
    for (const EmptyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << ","
                                        << c.rect.right << "," << c.rect.bottom);
        EXPECT_EQ(DT_IsRectEmpty(&c.rect), c.empty);
        EXPECT_EQ(DT_IsRectReallyEmpty(&c.rect), c.reallyEmpty);
    }
}

TEST(Geometry, RightAndBottomEdgesAreOutsideButPinnable) {
    const DT_Rect r = DT_GetRect(0, 0, 10, 10);
    const DT_Point inside = DT_GetPoint(9, 9), right = DT_GetPoint(10, 5),
                   bottom = DT_GetPoint(5, 10);
    EXPECT_TRUE(DT_IsPointInRect(&inside, &r));
    EXPECT_FALSE(DT_IsPointInRect(&right, &r));
    EXPECT_FALSE(DT_IsPointInRect(&bottom, &r));

    // Pinning clamps to the edges themselves, so 50 becomes 10, a point the containment check
    // above rejects.
    DT_Point far = DT_GetPoint(50, 50);
    DT_Point* result = DT_PinPointToRect(&far, &r);
    EXPECT_EQ(result, &far);
    EXPECT_EQ(far.x, 10);
    EXPECT_EQ(far.y, 10);
    DT_Point before = DT_GetPoint(-5, 3);
    DT_PinPointToRect(&before, &r);
    EXPECT_EQ(before.x, 0);
    EXPECT_EQ(before.y, 3);
}

TEST(Geometry, CenterIsRelativeToTheFrameOrigin) {
    DT_Rect out;
    // Each size is halved before subtracting: 101 / 2 - 10 / 2 = 45 across and 51 / 2 - 10 / 2 =
    // 20 down.
    const DT_Rect rect = DT_GetRect(0, 0, 10, 10), frame = DT_GetRect(100, 100, 201, 151);
    EXPECT_TRUE(Same(*DT_RectCenter(&out, &rect, &frame), DT_GetRect(45, 20, 55, 30)));
    // Halving rounds toward zero for negative sizes as well.
    DT_Rect inverted = DT_GetRect(0, 0, -3, -3);
    // Output and input are the same rectangle here. -3 / 2 is -1, so left is 50 + 1 = 51 and right
    // is 51 - 3 = 48.
    DT_RectCenter(&inverted, &inverted, &frame);
    EXPECT_TRUE(Same(inverted, DT_GetRect(51, 26, 48, 23)));
}

TEST(Geometry, UnionAndIntersectionTestNothing) {
    const DT_Rect a = DT_GetRect(0, 0, 10, 10), emptyFar = DT_GetRect(50, 50, 50, 50);
    DT_Rect out;
    EXPECT_TRUE(Same(*DT_RectUnion(&out, &a, &emptyFar), DT_GetRect(0, 0, 50, 50)));
    EXPECT_TRUE(Same(*DT_RectIntersect(&out, &a, &emptyFar), DT_GetRect(50, 50, 10, 10)));
    EXPECT_TRUE(DT_IsRectEmpty(&out));
    // The output may be an input.
    DT_Rect b = DT_GetRect(5, -5, 20, 5);
    DT_RectIntersect(&b, &a, &b);
    EXPECT_TRUE(Same(b, DT_GetRect(5, 0, 10, 5)));
}

TEST(Geometry, OffsetInsetAndAdjustWrapAtThirtyTwoBits) {
    DT_Rect r = DT_GetRect(0, 0, INT32_MAX, 10);
    DT_RectOffset(&r, 1, -1);
    EXPECT_TRUE(Same(r, DT_GetRect(1, -1, INT32_MIN, 9)));
    r = DT_GetRect(0, 0, 10, 10);
    DT_RectInset(&r, -2, 3);
    EXPECT_TRUE(Same(r, DT_GetRect(-2, 3, 12, 7)));
    // Adjust adds to left and top but subtracts from right and bottom: 12 - 3 = 9 and 7 - 4 = 3.
    DT_RectAdjust(&r, 1, 2, 3, 4);
    EXPECT_TRUE(Same(r, DT_GetRect(-1, 5, 9, 3)));
    DT_Rect big = DT_GetRect(INT32_MIN, 0, INT32_MAX, 1);
    DT_Rect out;
    DT_RectCenter(&out, &big, &big);  // widths that wrap must not trap
    EXPECT_EQ(out.bottom - out.top, 1);
}

}  // namespace
