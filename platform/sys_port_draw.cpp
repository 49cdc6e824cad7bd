// Fills, inversion, lines, frames, pixels and region recording.
#include <atomic>
#include <cstring>

#include "platform/sys_port.h"
#include "platform/sys_port_internal.h"

namespace {

// Bit 0x80 set means that the next inversion is ordinary. SysHiliteModeBegin clears it, and
// InvertVisible sets it again as it reads it, so one request serves one inversion.
std::atomic<uint8_t> gHiliteMode{0x80};

using sysport::StorageX;
using sysport::StorageY;

bool PatternBit(const DT_Pattern& pattern, int32_t x, int32_t y) {
    // The pattern repeats every 8 pixels from the local origin, so neighbouring fills line up. The
    // leftmost pixel is the high bit: x = 10 gives 10 & 7 = 2 and so bit 5. Masking also keeps the
    // tiling unbroken for negative coordinates, where -1 becomes 7.
    return (pattern.pat[y & 7] >> (7 - (x & 7))) & 1;
}

bool Uniform(const DT_Pattern& pattern, uint8_t byte) {
    for (uint8_t row : pattern.pat)
        if (row != byte) return false;
    return true;
}

SysRGBA Complement(const SysRGBA& c) {
    return SysRGBA{c.a, uint8_t(255 - c.r), uint8_t(255 - c.g), uint8_t(255 - c.b)};
}

// Visits every pixel of the visible area (local coordinates) with fn(x, y, sx, sy).
template <typename Fn>
void ForEachPixel(SysPort* port, Fn fn) {
    int count = 0;
    // The boxes belong to port->scratch, so a successful sysport::Visible call must come first and
    // fn must not refill it.
    const SysBox* boxes = SysRegionBoxes(port->scratch, &count);
    for (int i = 0; i < count; ++i)
        for (int32_t y = boxes[i].top; y < boxes[i].bottom; ++y)
            for (int32_t x = boxes[i].left; x < boxes[i].right; ++x)
                fn(x, y, StorageX(port, x), StorageY(port, y));
}

// Fills the visible area (port->scratch) with a pattern in a pattern mode.
void FillVisible(SysPort* port, const DT_Pattern& pattern, int16_t mode) {
    const SysPixels& px = port->pixels;
    const SysRGBA fore = SysRGBAOf(port->fore), back = SysRGBAOf(port->back);
    // The inverted pattern modes lie 4 above their plain forms. They are reduced to the plain mode
    // here, and negate flips each pattern bit instead.
    const bool negate = mode >= kSysNotPatCopy && mode <= kSysNotPatBic;
    const int16_t base = negate ? int16_t(mode - 4) : mode;

    // The common case: one colour everywhere, written a row at a time.
    const bool solid = Uniform(pattern, 0xFF) || Uniform(pattern, 0x00);
    // Xor and blend stay out of this shortcut because their result depends on the pixel already
    // there, even under a uniform pattern.
    if (solid && (base == kSysPatCopy || base == kSysPatOr || base == kSysPatBic)) {
        // For a uniform pattern one bit stands for all. An all-clear pattern in copy mode gives
        // set = false and so the background colour, which is how the erase calls work.
        const bool set = (pattern.pat[0] == 0xFF) != negate;
        const SysRGBA* color = nullptr;
        if (base == kSysPatCopy) color = set ? &fore : &back;
        if (base == kSysPatOr && set) color = &fore;
        if (base == kSysPatBic && set) color = &back;
        // Or and bic draw only where bits are set, so with none set the pixels stay as they are.
        if (!color) return;
        const uint32_t value = SysPixelsEncode(px, *color);
        int count = 0;
        const SysBox* boxes = SysRegionBoxes(port->scratch, &count);
        for (int i = 0; i < count; ++i)
            SysPixelsFillBox(px, StorageX(port, boxes[i].left), StorageY(port, boxes[i].top),
                             StorageX(port, boxes[i].right), StorageY(port, boxes[i].bottom), value);
        return;
    }

    // The blend weights are the high bytes of the 16-bit op channels: 0x8000 becomes 0x80.
    const uint8_t weight[3] = {uint8_t(port->op.red >> 8), uint8_t(port->op.green >> 8),
                               uint8_t(port->op.blue >> 8)};
    ForEachPixel(port, [&](int32_t x, int32_t y, int32_t sx, int32_t sy) {
        const bool set = PatternBit(pattern, x, y) != negate;
        switch (base) {
            case kSysPatOr:
                if (set) SysPixelsWriteRaw(px, sx, sy, SysPixelsEncode(px, fore));
                break;
            case kSysPatXor:
                if (set)
                    SysPixelsWriteRaw(px, sx, sy,
                                      SysPixelsEncode(px, Complement(SysPixelsRead(px, sx, sy))));
                break;
            case kSysPatBic:
                if (set) SysPixelsWriteRaw(px, sx, sy, SysPixelsEncode(px, back));
                break;
            case kSysBlend: {
                const SysRGBA& s = set ? fore : back;
                const SysRGBA d = SysPixelsRead(px, sx, sy);
                const SysRGBA mixed{255, SysMix(s.r, d.r, weight[0]), SysMix(s.g, d.g, weight[1]),
                                    SysMix(s.b, d.b, weight[2])};
                SysPixelsWriteRaw(px, sx, sy, SysPixelsEncode(px, mixed));
                break;
            }
            default:  // patCopy and the modes the ports do not know
                SysPixelsWriteRaw(px, sx, sy, SysPixelsEncode(px, set ? fore : back));
                break;
        }
    });
}

void InvertVisible(SysPort* port) {
    const SysPixels& px = port->pixels;
    // Reads and sets the bit in one atomic step, so of two inversions at once only one can take a
    // pending highlight. The request is used up even if the visible area is empty.
    const bool highlight = !(gHiliteMode.fetch_or(0x80) & 0x80);
    // Highlighting compares colours at the storage's precision.
    const uint32_t back = SysPixelsEncode(px, SysRGBAOf(port->back));
    const uint32_t hilite = SysPixelsEncode(px, SysRGBAOf(port->hilite));
    ForEachPixel(port, [&](int32_t, int32_t, int32_t sx, int32_t sy) {
        SysRGBA c = SysPixelsRead(px, sx, sy);
        if (highlight) {
            // Alpha is forced to 255 before encoding so that the stored alpha does not decide the
            // match.
            const uint32_t value = SysPixelsEncode(px, SysRGBA{255, c.r, c.g, c.b});
            // Highlighting swaps the background and highlight colours and leaves other pixels
            // alone, so a second highlighting inversion over the same pixels restores them.
            if (value == back) {
                SysPixelsWriteRaw(px, sx, sy, hilite);
            } else if (value == hilite) {
                SysPixelsWriteRaw(px, sx, sy, back);
            }
            return;
        }
        SysPixelsWriteRaw(px, sx, sy, SysPixelsEncode(px, Complement(c)));
    });
}

// The path shared by painting, erasing, framing and lines. Visible clips the region or box into
// port->scratch, which FillVisible then reads, so the order is fixed. Callers here pass either a
// region or a box and null for the other.
bool Fill(SysPort* port, const SysRegion* region, const SysBox* box, const DT_Pattern& pattern,
          int16_t mode) {
    if (!sysport::Visible(port, region, box)) return false;
    FillVisible(port, pattern, mode);
    return true;
}

bool Invert(SysPort* port, const SysRegion* region, const SysBox* box) {
    if (!sysport::Visible(port, region, box)) return false;
    InvertVisible(port);
    return true;
}

// With every bit clear, copy mode paints the background colour throughout; that makes it the erase
// pattern.
constexpr DT_Pattern kEmptyPattern = {{0, 0, 0, 0, 0, 0, 0, 0}};

// Needs an open recording. Running out of memory is only noted here; SysPortCloseRegion reports
// it, so callers go on as if the edge had been stored.
void Record(SysPort* port, const SysEdge& edge) {
    try {
        port->recording->push_back(edge);
    } catch (const std::bad_alloc&) {
        port->recordingFailed = true;
    }
}

}  // namespace

uint8_t SysHiliteModeGet() { return gHiliteMode.load(); }
void SysHiliteModeBegin() { gHiliteMode.fetch_and(uint8_t(0x7F)); }

bool SysPortPaintRect(SysPort* port, const Rect& r) {
    const SysBox box = sysport::BoxOf(r);
    return Fill(port, nullptr, &box, port->pen.pattern, port->pen.mode);
}

bool SysPortEraseRect(SysPort* port, const Rect& r) {
    const SysBox box = sysport::BoxOf(r);
    return Fill(port, nullptr, &box, kEmptyPattern, kSysPatCopy);
}

bool SysPortInvertRect(SysPort* port, const Rect& r) {
    const SysBox box = sysport::BoxOf(r);
    return Invert(port, nullptr, &box);
}

bool SysPortPaintRegion(SysPort* port, const SysRegion* region) {
    return Fill(port, region, nullptr, port->pen.pattern, port->pen.mode);
}

bool SysPortEraseRegion(SysPort* port, const SysRegion* region) {
    return Fill(port, region, nullptr, kEmptyPattern, kSysPatCopy);
}

bool SysPortInvertRegion(SysPort* port, const SysRegion* region) {
    return Invert(port, region, nullptr);
}

bool SysPortFrameRegion(SysPort* port, const SysRegion* region) {
    // While a region is open, its outline is added to the recording and nothing is drawn, whatever
    // the state of the pen.
    if (port->recording) {
        std::vector<SysEdge> edges;
        SysEdgesOfRegion(&region->area, &edges);
        for (const SysEdge& e : edges) Record(port, e);
        return true;
    }
    if (port->penHidden > 0 || port->pen.size.h <= 0 || port->pen.size.v <= 0) return true;
    SysRegion* inner = SysRegionNew();
    // Erodes a copy, since region belongs to the caller and is needed again for the subtraction. A
    // box from 0 to 10 with a pen 1 wide shrinks to 1 to 9, leaving a ring one pixel wide. A
    // region too thin to keep any inside is painted whole.
    bool ok = inner && SysRegionCopy(inner, region) &&
              SysRegionErode(&inner->area, port->pen.size.h, port->pen.size.v);
    SysRegion* ring = ok ? SysRegionNew() : nullptr;
    ok = ring && SysRegionSubtract(ring, region, inner);
    ok = ok && Fill(port, ring, nullptr, port->pen.pattern, port->pen.mode);
    SysRegionDispose(ring);
    SysRegionDispose(inner);
    return ok;
}

bool SysPortLineTo(SysPort* port, int16_t h, int16_t v) {
    const Point from = port->pen.location;
    // The pen moves before anything can return, so its location advances even when the line is
    // hidden, recorded or fails to draw. Point takes v before h.
    port->pen.location = Point{v, h};
    if (port->recording) {
        Record(port, SysEdge{from.h, from.v, h, v});
        return true;
    }
    if (port->penHidden > 0 || port->pen.size.h <= 0 || port->pen.size.v <= 0) return true;
    // The line's area lives only for this call: on the stack, not the heap.
    SysRegion area;
    pixman_region32_init(&area.area);
    // The pen hangs right of and below each point, and the end point is included: a level line
    // from 0 to 10 with a pen 1 wide covers 11 columns.
    bool ok = SysPenLineArea(from.h, from.v, h, v, port->pen.size.h, port->pen.size.v, &area.area);
    ok = ok && Fill(port, &area, nullptr, port->pen.pattern, port->pen.mode);
    // Reached after failure as well, since the region may hold boxes of its own by then.
    pixman_region32_fini(&area.area);
    return ok;
}

RGBColor SysPortGetPixel(const SysPort* port, int16_t h, int16_t v) {
    // Tests the storage bounds only, not the clipping that drawing obeys, so a hidden pixel can
    // still be read. Outside the bounds or without storage the answer is black.
    const SysBox& b = port->bitsBounds;
    if (!port->pixels.base || h < b.left || h >= b.right || v < b.top || v >= b.bottom)
        return RGBColor{0, 0, 0};
    const SysRGBA c = SysPixelsRead(port->pixels, StorageX(port, h), StorageY(port, v));
    // Multiplying by 257 repeats the byte in both halves, so 0x80 becomes 0x8080 and 255 becomes
    // the full 65535.
    return RGBColor{uint16_t(c.r * 257), uint16_t(c.g * 257), uint16_t(c.b * 257)};
}

void SysPortSetPixel(SysPort* port, int16_t h, int16_t v, const RGBColor& color) {
    const SysBox box{h, v, h + 1, v + 1};
    // A one-pixel box goes through the usual clipping; an empty result means that the pixel is
    // hidden, and nothing is written.
    if (!sysport::Visible(port, nullptr, &box) || SysRegionIsEmpty(port->scratch)) return;
    SysPixelsWriteRaw(port->pixels, StorageX(port, h), StorageY(port, v),
                      SysPixelsEncode(port->pixels, SysRGBAOf(color)));
}

bool SysPortOpenRegion(SysPort* port) {
    // Opening again while a recording is open discards the edges gathered so far.
    delete port->recording;
    port->recording = new (std::nothrow) std::vector<SysEdge>;
    // A failed allocation is flagged, but with recording null, lines and frames are drawn as
    // usual.
    port->recordingFailed = port->recording == nullptr;
    return port->recording != nullptr;
}

bool SysPortCloseRegion(SysPort* port, SysRegion* region) {
    // Fails when no recording is open or an edge was lost, so a partly recorded outline never
    // becomes a region.
    bool ok = port->recording && !port->recordingFailed;
    ok = ok && SysEdgesFill(*port->recording, &region->area);
    if (!ok) SysRegionSetEmpty(region);
    // The recording is released whatever the outcome, which also returns lines and frames to
    // drawing.
    delete port->recording;
    port->recording = nullptr;
    port->recordingFailed = false;
    return ok;
}
