// The PNG codec: glue over libpng that reads from a cursor and appends to a buffer, routes
// the library's memory through the toolkit and its fatal errors to a jump point, and carries
// gamma, background, transparency, pixel aspect and offset into the image and its records.
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstring>

#include "display/codecs/codec_bytes.h"
#include "tessera/internal/display.h"

using namespace tessera::codecs;

namespace {

// The library's procedures. A fatal error jumps back to the codec; nothing is printed.
// A failure returns null: the library raises "Out of memory." itself where it must have the
// block, and copes where it can (creating the info structure outside any jump point).
png_voidp DT_png_malloc(png_structp, png_alloc_size_t size) {
    // A size past 32 bits is refused before the cast, which would otherwise turn 0x100000010 into
    // a request for 16 bytes.
    return size <= 0xFFFFFFFFu ? MemoryAllocate(uint32_t(size)) : nullptr;
}
void DT_png_free(png_structp, png_voidp block) {
    if (block) MemoryDeallocate(block);
}
// The io pointer is the cursor that DecodeSteps handed to png_set_read_fn. The library needs
// exactly count bytes, so a short read is fatal, and png_error doesn't return.
void DT_png_read_data(png_structp png, png_bytep bytes, png_size_t count) {
    auto* cursor = static_cast<DT_Buffer*>(png_get_io_ptr(png));
    if (count > 0xFFFFFFFFu || DT_BufferRead(cursor, bytes, uint32_t(count)) != 0)
        png_error(png, "Read Error");
}
// A failed append becomes a fatal library error, which ends EncodeSteps through its jump point.
void DT_png_write_data(png_structp png, png_bytep bytes, png_size_t count) {
    auto* out = static_cast<DT_Buffer*>(png_get_io_ptr(png));
    if (count > 0xFFFFFFFFu || DT_BufferWrite(out, bytes, uint32_t(count)) != 0)
        png_error(png, "Write Error");
}
void DT_png_flush(png_structp) {}
// libpng requires that an error procedure not return. The jump lands at the setjmp of DecodeSteps
// or EncodeSteps, and the message is dropped.
void DT_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void DT_png_warning(png_structp, png_const_charp) {}

// Everything a decoding holds, in the caller's frame so that it survives a jump.
struct PngDecode {
    DT_Buffer* cursor;
    png_structp png = nullptr;
    png_infop info = nullptr;
    DT_Image image = nullptr;
    DT_Image mask = nullptr;
    // True exactly while image and mask are locked, so that the cleanup in PNG_Decode unlocks them
    // once or not at all.
    bool locked = false;
    // The array belongs to the decoding; the rows it points at are the image's own pixels.
    png_bytep* rows = nullptr;
};

// Width and height from the IHDR that must open the file: -7301 past the image limits,
// before the library sees them.
TSError CheckHeaderSize(const DT_Buffer* cursor) {
    // 24 bytes cover the signature (8), the chunk's length and type (4 + 4), and the width and
    // height (4 + 4).
    if (cursor->size - cursor->position < 24) return kTSNoError;  // the library reports it
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*cursor->data) + cursor->position;
    if (std::memcmp(p + 12, "IHDR", 4) != 0) return kTSNoError;
    auto be32 = [](const uint8_t* q) {
        return (uint32_t(q[0]) << 24) | (uint32_t(q[1]) << 16) | (uint32_t(q[2]) << 8) | q[3];
    };
    const uint32_t width = be32(p + 16), height = be32(p + 20);
    if (width == 0 || height == 0) return kTSNoError;  // the library refuses these as corrupt
    return FitsImageLimits(width, height) ? TSError(kTSNoError) : TSError(kDTErrFormat);
}

void GrayRamp(DT_Palette* palette, uint32_t depth) {
    // Depth must be 1 to 8: at 0 the division fails, and above 8 the ramp would overrun the
    // palette. Depth 2 gives a step of 85 and the grays 0, 85, 170 and 255.
    const uint32_t n = 1u << depth, step = 255 / (n - 1);
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t v = uint8_t(i * step);
        palette->colors[i] = DT_Color{255, v, v, v};
    }
    palette->count = n;
}

void ReadBackground(png_structp png, png_infop info, int colorType, DT_FileInfo* out) {
    png_color_16p bg;
    // Without a bKGD chunk the record keeps its defaults, hasBackground included.
    if (!png_get_bKGD(png, info, &bg)) return;
    out->hasBackground = 1;
    // Palette files have the colour bit too; for them the library has already looked up the
    // background's index and filled in red, green and blue.
    if (colorType & PNG_COLOR_MASK_COLOR)
        out->background = DT_Color{255, uint8_t(bg->red), uint8_t(bg->green), uint8_t(bg->blue)};
    else
        out->background = DT_Color{255, uint8_t(bg->gray), uint8_t(bg->gray), uint8_t(bg->gray)};
}

// Settles the gamma in order of preference: an sRGB chunk, then a gAMA chunk, then an assumed 2.2.
// The last two ask the library to correct samples for a display gamma of 1.7, whether or not the
// caller wants a record. Must run after png_read_info, which supplies the chunks, and before
// png_read_update_info, which fixes the transformations.
void AskGamma(png_structp png, png_infop info, DT_FileInfo* out) {
    int intent;
    double gamma = 0;
    if (png_get_sRGB(png, info, &intent)) {
        png_set_sRGB(png, info, intent);
        if (out) out->gamma = 2.2;
    } else if (png_get_gAMA(png, info, &gamma) && gamma > 0) {
        // The file stores the encoding exponent and the record its inverse, so 0.45455 is recorded
        // as about 2.2. The test for a positive value above keeps 1 / gamma finite.
        png_set_gamma(png, 1.7, gamma);
        if (out) out->gamma = 1 / gamma;
    } else {
        png_set_gamma(png, 1.7, 1 / 2.2);
        if (out) out->gamma = 2.2;
    }
}

// The palette of a palette file: 2^depth entries, the file's first with their tRNS
// alphas, the rest opaque black; the key entry (the first of the lowest alpha) in alpha.
TSError ReadPalette(png_structp png, png_infop info, int depth, DT_Palette* palette,
                    DT_AlphaInfo* alpha) {
    png_colorp colors;
    int count = 0;
    if (!png_get_PLTE(png, info, &colors, &count)) return kDTErrSystem;
    // Sized by depth rather than by the file's count, so that any index a pixel can hold has a
    // colour. A 4-bit file with 10 colours gets 16 entries, the last 6 black.
    const uint32_t n = 1u << depth;
    for (uint32_t i = 0; i < n; i++)
        palette->colors[i] = i < uint32_t(count)
                                 ? DT_Color{255, colors[i].red, colors[i].green, colors[i].blue}
                                 : DT_Color{255, 0, 0, 0};
    palette->count = n;
    png_bytep trans;
    int transCount = 0;
    png_color_16p transColor;
    // Without transparency the palette stays opaque and the alpha record is left as the caller set
    // it.
    if (!png_get_tRNS(png, info, &trans, &transCount, &transColor) || transCount < 1) return kTSNoError;
    uint32_t key = 0;
    for (uint32_t i = 0; i < uint32_t(transCount) && i < n; i++) {
        palette->colors[i].alpha = trans[i];
        // The strict comparison keeps the earliest of equal alphas: 255, 0, 0 makes entry 1 the
        // key.
        if (trans[i] < trans[key]) key = i;
    }
    // If even the lowest alpha is 255 nothing is transparent, and no colour key is reported.
    if (alpha && trans[key] < 255) {
        const DT_Color& c = palette->colors[key];
        *alpha = DT_AlphaInfo{kDTAlphaColorKey, uint8_t(key), c.red, c.green, c.blue};
    }
    return kTSNoError;
}

// Pixel aspect: the new size, or false to keep the image as it is.
bool AspectSize(png_structp png, png_infop info, uint32_t width, uint32_t height,
                uint32_t* newWidth, uint32_t* newHeight) {
    png_uint_32 xppu, yppu;
    int unit;
    // Zero densities are turned away here because the ratio and its inverse both divide by them.
    if (!png_get_pHYs(png, info, &xppu, &yppu, &unit) || xppu == 0 || yppu == 0) return false;
    const float r = float(yppu) / float(xppu);
    // Only the axis with the lower density is stretched; neither factor is below 1. With 2000
    // pixels per unit across and 1000 down, r is 0.5, ax is 1 and ay is 2, so the image becomes
    // twice as tall.
    const double ax = r > 1 ? r : 1, ay = 1 / r > 1 ? 1 / r : 1;
    double sx, sy;
    // Without a unit only the ratio of the two densities means anything.
    if (unit == PNG_RESOLUTION_UNKNOWN) {
        sx = ax, sy = ay;
    } else if (unit == PNG_RESOLUTION_METER) {
        // 2835 pixels per metre is 72 per inch rounded to a whole number, and the formula would
        // give slightly more than 1. Taking it as exactly 1 lets the test below recognise such a
        // file as needing no resize.
        sx = xppu == 2835 ? 1 : xppu * 0.0254 / 72;
        sy = yppu == 2835 ? 1 : yppu * 0.0254 / 72;
    } else {
        return false;
    }
    if (sx == 1 && sy == 1) return false;
    // Rounds to the nearest whole pixel (1.5 times 101 gives 152) and clamps to 32 bits, so that
    // the later conversion to uint32_t is defined.
    auto extent = [](double scale, uint32_t size) {
        const double v = scale * size + 0.5;
        return v < 0 ? 0.0 : v > 4294967295.0 ? 4294967295.0 : std::trunc(v);
    };
    double w = extent(sx, width), h = extent(sy, height);
    // A result over 4095 on either side drops the resolution and corrects the pixel shape alone.
    // For square pixels that would change nothing, so the image is kept: 3000 pixels at 5670 per
    // metre would become 6001 and stay 3000.
    if (w > 4095 || h > 4095) {
        if (ax == 1 && ay == 1) return false;
        w = extent(ax, width), h = extent(ay, height);
        if (w > 4095 || h > 4095) return false;
    }
    // A tiny resolution would leave nothing of the image.
    if (w < 1 || h < 1) return false;
    *newWidth = uint32_t(w), *newHeight = uint32_t(h);
    // Rounding can bring back the original size, in which case there is nothing to do.
    return *newWidth != width || *newHeight != height;
}

// Offset in points or pixels: false when there is none.
bool ImageOffset(png_structp png, png_infop info, int32_t* dx, int32_t* dy) {
    png_int_32 x, y;
    int unit;
    if (!png_get_oFFs(png, info, &x, &y, &unit)) return false;
    // An inch is 25400 micrometres or 72 points, so 12700 becomes 36.
    if (unit == PNG_OFFSET_MICROMETER) {
        *dx = int32_t(std::trunc(x * 72.0 / 25400 + 0.5));
        *dy = int32_t(std::trunc(y * 72.0 / 25400 + 0.5));
    } else if (unit == PNG_OFFSET_PIXEL) {
        *dx = x, *dy = y;
    } else {
        return false;
    }
    return *dx != 0 || *dy != 0;
}

// Gives image and mask new bounds, unlocking them around the resize and locking them again. The
// flag is cleared in between, so an early return leaves PNG_Decode nothing to unlock. Row
// addresses taken before the call must not be used after it.
TSError Reshape(PngDecode* d, const DT_Rect& bounds) {
    DT_ImageUnlock(d->image, d->mask);
    d->locked = false;
    if (TSError err = DT_ImageResize(d->image, d->mask, &bounds)) return err;
    if (TSError err = DT_ImageLock(d->image, d->mask, nullptr, nullptr)) return err;
    d->locked = true;
    return kTSNoError;
}

// The decoding proper. A fatal library error returns -7302 here; what it made stays in d.
TSError DecodeSteps(PngDecode* d, bool wantMask, DT_AlphaInfo* alpha, DT_FileInfo* fileInfo) {
    png_structp png = d->png;
    png_infop info = d->info;
    // Has to precede the library calls below, since their fatal errors jump here. The jump point
    // is valid only while this function is running, and locals changed since setjmp can't be
    // relied on after a jump, which is why resources are recorded in d as soon as they exist.
    if (setjmp(png_jmpbuf(png))) return kDTErrData;
    png_set_user_limits(png, 32767, 32767);
    png_set_read_fn(png, d->cursor, DT_png_read_data);
    png_read_info(png, info);
    png_uint_32 width, height;
    int depth, colorType, interlace;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    // Repeated with the library's own numbers, because CheckHeaderSize lets through files whose
    // start it can't interpret.
    if (!FitsImageLimits(width, height)) return kDTErrFormat;
    if (fileInfo) {
        fileInfo->format = kDTFilePNG;
        ReadBackground(png, info, colorType, fileInfo);
    }
    AskGamma(png, info, fileInfo);

    // A single transparent colour becomes a full alpha channel, and setting the alpha bit sends
    // gray and RGB files to the cases for files with alpha. Palette files are left out:
    // ReadPalette puts their tRNS values into the entries.
    if ((colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_RGB) &&
        png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
        colorType |= PNG_COLOR_MASK_ALPHA;
    }
    DT_Palette palette;
    // A count of zero means a direct image; it makes the creation below pass no palette.
    palette.count = 0;
    int32_t format = kDTFormat8888;
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
        // Packing spreads small pixels to one byte each without scaling them, so a 2-bit pixel
        // stays 0 to 3 and indexes a ramp of four grays.
        if (depth < 8) png_set_packing(png);
        // Depth is lowered as well, so that GrayRamp builds 256 entries and not 65536.
        if (depth == 16) png_set_strip_16(png), depth = 8;
        GrayRamp(&palette, uint32_t(depth));
        format = kDTFormat8;
        break;
    case PNG_COLOR_TYPE_PALETTE:
        if (TSError err = ReadPalette(png, info, depth, &palette, alpha)) return err;
        if (depth < 8) png_set_packing(png);
        format = kDTFormat8;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        if (depth == 16) png_set_strip_16(png);
        if (!png_get_valid(png, info, PNG_INFO_tRNS)) png_set_filler(png, 255, PNG_FILLER_AFTER);
        // Red, green and blue come out equal, so this case needs no png_set_bgr to match the
        // image's byte order.
        png_set_gray_to_rgb(png);
        break;
    default:  // RGB, with or without alpha
        if (depth == 16) png_set_strip_16(png);
        // The 8888 image is filled as blue, green, red, alpha in memory.
        png_set_bgr(png);
        // Makes RGB pixels four bytes wide and opaque. Rows that already have an alpha channel
        // keep theirs.
        png_set_filler(png, 255, PNG_FILLER_AFTER);
        break;
    }
    const bool hasAlpha = colorType & PNG_COLOR_MASK_ALPHA;
    // Must be asked for before png_read_update_info. The pass count goes unused because
    // png_read_image runs the passes itself.
    const int passes = png_set_interlace_handling(png);
    (void)passes;
    // Puts the requested transformations into effect; from here on a row holds one byte per index
    // or four per direct pixel.
    png_read_update_info(png, info);

    const DT_Rect bounds{0, 0, int32_t(width), int32_t(height)};
    d->image = DT_ImageCreate(&bounds, format, palette.count ? &palette : nullptr);
    if (!d->image) return kTSErrMemory;
    // If the caller takes no mask, the alpha stays only in the fourth byte of the image's pixels.
    if (hasAlpha && wantMask) {
        d->mask = DT_ImageCreate(&bounds, kDTFormat8, &gDT_AlphaPalette);
        if (!d->mask) return kTSErrMemory;
        if (alpha) *alpha = DT_AlphaInfo{kDTAlphaBitmap, 255, 0, 0, 0};
    }
    DT_ImageInfo locked;
    if (TSError err = DT_ImageLock(d->image, d->mask, &locked, nullptr)) return err;
    d->locked = true;
    d->rows = static_cast<png_bytep*>(MemoryAllocate(height * uint32_t(sizeof(png_bytep))));
    if (!d->rows) return kTSErrMemory;
    auto* base = static_cast<uint8_t*>(locked.baseAddress);
    // Steps by rowBytes, as locked rows may be longer than their pixels. The library then decodes
    // straight into the image.
    for (uint32_t y = 0; y < height; y++) d->rows[y] = base + size_t(y) * uint32_t(locked.rowBytes);
    png_read_image(png, d->rows);
    // Reads on to the end of the file, so damage after the pixels also fails the decoding. Without
    // an info structure, the chunks found there are not kept.
    png_read_end(png, nullptr);

    // A mask exists only for files with alpha, which are always four bytes per pixel here, so byte
    // 3 is the alpha. The copy has to come before any Reshape, while the row addresses still hold.
    if (d->mask) {
        auto* maskBase = static_cast<uint8_t*>(locked.maskBaseAddress);
        for (uint32_t y = 0; y < height; y++) {
            const uint8_t* from = d->rows[y];
            uint8_t* to = maskBase + size_t(y) * uint32_t(locked.maskRowBytes);
            for (uint32_t x = 0; x < width; x++) to[x] = from[4 * x + 3];
        }
    }
    uint32_t newWidth, newHeight;
    // The aspect comes before the offset: its rectangle starts at 0, 0 and would undo a move made
    // earlier. The offset then shifts whatever rectangle the image has by now, and is not scaled
    // with it.
    if (AspectSize(png, info, width, height, &newWidth, &newHeight)) {
        if (TSError err = Reshape(d, DT_Rect{0, 0, int32_t(newWidth), int32_t(newHeight)})) return err;
    }
    int32_t dx, dy;
    if (ImageOffset(png, info, &dx, &dy)) {
        DT_Rect moved;
        DT_ImageGetRect(d->image, &moved);
        DT_RectOffset(&moved, dx, dy);
        if (TSError err = Reshape(d, moved)) return err;
    }
    return kTSNoError;
}

// Everything an encoding holds, in the caller's frame.
struct PngEncode {
    DT_Buffer* out;
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Used only when the image's rows can go to the library directly.
    png_bytep* rows = nullptr;
    // One row of four-byte pixels, used only for the other direct layouts.
    uint8_t* converted = nullptr;
};

// Palette files need every index used to fit the bit depth.
uint32_t PaletteEntriesUsed(DT_Image image, const DT_ImageInfo& locked, uint32_t count) {
    const int32_t width = locked.bounds.right - locked.bounds.left;
    const int32_t height = locked.bounds.bottom - locked.bounds.top;
    const auto* base = static_cast<const uint8_t*>(locked.baseAddress);
    // Finds the highest index in the pixels and returns at least the palette's count: with 10
    // colours and a pixel of 20 the result is 21. The scan stops after the first row containing
    // 255, as nothing can exceed it. Pixels must be one byte each.
    uint32_t highest = 0;
    for (int32_t y = 0; y < height && highest < 255; y++)
        for (int32_t x = 0; x < width; x++)
            if (base[size_t(y) * uint32_t(locked.rowBytes) + x] > highest)
                highest = base[size_t(y) * uint32_t(locked.rowBytes) + x];
    (void)image;
    return highest + 1 > count ? highest + 1 : count;
}

TSError EncodeSteps(PngEncode* e, DT_Image image, const DT_ImageInfo& locked, const DT_FileInfo* fileInfo) {
    png_structp png = e->png;
    png_infop info = e->info;
    // Library errors below land here; the arrays are held in e so that PNG_Encode can still free
    // them.
    if (setjmp(png_jmpbuf(png))) return kDTErrData;
    png_set_write_fn(png, e->out, DT_png_write_data, DT_png_flush);
    const uint32_t width = uint32_t(locked.bounds.right - locked.bounds.left);
    const uint32_t height = uint32_t(locked.bounds.bottom - locked.bounds.top);
    const bool indexed = locked.bytesPerPixel == 1;
    int depth = 8;
    if (indexed) {
        const uint32_t used = PaletteEntriesUsed(image, locked, locked.palette->count);
        // Picks the smallest depth that holds the indices: 5 entries need 4 bits, 17 need 8.
        depth = used <= 2 ? 1 : used <= 4 ? 2 : used <= 16 ? 4 : 8;
    }
    const bool interlaced = fileInfo && fileInfo->interlaced;
    png_set_IHDR(png, info, width, height, depth, indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (indexed) {
        png_color plte[256];
        // The palette is written at the full size of the depth, 16 entries even when 5 are used,
        // so no index the depth allows lacks a colour.
        const uint32_t n = 1u << depth;
        for (uint32_t i = 0; i < n; i++) {
            const DT_Color& c = locked.palette->colors[i];
            plte[i] = png_color{c.red, c.green, c.blue};
        }
        png_set_PLTE(png, info, plte, int(n));
    } else {
        // Records how many bits of each sample are real: a 5-5-5 image is written with 8-bit
        // samples of which 5 are significant. For an RGB file the library uses only the red, green
        // and blue members.
        png_color_8 sig{locked.bits[1], locked.bits[2], locked.bits[3], uint8_t(locked.depth), 0};
        png_set_sBIT(png, info, &sig);
    }
    // The inverse of what AskGamma does: 2.2 is stored as about 0.4545. Gammas of 0 and 1 write no
    // chunk, and skipping 0 also avoids the division.
    if (fileInfo && fileInfo->gamma != 1 && fileInfo->gamma != 0) png_set_gAMA(png, info, 1 / fileInfo->gamma);
    png_write_info(png, info);
    if (!indexed) {
        // Rows are supplied as blue, green, red and a fourth byte. These two requests swap them to
        // the file's order and drop the fourth byte, so no alpha is written.
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    }
    // Indices are supplied one per byte and packed to the file's depth; at depth 8 this changes
    // nothing.
    png_set_packing(png);
    // The count matters only to the converting branch, since png_write_image repeats the rows for
    // each pass itself.
    const int passes = interlaced ? png_set_interlace_handling(png) : 1;

    auto* base = static_cast<uint8_t*>(locked.baseAddress);
    // Four-byte pixels laid out blue, green, red, alpha in memory go to the library as they
    // lie; any other direct layout through one converted row.
    const bool asTheyLie = indexed || (locked.bytesPerPixel == 4 && locked.shifts[1] == 16 &&
                                       locked.shifts[2] == 8 && locked.shifts[3] == 0 &&
                                       locked.bits[1] == 8);
    if (asTheyLie) {
        e->rows = static_cast<png_bytep*>(MemoryAllocate(height * uint32_t(sizeof(png_bytep))));
        if (!e->rows) return kTSErrMemory;
        for (uint32_t y = 0; y < height; y++) e->rows[y] = base + size_t(y) * uint32_t(locked.rowBytes);
        png_write_image(png, e->rows);
    } else {
        e->converted = static_cast<uint8_t*>(MemoryAllocate(width * 4));
        if (!e->converted) return kTSErrMemory;
        // An interlaced file needs the whole image again for every pass; the library picks out the
        // pixels that belong to it. Conversion is repeated too, because only one row is held.
        for (int pass = 0; pass < passes; pass++) {
            for (uint32_t y = 0; y < height; y++) {
                for (uint32_t x = 0; x < width; x++) {
                    DT_Color c;
                    DT_ImageGetRawColor(image, nullptr, int32_t(x), int32_t(y), &c);
                    uint8_t* p = e->converted + 4 * x;
                    // The same byte order as in the direct branch, so the transformations
                    // requested above suit both.
                    p[0] = c.blue, p[1] = c.green, p[2] = c.red, p[3] = c.alpha;
                }
                png_bytep row = e->converted;
                png_write_rows(png, &row, 1);
            }
        }
    }
    png_write_end(png, info);
    return kTSNoError;
}

}  // namespace

extern "C" {

uint8_t PNG_CheckFileType(const uint8_t* head, uint32_t length) {
    // Four bytes of the signature are enough to recognise the type; the library checks the rest
    // when it reads the file.
    return length >= 4 && png_sig_cmp(head, 0, 4) == 0;
}

TSError PNG_Decode(DT_Buffer* cursor, DT_Image* image, DT_Image* mask, DT_AlphaInfo* alpha,
                   DT_FileInfo* info) {
    *image = nullptr;
    // The outputs are cleared first, so an early return leaves no stale image or mask.
    if (mask) *mask = nullptr;
    if (alpha) DT_AlphaInfoDefaults(alpha);
    if (info) DT_FileInfoDefaults(info);
    // Runs before anything is allocated, so it can return without cleaning up.
    if (TSError err = CheckHeaderSize(cursor)) return err;

    PngDecode d{cursor};
    d.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, DT_png_error, DT_png_warning,
                                     nullptr, DT_png_malloc, DT_png_free);
    if (d.png) d.info = png_create_info_struct(d.png);
    // DecodeSteps needs both structures, since its jump point lives in the first. If either is
    // missing, memory ran out.
    TSError err = d.png && d.info ? DecodeSteps(&d, mask != nullptr, alpha, info) : kTSErrMemory;
    // Also frees the info structure. DecodeSteps has returned by now, so nothing may raise a
    // library error through its jump point any more.
    if (d.png) png_destroy_read_struct(&d.png, d.info ? &d.info : nullptr, nullptr);
    MemoryDeallocate(d.rows);
    // Decided by the flag, not by the error: a failed Reshape can leave the image unlocked.
    if (d.locked) DT_ImageUnlock(d.image, d.mask);
    // A partly decoded image is not handed out, and the records go back to their defaults because
    // DecodeSteps may have filled them before failing.
    if (err) {
        DT_ImageDispose(d.image);
        DT_ImageDispose(d.mask);
        if (alpha) DT_AlphaInfoDefaults(alpha);
        if (info) DT_FileInfoDefaults(info);
        return err;
    }
    *image = d.image;
    // Null for a file without alpha. When the caller passed no mask pointer none was created, so
    // none is lost here.
    if (mask) *mask = d.mask;
    return kTSNoError;
}

TSError PNG_Encode(DT_Buffer* out, DT_Image image, DT_Image mask, const DT_AlphaInfo*,
                   const DT_FileInfo* info) {
    DT_ImageInfo locked;
    // Nothing but the buffer needs attention yet, so this failure returns directly.
    if (TSError err = DT_ImageLock(image, mask, &locked, nullptr)) {
        DT_BufferReset(out);
        return err;
    }
    PngEncode e{out};
    e.png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, DT_png_error, DT_png_warning,
                                      nullptr, DT_png_malloc, DT_png_free);
    if (e.png) e.info = png_create_info_struct(e.png);
    TSError err = e.png && e.info ? EncodeSteps(&e, image, locked, info) : kTSErrMemory;
    if (e.png) png_destroy_write_struct(&e.png, e.info ? &e.info : nullptr);
    MemoryDeallocate(e.rows);
    MemoryDeallocate(e.converted);
    // Unlocked only after the encoding has ended, since the rows passed to the library pointed
    // into the locked pixels.
    DT_ImageUnlock(image, mask);
    // Whatever was written before the failure is discarded, so the caller never receives half a
    // file.
    if (err) DT_BufferReset(out);
    return err;
}

}  // extern "C"
