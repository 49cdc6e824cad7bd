// Colours: packed form, comparison, and the lighten, darken and blend rules at their
// boundaries.
#include <gtest/gtest.h>

#include "tessera/display.h"

namespace {

// Pins exact results for packing, comparing, lightening, darkening and blending colours; each test
// works on its own local values, so their order does not matter.
TEST(Color, PackedFormIsAlphaRedGreenBlue) {
    DT_Color c = DT_GetColor(0x12, 0x34, 0x56, 0x78);
    EXPECT_EQ(DT_GetColorARGB(c), 0x12345678u);
    DT_Color back;
    DT_SetColorARGB(&back, 0x9ABCDEF0u);
    EXPECT_EQ(back.alpha, 0x9A);
    EXPECT_EQ(back.blue, 0xF0);
    EXPECT_EQ(DT_GetColorARGB(gDT_ColorDkGray), 0xFF404040u);
    EXPECT_EQ(gDT_PatternDkGray.pat[1], 0xDD);
}

// Alpha differs between a and b, blue between a and c; ignoring alpha must hide the first
// difference and not the second.
TEST(Color, EqualityCanIgnoreAlpha) {
    const DT_Color a = DT_GetColor(1, 2, 3, 4), b = DT_GetColor(9, 2, 3, 4),
                   c = DT_GetColor(1, 2, 3, 5);
    EXPECT_TRUE(DT_IsColorEqual(&a, &b, 1));
    EXPECT_FALSE(DT_IsColorEqual(&a, &b, 0));
    EXPECT_FALSE(DT_IsColorEqual(&a, &c, 1));
}

TEST(Color, LightenAndDarkenBoundaries) {
    struct Case {
        uint8_t in, lighter, darker;
    };
    // Lightening adds 64 up to 160 and gives 255 above that. Darkening gives 0 below 48, half the
    // value from 48 to 95, and the value less 48 from 96 on.
    const Case cases[] = {{0, 64, 0},      {47, 111, 0},    {48, 112, 24}, {95, 159, 47},
                          {96, 160, 48},   {160, 224, 112}, {161, 255, 113}, {255, 255, 207}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.in));
        // Here d is copied from l before either is changed, so both calls start from the same
        // colour.
        DT_Color l = DT_GetColor(7, c.in, c.in, c.in), d = l;
        DT_ColorLighten(&l);
        DT_ColorDarken(&d);
        EXPECT_EQ(l.red, c.lighter);
        EXPECT_EQ(l.blue, c.lighter);
        EXPECT_EQ(d.green, c.darker);
        EXPECT_EQ(l.alpha, 7);
        EXPECT_EQ(d.alpha, 7);
    }
}

TEST(Color, BlendAveragesAndLeavesAlpha) {
    const DT_Color a = DT_GetColor(10, 255, 0, 3), b = DT_GetColor(20, 0, 1, 4);
    DT_Color out = DT_GetColor(99, 0, 0, 0);
    DT_ColorBlend(&out, &a, &b);
    // Averages round down: (3 + 4) / 2 is 3 and (0 + 1) / 2 is 0. Alpha stays the target's own 99,
    // or 0x63.
    EXPECT_EQ(DT_GetColorARGB(out), 0x637F0003u);
    DT_Color self = a;
    // The target may also be an input.
    DT_ColorBlend(&self, &self, &b);
    EXPECT_EQ(DT_GetColorARGB(self), 0x0A7F0003u);
}

}  // namespace
