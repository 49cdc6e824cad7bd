// Palettes, colour tables and the 4096-entry nearest-colour (inverse) tables built
// from either.
#include <cstring>

#include "platform/sys_color_table.h"
#include "platform/sys_pixel_format.h"
#include "tessera/internal/display.h"

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// For each cell (r4, g4, b4) the entry nearest to (r4 x 17, g4 x 17, b4 x 17) in squared
// distance, the first of equals; no entries give a table of zeros.
void BuildInverse(uint8_t* inverse, const Rgb* colors, uint32_t count) {
    if (count == 0) {
        std::memset(inverse, 0, 4096);
        return;
    }
    for (uint32_t cell = 0; cell < 4096; ++cell) {
        const int r = int((cell >> 8) & 15) * 17, g = int((cell >> 4) & 15) * 17,
                  b = int(cell & 15) * 17;
        int best = 0;
        int bestDistance = 1 << 30;
        for (uint32_t i = 0; i < count; ++i) {
            const int dr = colors[i].r - r, dg = colors[i].g - g, db = colors[i].b - b;
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) {
                bestDistance = d;
                best = int(i);
                if (d == 0) break;
            }
        }
        inverse[cell] = static_cast<uint8_t>(best);
    }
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
