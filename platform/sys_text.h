// The shaping text engine: UTF-16 runs shaped by HarfBuzz over the font registry's
// FreeType faces, measured in 26.6 fixed-point pixels, and broken into lines at the
// opportunities ICU finds.
//
// A style is the registry's (family number, pixel size, face bits); the engine opens
// the same font file the registry draws with, unhinted, and keeps its faces and shaped
// fonts cached per (file, face index, size). Every function may be called from any
// thread; the engine serialises itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sys_font.h"

// A font variation: an axis tag and its value (Fixed). A face drawn with variations has
// each named axis set (clamped to the axis's range), the others at their defaults.
struct SysTextVariation {
    uint32_t axis = 0;
    int32_t value = 0;
    bool operator==(const SysTextVariation& other) const = default;
};

// One shaped glyph. cluster is the UTF-16 offset (from the start of the shaped text) of
// the first code unit the glyph stands for; advance and offsets are 26.6 pixels, the
// offsets y up as HarfBuzz gives them.
struct SysTextGlyph {
    uint32_t glyph = 0;  // 0: the font has no glyph for the character
    uint32_t cluster = 0;
    int32_t advance = 0;
    int32_t xOffset = 0;
    int32_t yOffset = 0;
};

// A shaped run: its glyphs in visual order (left to right), its width (the sum of the
// advances) and the face's ascent and descent, all in 26.6 pixels.
struct SysTextRun {
    std::vector<SysTextGlyph> glyphs;
    int64_t width = 0;
    int32_t ascent = 0;
    int32_t descent = 0;
};

// Shapes text[0, length) left to right. Unpaired surrogates shape as the replacement
// character. False (out emptied) when the style's font has no file to shape with (the
// fake back end) or the file cannot be opened.
bool SysTextShape(const SysFontStyle& style, const uint16_t* text, size_t length,
                  SysTextRun* out);

// Shapes text[0, length) as SysTextShape does and hands each glyph's coverage mask to
// emit with the pen position of its origin (26.6 pixels from the start of the run on the
// baseline, y down; the glyph's own offsets included), left to right, under the engine's
// lock (emit must not keep the glyph nor call the engine). The mask's advance is the
// shaped advance rounded to whole pixels. False when the run cannot be shaped.
using SysTextEmit = void (*)(void* refcon, const SysFontGlyph& glyph, int64_t penX,
                             int64_t penY);
bool SysTextWalkRun(const SysFontStyle& style, const uint16_t* text, size_t length,
                    SysTextEmit emit, void* refcon);

// The advance width of text[start, end) in 26.6 pixels when the whole of
// text[0, length) is shaped as one run (so that context such as ligatures and kerning
// across the ends is the same as when drawn); -1 when it cannot be shaped or the range
// is out of bounds.
int64_t SysTextMeasure(const SysFontStyle& style, const uint16_t* text, size_t length,
                       size_t start, size_t end);

// Where the line that starts at start ends, for lines at most width (26.6 pixels)
// wide: the last line-break opportunity at which text[start, end) fits, trailing white
// space not counted; a mandatory break (a line or paragraph separator) inside the fit
// ends the line there and sets *mandatory (may be null). When no opportunity fits, the
// line ends at the last grapheme boundary that fits; it always holds at least one
// grapheme, whatever the width. Returns length when the rest of the text fits (a line
// never breaks at the end of the text), and start when start >= length or the text
// cannot be shaped.
size_t SysTextBreakLine(const SysFontStyle& style, const uint16_t* text, size_t length,
                        size_t start, int64_t width, bool* mandatory);

// How many units on either side of a range shaping reads as its context (at most).
constexpr size_t kSysTextShapeContext = 16;

// Shapes text[start, end) of text[0, length), the text around the range as context
// (kSysTextShapeContext units either side), as SysTextShape does; clusters are offsets
// into text (not from start).
// variations (may be null) are applied to a font that has axes.
bool SysTextShapeRange(const SysFontStyle& style, const uint16_t* text, size_t length,
                       size_t start, size_t end, SysTextRun* out,
                       const std::vector<SysTextVariation>* variations = nullptr);
// Hands the masks of already shaped glyphs to emit as SysTextWalkRun does, the pen
// starting at 0. False when the style has no face.
bool SysTextWalkGlyphs(const SysFontStyle& style, const SysTextGlyph* glyphs, size_t count,
                       SysTextEmit emit, void* refcon,
                       const std::vector<SysTextVariation>* variations = nullptr);
// True when the font the style draws with has a glyph for the code point.
bool SysTextHasGlyph(const SysFontStyle& style, uint32_t codePoint);
// The same for count code points at once into has[i] (1 or 0); false (all 0) when the
// style has no face.
bool SysTextHasGlyphs(const SysFontStyle& style, const uint32_t* codePoints, size_t count,
                      uint8_t* has);
// The first installed family (by number, from kSysFontFirstInstalled on) whose font has a
// glyph for the code point; 0 when none has. Kept per code point until the registry's
// tables change.
int16_t SysTextFallbackFamily(uint32_t codePoint);
// The line breaking of SysTextBreakLine over advances already known: prefix[o] is the
// advance (26.6) of text[start, start + o), for o up to length - start. *inWord (may be
// null) is set when no break opportunity fits and the line ends at a grapheme boundary.
size_t SysTextBreakAt(const uint16_t* text, size_t length, size_t start,
                      const std::vector<int64_t>& prefix, int64_t width, bool* mandatory,
                      bool* inWord);
