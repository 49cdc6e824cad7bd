// Converting an image to another pixel format or palette in place, making it
// raw-compatible with a model, and rotating part of an 8-bit image's palette.
#include <cstring>

#include "platform/sys_color_table.h"
#include "platform/sys_pixel_format.h"
#include "platform/sys_pixmap.h"
#include "tessera/internal/display.h"

namespace {

// Changes an image's format, palette or colour order while the caller's handle stays the same. A
// remap from 8-bit to 8-bit rewrites the indices where they are; a change of layout draws into a
// fresh image and then swaps that in. The public calls refuse a locked image. Whenever colours
// change, the palette, inverse table, pixel map table, seed and stamp are updated together,
// because the next lock rereads the table if its seed differs from the record's. During a remap
// gInTempMem is zero, and it is restored on every return.
struct NoTempMemory {
    uint8_t saved = gInTempMem;
    NoTempMemory() { gInTempMem = 0; }
    ~NoTempMemory() { gInTempMem = saved; }
};

CTabHandle TableOf(const DT_ImageRecord* r) { return r->pixMap ? r->pixMap->pmTable : nullptr; }

// An unknown format yields -1, which equals no valid pixel size. Size alone is not enough: formats
// 15 and 16 both take two bytes but differ in alpha bits, and the two 32-bit orders differ only in
// shifts.
bool SameLayout(const DT_ImageRecord* r, int32_t format) {
    DT_ImageRecord want{};
    if (_DT_ImageCalcFormat(format, &want.reserved, want.bits, want.shifts, want.masks, want.multipliers) !=
        r->bytesPerPixel)
        return false;
    return std::memcmp(want.bits, r->bits, 4) == 0 && std::memcmp(want.shifts, r->shifts, 4) == 0;
}

// An 8-bit image to another palette: every pixel takes the new palette's nearest entry.
TSError RemapIndices(DT_Image image, DT_AlphaInfo* alpha, const DT_Palette* palette) {
    DT_ImageRecord* r = _DT_ImageGetImage(image);
    // Locked first, so that the first lock's check of the colour table does not read
    // the old colours back over the new ones.
    TSError err = DT_ImageLock(image, nullptr, nullptr, nullptr);
    if (err != kTSNoError) return err;
    _DT_ImageRestoreInverse(r);
    uint8_t inverse[4096];
    _DT_PaletteToInverse(inverse, palette);
    uint8_t map[256];
    // Built while the record still holds the old palette: old index to colour to nearest new
    // index. Once the palette is overwritten below, the old colours are gone.
    for (int i = 0; i < 256; ++i) {
        const DT_Color& c = r->palette.colors[i];
        map[i] = inverse[SysInverseIndex(c.red, c.green, c.blue)];
    }
    std::memcpy(r->inverse, inverse, sizeof inverse);
    r->palette = *palette;
    CTabHandle table = TableOf(r);
    if (table) {
        _DT_PaletteToMacCTab(table, palette);
        if (alpha && alpha->mode == kDTAlphaColorKey) _DT_MacCTabPrepareKeyColor(table, alpha->level);
        // Taking the table's seed keeps the next lock from seeing a change and rebuilding.
        r->colorSeed = table->seed;
    }
    // An 8-bit image gets a new number here, so it no longer matches images that shared its old
    // stamp.
    r->stamp = _DT_ImageCalcStamp(r);
    const int64_t width = int64_t(r->bounds.right) - r->bounds.left;
    const int64_t height = int64_t(r->bounds.bottom) - r->bounds.top;
    for (int64_t y = 0; y < height; ++y) {
        uint8_t* p = r->baseAddress + y * r->rowBytes;
        for (int64_t x = 0; x < width; ++x) p[x] = map[p[x]];
    }
    // The key follows its pixels: if old index 5 became 12, level becomes 12.
    if (alpha && alpha->mode == kDTAlphaColorKey) alpha->level = map[alpha->level];
    DT_ImageUnlock(image, nullptr);
    return kTSNoError;
}

}  // namespace

// Converts image and rewrites alpha's key to suit the new format. A null palette means the default
// one for 8-bit. If creating or filling the new image fails, the old pixels stay in place.
TSError DT_ImageRemap(DT_Image image, DT_Image mask, DT_AlphaInfo* alpha, int32_t format,
                      const DT_Palette* palette) {
    DT_ImageRecord* r = _DT_ImageGetImage(image);
    if (!r) return kTSErrParam;
    if (r->lockCount != 0) return kDTErrLocked;
    NoTempMemory scope;
    if (format == kDTFormat8 && !palette) palette = &gDT_DefaultPalette;
    if (format == kDTFormat8 && r->bytesPerPixel == 1) return RemapIndices(image, alpha, palette);
    // Only direct targets can match here, since 8-bit to 8-bit has already returned.
    if (SameLayout(r, format)) return kTSNoError;

    DT_Image fresh = DT_ImageCreate(&r->bounds, format, palette);
    if (!fresh) return kTSErrMemory;
    DT_ImageRecord* n = _DT_ImageGetImage(fresh);
    TSError err;
    if (alpha && alpha->mode == kDTAlphaColorKey) {
        if (r->bytesPerPixel == 1 && TableOf(r)) _DT_MacCTabPrepareKeyColor(TableOf(r), alpha->level);
        // The key case copies without mask or alpha, so key-coloured pixels arrive as ordinary
        // pixels and can still be recognised afterwards.
        err = DT_ImageCopy(fresh, nullptr, 1, image, nullptr, nullptr, nullptr);
        if (err == kTSNoError && r->bytesPerPixel == 1) {
            // Leaving 8-bit turns the key index into its colour, read before the swap below
            // replaces this palette.
            const DT_Color key = r->palette.colors[alpha->level];
            alpha->keyRed = key.red;
            alpha->keyGreen = key.green;
            alpha->keyBlue = key.blue;
            alpha->level = 0;
        } else if (err == kTSNoError && n->bytesPerPixel == 1) {
            // Going to 8-bit does the reverse: the key colour becomes its nearest index in the new
            // palette.
            alpha->level = n->inverse[SysInverseIndex(alpha->keyRed, alpha->keyGreen, alpha->keyBlue)];
        }
    } else {
        err = DT_ImageCopy(fresh, nullptr, 1, image, mask, alpha, nullptr);
    }
    if (err != kTSNoError) {
        DT_ImageDispose(fresh);
        return err;
    }
    _DT_ImageReplace(image, fresh);
    DT_ImageDispose(fresh);
    return kTSNoError;
}

TSError DT_ImageRemapLike(DT_Image image, DT_Image mask, DT_AlphaInfo* alpha, DT_Image model) {
    DT_ImageRecord* r = _DT_ImageGetImage(image);
    DT_ImageRecord* m = _DT_ImageGetImage(model);
    if (!r || !m) return kTSErrParam;
    if (r->lockCount != 0) return kDTErrLocked;
    // The channel widths become the nibbles of the format code: 1, 5, 5, 5 gives 0x1555.
    const int32_t format = m->bytesPerPixel == 1
                               ? int32_t(kDTFormat8)
                               : (int32_t(m->bits[0]) << 12) | (int32_t(m->bits[1]) << 8) |
                                     (int32_t(m->bits[2]) << 4) | int32_t(m->bits[3]);
    TSError err = DT_ImageRemap(image, mask, alpha, format, m->bytesPerPixel == 1 ? &m->palette : nullptr);
    if (err != kTSNoError) return err;
    // An 8-bit remap has just drawn a number of its own, which could not equal the model's, so the
    // stamp is copied. Table and record get the same seed, so the next lock finds no change.
    r->stamp = m->stamp;
    if (CTabHandle modelTable = TableOf(m)) {
        if (CTabHandle table = TableOf(r)) table->seed = modelTable->seed;
        r->colorSeed = modelTable->seed;
    }
    return kTSNoError;
}

// Rotates the colours of a table range and leaves the pixels alone. Positive steps move colours to
// higher indices, and the last one wraps to the front.
TSError DT_ImageCyclePalette(DT_Image image, int32_t first, int32_t count, int32_t steps) {
    DT_ImageRecord* r = _DT_ImageGetImage(image);
    if (!r) return kTSErrParam;
    if (r->lockCount != 0) return kDTErrLocked;
    if (count == 0 || steps == 0) return kTSNoError;
    CTabHandle table = TableOf(r);
    // The range [first, first + count) must lie inside an 8-bit image's colour table.
    if (r->bytesPerPixel != 1 || !table || first < 0 || count < 0 ||
        int64_t(first) + count > int64_t(SysColorTableCount(table)))
        return kTSErrParam;
    // Widened before negating, since the lowest int32_t has no positive counterpart. Whole turns
    // drop out: with count 4, steps -6 leaves two moves downward.
    const int64_t n = (steps < 0 ? -int64_t(steps) : int64_t(steps)) % count;
    SysColorSpec* range = table->table + first;
    for (int64_t k = 0; k < n; ++k) {
        if (steps > 0) {
            // Only rgb moves between entries. One positive step turns A B C D into D A B C.
            const RGBColor last = range[count - 1].rgb;
            for (int32_t i = count - 1; i > 0; --i) range[i].rgb = range[i - 1].rgb;
            range[0].rgb = last;
        } else {
            const RGBColor head = range[0].rgb;
            for (int32_t i = 0; i < count - 1; ++i) range[i].rgb = range[i + 1].rgb;
            range[count - 1].rgb = head;
        }
    }
    _DT_MacCTabToPalette(&r->palette, table, 0);
    _DT_ImageRestoreInverse(r);
    _DT_MacCTabToInverse(r->inverse, table);
    SysColorTableChanged(table);
    // Read after the table is reported changed, so the record holds the seed that the next lock
    // will compare.
    r->colorSeed = table->seed;
    r->stamp = _DT_ImageCalcStamp(r);
    return kTSNoError;
}
