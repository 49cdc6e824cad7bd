// The ports' copy kernel: source copy, transparent copy and deep-mask copy with
// nearest scaling, and scrolling.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/sys_port.h"
#include "platform/sys_port_internal.h"

namespace {

using sysport::StorageX;
using sysport::StorageY;

// Boxes are half-open: right and bottom lie just outside, so a box whose edges meet, such as left
// 5 and right 5, holds no pixels.
bool Empty(const SysBox& b) { return b.left >= b.right || b.top >= b.bottom; }

// The requested rectangles with the source clipped to its storage and the destination
// shrunk in proportion. False when nothing is left to draw.
struct Plan {
    // The requested boxes stay beside the clipped ones because Nearest takes the scale from s and
    // d. Taking it from the clipped pair would shift the sampling whenever part of the source is
    // cut off.
    SysBox s, d;  // as requested
    SysBox sClipped, dShrunk;
};

// Also false when the source has no storage. Both extents are above zero once the first test
// passes, so the divisions here and in Nearest cannot divide by zero.
bool MakePlan(const SysPixels& src, const SysBox& s, const SysBox& d, Plan* plan) {
    if (Empty(s) || Empty(d) || !src.base) return false;
    const SysBox& sb = src.bounds;
    // Extents are taken in 64 bits because the difference of two 32-bit coordinates, and the
    // products below, can exceed 32 bits.
    const int64_t dH = int64_t(d.bottom) - d.top, dW = int64_t(d.right) - d.left;
    const int64_t sH = int64_t(s.bottom) - s.top, sW = int64_t(s.right) - s.left;
    int64_t top = d.top, left = d.left, bottom = d.bottom, right = d.right;
    // Each side of the destination gives up the share that its source side loses. With s from -5
    // to 5, storage starting at 0 and d from 0 to 20, left moves by 20 * 5 / 10 = 10. The division
    // rounds down, so up to a pixel too much can remain at an edge; the clamp in Nearest gives
    // that pixel a valid source.
    if (s.top < sb.top) top += dH * (int64_t(sb.top) - s.top) / sH;
    if (s.left < sb.left) left += dW * (int64_t(sb.left) - s.left) / sW;
    if (sb.bottom < s.bottom) bottom -= dH * (int64_t(s.bottom) - sb.bottom) / sH;
    if (sb.right < s.right) right -= dW * (int64_t(s.right) - sb.right) / sW;
    plan->s = s;
    plan->d = d;
    plan->sClipped = SysBox{std::max(s.left, sb.left), std::max(s.top, sb.top),
                            std::min(s.right, sb.right), std::min(s.bottom, sb.bottom)};
    plan->dShrunk = SysBox{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
    return !Empty(plan->sClipped) && !Empty(plan->dShrunk);
}

// The nearest source coordinate of destination coordinate v, kept inside the clipped
// source.
int32_t Nearest(int32_t v, int32_t dLo, int32_t dHi, int32_t sLo, int32_t sHi, int32_t cLo,
                int32_t cHi) {
    const int64_t dExtent = int64_t(dHi) - dLo, sExtent = int64_t(sHi) - sLo;
    // Adding half the source extent before dividing samples near the middle of each destination
    // pixel. Enlarging 2 pixels to 4 gives (0+1)/4, (2+1)/4, (4+1)/4 and (6+1)/4, which is 0, 0,
    // 1, 1; reducing 4 to 2 gives 1 and 3.
    const int64_t mapped = sLo + ((int64_t(v) - dLo) * sExtent + sExtent / 2) / dExtent;
    // cHi is exclusive, so the last usable coordinate is cHi - 1. The clamp needs a clipped source
    // of at least one pixel, which MakePlan has checked.
    return int32_t(std::clamp<int64_t>(mapped, cLo, int64_t(cHi) - 1));
}

// Tells whether raw pixel values mean the same colours on both sides. Only 8-bit values depend on
// a colour table; tables match when they are the same array or hold equal entries. It looks at a's
// depth alone, so the caller compares the layouts first.
bool SameColors(const SysPixels& a, const SysPixels& b) {
    if (a.depth != 8) return true;
    if (a.colors == b.colors) return true;
    return a.colorCount == b.colorCount && a.colors && b.colors &&
           std::memcmp(a.colors, b.colors, sizeof(DT_Color) * size_t(a.colorCount)) == 0;
}

// Visits each visible destination pixel of the plan with fn(sx, sy, srcX, srcY): the
// destination's storage coordinates and the source pixel it takes.
template <typename Fn>
bool ForEachMapped(SysPort* port, const Plan& plan, Fn fn) {
    // Visible leaves the clipped shrunken destination in port->scratch, and the boxes below are
    // read from there. fn must therefore not call anything that refills scratch. False means that
    // the area could not be made, not that it was empty.
    if (!sysport::Visible(port, nullptr, &plan.dShrunk)) return false;
    int count = 0;
    const SysBox* boxes = SysRegionBoxes(port->scratch, &count);
    std::vector<int32_t> columns;
    for (int i = 0; i < count; ++i) {
        const SysBox& b = boxes[i];
        // The source columns depend on x alone, so they are worked out once for each box and
        // shared by all its rows. Entry 0 belongs to b.left.
        columns.resize(size_t(b.right - b.left));
        for (int32_t x = b.left; x < b.right; ++x)
            columns[size_t(x - b.left)] = Nearest(x, plan.d.left, plan.d.right, plan.s.left,
                                                  plan.s.right, plan.sClipped.left,
                                                  plan.sClipped.right);
        for (int32_t y = b.top; y < b.bottom; ++y) {
            const int32_t srcY = Nearest(y, plan.d.top, plan.d.bottom, plan.s.top, plan.s.bottom,
                                         plan.sClipped.top, plan.sClipped.bottom);
            // fn is called once per row, not per pixel: it gets the box in local coordinates, the
            // row in storage coordinates, the column table and the source row.
            fn(b, StorageY(port, y), columns.data(), srcY);
        }
    }
    return true;
}

// Source pixels that match the key at the source's own precision.
struct Key {
    bool palette;
    SysRGBA color;      // palette sources: compared by colour
    uint32_t value;     // direct sources: compared by the colour channels' bits
    uint32_t channels;
};

// Brings the background colour to the form IsKey and MaskRow compare with. Encoding it in the
// source's layout rounds it as the source's own pixels are rounded, so a colour that the source
// cannot hold exactly can still match.
Key MakeKey(const SysPixels& src, const RGBColor& back) {
    Key key{src.depth == 8, SysRGBAOf(back), 0, 0};
    if (!key.palette) {
        // Builds the mask of channels 1 to 3; a 5-bit channel at shift 10 adds 31 << 10 = 0x7C00.
        // Channel 0 is left out, so its bits cannot stop a pixel from matching.
        for (int i = 1; i < 4; ++i) key.channels |= ((1u << src.bits[i]) - 1) << src.shifts[i];
        key.value = SysPixelsEncode(src, key.color) & key.channels;
    }
    return key;
}

bool IsKey(const SysPixels& src, const Key& key, uint32_t raw) {
    if (!key.palette) return (raw & key.channels) == key.value;
    // A palette may hold one colour at several indexes, so the decoded colour is compared rather
    // than the index. Alpha is ignored.
    const SysRGBA c = SysPixelsDecode(src, raw);
    return c.r == key.color.r && c.g == key.color.g && c.b == key.color.b;
}

// One destination row of a scaling copy between equal layouts: pixel i takes source
// column columns[i].
template <typename Pixel>
void ScaleRow(const SysPixels& dst, const SysPixels& src, int32_t dx0, int32_t dy,
              const int32_t* columns, int32_t width, int32_t sy) {
    // The row offset is in bytes and is added before the cast; the column offset is in pixels and
    // is added after it. Both are relative to the bounds, whose top left need not be 0, 0.
    auto* to = reinterpret_cast<Pixel*>(dst.base + ptrdiff_t(dy - dst.bounds.top) * dst.rowBytes) +
               (dx0 - dst.bounds.left);
    const auto* from =
        reinterpret_cast<const Pixel*>(src.base + ptrdiff_t(sy - src.bounds.top) * src.rowBytes);
    const int32_t left = src.bounds.left;
    for (int32_t i = 0; i < width; ++i) to[i] = from[columns[i] - left];
}

void ScaleRowRaw(const SysPixels& dst, const SysPixels& src, int32_t dx0, int32_t dy,
                 const int32_t* columns, int32_t width, int32_t sy) {
    // Picks the pixel type by size alone. The destination's depth serves for both sides because
    // the caller has found equal layouts.
    switch (dst.depth) {
        case 8: ScaleRow<uint8_t>(dst, src, dx0, dy, columns, width, sy); break;
        case 16: ScaleRow<uint16_t>(dst, src, dx0, dy, columns, width, sy); break;
        default: ScaleRow<uint32_t>(dst, src, dx0, dy, columns, width, sy); break;
    }
}

// One destination row of a copy between direct layouts whose channels stay in place: pixel
// i takes source column columns[i] as (pixel & mask) | fill, leaving the key's pixels out
// when a key is given.
template <typename Pixel>
void MaskRow(const SysPixels& dst, const SysPixels& src, int32_t dx0, int32_t dy,
             const int32_t* columns, int32_t width, int32_t sy, uint32_t mask, uint32_t fill,
             const Key* key) {
    auto* to = reinterpret_cast<Pixel*>(dst.base + ptrdiff_t(dy - dst.bounds.top) * dst.rowBytes) +
               (dx0 - dst.bounds.left);
    const auto* from =
        reinterpret_cast<const Pixel*>(src.base + ptrdiff_t(sy - src.bounds.top) * src.rowBytes);
    const int32_t left = src.bounds.left;
    // Only the two ends are compared: columns 10 to 17 over a width of 8 differ by 7, so the row
    // is read as a run from column 10. A key rules this path out because it needs a test for each
    // pixel.
    if (!key && columns[width - 1] - columns[0] == width - 1) {
        // One to one: a straight run the compiler can widen.
        from += columns[0] - left;
        for (int32_t i = 0; i < width; ++i) to[i] = Pixel((from[i] & mask) | fill);
        return;
    }
    for (int32_t i = 0; i < width; ++i) {
        const uint32_t pixel = from[columns[i] - left];
        // The key is tested on the source pixel before mask and fill change it, since its value is
        // in the source's layout.
        if (key && (pixel & key->channels) == key->value) continue;
        to[i] = Pixel((pixel & mask) | fill);
    }
}

}  // namespace

bool SysPortCopyBits(SysPort* port, const SysPixels& src, const SysBox& s, const SysBox& d,
                     int16_t mode) {
    Plan plan;
    // Nothing to draw counts as success; false is kept for a visible area that could not be made.
    if (!MakePlan(src, s, d, &plan)) return true;
    const SysPixels& dst = port->pixels;
    const bool raw = SysPixelsLayout(src) == SysPixelsLayout(dst) && SameColors(src, dst);
    // Transparent is the one mode told apart here; every other value is drawn as a plain copy.
    const bool transparent = mode == kSysTransparent;
    const Key key = MakeKey(src, port->back);
    const int32_t bytes = dst.depth / 8;
    // Direct pixels whose channels only keep or gain bits go a row at a time.
    uint32_t mask = ~0u, fill = 0;
    // When raw is true the masked-copy query is skipped, so mask stays all ones and fill 0 and
    // MaskRow passes pixels through unchanged. That is how a transparent copy between equal direct
    // layouts runs. Palette sources never qualify, as their values are indexes and not channel
    // bits.
    const bool moves = src.depth != 8 && (raw || SysPixelsMaskedCopy(dst, src, &mask, &fill));
    return ForEachMapped(port, plan, [&](const SysBox& b, int32_t dy, const int32_t* columns,
                                         int32_t sy) {
        const int32_t dx0 = StorageX(port, b.left);
        const int32_t width = b.right - b.left;
        // One to one between equal layouts: whole rows at a time.
        if (raw && !transparent && columns[width - 1] - columns[0] == width - 1) {
            // Equal layouts make one byte count valid for both sides. The column offsets are
            // scaled by it because these pointers count bytes.
            std::memcpy(dst.base + ptrdiff_t(dy - dst.bounds.top) * dst.rowBytes +
                            ptrdiff_t(dx0 - dst.bounds.left) * bytes,
                        src.base + ptrdiff_t(sy - src.bounds.top) * src.rowBytes +
                            ptrdiff_t(columns[0] - src.bounds.left) * bytes,
                        size_t(width) * size_t(bytes));
            return;
        }
        if (raw && !transparent) {
            // Equal layouts but a changed width: values still move unconverted, picked through the
            // column table.
            ScaleRowRaw(dst, src, dx0, dy, columns, width, sy);
            return;
        }
        if (moves) {
            const Key* skip = transparent ? &key : nullptr;
            if (bytes == 2) MaskRow<uint16_t>(dst, src, dx0, dy, columns, width, sy, mask, fill, skip);
            else MaskRow<uint32_t>(dst, src, dx0, dy, columns, width, sy, mask, fill, skip);
            return;
        }
        for (int32_t i = 0; i < width; ++i) {
            // What is left is palette sources that are transparent or need converting, and direct
            // layouts that a mask and fill cannot bridge. Raw values are written back as they are
            // when the layouts agree, which keeps palette indexes exact.
            const uint32_t pixel = SysPixelsReadRaw(src, columns[i], sy);
            if (transparent && IsKey(src, key, pixel)) continue;
            SysPixelsWriteRaw(dst, dx0 + i, dy,
                              raw ? pixel : SysPixelsEncode(dst, SysPixelsDecode(src, pixel)));
        }
    });
}

bool SysPortCopyDeepMask(SysPort* port, const SysPixels& src, const SysPixels& mask,
                         const SysBox& s, const SysBox& m, const SysBox& d) {
    Plan plan;
    if (!MakePlan(src, s, d, &plan) || !mask.base) return true;
    const SysPixels& dst = port->pixels;
    const SysBox& mb = mask.bounds;
    return ForEachMapped(port, plan, [&](const SysBox& b, int32_t dy, const int32_t* columns,
                                         int32_t sy) {
        const int32_t dx0 = StorageX(port, b.left);
        // The mask follows the source pixel for pixel from m's top left: with s.top 10 and m.top
        // 0, source row 14 uses mask row 4. The size of m plays no part, and pixels that fall
        // outside the mask's storage are left untouched.
        const int32_t my = m.top + (sy - s.top);
        if (my < mb.top || my >= mb.bottom) return;
        for (int32_t i = 0; i < b.right - b.left; ++i) {
            const int32_t mx = m.left + (columns[i] - s.left);
            if (mx < mb.left || mx >= mb.right) continue;
            const SysRGBA w = SysPixelsRead(mask, mx, my);
            const SysRGBA c = SysPixelsRead(src, columns[i], sy);
            const SysRGBA under = SysPixelsRead(dst, dx0 + i, dy);
            // Each colour channel has its own weight, 255 minus the mask's channel: black gives
            // 255 and white gives 0. Alpha borrows the red weight.
            const SysRGBA mixed{SysMix(c.a, under.a, uint8_t(255 - w.r)),
                                SysMix(c.r, under.r, uint8_t(255 - w.r)),
                                SysMix(c.g, under.g, uint8_t(255 - w.g)),
                                SysMix(c.b, under.b, uint8_t(255 - w.b))};
            SysPixelsWriteRaw(dst, dx0 + i, dy, SysPixelsEncode(dst, mixed));
        }
    });
}

// Moves the visible pixels of r by dh, dv, erases what they uncover and reports that area in
// update. For a visible area of rows 0 to 100 and dv -10, rows 0 to 90 receive pixels and rows 90
// to 100 are erased. A shift larger than the area leaves nothing to move, so all of it is erased.
bool SysPortScrollRect(SysPort* port, const Rect& r, int16_t dh, int16_t dv, SysRegion* update) {
    if (update) SysRegionSetEmpty(update);
    const SysBox box = sysport::BoxOf(r);
    SysRegion* area = SysRegionNew();
    SysRegion* moved = SysRegionNew();
    // The visible area is copied out of port->scratch because the erase at the end makes its own
    // visible area there.
    bool ok = area && moved && sysport::Visible(port, nullptr, &box) &&
              SysRegionCopy(area, port->scratch) && SysRegionCopy(moved, area);
    if (ok) {
        SysRegionOffset(moved, dh, dv);
        // Keeps only targets inside the visible area. Each of them also has its source there,
        // since moved began as a shifted copy of area; this keeps the indexes into saved in range.
        ok = SysRegionIntersect(moved, moved, area);
    }
    if (ok && !SysRegionIsEmpty(moved)) {
        // Take the pixels first: source and destination overlap.
        const SysPixels& px = port->pixels;
        const SysBox bounds = SysRegionBounds(area);
        const int32_t w = bounds.right - bounds.left;
        // The buffer covers the whole bounding box, gaps included, so that a pixel's place follows
        // from its coordinates alone.
        std::vector<uint32_t> saved(size_t(w) * size_t(bounds.bottom - bounds.top));
        for (int32_t y = bounds.top; y < bounds.bottom; ++y)
            for (int32_t x = bounds.left; x < bounds.right; ++x)
                saved[size_t(y - bounds.top) * size_t(w) + size_t(x - bounds.left)] =
                    SysPixelsReadRaw(px, StorageX(port, x), StorageY(port, y));
        int count = 0;
        const SysBox* boxes = SysRegionBoxes(moved, &count);
        for (int i = 0; i < count; ++i)
            for (int32_t y = boxes[i].top; y < boxes[i].bottom; ++y)
                for (int32_t x = boxes[i].left; x < boxes[i].right; ++x)
                    SysPixelsWriteRaw(px, StorageX(port, x), StorageY(port, y),
                                      saved[size_t(y - dv - bounds.top) * size_t(w) +
                                            size_t(x - dh - bounds.left)]);
    }
    // What the moved pixels do not cover is the uncovered part; area is reused to hold it. With no
    // shift it comes out empty.
    ok = ok && SysRegionSubtract(area, area, moved) && SysPortEraseRegion(port, area);
    if (ok && update) ok = SysRegionCopy(update, area);
    // Failures above fall through to here, so both regions are given back on every return.
    SysRegionDispose(moved);
    SysRegionDispose(area);
    return ok;
}
