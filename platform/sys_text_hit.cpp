// Hit testing laid-out lines: from a point to a character boundary over the shaped
// clusters, and from a boundary to its caret.
#include <algorithm>
#include <vector>

#include "platform/sys_text_draw.h"
#include "platform/sys_text_line.h"

namespace {

uint32_t RangeEnd(const SysTextLayout* layout) { return layout->offset + layout->length; }

// The soft-broken line holding offset: the one starting at or before it, or with
// trailing, the one it ends (a boundary between lines belongs to the line before).
void LineAround(const SysTextLayout* layout, uint32_t offset, bool trailing, uint32_t* start,
                uint32_t* end) {
    *start = layout->offset;
    *end = RangeEnd(layout);
    for (uint32_t b : layout->breaks) {
        if (trailing ? b < offset : b <= offset) {
            *start = b;
        } else {
            *end = b;
            break;
        }
    }
}

bool IsLineBreak(uint16_t unit) {
    return unit == '\n' || unit == '\r' || unit == 0x2028 || unit == 0x2029 || unit == 0x0085;
}

// A glyph cluster as drawn: its horizontal span (26.6, from the line's origin) and the
// text it stands for.
struct Box {
    uint32_t start = 0;
    int64_t left = 0, right = 0;
};

}  // namespace

int32_t SysTextPositionToOffset(const SysTextLayout* layout, uint32_t lineOffset, int32_t x,
                                int32_t y, uint32_t* offset, bool* leading) {
    uint32_t ignored = 0;
    if (int32_t status = systext::LineEnd(layout, lineOffset, 0, &ignored)) return status;
    if (!offset) return kSysTextParamErr;
    uint32_t start = 0, end = 0;
    LineAround(layout, lineOffset, false, &start, &end);
    systext::Line line;
    if (!systext::LayOut(layout, start, end, true, &line)) return kSysTextInvalidFont;
    // Back into the line's own direction.
    const int32_t rotation = systext::LineInt(layout, start, kSysTextRotation);
    int64_t along = 0, across = 0;
    systext::Rotate(systext::TurnOf(-rotation), systext::From16(x), systext::From16(y), &along, &across);
    // A closing line break is no place for the caret on this line.
    uint32_t visibleEnd = end;
    while (visibleEnd > start && IsLineBreak(layout->text[visibleEnd - 1])) --visibleEnd;
    std::vector<Box> boxes;
    std::vector<uint32_t> starts;
    for (const systext::Piece& piece : line.pieces) {
        int64_t pen = piece.x;
        for (const SysTextGlyph& g : piece.run.glyphs) {
            if (g.cluster >= visibleEnd || g.cluster < start) {
                pen += g.advance;
                continue;
            }
            if (!boxes.empty() && boxes.back().start == g.cluster) boxes.back().right = pen + g.advance;
            else boxes.push_back(Box{g.cluster, pen, pen + g.advance});
            starts.push_back(g.cluster);
            pen += g.advance;
        }
    }
    bool lead = true;
    uint32_t at = start;
    if (!boxes.empty()) {
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        // A cluster's text runs to the next cluster's start.
        auto endOf = [&](uint32_t s) {
            auto next = std::upper_bound(starts.begin(), starts.end(), s);
            return next == starts.end() ? visibleEnd : *next;
        };
        const Box* hit = &boxes.back();
        for (const Box& b : boxes)
            if (along < b.right) {
                hit = &b;
                break;
            }
        if (along < hit->left) {
            at = hit->start;
        } else if (along >= hit->right) {
            at = endOf(hit->start);
            lead = false;
        } else if (along * 2 < hit->left + hit->right) {
            at = hit->start;
        } else {
            at = endOf(hit->start);
            lead = false;
        }
    }
    *offset = at;
    if (leading) *leading = lead;
    return 0;
}

int32_t SysTextCaretOf(const SysTextLayout* layout, uint32_t offset, bool leading,
                       SysTextCaret* out) {
    uint32_t ignored = 0;
    if (int32_t status = systext::LineEnd(layout, offset, 0, &ignored)) return status;
    if (!out) return kSysTextParamErr;
    uint32_t start = 0, end = 0;
    LineAround(layout, offset, !leading || offset == RangeEnd(layout), &start, &end);
    systext::Line line;
    if (!systext::LayOut(layout, start, end, true, &line)) return kSysTextInvalidFont;
    const systext::Turn turn = systext::TurnOf(systext::LineInt(layout, start, kSysTextRotation));
    const int64_t caret = systext::CaretX(line, offset);
    int64_t tx = 0, ty = 0, bx = 0, by = 0;
    systext::Rotate(turn, caret, -line.ascent, &tx, &ty);
    systext::Rotate(turn, caret, line.descent, &bx, &by);
    *out = SysTextCaret{systext::To16(tx), systext::To16(ty), systext::To16(bx), systext::To16(by)};
    return 0;
}
