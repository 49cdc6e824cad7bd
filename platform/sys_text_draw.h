// The text service's operations on laid-out lines: breaking, glyph bounds, caret
// positions, ink bounds, drawing and font matching.
//
// A line is a range [start, start + length) of a layout's text (kSysTextToEnd: to the
// range's end); its controls are those of the line that starts at start, falling back to
// the layout's. Coordinates are Fixed pixels, y down, the origin on the line's baseline
// at its start; a line is turned about its origin by its rotation control (systext's one
// rotation rule). Drawing goes into the context of the layout's context control when it
// is set (y up: the origin given is in the context's coordinates), else into the current
// port; with both coordinates 0x7FFFFFFF a port draws at its pen.
#pragma once
#include <cstdint>

#include "platform/sys_text_layout.h"
#include "tessera/display.h"

// Draw at the pen: both coordinates of the origin.
constexpr int32_t kSysTextAtPen = 0x7FFFFFFF;

// The four corners of a line's bounds, Fixed.
struct SysTextTrapezoid {
    FixedPoint upperLeft, upperRight, lowerRight, lowerLeft;
};

// Breaks the line that starts at start at width (Fixed pixels): *end is where it ends
// (the range's end when the rest fits), recorded as a soft break when it is not the
// range's end, after the soft breaks in (start, *end] are cleared. 0; kSysTextBreakInWord
// when the line had to end inside a word (still recorded); kSysTextParamErr for a width
// of 0 or less; kSysTextInvalidRange for a start outside the range or at its end;
// kSysTextInvalidFont when the text cannot be shaped.
int32_t SysTextBreakLine(SysTextLayout* layout, uint32_t start, int32_t width, uint32_t* end);

// The typographic bounds of the line drawn at (x, y): its advance wide from the flush
// indent, its ascent above and descent below the baseline, turned by its rotation.
int32_t SysTextGlyphBounds(const SysTextLayout* layout, int32_t x, int32_t y, uint32_t start,
                           uint32_t length, SysTextTrapezoid* out);

// The caret position of offset (within the range) on its line (the soft-broken line it
// ends or lies in), relative to that line's origin, turned by the line's rotation.
int32_t SysTextOffsetToPosition(const SysTextLayout* layout, uint32_t offset, int32_t* x,
                                int32_t* y);

// The pixels the line's glyphs cover when drawn at (x, y), turned: a rectangle in whole
// pixels (empty, at the origin, for a line without ink).
int32_t SysTextMeasureImage(const SysTextLayout* layout, uint32_t start, uint32_t length,
                            int32_t x, int32_t y, Rect* out);

// Draws the line at (x, y) (kSysTextAtPen: the port's pen) in its styles' colours, the
// glyphs' coverage mixed into the pixels, clipped as any drawing of the port.
// kSysTextParamErr without a port or context to draw into.
int32_t SysTextDrawLine(const SysTextLayout* layout, uint32_t start, uint32_t length,
                        int32_t x, int32_t y);

// Looks for the first stretch of [start, start + length) that the run's fonts cannot draw:
// 0 when there is none (*changedOffset is then the end); kSysTextFontsMatched when an
// installed font can draw [changedOffset, changedOffset + changedLength) (*font its id);
// kSysTextFontsNotMatched when no font can (*font 0).
int32_t SysTextMatchFonts(const SysTextLayout* layout, uint32_t start, uint32_t length,
                          uint32_t* font, uint32_t* changedOffset, uint32_t* changedLength);

// Hit testing a laid-out line: the character boundary nearest to the point (x, y)
// (Fixed, relative to the origin of the line that holds lineOffset, turned back by the
// line's rotation so that only the distance along the line counts). A point inside a
// glyph cluster's left half gives the cluster's start (leading), its right half the
// cluster's end; before the first cluster the line's start, past the last its end without
// a closing line break. Clusters are HarfBuzz's, so a base letter and its marks, or a
// surrogate pair, are never split.
int32_t SysTextPositionToOffset(const SysTextLayout* layout, uint32_t lineOffset, int32_t x,
                                int32_t y, uint32_t* offset, bool* leading);

// A caret: its top and bottom ends (Fixed), relative to the line's origin, turned.
struct SysTextCaret {
    int32_t x = 0, y = 0;            // the end at the line's ascent
    int32_t deltaX = 0, deltaY = 0;  // the end at its descent
};
// The caret of offset: with leading on the line that offset starts or lies in, else on the
// line it ends or lies in (so the boundary between two lines is the first line's end).
int32_t SysTextCaretOf(const SysTextLayout* layout, uint32_t offset, bool leading,
                       SysTextCaret* out);
