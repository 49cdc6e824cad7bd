// Colour tables and nearest-colour tables: the tie rule, empty palettes, the
// key-colour repair, grey tables and the conversions between tables and palettes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "display_fixtures.h"
#include "platform/sys_color_table.h"
#include "tessera/internal/display.h"

namespace {

struct Table {
    CTabHandle t = SysColorTableNew();
    ~Table() { SysColorTableDispose(t); }
};

TEST(InverseTable, NearestEntryAndTheFirstOfEquals) {
    DT_Palette p = {};
    p.count = 4;
    p.colors[0] = DT_GetColor(255, 0x80, 0, 0);
    p.colors[1] = DT_GetColor(255, 0x90, 0, 0);  // as far from red 0x88 as entry 0
    p.colors[2] = DT_GetColor(255, 0, 0, 0xFF);
    p.colors[3] = DT_GetColor(255, 0, 0, 0xFF);  // a duplicate never wins
    uint8_t inverse[4096];
    _DT_PaletteToInverse(inverse, &p);
    EXPECT_EQ(inverse[0x800], 0);  // (0x88, 0, 0): a tie
    EXPECT_EQ(inverse[0x900], 1);
    EXPECT_EQ(inverse[0x00F], 2);
    EXPECT_EQ(inverse[0xFFF], 2);  // white is nearer blue than dark red

    // The same through a colour table, and an empty palette gives zeros.
    Table table;
    _DT_PaletteToMacCTab(table.t, &p);
    uint8_t fromTable[4096];
    _DT_MacCTabToInverse(fromTable, table.t);
    EXPECT_EQ(std::memcmp(inverse, fromTable, sizeof inverse), 0);
    p.count = 0;
    std::memset(inverse, 7, sizeof inverse);
    _DT_PaletteToInverse(inverse, &p);
    for (uint8_t v : inverse) ASSERT_EQ(v, 0);
}

TEST(InverseTable, MatchesAPlainNearestSearch) {
    std::mt19937 random(4096);
    std::uniform_int_distribution<int> byte(0, 255), coarse(0, 3);
    DT_Palette p = {};
    p.count = 200;
    for (uint32_t i = 0; i < p.count; ++i) {
        // Coarse levels make many exact ties.
        p.colors[i] = i % 2 ? DT_GetColor(255, uint8_t(byte(random)), uint8_t(byte(random)),
                                          uint8_t(byte(random)))
                            : DT_GetColor(255, uint8_t(coarse(random) * 85),
                                          uint8_t(coarse(random) * 85), uint8_t(coarse(random) * 85));
    }
    uint8_t inverse[4096];
    _DT_PaletteToInverse(inverse, &p);
    for (int cell = 0; cell < 4096; ++cell) {
        const int r = (cell >> 8) * 17, g = ((cell >> 4) & 15) * 17, b = (cell & 15) * 17;
        int best = 0, bestDistance = 1 << 30;
        for (uint32_t i = 0; i < p.count; ++i) {
            const int dr = p.colors[i].red - r, dg = p.colors[i].green - g,
                      db = p.colors[i].blue - b;
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) bestDistance = d, best = int(i);
        }
        ASSERT_EQ(inverse[cell], best) << "cell " << cell;
    }
}

TEST(ColorTable, PaletteRoundTripRepeatsBytesAndKeepsAlphaWhenAsked) {
    DT_Palette p = {};
    p.count = 2;
    p.colors[0] = DT_GetColor(0x11, 0x80, 0x01, 0xFE);
    p.colors[1] = DT_GetColor(0x22, 0, 0, 0);
    Table table;
    const uint32_t seed = table.t->seed;
    _DT_PaletteToMacCTab(table.t, &p);
    EXPECT_NE(table.t->seed, seed);
    EXPECT_EQ(table.t->size, 1);
    EXPECT_EQ(table.t->table[0].rgb.red, 0x8080);
    EXPECT_EQ(table.t->table[0].value, 0);
    DT_Palette back = p;
    _DT_MacCTabToPalette(&back, table.t, 0);
    EXPECT_EQ(DT_GetColorARGB(back.colors[0]), 0x118001FEu);
    _DT_MacCTabToPalette(&back, table.t, 1);
    EXPECT_EQ(back.colors[1].alpha, 0xFF);
    // A palette that claims more than 256 entries is read as 256.
    p.count = 1000;
    _DT_PaletteToMacCTab(table.t, &p);
    EXPECT_EQ(table.t->size, 255);
}

TEST(ColorTable, GrayscaleRamps) {
    Table table;
    _DT_GrayscaleMacCTab(table.t, 2, 0);
    EXPECT_EQ(table.t->size, 3);
    EXPECT_EQ(table.t->table[3].rgb.green, 3 * 257);
    EXPECT_EQ(table.t->table[3].value, 3);
    _DT_GrayscaleMacCTab(table.t, 8, 1);
    EXPECT_EQ(table.t->table[0].rgb.red, 0xFFFF);
    EXPECT_EQ(table.t->table[255].rgb.blue, 0);
}

TEST(ColorTable, KeyColourIsMadeUnique) {
    Table table;
    DT_Palette p = {};
    p.count = 3;
    p.colors[0] = DT_GetColor(255, 1, 2, 3);
    p.colors[1] = DT_GetColor(255, 4, 5, 6);
    p.colors[2] = DT_GetColor(255, 7, 8, 9);
    _DT_PaletteToMacCTab(table.t, &p);
    uint32_t seed = table.t->seed;
    EXPECT_EQ(_DT_MacCTabPrepareKeyColor(table.t, 0), 0);
    EXPECT_EQ(table.t->seed, seed);

    table.t->table[0].rgb = table.t->table[2].rgb;  // the key equals the last entry
    EXPECT_EQ(_DT_MacCTabPrepareKeyColor(table.t, 0), 1);
    EXPECT_NE(table.t->seed, seed);
    const RGBColor key = table.t->table[0].rgb, last = table.t->table[2].rgb;
    EXPECT_FALSE(key.red == last.red && key.green == last.green && key.blue == last.blue);
    EXPECT_EQ(key.red, last.red ^ 1);  // attempt 3 flips the lowest bit of red

    // Every entry the same colour still ends; an empty table or a key past it does nothing.
    for (int i = 0; i < 256; ++i) table.t->table[i].rgb = RGBColor{0, 0, 0};
    table.t->size = 255;
    EXPECT_EQ(_DT_MacCTabPrepareKeyColor(table.t, 200), 1);
    table.t->size = -1;
    EXPECT_EQ(_DT_MacCTabPrepareKeyColor(table.t, 0), 0);
}

}  // namespace
