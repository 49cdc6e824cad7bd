// Breaking lines, glyph bounds, caret positions, ink bounds and font matching.
#include <unicode/uchar.h>

#include <algorithm>

#include "platform/sys_text_draw.h"
#include "platform/sys_text_line.h"

using systext::Line;

namespace {

// Answers questions about a line without drawing it: where it breaks, the box of its advances, a
// caret's position, the box of its ink and which characters need another font. The layout, range
// and outputs are checked first; all but font matching then lay the line out with systext::LayOut.
// Results are turned about the line's origin by its rotation control. SysTextBreakLine alone
// changes the layout, storing the soft breaks from which SysTextOffsetToPosition later finds an
// offset's line, so breaking has to come before asking for carets.
uint32_t RangeEnd(const SysTextLayout* layout) { return layout->offset + layout->length; }

// The fewest units laid out at first when breaking a line, and how far before the end of
// what was laid out a break must fall to be taken.
constexpr uint64_t kBreakWindow = 64;
// With stop at 64, a break at 47 is taken, while one at 48 makes the window grow.
constexpr uint64_t kBreakSlack = 16;

// Turns the point about the line's origin first and adds the origin afterwards; the other order
// would swing the line around (0, 0). To16 pins results beyond the Fixed range to its limits.
FixedPoint Corner(const systext::Turn& turn, int64_t x, int64_t y, int64_t originX,
                  int64_t originY) {
    int64_t rx = 0, ry = 0;
    systext::Rotate(turn, x, y, &rx, &ry);
    return FixedPoint{systext::To16(rx + originX), systext::To16(ry + originY)};
}

systext::Turn TurnAt(const SysTextLayout* layout, uint32_t start) {
    return systext::TurnOf(systext::LineInt(layout, start, kSysTextRotation));
}

// The ink box of a line in whole pixels, unturned, relative to its origin.
struct Ink {
    bool any = false;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int64_t penX = 0;  // the piece's start, 26.6

    void Add(int32_t l, int32_t t, int32_t r, int32_t b) {
        // Blank glyphs have an empty box and must not stretch the ink, nor set any.
        if (l >= r || t >= b) return;
        if (!any) {
            left = l, top = t, right = r, bottom = b, any = true;
            return;
        }
        left = std::min(left, l), top = std::min(top, t);
        right = std::max(right, r), bottom = std::max(bottom, b);
    }
};

void AddGlyph(void* refcon, const SysFontGlyph& glyph, int64_t penX, int64_t penY) {
    Ink& ink = *static_cast<Ink*>(refcon);
    // Adding half a pixel before the shift rounds the pen to the nearest pixel: 100 becomes 132 >>
    // 6 = 2. The piece's start is added before rounding, so its fraction is not lost.
    const int32_t x = int32_t((ink.penX + penX + 32) >> 6) + glyph.left;
    const int32_t y = int32_t((penY + 32) >> 6) + glyph.top;
    ink.Add(x, y, x + glyph.width, y + glyph.height);
}

// Widened to 64 bits so the added half cannot overflow. Halves go up: 1.5 gives 2 and -1.5 gives
// -1.
int32_t Round16(int32_t fixed) { return int32_t((int64_t(fixed) + 0x8000) >> 16); }

int16_t Clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

// Characters that never call for a substitute font by themselves. SysTextMatchFonts skips them
// when looking for a missing glyph and lets them pass inside a stretch.
bool IsQuiet(uint32_t cp) {
    const int8_t type = u_charType(UChar32(cp));
    return cp < 0x20 || cp == 0x7F || u_isUWhiteSpace(UChar32(cp)) || type == U_FORMAT_CHAR ||
           type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_CONTROL_CHAR;
}

// Finds the first run that ends past offset, relying on the runs being sorted; past the last run
// it gives the look of a null style.
SysTextLook LookAt(const SysTextLayout* layout, uint32_t offset) {
    for (const SysTextRunStyle& run : layout->runs)
        if (offset < run.start + run.length) return SysTextStyleLook(run.style);
    return SysTextStyleLook(nullptr);
}

}  // namespace

int32_t SysTextBreakLine(SysTextLayout* layout, uint32_t start, int32_t width, uint32_t* end) {
    if (!SysTextLayoutValid(layout)) return kSysTextInvalidLayout;
    if (!end) return kSysTextParamErr;
    *end = start;
    // From here on, failures before a break is found leave *end at start.
    if (width <= 0) return kSysTextParamErr;
    const uint32_t rangeEnd = RangeEnd(layout);
    if (start < layout->offset || start >= rangeEnd) return kSysTextInvalidRange;
    // Lay out a window of the text, widened until the line ends well inside it: breaking
    // a long text line by line stays linear. Near the window's end break opportunities
    // and advances could differ from the whole text's, hence the slack.
    size_t at = start;
    bool inWord = false;
    // Few characters are narrower than 2 pixels: a window of half the width in units
    // usually holds the line.
    const uint64_t first = std::max<uint64_t>(kBreakWindow, uint64_t(width >> 17) + kBreakSlack);
    for (uint64_t window = first;; window *= 4) {
        // Computed in 64 bits, so start + window cannot wrap before it is cut to the range's end.
        const uint32_t stop = uint32_t(std::min<uint64_t>(rangeEnd, start + window));
        Line line;
        // Laid out without placing: justification would change the advances that the break is
        // chosen by, and LayOut keeps no unplaced line.
        if (!systext::LayOut(layout, start, stop, false, &line)) return kSysTextInvalidFont;
        bool mandatory = false;
        at = SysTextBreakAt(layout->text, stop, start, systext::Prefix(line),
                            systext::From16(width), &mandatory, &inWord);
        // Once the window reaches the range's end there is nothing left to widen, so the loop
        // always ends.
        if (stop == rangeEnd || at + kBreakSlack < stop) break;
    }
    // A break at or before start would leave a caller that goes line by line stuck in place.
    if (at <= start || at > rangeEnd) return kSysTextInvalidFont;
    *end = uint32_t(at);
    // Breaks of an earlier breaking inside this line would leave more breaks than lines.
    const uint32_t clearTo = std::min(*end + 1, rangeEnd);
    // Starts at start + 1 because a break at start itself ends the previous line. For start 0,
    // *end 40 and a range end of 100 this clears [1, 41), and then 40 is set again.
    SysTextLayoutClearSoftBreaks(layout, start + 1, clearTo - (start + 1));
    // The end of the range ends the last line by itself and gets no soft break.
    if (*end < rangeEnd)
        if (int32_t status = SysTextLayoutSetSoftBreak(layout, *end)) return status;
    return inWord ? kSysTextBreakInWord : 0;
}

int32_t SysTextGlyphBounds(const SysTextLayout* layout, int32_t x, int32_t y, uint32_t start,
                           uint32_t length, SysTextTrapezoid* out) {
    uint32_t end = 0;
    if (int32_t status = systext::LineEnd(layout, start, length, &end)) return status;
    if (!out) return kSysTextParamErr;
    Line line;
    if (!systext::LayOut(layout, start, end, true, &line)) return kSysTextInvalidFont;
    const systext::Turn turn = TurnAt(layout, start);
    const int64_t ox = systext::From16(x), oy = systext::From16(y);
    // The box spans the full advance width, trailing blanks included, beginning at the flush
    // indent.
    const int64_t left = line.indent, right = line.indent + line.width;
    // y points down, so the ascent is negated to lie above the baseline.
    out->upperLeft = Corner(turn, left, -line.ascent, ox, oy);
    out->upperRight = Corner(turn, right, -line.ascent, ox, oy);
    out->lowerRight = Corner(turn, right, line.descent, ox, oy);
    out->lowerLeft = Corner(turn, left, line.descent, ox, oy);
    return 0;
}

int32_t SysTextOffsetToPosition(const SysTextLayout* layout, uint32_t offset, int32_t* x,
                                int32_t* y) {
    uint32_t end = 0;
    // A length of 0 only checks that offset lies in the range; its end is allowed, for a caret
    // after the last character.
    if (int32_t status = systext::LineEnd(layout, offset, 0, &end)) return status;
    if (!x || !y) return kSysTextParamErr;
    uint32_t lineStart = layout->offset, lineEnd = RangeEnd(layout);
    for (uint32_t b : layout->breaks) {
        // A break equal to offset ends the line instead of starting it, so a caret at a soft break
        // stands at the end of the earlier line. With breaks 10 and 20, offset 10 belongs to [0,
        // 10) and offset 11 to [10, 20) in a layout starting at 0.
        if (b < offset) lineStart = b;
        else {
            lineEnd = b;
            break;
        }
    }
    Line line;
    if (!systext::LayOut(layout, lineStart, lineEnd, true, &line)) return kSysTextInvalidFont;
    // Relative to the line's origin on the baseline, hence the zero y and zero origin.
    const FixedPoint caret = Corner(TurnAt(layout, lineStart), systext::CaretX(line, offset), 0, 0, 0);
    *x = caret.x;
    *y = caret.y;
    return 0;
}

int32_t SysTextMeasureImage(const SysTextLayout* layout, uint32_t start, uint32_t length,
                            int32_t x, int32_t y, Rect* out) {
    uint32_t end = 0;
    if (int32_t status = systext::LineEnd(layout, start, length, &end)) return status;
    if (!out) return kSysTextParamErr;
    Line line;
    if (!systext::LayOut(layout, start, end, true, &line)) return kSysTextInvalidFont;
    Ink ink;
    for (const systext::Piece& piece : line.pieces) {
        // Glyph walking reports pens relative to the piece, so AddGlyph needs the piece's start
        // before each walk.
        ink.penX = piece.x;
        if (!SysTextWalkGlyphs(piece.look.font, piece.run.glyphs.data(), piece.run.glyphs.size(),
                               AddGlyph, &ink, &piece.look.variations))
            return kSysTextInvalidFont;
        if (piece.look.font.face & kSysFaceUnderline) {
            // The underline is the pixel row from 1 to 2 below the baseline, and its ends are
            // rounded as the glyph pens are. It counts as ink even under blanks.
            const int32_t l = int32_t((piece.x + 32) >> 6);
            const int32_t r = int32_t((piece.x + piece.run.width + 32) >> 6);
            ink.Add(l, 1, r, 2);
        }
    }
    const int64_t ox = Round16(x), oy = Round16(y);
    // A line without ink gives an empty rectangle at the rounded origin.
    if (!ink.any) {
        *out = Rect{Clamp16(oy), Clamp16(ox), Clamp16(oy), Clamp16(ox)};
        return 0;
    }
    // The box's corners turned; a quarter turn maps pixel edges onto pixel edges.
    const systext::Turn turn = TurnAt(layout, start);
    int64_t xs[4], ys[4];
    systext::Rotate(turn, ink.left, ink.top, &xs[0], &ys[0]);
    systext::Rotate(turn, ink.right, ink.top, &xs[1], &ys[1]);
    systext::Rotate(turn, ink.right, ink.bottom, &xs[2], &ys[2]);
    systext::Rotate(turn, ink.left, ink.bottom, &xs[3], &ys[3]);
    // The box around the turned corners. Ink from (0, -10) to (20, 2) under a quarter turn maps
    // (x, y) to (y, -x) and spans -10 to 2 across and -20 to 0 down. At other angles it can be
    // larger than the turned ink.
    out->left = Clamp16(*std::min_element(xs, xs + 4) + ox);
    out->right = Clamp16(*std::max_element(xs, xs + 4) + ox);
    out->top = Clamp16(*std::min_element(ys, ys + 4) + oy);
    out->bottom = Clamp16(*std::max_element(ys, ys + 4) + oy);
    return 0;
}

int32_t SysTextMatchFonts(const SysTextLayout* layout, uint32_t start, uint32_t length,
                          uint32_t* font, uint32_t* changedOffset, uint32_t* changedLength) {
    uint32_t end = 0;
    if (int32_t status = systext::LineEnd(layout, start, length, &end)) return status;
    if (!font || !changedOffset || !changedLength) return kSysTextParamErr;
    *font = 0;
    *changedOffset = end;
    *changedLength = 0;
    uint32_t i = start;
    int16_t family = 0;
    SysTextLook look;
    // The first character the run's font lacks.
    for (; i < end;) {
        uint32_t units = 1;
        const uint32_t cp = systext::CodePointAt(layout->text, end, i, &units);
        look = LookAt(layout, i);
        if (!IsQuiet(cp) && !SysTextHasGlyph(look.font, cp)) {
            family = SysTextFallbackFamily(cp);
            break;
        }
        i += units;
    }
    // All characters are covered: the outputs keep font 0 and an empty stretch at end.
    if (i >= end) return 0;
    // The stretch that the same substitute (or none) serves.
    uint32_t stretchEnd = i;
    for (uint32_t j = i; j < end;) {
        uint32_t units = 1;
        const uint32_t cp = systext::CodePointAt(layout->text, end, j, &units);
        if (j > i && !IsQuiet(cp)) {
            const SysTextLook here = LookAt(layout, j);
            // Each character is tested against the font of its own run, so a stretch can cross
            // style runs.
            if (SysTextHasGlyph(here.font, cp)) break;
            if (SysTextFallbackFamily(cp) != family) break;
        }
        j += units;
        // Quiet characters count only once a later character is served too, so trailing blanks
        // stay out. If 5 and 7 lack glyphs, 6 and 8 are spaces and 9 has one, the stretch is
        // offset 5, length 3.
        if (j == i + units || !IsQuiet(cp)) stretchEnd = j;
    }
    *changedOffset = i;
    *changedLength = stretchEnd - i;
    // The stretch is reported even with no substitute, so the caller can step over it and go on.
    if (!family) return kSysTextFontsNotMatched;
    // The substitute takes bold and italic from the first missing character's look.
    SysTextFontOfFamily(family, int16_t(look.font.face & (kSysFaceBold | kSysFaceItalic)), font,
                        nullptr);
    return kSysTextFontsMatched;
}
