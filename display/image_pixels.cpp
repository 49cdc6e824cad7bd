// Work on one image's pixels: tinting a rectangle, the opaque area as a region,
// and the raw accessors the codecs read and write rows with.
#include <algorithm>
#include <cstring>
#include <vector>

#include "display/blit_pixel.h"
#include "platform/sys_region.h"
#include "tessera/internal/display.h"

namespace {

// Tints, measures and copies the pixels of one image through the base address that exists only
// while the image is locked. Row numbers count from 0 at the top of the bounds, so callers holding
// bounds coordinates subtract bounds.top first. The accessors that handle one pixel or one row
// take a lock of their own when the base address is null and otherwise work under the caller's.
// One-byte pixels are read and written through the record's palette and inverse table, wider ones
// through blit::Layout.
uint8_t* RowOf(const DT_ImageRecord* image, int64_t y) { return image->baseAddress + y * image->rowBytes; }

// Locks image (with mask) unless it is locked already; the destructor undoes it.
struct UseLocked {
    DT_Image image, mask;
    // True only when this object took the lock, so the destructor leaves a lock held by the caller
    // alone.
    bool locked = false;
    UseLocked(DT_Image i, DT_Image m) : image(i), mask(m) {
        // A null base address stands for unlocked, because the last unlock clears it. When the
        // image is already locked the mask is not locked here, so a caller that holds the image
        // must hold the mask too.
        if (!_DT_ImageGetImage(i)->baseAddress) locked = DT_ImageLock(i, m, nullptr, nullptr) == kTSNoError;
    }
    ~UseLocked() {
        if (locked) DT_ImageUnlock(image, mask);
    }
    // Also false after a failed lock, since a failed pin sets the base address back to null.
    bool ok() const { return _DT_ImageGetImage(image)->baseAddress != nullptr; }
};

// A one-byte pixel returns its whole palette entry, alpha included; a direct format without alpha
// bits reports alpha 255.
DT_Color ColourAt(const DT_ImageRecord* image, const uint8_t* p) {
    if (image->bytesPerPixel == 1) return image->palette.colors[*p];
    const blit::Layout layout(image);
    const uint32_t w = SysLoadPixel(p, image->bytesPerPixel);
    const blit::Rgba c = layout.Colour(w);
    return DT_Color{uint8_t(image->bits[kSysAlpha] ? c.a : 255), uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)};
}

}  // namespace

// Moves each pixel toward the tint by alpha/256 of the difference, inside the part of rect that
// overlaps the bounds. A null rect means the whole image.
TSError DT_ImageBlend(DT_Image image, const DT_Rect* rect, const DT_Color* tint) {
    DT_ImageRecord* r = _DT_ImageGetImage(image);
    if (!r || !tint) return kTSErrParam;
    TSError err = DT_ImageLock(image, nullptr, nullptr, nullptr);
    if (err != kTSNoError) return err;
    const DT_Rect want = rect ? *rect : r->bounds;
    // With no overlap bottom is not above top, or right not above left, and the loops do nothing.
    const int64_t top = std::max(want.top, r->bounds.top), left = std::max(want.left, r->bounds.left);
    const int64_t bottom = std::min(want.bottom, r->bounds.bottom), right = std::min(want.right, r->bounds.right);
    // The step toward the tint for each difference -255 to 255, once per call.
    int32_t steps[511];
    // The shift works on the magnitude so that both directions round toward zero. At alpha 128 a
    // difference of -3 gives -384, then -(384 >> 8) = -1, where shifting the negative number would
    // give -2.
    for (int d = -255; d <= 255; ++d) {
        const int32_t product = d * int32_t(tint->alpha);
        steps[d + 255] = product < 0 ? -((-product) >> 8) : product >> 8;
    }
    const blit::Layout layout(r);
    const uint8_t t[3] = {tint->red, tint->green, tint->blue};
    for (int64_t y = top; y < bottom; ++y) {
        uint8_t* p = RowOf(r, y - r->bounds.top) + (left - r->bounds.left) * r->bytesPerPixel;
        for (int64_t x = left; x < right; ++x, p += r->bytesPerPixel) {
            if (r->bytesPerPixel == 1) {
                const DT_Color& c = r->palette.colors[*p];
                // A difference runs from -255 to 255, so adding 255 gives an index from 0 to 510.
                // Red 200 with tint 100 and alpha 128 reads the step for -100, which is -50, and
                // becomes 150. A step never passes the tint, so the sum stays within a byte.
                const uint8_t red = uint8_t(c.red + steps[t[0] - c.red + 255]);
                const uint8_t green = uint8_t(c.green + steps[t[1] - c.green + 255]);
                const uint8_t blue = uint8_t(c.blue + steps[t[2] - c.blue + 255]);
                *p = r->inverse[SysInverseIndex(red, green, blue)];
                continue;
            }
            const uint32_t w = SysLoadPixel(p, r->bytesPerPixel);
            // The bits under alphaOnes carry over from the old pixel; the loop below adds the
            // three colour channels.
            uint32_t out = w & layout.alphaOnes;
            for (int c = kSysRed; c <= kSysBlue; ++c) {
                // The channel is widened first so that the step table, made for 8-bit differences,
                // fits every format. The tint array has no alpha entry, hence c - 1.
                const int32_t v = int32_t(layout.Expand(w, c));
                out |= layout.Reduce(uint32_t(v + steps[t[c - 1] - v + 255]), c);
            }
            SysStorePixel(p, r->bytesPerPixel, out);
        }
    }
    DT_ImageUnlock(image, nullptr);
    return kTSNoError;
}

// Collects each row's opaque runs as boxes one pixel high, in the image's bounds coordinates, and
// builds the region from them. The caller owns the result; null means a missing image, an unusable
// mask, or a failed lock or allocation.
DT_Region DT_ImageGetMask(DT_Image image, DT_Image mask, const DT_AlphaInfo* alpha, uint8_t threshold) {
    DT_ImageRecord* r = _DT_ImageGetImage(image);
    if (!r) return nullptr;
    DT_Region result = DT_RegionCreate();
    if (!result) return nullptr;
    // Without alpha info, a mask is read as a bitmap and no mask means fully opaque.
    const uint32_t kind = alpha ? alpha->mode : mask ? uint32_t(kDTAlphaBitmap) : uint32_t(kDTAlphaIgnore);
    const uint32_t level = alpha ? alpha->level : 0;
    const bool needsMask = kind == kDTAlphaBitmap || kind == kDTAlphaCombined;
    // These cases need no pixels and so no lock. A uniform level counts as opaque only at 255;
    // level 254 gives an empty region, as does a kind beyond the colour key.
    bool whole = kind == kDTAlphaIgnore || (kind == kDTAlphaUniform && level == 255);
    bool empty = kind > kDTAlphaColorKey || (kind == kDTAlphaUniform && level != 255) ||
                 (kind == kDTAlphaCombined && level == 0);
    if (whole || empty) {
        if (whole) DT_SetRegionRect(result, &r->bounds);
        return result;
    }
    DT_ImageRecord* m = mask ? _DT_ImageGetImage(mask) : nullptr;
    const int64_t width = int64_t(r->bounds.right) - r->bounds.left;
    const int64_t height = int64_t(r->bounds.bottom) - r->bounds.top;
    // A mask the kind reads must cover the image.
    if (needsMask && (!m || int64_t(m->bounds.right) - m->bounds.left < width ||
                      int64_t(m->bounds.bottom) - m->bounds.top < height)) {
        DT_RegionDispose(result);
        return nullptr;
    }
    if (DT_ImageLock(image, needsMask ? mask : nullptr, nullptr, nullptr) != kTSNoError) {
        DT_RegionDispose(result);
        return nullptr;
    }
    const blit::Layout layout(r);
    // Without alpha info a mask byte is compared with the threshold; so is the alpha
    // of a palette entry.
    const uint32_t cut = alpha ? level : threshold;
    // Scales the 8-bit threshold to the alpha channel's width: 128 becomes 8 with four alpha bits
    // and 1 with one. With no alpha bits the max keeps the shift at 7 and the zero mask makes the
    // cut 0, so every pixel passes.
    const uint32_t alphaCut = (uint32_t(threshold) >> (8 - std::max<uint32_t>(r->bits[kSysAlpha], 1))) & r->masks[kSysAlpha];
    // The key colour is packed as the pixels are, so the loop compares whole values. In a 555
    // layout red 255 becomes 255 >> 3 = 31, shifted left by 10.
    const uint32_t key = r->bytesPerPixel == 1 || !alpha ? 0
                         : (((alpha->keyRed >> (8 - r->bits[kSysRed])) & r->masks[kSysRed]) << r->shifts[kSysRed]) |
                               (((alpha->keyGreen >> (8 - r->bits[kSysGreen])) & r->masks[kSysGreen]) << r->shifts[kSysGreen]) |
                               (((alpha->keyBlue >> (8 - r->bits[kSysBlue])) & r->masks[kSysBlue]) << r->shifts[kSysBlue]);
    std::vector<SysBox> runs;
    bool ok = true;
    for (int64_t y = 0; y < height && ok; ++y) {
        const uint8_t* p = RowOf(r, y);
        const uint8_t* mp = needsMask ? m->baseAddress + y * m->rowBytes : nullptr;
        int64_t start = -1;
        // The extra step at x == width is never opaque and closes a run that touches the right
        // edge. With bounds.left 10 and width 5, opaque pixels 2 to 4 give a box from 12 to 15.
        for (int64_t x = 0; x <= width; ++x) {
            bool opaque = false;
            if (x < width) {
                const uint8_t* px = p + x * r->bytesPerPixel;
                if (needsMask) {
                    // Mask pixels pair with image pixels from both top-left corners, whatever the
                    // two bounds' origins are.
                    opaque = mp[x] >= cut;
                } else if (kind == kDTAlphaInline) {
                    opaque = r->bytesPerPixel == 1 ? r->palette.colors[*px].alpha >= threshold
                                                   : ((SysLoadPixel(px, r->bytesPerPixel) >> r->shifts[kSysAlpha]) &
                                                      r->masks[kSysAlpha]) >= alphaCut;
                } else {  // key colour
                    // Here level is a palette index for one-byte images; wider pixels are compared
                    // only in the bits of colourMask.
                    opaque = r->bytesPerPixel == 1 ? *px != level
                                                   : (SysLoadPixel(px, r->bytesPerPixel) & layout.colourMask) != key;
                }
            }
            if (opaque && start < 0) start = x;
            if (!opaque && start >= 0) {
                runs.push_back(SysBox{int32_t(r->bounds.left + start), int32_t(r->bounds.top + y),
                                      int32_t(r->bounds.left + x), int32_t(r->bounds.top + y + 1)});
                start = -1;
            }
        }
    }
    // Must name the same mask as the lock did, or the mask's lock count would no longer balance.
    DT_ImageUnlock(image, needsMask ? mask : nullptr);
    if (!SysRegionSetBoxes(result, runs.data(), runs.size())) {
        DT_RegionDispose(result);
        return nullptr;
    }
    return result;
}

// Delivers a palette index for any depth: wider pixels go through their colour to the inverse
// table. x and y count from the top-left corner and are not checked against the bounds.
void DT_ImageGetRawPixel(DT_Image image, DT_Image mask, const DT_Palette* palette, int32_t x, int32_t y,
                         uint8_t* out) {
    DT_ImageRecord* r = _DT_ImageGetImage(image);
    if (palette && !(r->flags & (1u << kDTImageCallerInverse))) _DT_ImageUseCallerInverse(r, palette);
    UseLocked use(image, mask);
    // On a failed lock the output is left as it was.
    if (!use.ok()) return;
    const uint8_t* p = RowOf(r, y) + int64_t(x) * r->bytesPerPixel;
    if (r->bytesPerPixel == 1) {
        *out = *p;
        return;
    }
    const DT_Color c = ColourAt(r, p);
    *out = r->inverse[SysInverseIndex(c.red, c.green, c.blue)];
}

void DT_ImageGetRawColor(DT_Image image, DT_Image mask, int32_t x, int32_t y, DT_Color* out) {
    DT_ImageRecord* r = _DT_ImageGetImage(image);
    UseLocked use(image, mask);
    if (!use.ok()) return;
    *out = ColourAt(r, RowOf(r, y) + int64_t(x) * r->bytesPerPixel);
}

// Writes one full row of an 8-bit image; indices must hold as many bytes as the image is wide. A
// mask receives the palette alpha of each index and must be 8-bit and at least as wide.
void DT_ImageSetRawPixels(DT_Image image, DT_Image mask, int32_t y, const uint8_t* indices) {
    DT_ImageRecord* r = _DT_ImageGetImage(image);
    UseLocked use(image, mask);
    if (!use.ok()) return;
    const int64_t width = int64_t(r->bounds.right) - r->bounds.left;
    std::memcpy(RowOf(r, y), indices, size_t(width));
    if (!mask) return;
    uint8_t* m = RowOf(_DT_ImageGetImage(mask), y);
    for (int64_t x = 0; x < width; ++x) m[x] = r->palette.colors[indices[x]].alpha;
}

void DT_ImageSetRawColors(DT_Image image, DT_Image mask, int32_t y, const DT_Color* colors) {
    DT_ImageRecord* r = _DT_ImageGetImage(image);
    UseLocked use(image, mask);
    if (!use.ok()) return;
    const int64_t width = int64_t(r->bounds.right) - r->bounds.left;
    const blit::Layout layout(r);
    uint8_t* p = RowOf(r, y);
    for (int64_t x = 0; x < width; ++x, p += r->bytesPerPixel) {
        const DT_Color& c = colors[x];
        // The colour's own alpha is not stored in the pixel, which gets alphaOnes instead; it
        // survives only in the mask, when there is one.
        SysStorePixel(p, r->bytesPerPixel,
                      layout.alphaOnes | layout.Reduce(c.red, kSysRed) | layout.Reduce(c.green, kSysGreen) |
                          layout.Reduce(c.blue, kSysBlue));
    }
    if (!mask) return;
    uint8_t* m = RowOf(_DT_ImageGetImage(mask), y);
    for (int64_t x = 0; x < width; ++x) m[x] = colors[x].alpha;
}
