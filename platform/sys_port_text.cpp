// Byte-string text drawn through the font registry.
#include <algorithm>

#include "platform/sys_font.h"
#include "platform/sys_port.h"
#include "platform/sys_pixel_format.h"
#include "platform/sys_port_internal.h"

namespace {

using sysport::StorageX;
using sysport::StorageY;

SysFontStyle StyleOf(const SysPort* port) {
    return SysFontStyle{port->txFont, port->txSize, port->txFace};
}

// Handed through SysFontWalkText to DrawGlyph as the refcon. The x stays at the start of the run;
// each glyph's place is x plus the penX it is called with.
struct TextRun {
    SysPort* port;
    int32_t x, y;  // the pen at the start, on the baseline
    SysFontInfo info;
    bool ok;
};

// The visible part of a box, in port->scratch.
bool VisibleBox(SysPort* port, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const SysBox box{left, top, right, bottom};
    return sysport::Visible(port, nullptr, &box);
}

// Draws one glyph in the port's text mode: kSysSrcCopy fills the glyph's cell with the back colour
// and then blends, kSysSrcXor inverts, and other modes just blend. Each visibility test refills
// port->scratch, so boxes taken from it must be used up before the next test.
void DrawGlyph(void* refcon, const SysFontGlyph& glyph, int32_t penX) {
    TextRun& run = *static_cast<TextRun*>(refcon);
    SysPort* port = run.port;
    const SysPixels& px = port->pixels;
    const int32_t x0 = run.x + penX;
    if (port->txMode == kSysSrcCopy) {
        // The cell is the advance wide and runs from ascent to descent around the baseline: with
        // the baseline at 100, ascent 12 and descent 4 it covers rows 88 to 103.
        const SysBox cell{x0, run.y - run.info.ascent, x0 + glyph.advance, run.y + run.info.descent};
        if (!sysport::Visible(port, nullptr, &cell)) {
            run.ok = false;
            return;
        }
        const uint32_t back = SysPixelsEncode(px, SysRGBAOf(port->back));
        int count = 0;
        const SysBox* boxes = SysRegionBoxes(port->scratch, &count);
        for (int i = 0; i < count; ++i)
            for (int32_t y = boxes[i].top; y < boxes[i].bottom; ++y)
                SysPixelsFillRaw(px, StorageX(port, boxes[i].left), StorageX(port, boxes[i].right),
                                 StorageY(port, y), back);
    }
    // Comes after the cell fill, so that a glyph without ink, such as a space, still paints its
    // background in copy mode.
    if (glyph.width <= 0 || glyph.height <= 0) return;
    const int32_t gx = x0 + glyph.left, gy = run.y + glyph.top;
    if (port->txMode == kSysSrcXor) {
        if (!VisibleBox(port, gx, gy, gx + glyph.width, gy + glyph.height)) {
            run.ok = false;
            return;
        }
        int count = 0;
        const SysBox* boxes = SysRegionBoxes(port->scratch, &count);
        for (int i = 0; i < count; ++i) {
            for (int32_t y = boxes[i].top; y < boxes[i].bottom; ++y) {
                // Coverage holds one byte per pixel, glyph.width bytes per row. The visible boxes
                // lie inside the glyph's box, which keeps y - gy and x - gx within the mask.
                const uint8_t* row = glyph.coverage.data() + size_t(y - gy) * size_t(glyph.width);
                for (int32_t x = boxes[i].left; x < boxes[i].right; ++x) {
                    // Inversion has no partial strength, so coverage is cut at half: 127 leaves
                    // the pixel alone, 128 inverts it.
                    if (row[x - gx] < 128) continue;
                    const int32_t sx = StorageX(port, x), sy = StorageY(port, y);
                    const SysRGBA d = SysPixelsRead(px, sx, sy);
                    const SysRGBA out{d.a, uint8_t(255 - d.r), uint8_t(255 - d.g), uint8_t(255 - d.b)};
                    SysPixelsWriteRaw(px, sx, sy, SysPixelsEncode(px, out));
                }
            }
        }
        return;
    }
    // kSysSrcBic draws the glyph's shape in the back colour, which erases it from what is there.
    const RGBColor& ink = port->txMode == kSysSrcBic ? port->back : port->fore;
    if (!SysPortBlendMask(port, gx, gy, glyph.width, glyph.height, glyph.coverage.data(), ink))
        run.ok = false;
}

}  // namespace

void SysPortDrawText(SysPort* port, const char* text, int32_t length) {
    // Returns before the pen is touched, so empty text leaves it in place.
    if (!text || length <= 0) return;
    const SysFontStyle style = StyleOf(port);
    TextRun run{port, port->pen.location.h, port->pen.location.v, SysFontGetInfo(style), true};
    const int32_t width = SysFontWalkText(style, text, size_t(length), DrawGlyph, &run);
    if (port->txFace & kSysFaceUnderline) {
        // The walked width may be negative, so the two ends are sorted to give VisibleBox a proper
        // box.
        const int32_t lo = std::min(run.x, run.x + width), hi = std::max(run.x, run.x + width);
        // The underline is the single row just below the baseline. Each visible box is therefore
        // one row high, and filling its top row is enough.
        if (VisibleBox(port, lo, run.y + 1, hi, run.y + 2)) {
            const uint32_t ink = SysPixelsEncode(port->pixels, SysRGBAOf(port->fore));
            int count = 0;
            const SysBox* boxes = SysRegionBoxes(port->scratch, &count);
            for (int i = 0; i < count; ++i)
                SysPixelsFillRaw(port->pixels, StorageX(port, boxes[i].left),
                                 StorageX(port, boxes[i].right), StorageY(port, boxes[i].top),
                                 ink);
        }
    }
    // The pen moves by the full width even where the text was clipped, so the next call carries on
    // from the end of this one.
    port->pen.location.h = SysLow16(run.x + width);
}

int32_t SysPortTextWidth(const SysPort* port, const char* text, int32_t length) {
    if (!text || length <= 0) return 0;
    return SysFontTextWidth(StyleOf(port), text, size_t(length));
}

namespace {

// 32-bit pixels with 8-bit red, green and blue (and alpha, or none): mixed in place.
bool IsWide8(const SysPixels& px) {
    // Entry 0 of bits is alpha, and 1 to 3 are red, green and blue. Their positions are not
    // tested, since BlendWide8 takes them from shifts and so handles different channel orders.
    return px.depth == 32 && px.bits[1] == 8 && px.bits[2] == 8 && px.bits[3] == 8 &&
           (px.bits[0] == 8 || px.bits[0] == 0);
}

// Does no clipping of its own: box must lie inside both the mask's rectangle and the storage, as
// the boxes left in port->scratch by VisibleBox do.
void BlendWide8(SysPort* port, const SysBox& box, int32_t left, int32_t top, int32_t width,
                const uint8_t* coverage, const SysRGBA& ink) {
    const SysPixels& px = port->pixels;
    const uint8_t rs = px.shifts[1], gs = px.shifts[2], bs = px.shifts[3];
    // Written pixels become fully opaque; in a format without alpha the spare bits are written as
    // zero.
    const uint32_t alpha = px.bits[0] ? 0xFFu << px.shifts[0] : 0;
    const uint32_t solid = alpha | uint32_t(ink.r) << rs | uint32_t(ink.g) << gs | uint32_t(ink.b) << bs;
    for (int32_t y = box.top; y < box.bottom; ++y) {
        const uint8_t* row = coverage + size_t(y - top) * size_t(width);
        // The row is found in bytes, because rowBytes may include padding, and the column is added
        // after the cast, in pixels. StorageX and StorageY give coordinates in the storage's own
        // bounds, so the bounds' corner is taken off first.
        auto* out = reinterpret_cast<uint32_t*>(px.base + ptrdiff_t(StorageY(port, y) - px.bounds.top) * px.rowBytes) +
                    (StorageX(port, box.left) - px.bounds.left);
        for (int32_t x = box.left; x < box.right; ++x, ++out) {
            const uint8_t c = row[x - left];
            if (!c) continue;
            // Full coverage replaces the pixel without reading it; this and the skip for zero
            // leave the mixing to the glyph's soft edges.
            if (c == 255) {
                *out = solid;
                continue;
            }
            // The uint8_t casts cut one channel out of the old pixel: with a shift of 16,
            // 0xFF204060 gives 0x20.
            const uint32_t d = *out;
            *out = alpha | uint32_t(SysMix(ink.r, uint8_t(d >> rs), c)) << rs |
                   uint32_t(SysMix(ink.g, uint8_t(d >> gs), c)) << gs |
                   uint32_t(SysMix(ink.b, uint8_t(d >> bs), c)) << bs;
        }
    }
}

}  // namespace

// Mixes color into the port wherever the mask has coverage. An empty mask or one wholly clipped
// away counts as success; false comes from a failed visibility test.
bool SysPortBlendMask(SysPort* port, int32_t left, int32_t top, int32_t width, int32_t height,
                      const uint8_t* coverage, const RGBColor& color) {
    if (width <= 0 || height <= 0) return true;
    if (!VisibleBox(port, left, top, left + width, top + height)) return false;
    const SysPixels& px = port->pixels;
    const SysRGBA ink = SysRGBAOf(color);
    int count = 0;
    const SysBox* boxes = SysRegionBoxes(port->scratch, &count);
    if (IsWide8(px)) {
        for (int i = 0; i < count; ++i) BlendWide8(port, boxes[i], left, top, width, coverage, ink);
        return true;
    }
    // Other formats go through read, mix and encode for each pixel. The alpha of 255 matches what
    // BlendWide8 writes, so both paths leave touched pixels opaque.
    for (int i = 0; i < count; ++i) {
        for (int32_t y = boxes[i].top; y < boxes[i].bottom; ++y) {
            const uint8_t* row = coverage + size_t(y - top) * size_t(width);
            for (int32_t x = boxes[i].left; x < boxes[i].right; ++x) {
                const uint8_t c = row[x - left];
                if (!c) continue;
                const int32_t sx = StorageX(port, x), sy = StorageY(port, y);
                const SysRGBA d = SysPixelsRead(px, sx, sy);
                const SysRGBA out{255, SysMix(ink.r, d.r, c), SysMix(ink.g, d.g, c),
                                  SysMix(ink.b, d.b, c)};
                SysPixelsWriteRaw(px, sx, sy, SysPixelsEncode(px, out));
            }
        }
    }
    return true;
}
