// Every pixel-format code: the layout an image gets from it and its stamp.
#include <gtest/gtest.h>

#include <cstring>

#include "display_fixtures.h"
#include "tessera/internal/display.h"

namespace {

// Checks the pixel-format codes from both sides: an image made with a listed code must report that
// row's widths, shifts, multipliers and stamp, and a code outside the list must be refused by the
// calculator and by image creation. Each row runs as its own parameterised test. The last test
// takes only the multiplier table and shows that expanding a field to 8 bits and cutting it back
// loses nothing.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new tstest::OpenDisplay);

struct FormatCase {
    uint32_t code;
    int32_t bytesPerPixel;
    uint8_t bits[4];    // alpha, red, green, blue
    // A channel without bits still has a shift: format 15 reports alpha at 15 with a width of 0.
    uint8_t shifts[4];
    uint16_t multipliers[4];
    uint32_t stamp;     // 0: a counter value of an 8-bit image
};

const FormatCase kCases[] = {
    {8, 1, {8, 8, 8, 8}, {0, 8, 16, 24}, {257, 257, 257, 257}, 0},
    {15, 2, {0, 5, 5, 5}, {15, 10, 5, 0}, {0, 2114, 2114, 2114}, 0x555},
    {0x555, 2, {0, 5, 5, 5}, {15, 10, 5, 0}, {0, 2114, 2114, 2114}, 0x555},
    {16, 2, {1, 5, 5, 5}, {15, 10, 5, 0}, {65535, 2114, 2114, 2114}, 0x1555},
    {0x1555, 2, {1, 5, 5, 5}, {15, 10, 5, 0}, {65535, 2114, 2114, 2114}, 0x1555},
    {0x4444, 2, {4, 4, 4, 4}, {12, 8, 4, 0}, {4369, 4369, 4369, 4369}, 0x4444},
    {0x80004444, 2, {4, 4, 4, 4}, {0, 12, 8, 4}, {4369, 4369, 4369, 4369}, 0x80004444},
    {24, 4, {0, 8, 8, 8}, {24, 16, 8, 0}, {0, 257, 257, 257}, 0x888},
    {0x888, 4, {0, 8, 8, 8}, {24, 16, 8, 0}, {0, 257, 257, 257}, 0x888},
    {32, 4, {8, 8, 8, 8}, {24, 16, 8, 0}, {257, 257, 257, 257}, 0x8888},
    {0x8888, 4, {8, 8, 8, 8}, {24, 16, 8, 0}, {257, 257, 257, 257}, 0x8888},
    {0x80008888, 4, {8, 8, 8, 8}, {0, 24, 16, 8}, {257, 257, 257, 257}, 0x80008888},
};

class Formats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formats, ImageCarriesTheLayoutAndStamp) {
    const FormatCase& c = GetParam();
    // Codes with the top bit set, such as 0x80008888, become negative here.
    tstest::Image image(DT_GetRect(0, 0, 4, 2), int32_t(c.code));
    ASSERT_NE(image.image, nullptr);
    DT_ImageInfo info;
    DT_ImageGetInfo(image, nullptr, &info);
    EXPECT_EQ(info.bytesPerPixel, c.bytesPerPixel);
    EXPECT_EQ(info.depth, c.bytesPerPixel * 8);
    for (int ch = 0; ch < 4; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(info.bits[ch], c.bits[ch]);
        EXPECT_EQ(info.shifts[ch], c.shifts[ch]);
        // The mask applies after the shift, so it sits at bit 0: 5 bits give 31, and a missing
        // alpha gives 0.
        EXPECT_EQ(info.masks[ch], (1u << c.bits[ch]) - 1);
        EXPECT_EQ(info.multipliers[ch], c.multipliers[ch]);
        EXPECT_EQ(info.multipliers[ch], gDT_Mults[c.bits[ch]]);
    }
    EXPECT_EQ(info.reserved, 0);
    if (c.stamp) {
        EXPECT_EQ(info.stamp, c.stamp);
        EXPECT_EQ(info.palette, nullptr);
        EXPECT_TRUE(DT_ImageIsDirect(image));
    } else {
        // The exact value depends on how many stamps were handed out before, so only the lower
        // bound is checked.
        EXPECT_GE(info.stamp, 0x888Au);
        EXPECT_TRUE(DT_ImageIsPalette(image));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCode, Formats, ::testing::ValuesIn(kCases));

TEST(Formats, CodesOutsideTheTableAreRefused) {
    uint8_t reserved = 9, bits[4], shifts[4], masks[4];
    uint16_t mults[4];
    for (int32_t code : {0, 1, 4, 12, 565, 0x565, 0x8000, int32_t(0x80000555)}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(_DT_ImageCalcFormat(code, &reserved, bits, shifts, masks, mults), -1);
        const DT_Rect r = DT_GetRect(0, 0, 1, 1);
        EXPECT_EQ(DT_ImageCreate(&r, code, nullptr), nullptr);
    }
}

TEST(Formats, MultipliersExpandAndReduceExactly) {
    for (unsigned bits = 1; bits <= 8; ++bits) {
        for (unsigned field = 0; field < (1u << bits); ++field) {
            // With 5 bits, 31 * 2114 = 65534 gives 255, and 1 * 2114 gives 8, which shifts back to
            // 1.
            const unsigned c8 = (field * gDT_Mults[bits]) >> 8;
            ASSERT_EQ(c8 >> (8 - bits), field) << bits << " bits";
        }
    }
    EXPECT_EQ(gDT_Mults[0], 0u);
    EXPECT_EQ(gDT_Mults[1], 65535u);
}

}  // namespace
