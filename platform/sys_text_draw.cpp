// Drawing laid-out lines into a port or a context, turned.
#include <vector>

#include "platform/sys_text_cg.h"
#include "platform/sys_text_draw.h"
#include "platform/sys_text_line.h"

namespace {

struct Drawing {
    SysPort* port = nullptr;
    systext::Turn turn;
    int64_t originX = 0, originY = 0;  // 26.6, local coordinates of the port
    int64_t pieceX = 0;                // the piece's start on the line, 26.6
    RGBColor color{};
    bool ok = true;
    std::vector<uint8_t> turned;       // scratch for turned masks
};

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
    bool drawn = true;
    if (d.turn.quarter > 0) {
        int32_t left = 0, top = 0, width = 0, height = 0;
        TurnMask(glyph, d.turn.quarter, &d.turned, &left, &top, &width, &height);
        drawn = SysPortBlendMask(d.port, int32_t(px) + left, int32_t(py) + top, width, height,
                                 d.turned.data(), d.color);
    } else {
        // Other angles place the upright glyph at its turned position.
        drawn = SysPortBlendMask(d.port, int32_t(px) + glyph.left, int32_t(py) + glyph.top,
                                 glyph.width, glyph.height, glyph.coverage.data(), d.color);
    }
    if (!drawn) d.ok = false;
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
        d.pieceX = piece.x;
        d.color = piece.look.color;
        if (!SysTextWalkGlyphs(piece.look.font, piece.run.glyphs.data(), piece.run.glyphs.size(),
                               EmitGlyph, &d))
            return kSysTextInvalidFont;
        if (piece.look.font.face & kSysFaceUnderline) Underline(d, piece);
    }
    return d.ok ? 0 : kSysTextMemoryErr;
}
