// Regions: the algebra checked against a brute-force bitmap of random rectangles, the
// clamps of the open region, offsets and scaling, the point and rectangle tests, and
// the memory failure of creation.
#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <random>

#include "platform/sys_memory.h"
#include "tessera/display.h"

namespace {

// Regions over a 64 x 64 field, with a bitmap beside each.
constexpr int kField = 64;
using Bitmap = std::bitset<kField * kField>;

// Takes references so that a temporary from DT_GetRect can be compared in place; DT_IsRectEqual
// wants addresses, which a temporary does not give.
bool Same(const DT_Rect& a, const DT_Rect& b) { return DT_IsRectEqual(&a, &b); }

// Ties a region to a scope, so a test that leaves early through a failed ASSERT still disposes of
// it. Hand on the r member, not a copy of the struct: both copies would dispose of the same
// region.
struct Owned {
    DT_Region r = DT_RegionCreate();
    ~Owned() { DT_RegionDispose(r); }
};

// Right and bottom are exclusive, so an empty or inverted rectangle sets no bit. The rectangle has
// to lie inside the field already: an x past the row would land in a neighbouring row, and an
// index past the end makes bitset::set throw. For (2, 1, 4, 2) the bits are 64 + 2 and 64 + 3.
Bitmap Paint(const DT_Rect& rect) {
    Bitmap b;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) b.set(y * kField + x);
    return b;
}

// Reads the region back through the point test, pixel by pixel, so the comparison does not depend
// on how a region is stored. Whatever lies outside the field goes unseen.
Bitmap Sample(DT_Region region) {
    Bitmap b;
    for (int y = 0; y < kField; ++y)
        for (int x = 0; x < kField; ++x) {
            const DT_Point p = DT_GetPoint(x, y);
            if (DT_IsPointInRegion(&p, region)) b.set(y * kField + x);
        }
    return b;
}

// A region of up to six random rectangles (some empty or inverted), and its bitmap.
Bitmap RandomRegion(std::mt19937& random, DT_Region out) {
    // Both ranges include their ends: coordinates reach four past the field on either side, so
    // rectangles cross its edges, and a count of 0 leaves the region empty.
    std::uniform_int_distribution<int> coordinate(-4, kField + 4), count(0, 6);
    Owned piece;
    Bitmap bits;
    DT_SetRegionEmpty(out);
    for (int i = count(random); i > 0; --i) {
        // C++ leaves the order of these four draws open, so compilers may build different
        // rectangles from one seed. The test holds either way, because region and bitmap both come
        // from this r.
        DT_Rect r = DT_GetRect(coordinate(random), coordinate(random), coordinate(random),
                               coordinate(random));
        EXPECT_EQ(DT_SetRegionRect(piece.r, &r), 0);
        // The result gathers in out, which is source and destination at once.
        EXPECT_EQ(DT_RegionUnion(out, out, piece.r), 0);
        DT_Rect clipped = r;
        const DT_Rect field = DT_GetRect(0, 0, kField, kField);
        // Paint cannot take coordinates outside the field. The region keeps the unclipped
        // rectangle, and Sample looks at the field alone, so the two still agree.
        DT_RectIntersect(&clipped, &clipped, &field);
        bits |= Paint(clipped);
    }
    return bits;
}

TEST(Region, AlgebraMatchesBitmaps) {
    // A fixed seed repeats the same rounds on each run of a build, so a failure can be reproduced.
    std::mt19937 random(20261227);
    Owned a, b, dst;
    for (int round = 0; round < 200; ++round) {
        const Bitmap ba = RandomRegion(random, a.r), bb = RandomRegion(random, b.r);
        // Checks the generated input first, so a later mismatch points at the operation and not at
        // RandomRegion.
        ASSERT_EQ(Sample(a.r), ba);
        ASSERT_EQ(DT_RegionUnion(dst.r, a.r, b.r), 0);
        EXPECT_EQ(Sample(dst.r), ba | bb);
        ASSERT_EQ(DT_RegionIntersect(dst.r, a.r, b.r), 0);
        EXPECT_EQ(Sample(dst.r), ba & bb);
        ASSERT_EQ(DT_RegionSubtract(dst.r, a.r, b.r), 0);
        EXPECT_EQ(Sample(dst.r), ba & ~bb);
        ASSERT_EQ(DT_RegionExclusiveOr(dst.r, a.r, b.r), 0);
        EXPECT_EQ(Sample(dst.r), ba ^ bb);
        EXPECT_EQ(DT_IsRegionEmpty(dst.r), (ba ^ bb).none());
        // The destination may be either input.
        ASSERT_EQ(DT_RegionExclusiveOr(a.r, a.r, b.r), 0);
        EXPECT_EQ(Sample(a.r), ba ^ bb);
        // Here the destination is the second input. a.r already holds the exclusive or, which is
        // why the expected bits start from ba ^ bb and not from ba.
        ASSERT_EQ(DT_RegionSubtract(b.r, a.r, b.r), 0);
        EXPECT_EQ(Sample(b.r), (ba ^ bb) & ~bb);
    }
}

TEST(Region, OpenAndClampedRectangles) {
    Owned r;
    ASSERT_EQ(DT_SetRegionOpen(r.r), 0);
    EXPECT_TRUE(DT_IsRegionOpen(r.r));
    // The horizontal edges go beyond what 16 bits hold and come back as -32000 and 32000, not as
    // the 16-bit limits; the vertical edges are in range and stay.
    const DT_Rect wide = DT_GetRect(-50000, 0, 50000, 10);
    ASSERT_EQ(DT_SetRegionRect(r.r, &wide), 0);
    DT_Rect bounds;
    EXPECT_EQ(DT_GetRegionRect(&bounds, r.r), &bounds);
    EXPECT_TRUE(Same(bounds, DT_GetRect(-32000, 0, 32000, 10)));
    EXPECT_FALSE(DT_IsRegionOpen(r.r));
    // An inverted rectangle is no error: the call returns 0, the region becomes empty and its
    // bounds read as all zeros.
    const DT_Rect inverted = DT_GetRect(10, 10, 0, 0);
    ASSERT_EQ(DT_SetRegionRect(r.r, &inverted), 0);
    EXPECT_TRUE(DT_IsRegionEmpty(r.r));
    DT_GetRegionRect(&bounds, r.r);
    EXPECT_TRUE(Same(bounds, DT_GetRect(0, 0, 0, 0)));
}

TEST(Region, OffsetTakesSixteenBitsAndScaleMapsFrames) {
    Owned r;
    const DT_Rect square = DT_GetRect(0, 0, 10, 10);
    DT_SetRegionRect(r.r, &square);
    // The low sixteen bits are read as signed: -0x10000 - 2 ends in 0xFFFE, which is -2, so the
    // vertical extent 0..10 moves to -2..8.
    ASSERT_EQ(DT_RegionOffset(r.r, 0x10005, -0x10000 - 2), 0);  // low halves 5 and -2
    DT_Rect bounds;
    DT_GetRegionRect(&bounds, r.r);
    EXPECT_TRUE(Same(bounds, DT_GetRect(5, -2, 15, 8)));

    DT_SetRegionRect(r.r, &square);
    // The frame goes from 20 x 20 to 40 x 20, so x doubles, y keeps its scale and both gain 100:
    // the corner (10, 10) lands on (120, 110).
    const DT_Rect from = DT_GetRect(0, 0, 20, 20), to = DT_GetRect(100, 100, 140, 120);
    ASSERT_EQ(DT_RegionScale(r.r, &to, &from), 0);
    DT_GetRegionRect(&bounds, r.r);
    EXPECT_TRUE(Same(bounds, DT_GetRect(100, 100, 120, 110)));
    // A flipping frame puts the mapped boxes back in order.
    const DT_Rect flipped = DT_GetRect(40, 0, 0, 20);
    DT_SetRegionRect(r.r, &square);
    // The target's left is 40 and its right 0, so x = 0 maps to 40 and x = 10 to 20. The edges
    // arrive reversed and have to be swapped to give 20..40.
    ASSERT_EQ(DT_RegionScale(r.r, &flipped, &from), 0);
    DT_GetRegionRect(&bounds, r.r);
    EXPECT_TRUE(Same(bounds, DT_GetRect(20, 0, 40, 10)));
}

TEST(Region, PointsAndRectanglesMeetTheRegion) {
    Owned r;
    const DT_Rect square = DT_GetRect(0, 0, 10, 10);
    DT_SetRegionRect(r.r, &square);
    // The right edge is exclusive: x = 10 is already outside, while (9, 9) is the last pixel
    // inside.
    const DT_Point edge = DT_GetPoint(10, 0), in = DT_GetPoint(9, 9);
    EXPECT_FALSE(DT_IsPointInRegion(&edge, r.r));
    EXPECT_TRUE(DT_IsPointInRegion(&in, r.r));
    // The first rectangle shares just the line x = 10 with the square, the second just the pixel
    // (9, 9). The third lies well inside but has no area, so it meets nothing.
    const DT_Rect touching = DT_GetRect(10, 0, 20, 10), crossing = DT_GetRect(9, 9, 20, 20),
                  empty = DT_GetRect(5, 5, 5, 5);
    EXPECT_FALSE(DT_IsRectInRegion(&touching, r.r));
    EXPECT_TRUE(DT_IsRectInRegion(&crossing, r.r));
    EXPECT_FALSE(DT_IsRectInRegion(&empty, r.r));
    // A far point clamps to the 16-bit edge, which the open region holds.
    DT_SetRegionOpen(r.r);
    const DT_Point far = DT_GetPoint(-40000, 0);
    EXPECT_FALSE(DT_IsPointInRegion(&far, r.r));
}

TEST(Region, CloneCopiesAndCreationCanFail) {
    Owned r;
    const DT_Rect square = DT_GetRect(1, 2, 3, 4);
    DT_SetRegionRect(r.r, &square);
    DT_Region clone = DT_RegionClone(r.r);
    ASSERT_NE(clone, nullptr);
    // Emptying the source before reading the clone shows that the clone does not share the
    // source's contents.
    DT_SetRegionEmpty(r.r);
    DT_Rect bounds;
    DT_GetRegionRect(&bounds, clone);
    EXPECT_TRUE(DT_IsRectEqual(&bounds, &square));
    DT_RegionDispose(clone);

    // The failure is armed afresh before each of the two calls, and both report it as a null
    // region.
    SysMemoryFailAfter(1);
    EXPECT_EQ(DT_RegionCreate(), nullptr);
    SysMemoryFailAfter(1);
    EXPECT_EQ(DT_RegionClone(r.r), nullptr);
    SysMemoryFailAfter(0);
    // Null is accepted, so the result of a failed creation can be disposed of without a check.
    DT_RegionDispose(nullptr);
}

}  // namespace
