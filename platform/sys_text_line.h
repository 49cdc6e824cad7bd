// Laying out one line of a layout: style runs split where fallback fonts take over,
// shaped, placed along the baseline with condensing, extending, justification and flush;
// and the one rotation rule. Between the files of the text service.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/sys_text.h"
#include "platform/sys_text_layout_internal.h"

namespace systext {

// A stretch of the line drawn with one font and look. Glyph clusters are offsets into
// the layout's text; x is where the piece starts on the line, 26.6 pixels.
struct Piece {
    SysTextLook look;
    uint32_t start = 0;
    uint32_t end = 0;
    SysTextRun run;
    int64_t x = 0;
};

// A laid-out line, 26.6 pixels: width is the pen's advance over the whole line, ascent
// and descent the line's (its controls' when set, else its fonts' largest).
struct Line {
    uint32_t start = 0;
    uint32_t end = 0;
    std::vector<Piece> pieces;
    int64_t width = 0;
    int32_t ascent = 0;
    int32_t descent = 0;
    int64_t indent = 0;  // the flush offset included in every piece's x
};

// The code point at text[i] of text[0, end) (U+FFFD for a lone surrogate) and into
// *units how many units it takes.
uint32_t CodePointAt(const uint16_t* text, uint32_t end, uint32_t i, uint32_t* units);

// A control of the line at start, else of the layout (else its default).
int32_t LineInt(const SysTextLayout* layout, uint32_t start, uint32_t tag);
bool LineFlag(const SysTextLayout* layout, uint32_t start, uint32_t tag);

// Lays out text[start, end) of the layout (within its range); place applies the line's
// justification and flush within its line width (breaking measures without them). False
// when a font cannot be shaped.
bool LayOut(const SysTextLayout* layout, uint32_t start, uint32_t end, bool place, Line* out);
// Resolves a line's length (kSysTextToEnd: to the range's end) into *end: 0,
// kSysTextInvalidLayout, or kSysTextInvalidRange when the line leaves the range.
int32_t LineEnd(const SysTextLayout* layout, uint32_t start, uint32_t length, uint32_t* end);
// The advance of every cluster: prefix[o] is the advance of [line.start, line.start + o).
std::vector<int64_t> Prefix(const Line& line);
// The pen position of offset on the line (26.6, before rotation): the advance of the
// glyphs of the clusters before it.
int64_t CaretX(const Line& line, uint32_t offset);

// A rotation by a Fixed angle in degrees, counterclockwise on the screen (y down):
// x' = x cos + y sin, y' = y cos - x sin. Quarter turns are exact.
struct Turn {
    int quarter = 0;  // 0 to 3 for 0, 90, 180 and 270 degrees; -1 for any other angle
    double cos = 1.0;
    double sin = 0.0;
};
Turn TurnOf(int32_t degrees);
void Rotate(const Turn& turn, int64_t x, int64_t y, int64_t* outX, int64_t* outY);

// 26.6 pixels of a Fixed value and back.
inline int64_t From16(int32_t fixed) { return int64_t(fixed) >> 10; }
inline int32_t To16(int64_t pixels26) {
    const int64_t v = pixels26 * 1024;
    return int32_t(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
}

}  // namespace systext
