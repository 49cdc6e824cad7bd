// Drawing laid-out lines into a port or a context, turned.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/sys_text_cg.h"
#include "platform/sys_text_draw.h"
#include "platform/sys_text_line.h"

namespace {

// The masks' memory, kept per thread from line to line.
struct Scratch {
    std::vector<uint8_t> turned, coverage, inked;
};

Scratch& ScratchOfThread() {
    thread_local Scratch scratch;
    return scratch;
}

// Masks larger than this are given back after the line.
constexpr size_t kKeptScratch = size_t(1) << 20;

// A piece's glyphs are gathered into one coverage mask over the part of the port's
// storage they can reach, which is then mixed into the port at once.
struct Drawing {
    SysPort* port = nullptr;
    systext::Turn turn;
    int64_t originX = 0, originY = 0;  // 26.6, local coordinates of the port
    int64_t pieceX = 0;                // the piece's start on the line, 26.6
    Scratch& scratch = ScratchOfThread();
    std::vector<uint8_t>& turned = scratch.turned;      // turned masks
    SysBox area{};                                      // the gathering mask's place, local pixels
    std::vector<uint8_t>& coverage = scratch.coverage;  // area's width x height bytes
    // The box that got any coverage (empty when none did).
    int32_t inkLeft = 0, inkTop = 0, inkRight = 0, inkBottom = 0;

    ~Drawing() {
        for (std::vector<uint8_t>* kept : {&scratch.turned, &scratch.coverage, &scratch.inked})
            if (kept->capacity() > kKeptScratch) std::vector<uint8_t>().swap(*kept);
    }
};

// Mixes the gathered mask into the port, only its inked box (the rest covers nothing).
bool Blend(Drawing& d, const RGBColor& color) {
    if (d.inkTop >= d.inkBottom) return true;
    const size_t stride = size_t(d.area.right - d.area.left);
    const size_t width = size_t(d.inkRight - d.inkLeft);
    const uint8_t* first = d.coverage.data() + size_t(d.inkTop - d.area.top) * stride +
                           size_t(d.inkLeft - d.area.left);
    const int32_t height = d.inkBottom - d.inkTop;
    if (width == stride)
        return SysPortBlendMask(d.port, d.inkLeft, d.inkTop, int32_t(width), height, first, color);
    d.scratch.inked.resize(width * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(d.scratch.inked.data() + size_t(y) * width, first + size_t(y) * stride, width);
    return SysPortBlendMask(d.port, d.inkLeft, d.inkTop, int32_t(width), height,
                            d.scratch.inked.data(), color);
}

// Adds a mask whose top-left pixel lies at (left, top) into the gathering mask.
void Gather(Drawing& d, int32_t left, int32_t top, int32_t width, int32_t height,
            const uint8_t* mask) {
    const int32_t x0 = std::max(left, d.area.left), x1 = std::min(left + width, d.area.right);
    const int32_t y0 = std::max(top, d.area.top), y1 = std::min(top + height, d.area.bottom);
    const size_t stride = size_t(d.area.right - d.area.left);
    if (x0 < x1 && y0 < y1) {
        if (d.inkTop == d.inkBottom) d.inkLeft = x0, d.inkRight = x1, d.inkTop = y0, d.inkBottom = y1;
        d.inkLeft = std::min(d.inkLeft, x0);
        d.inkRight = std::max(d.inkRight, x1);
        d.inkTop = std::min(d.inkTop, y0);
        d.inkBottom = std::max(d.inkBottom, y1);
    }
    for (int32_t y = y0; y < y1; ++y) {
        uint8_t* out = d.coverage.data() + size_t(y - d.area.top) * stride;
        const uint8_t* in = mask + size_t(y - top) * size_t(width);
        for (int32_t x = x0; x < x1; ++x) {
            const unsigned sum = unsigned(out[x - d.area.left]) + in[x - left];
            out[x - d.area.left] = uint8_t(sum > 255 ? 255 : sum);
        }
    }
}

// The gathering area of a piece: its typographic box with a margin as wide as the line is
// tall (glyphs overhang), turned, within the port's storage. False when nothing of it
// can be drawn.
bool PieceArea(Drawing& d, const systext::Line& line, const systext::Piece& piece) {
    const int64_t margin = int64_t(line.ascent) + line.descent + 64;
    const int64_t xs[2] = {piece.x - margin, piece.x + piece.run.width + margin};
    const int64_t ys[2] = {-int64_t(line.ascent) - margin, int64_t(line.descent) + margin};
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (int64_t x : xs)
        for (int64_t y : ys) {
            int64_t rx = 0, ry = 0;
            systext::Rotate(d.turn, x, y, &rx, &ry);
            left = std::min(left, rx), right = std::max(right, rx);
            top = std::min(top, ry), bottom = std::max(bottom, ry);
        }
    const SysBox& storage = d.port->bitsBounds;
    d.area.left = int32_t(std::max<int64_t>(((d.originX + left) >> 6) - 1, storage.left));
    d.area.top = int32_t(std::max<int64_t>(((d.originY + top) >> 6) - 1, storage.top));
    d.area.right = int32_t(std::min<int64_t>(((d.originX + right) >> 6) + 2, storage.right));
    d.area.bottom = int32_t(std::min<int64_t>(((d.originY + bottom) >> 6) + 2, storage.bottom));
    if (d.area.left >= d.area.right || d.area.top >= d.area.bottom) return false;
    d.coverage.assign(size_t(d.area.right - d.area.left) * size_t(d.area.bottom - d.area.top), 0);
    d.inkLeft = d.inkRight = d.area.left;
    d.inkTop = d.inkBottom = d.area.top;
    return true;
}

// The mask turned by a quarter turn: pixel cell (u, v) goes to the cell the turn takes
// its centre to.
void TurnMask(const SysFontGlyph& glyph, int quarter, std::vector<uint8_t>* out,
              int32_t* left, int32_t* top, int32_t* width, int32_t* height) {
    const int32_t w = glyph.width, h = glyph.height;
    const bool swap = quarter == 1 || quarter == 3;
    *width = swap ? h : w;
    *height = swap ? w : h;
    switch (quarter) {
    case 1: *left = glyph.top, *top = -(glyph.left + w); break;
    case 2: *left = -(glyph.left + w), *top = -(glyph.top + h); break;
    case 3: *left = -(glyph.top + h), *top = glyph.left; break;
    default: *left = glyph.left, *top = glyph.top; break;
    }
    out->resize(size_t(w) * size_t(h));
    for (int32_t r = 0; r < *height; ++r)
        for (int32_t c = 0; c < *width; ++c) {
            int32_t row = r, col = c;
            switch (quarter) {
            case 1: row = c, col = w - 1 - r; break;
            case 2: row = h - 1 - r, col = w - 1 - c; break;
            case 3: row = h - 1 - c, col = r; break;
            default: break;
            }
            (*out)[size_t(r) * size_t(*width) + size_t(c)] =
                glyph.coverage[size_t(row) * size_t(w) + size_t(col)];
        }
}

void DrawMask(Drawing& d, const SysFontGlyph& glyph, int64_t penX, int64_t penY) {
    if (glyph.width <= 0 || glyph.height <= 0) return;
    int64_t rx = 0, ry = 0;
    systext::Rotate(d.turn, d.pieceX + penX, penY, &rx, &ry);
    const int64_t px = (d.originX + rx + 32) >> 6, py = (d.originY + ry + 32) >> 6;
    if (px < -65536 || px > 65536 || py < -65536 || py > 65536) return;  // far off any port
    if (d.turn.quarter > 0) {
        int32_t left = 0, top = 0, width = 0, height = 0;
        TurnMask(glyph, d.turn.quarter, &d.turned, &left, &top, &width, &height);
        Gather(d, int32_t(px) + left, int32_t(py) + top, width, height, d.turned.data());
    } else {
        // Other angles place the upright glyph at its turned position.
        Gather(d, int32_t(px) + glyph.left, int32_t(py) + glyph.top, glyph.width, glyph.height,
               glyph.coverage.data());
    }
}

void EmitGlyph(void* refcon, const SysFontGlyph& glyph, int64_t penX, int64_t penY) {
    DrawMask(*static_cast<Drawing*>(refcon), glyph, penX, penY);
}

// One row of full coverage under the piece, one pixel below the baseline.
void Underline(Drawing& d, const systext::Piece& piece) {
    const int64_t width = (piece.run.width + 32) >> 6;
    if (width <= 0 || width > 65536) return;
    SysFontGlyph line;
    line.left = 0;
    line.top = 1;
    line.width = int32_t(width);
    line.height = 1;
    line.coverage.assign(size_t(width), 255);
    DrawMask(d, line, 0, 0);
}

}  // namespace

int32_t SysTextDrawLine(const SysTextLayout* layout, uint32_t start, uint32_t length,
                        int32_t x, int32_t y) {
    uint32_t end = 0;
    if (int32_t status = systext::LineEnd(layout, start, length, &end)) return status;
    Drawing d;
    void* context = nullptr;
    layout->controls.Get(kSysTextContext, sizeof context, &context);
    auto* cg = static_cast<SysCGContext*>(context);
    if (cg) {
        if (!SysCGContextValid(cg)) return kSysTextParamErr;
        d.port = SysCGContextPort(cg);
        d.originX = systext::From16(x);
        d.originY = int64_t(SysCGContextHeight(cg)) * 64 - systext::From16(y);
    } else {
        d.port = SysPortCurrent();
        if (!d.port) return kSysTextParamErr;
        if (x == kSysTextAtPen && y == kSysTextAtPen) {
            d.originX = int64_t(d.port->pen.location.h) * 64;
            d.originY = int64_t(d.port->pen.location.v) * 64;
        } else {
            d.originX = systext::From16(x);
            d.originY = systext::From16(y);
        }
    }
    systext::Line line;
    if (!systext::LayOut(layout, start, end, true, &line)) return kSysTextInvalidFont;
    d.turn = systext::TurnOf(systext::LineInt(layout, start, kSysTextRotation));
    for (const systext::Piece& piece : line.pieces) {
        if (piece.run.glyphs.empty() || !PieceArea(d, line, piece)) continue;
        d.pieceX = piece.x;
        if (!SysTextWalkGlyphs(piece.look.font, piece.run.glyphs.data(), piece.run.glyphs.size(),
                               EmitGlyph, &d, &piece.look.variations))
            return kSysTextInvalidFont;
        if (piece.look.font.face & kSysFaceUnderline) Underline(d, piece);
        if (!Blend(d, piece.look.color)) return kSysTextMemoryErr;
    }
    return 0;
}
