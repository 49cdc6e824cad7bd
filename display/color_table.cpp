// Palettes, colour tables and the 4096-entry nearest-colour (inverse) tables built
// from either.
#include <cstdint>
#include <cstring>

#include "platform/sys_color_table.h"
#include "platform/sys_pixel_format.h"
#include "tessera/internal/display.h"

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// For each cell (r4, g4, b4) the entry nearest to (r4 x 17, g4 x 17, b4 x 17) in squared
// distance, the first of equals (entries are taken in order and only a strictly nearer one
// replaces the best so far); no entries give a table of zeros. The distance splits into
// one term per axis, so each entry costs three small tables and a pass over the cells
// that the compiler can vectorise.
void BuildInverse(uint8_t* inverse, const Rgb* colors, uint32_t count) {
    std::memset(inverse, 0, 4096);
    if (count == 0) return;
    int32_t best[4096], nearest[4096];
    for (int cell = 0; cell < 4096; ++cell) {
        best[cell] = INT32_MAX;
        nearest[cell] = 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        int32_t dr[16], dg[16], db[16];
        for (int k = 0; k < 16; ++k) {
            dr[k] = (colors[i].r - k * 17) * (colors[i].r - k * 17);
            dg[k] = (colors[i].g - k * 17) * (colors[i].g - k * 17);
            db[k] = (colors[i].b - k * 17) * (colors[i].b - k * 17);
        }
        const auto index = static_cast<int32_t>(i);
        for (int rg = 0; rg < 256; ++rg) {
            const int32_t base = dr[rg >> 4] + dg[rg & 15];
            int32_t* __restrict bestRow = best + rg * 16;
            int32_t* __restrict nearestRow = nearest + rg * 16;
            for (int b = 0; b < 16; ++b) {
                const int32_t d = base + db[b];
                nearestRow[b] = d < bestRow[b] ? index : nearestRow[b];
                bestRow[b] = d < bestRow[b] ? d : bestRow[b];
            }
        }
    }
    for (int cell = 0; cell < 4096; ++cell) inverse[cell] = static_cast<uint8_t>(nearest[cell]);
}

uint32_t PaletteCount(const DT_Palette* palette) {
    return palette->count > 256 ? 256 : palette->count;
}

bool SameColor(const RGBColor& a, const RGBColor& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

uint16_t& Component(RGBColor& c, int k) { return k == 0 ? c.red : k == 1 ? c.green : c.blue; }

}  // namespace

extern "C" {

void _DT_PaletteToInverse(uint8_t* inverse, const DT_Palette* palette) {
    Rgb colors[256];
    const uint32_t count = PaletteCount(palette);
    for (uint32_t i = 0; i < count; ++i) {
        colors[i] = Rgb{palette->colors[i].red, palette->colors[i].green, palette->colors[i].blue};
    }
    BuildInverse(inverse, colors, count);
}

void _DT_MacCTabToInverse(uint8_t* inverse, CTabHandle table) {
    Rgb colors[256];
    const uint32_t count = SysColorTableCount(table);
    for (uint32_t i = 0; i < count; ++i) {
        const RGBColor& c = table->table[i].rgb;
        colors[i] = Rgb{uint8_t(c.red >> 8), uint8_t(c.green >> 8), uint8_t(c.blue >> 8)};
    }
    BuildInverse(inverse, colors, count);
}

void _DT_MacCTabToPalette(DT_Palette* palette, CTabHandle table, uint8_t setAlpha) {
    const uint32_t count = SysColorTableCount(table);
    palette->count = count;
    for (uint32_t i = 0; i < count; ++i) {
        const RGBColor& c = table->table[i].rgb;
        DT_Color& entry = palette->colors[i];
        entry.red = uint8_t(c.red >> 8);
        entry.green = uint8_t(c.green >> 8);
        entry.blue = uint8_t(c.blue >> 8);
        if (setAlpha) entry.alpha = 0xFF;
    }
}

void _DT_PaletteToMacCTab(CTabHandle table, const DT_Palette* palette) {
    const uint32_t count = PaletteCount(palette);
    table->seed = SysColorTableNewSeed();
    table->flags = 0;
    table->size = static_cast<int16_t>(int32_t(count) - 1);
    for (uint32_t i = 0; i < count; ++i) {
        table->table[i].value = 0;
        table->table[i].rgb = DT_2SysColor(&palette->colors[i]);
    }
}

void _DT_GrayscaleMacCTab(CTabHandle table, int32_t bits, uint8_t invert) {
    if (bits < 0) bits = 0;
    if (bits > 8) bits = 8;
    const uint32_t count = 1u << bits;
    table->seed = SysColorTableNewSeed();
    table->flags = 0;
    table->size = static_cast<int16_t>(count - 1);
    for (uint32_t i = 0; i < count; ++i) {
        auto level = static_cast<uint16_t>(i * 257u);
        if (invert) level ^= 0xFFFF;
        table->table[i].value = static_cast<uint16_t>(i);
        table->table[i].rgb = RGBColor{level, level, level};
    }
}

uint8_t _DT_MacCTabPrepareKeyColor(CTabHandle table, uint8_t keyIndex) {
    const uint32_t count = SysColorTableCount(table);
    if (keyIndex >= count) return 0;
    RGBColor& key = table->table[keyIndex].rgb;
    // Each attempt flips bits of one component more; a table holds at most 255 other
    // colours, so a free one is found long before the bound.
    bool changed = false;
    for (uint32_t k = 0; k < 4096; ++k) {
        if (k > 0) {
            Component(key, int(k % 3)) ^= static_cast<uint16_t>(k / 3);
            changed = true;
        }
        bool clash = false;
        for (uint32_t i = 0; i < count && !clash; ++i) {
            clash = i != keyIndex && SameColor(table->table[i].rgb, key);
        }
        if (!clash) break;
    }
    if (!changed) return 0;
    SysColorTableChanged(table);
    return 1;
}

}  // extern "C"
