// One line of a layout shaped and placed, and the rotation rule.
#include "platform/sys_text_line.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

namespace systext {
namespace {

// Turns a range of a layout's text into a Line of shaped, positioned pieces. LayOutAfresh cuts the
// range by style run, AddPieces cuts it again where a fallback font takes over, each piece is
// shaped, and justification, flush and pen positions follow from the glyph advances. LayOut puts
// one remembered line in front of that, held in the layout's mutable lineCache and reused only
// while its LineKey matches. The range must already be checked, as LineEnd does, since laying out
// checks none. Prefix and CaretX read the finished line; TurnOf and Rotate turn points around its
// origin.
bool IsMandatoryBreak(uint16_t unit) {
    return unit == '\n' || unit == '\r' || unit == 0x2028 || unit == 0x2029 || unit == 0x0085;
}

// Blanks that LayOutAfresh trims from a line's end before justification and flush. The set is
// wider than what Justify stretches, which is U+0020 alone, and includes the break characters so
// that trimming gets past a final newline to the blanks before it.
bool IsSpace(uint16_t unit) {
    return unit == ' ' || unit == '\t' || unit == 0x00A0 || unit == 0x3000 ||
           IsMandatoryBreak(unit);
}

// Marks, blanks and controls stay in the font of what precedes them.
bool FollowsPrevious(uint32_t cp) {
    if (cp < 0x300) return cp < 0x20 || cp == ' ';  // no marks before the combining ones
    const int8_t type = u_charType(UChar32(cp));
    // Zero-width characters, direction marks and variation selectors act on their neighbours, so a
    // font change in front of them would split the sequence for shaping.
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK ||
           type == U_COMBINING_SPACING_MARK || cp < 0x20 || cp == ' ' ||
           (cp >= 0x200B && cp <= 0x200F) || cp == 0xFE0F || cp == 0xFE0E;
}

// Appends the pieces of [s, e) in look, split where the run's font lacks a character and
// another has it, when matching is on.
void AddPieces(const SysTextLayout* layout, const SysTextLook& look, uint32_t s, uint32_t e,
               std::vector<Piece>* pieces) {
    // An empty range still yields one piece, so an empty line carries the look of its style.
    if (!layout->transientMatching || s == e) {
        pieces->push_back(Piece{look, s, e, {}, 0});
        return;
    }
    // The two run in parallel: a surrogate pair is one entry in both, and offsets turns an index
    // back into a text position for the cut.
    std::vector<uint32_t> points, offsets;
    points.reserve(e - s);
    offsets.reserve(e - s);
    for (uint32_t i = s; i < e;) {
        uint32_t units = 1;
        points.push_back(CodePointAt(layout->text, e, i, &units));
        offsets.push_back(i);
        i += units;
    }
    std::vector<uint8_t> has(points.size());
    SysTextHasGlyphs(look.font, points.data(), points.size(), has.data());
    int16_t current = 0;
    uint32_t pieceStart = s;
    for (size_t k = 0; k < points.size(); ++k) {
        int16_t family = look.font.font;
        // current is 0 until a character has been placed, so a mark or blank that opens the range
        // is judged by its own glyph instead.
        if (current && FollowsPrevious(points[k])) {
            family = current;
        } else if (!has[k]) {
            const int16_t fallback = SysTextFallbackFamily(points[k]);
            // Without a substitute the run's own family stays, and no cut is made for a character
            // nobody can draw.
            if (fallback) family = fallback;
        }
        // Cuts before the character whose family differs. For a, U+3042, b in a font lacking only
        // U+3042, with a fallback for it, the pieces are [0, 1), [1, 2) and [2, 3); a blank right
        // after U+3042 would join the middle piece.
        if (current && family != current) {
            SysTextLook piece = look;
            piece.font.font = current;
            if (current != look.font.font) piece.variations.clear();  // another font's axes
            pieces->push_back(Piece{piece, pieceStart, offsets[k], {}, 0});
            pieceStart = offsets[k];
        }
        current = family;
    }
    // The loop emits a piece only when the next one begins, so the last is still open here.
    SysTextLook piece = look;
    piece.font.font = current ? current : look.font.font;
    if (piece.font.font != look.font.font) piece.variations.clear();
    pieces->push_back(Piece{piece, pieceStart, e, {}, 0});
}

// Gives an empty line its style. The runs are sorted, so the first one ending past offset holds
// it; an offset at the very end of the range falls to the last run, and a layout without runs
// gives null.
const SysTextStyle* StyleAt(const SysTextLayout* layout, uint32_t offset) {
    for (const SysTextRunStyle& run : layout->runs)
        if (offset < run.start + run.length) return run.style;
    return layout->runs.empty() ? nullptr : layout->runs.back().style;
}

// Spreads extra (26.6) over the blanks inside the line before trimmedEnd.
void Justify(const SysTextLayout* layout, Line* line, uint32_t trimmedEnd, int64_t extra) {
    int64_t blanks = 0;
    for (const Piece& piece : line->pieces)
        for (const SysTextGlyph& g : piece.run.glyphs)
            if (g.cluster < trimmedEnd && layout->text[g.cluster] == ' ') ++blanks;
    if (blanks == 0 || extra <= 0) return;
    // Extra of 320 over 3 blanks is 106 each with 2 left over: the first two blanks get 107, the
    // third 106, and the sum is exactly 320.
    const int64_t each = extra / blanks;
    int64_t rest = extra - each * blanks;
    for (Piece& piece : line->pieces)
        for (SysTextGlyph& g : piece.run.glyphs)
            if (g.cluster < trimmedEnd && layout->text[g.cluster] == ' ') {
                const int64_t add = each + (rest > 0 ? 1 : 0);
                if (rest > 0) --rest;
                g.advance += int32_t(add);
                // The run's width has to grow with its glyphs, since LayOutAfresh places the
                // following pieces by it.
                piece.run.width += add;
            }
}

}  // namespace

uint32_t CodePointAt(const uint16_t* text, uint32_t end, uint32_t i, uint32_t* units) {
    const uint16_t u = text[i];
    *units = 1;
    // Looks at the second unit only when it lies before end, so a pair cut by the range counts as
    // a lone surrogate. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < end && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
        *units = 2;
        return 0x10000 + ((uint32_t(u) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
    }
    return (u >= 0xD800 && u < 0xE000) ? 0xFFFD : u;
}

// A line's own table wins only for the tags it has set; other tags fall through to the layout's.
// The table is found by the exact line start, so controls set for one start do not apply to a line
// beginning elsewhere.
int32_t LineInt(const SysTextLayout* layout, uint32_t start, uint32_t tag) {
    auto found = layout->lines.find(start);
    if (found != layout->lines.end() && found->second.Has(tag)) return found->second.Int(tag);
    return layout->controls.Int(tag);
}

bool LineFlag(const SysTextLayout* layout, uint32_t start, uint32_t tag) {
    auto found = layout->lines.find(start);
    if (found != layout->lines.end() && found->second.Has(tag)) return found->second.Flag(tag);
    return layout->controls.Flag(tag);
}

namespace {

// What a laid-out line depends on, compared whole: a kept line is used again only when
// all of it is equal, so nothing that changes a layout or its styles has to report it.
// Tables are known by their revisions (equal revisions, equal values), not copied. The
// text is compared by its units, those around the line that shaping reads included, so
// equal text at another address finds the line too.
struct LineKey {
    uint32_t total = 0, offset = 0, length = 0, start = 0, end = 0;
    bool place = false, transient = false;
    // SysFontGeneration() when the key was made; any other value makes the kept line unusable.
    uint32_t generation = 0;
    std::vector<uint16_t> units;  // text[ContextStart, ContextEnd)
    std::vector<SysTextRunStyle> runs;
    std::vector<uint64_t> styles;  // 0 for a run without a style
    std::vector<std::vector<SysTextVariation>> variations;
    uint64_t controls = 0;
    uint64_t line = 0;  // 0 when the line sets no controls
};

// The min keeps the subtraction from wrapping below zero near the start of the text.
uint32_t ContextStart(uint32_t start) {
    return start - std::min<uint32_t>(start, uint32_t(kSysTextShapeContext));
}

// The inner min gives 0 units of context, not a wrapped count, should end lie past total.
uint32_t ContextEnd(const SysTextLayout* layout, uint32_t end) {
    return end + std::min<uint32_t>(layout->total - std::min(end, layout->total),
                                    uint32_t(kSysTextShapeContext));
}

uint64_t RevisionOf(const Table* table) { return table ? table->revision() : 0; }

uint64_t LineRevision(const SysTextLayout* layout, uint32_t start) {
    auto found = layout->lines.find(start);
    return found != layout->lines.end() ? found->second.revision() : 0;
}

// Each field filled here has its counterpart in Matches. A new input to layout has to be added to
// both, or a line laid out from the old value would be reused.
LineKey KeyOf(const SysTextLayout* layout, uint32_t start, uint32_t end, bool place) {
    LineKey key;
    key.total = layout->total;
    key.offset = layout->offset;
    key.length = layout->length;
    key.start = start;
    key.end = end;
    key.place = place;
    key.transient = layout->transientMatching;
    key.generation = SysFontGeneration();
    const uint32_t from = ContextStart(start), to = ContextEnd(layout, end);
    if (to > from) key.units.assign(layout->text + from, layout->text + to);
    for (const SysTextRunStyle& run : layout->runs) {
        key.runs.push_back(run);
        key.styles.push_back(RevisionOf(SysTextStyleTable(run.style)));
        key.variations.push_back(SysTextStyleVariations(run.style));
    }
    key.controls = layout->controls.revision();
    key.line = LineRevision(layout, start);
    return key;
}

// Whether a kept key is what KeyOf would make now, compared in place: a line used again
// costs no copy of the layout's runs and tables.
bool Matches(const LineKey& key, const SysTextLayout* layout, uint32_t start, uint32_t end, bool place) {
    if (key.total != layout->total || key.offset != layout->offset ||
        key.length != layout->length || key.start != start || key.end != end || key.place != place ||
        key.transient != layout->transientMatching || key.generation != SysFontGeneration())
        return false;
    const uint32_t from = ContextStart(start), to = ContextEnd(layout, end);
    // The size is compared first, which also keeps std::equal within key.units.
    if (key.units.size() != size_t(to - from) ||
        (to > from && !std::equal(layout->text + from, layout->text + to, key.units.begin())))
        return false;
    if (key.runs.size() != layout->runs.size()) return false;
    for (size_t i = 0; i < key.runs.size(); ++i) {
        const SysTextRunStyle& kept = key.runs[i];
        const SysTextRunStyle& run = layout->runs[i];
        if (kept.start != run.start || kept.length != run.length || kept.style != run.style) return false;
        // A style edited in place keeps its address, so an equal pointer is not enough: its table
        // revision and its variations must be equal too.
        if (RevisionOf(SysTextStyleTable(run.style)) != key.styles[i]) return false;
        if (SysTextStyleVariations(run.style) != key.variations[i]) return false;
    }
    return layout->controls.revision() == key.controls && LineRevision(layout, start) == key.line;
}

}  // namespace

// Defined only here; the layout holds it through a shared_ptr, which can be declared and destroyed
// with the type incomplete because the deleter is fixed when make_shared creates the object.
struct LineCache {
    LineKey key;
    Line line;
};

namespace {

// Does the layout work without the cache. On false, out holds a partly built line that must not be
// used.
bool LayOutAfresh(const SysTextLayout* layout, uint32_t start, uint32_t end, bool place, Line* out) {
    *out = Line{};
    out->start = start;
    out->end = end;
    if (start >= end) {
        AddPieces(layout, SysTextStyleLook(StyleAt(layout, start)), start, start, &out->pieces);
    } else {
        for (const SysTextRunStyle& run : layout->runs) {
            // The part of the run inside the line: a run [10, 20) and a line [15, 30) meet in [15,
            // 20). Runs that miss the line give s >= e and are skipped.
            const uint32_t s = std::max(run.start, start);
            const uint32_t e = std::min(run.start + run.length, end);
            if (s < e) AddPieces(layout, SysTextStyleLook(run.style), s, e, &out->pieces);
        }
    }
    for (Piece& piece : out->pieces) {
        // Shaping receives the whole text plus the piece's bounds, so it can read the characters
        // around a piece; that is why LineKey stores units beyond the line.
        if (!SysTextShapeRange(piece.look.font, layout->text, layout->total, piece.start,
                               piece.end, &piece.run, &piece.look.variations))
            return false;
        const uint8_t face = piece.look.font.face;
        // One pixel (64 in 26.6) more or less per glyph; with both bits set the two cancel out.
        const int32_t spacing = ((face & kSysFaceExtend) ? 64 : 0) - ((face & kSysFaceCondense) ? 64 : 0);
        if (spacing)
            for (SysTextGlyph& g : piece.run.glyphs) {
                g.advance += spacing;
                piece.run.width += spacing;
            }
        out->ascent = std::max(out->ascent, piece.run.ascent);
        out->descent = std::max(out->descent, piece.run.descent);
    }
    const int32_t ascent = LineInt(layout, start, kSysTextLineAscent);
    const int32_t descent = LineInt(layout, start, kSysTextLineDescent);
    // A set control replaces the fonts' value even when it is smaller, so this has to follow the
    // loop that takes the maximum.
    if (ascent != kSysTextFromGlyphs) out->ascent = int32_t(From16(ascent));
    if (descent != kSysTextFromGlyphs) out->descent = int32_t(From16(descent));

    // Justification and flush within a set line width.
    const int64_t lineWidth = From16(LineInt(layout, start, kSysTextLineWidth));
    if (place && lineWidth > 0) {
        uint32_t trimmedEnd = end;
        while (trimmedEnd > start && IsSpace(layout->text[trimmedEnd - 1])) --trimmedEnd;
        // Sums by cluster, not by glyph position, so it also holds where glyphs are not in text
        // order. It reads the current advances and so sees what Justify added.
        auto widthTo = [&](uint32_t stop) {
            int64_t w = 0;
            for (const Piece& piece : out->pieces)
                for (const SysTextGlyph& g : piece.run.glyphs)
                    if (g.cluster < stop) w += g.advance;
            return w;
        };
        const bool last = end == layout->offset + layout->length ||
                          (end > start && IsMandatoryBreak(layout->text[end - 1]));
        const bool keepLast = last && (LineInt(layout, start, kSysTextOptions) &
                                       int32_t(kSysTextLastLineNotJustified));
        const int64_t justification = LineInt(layout, start, kSysTextJustification);
        if (justification > 0 && !keepLast) {
            const int64_t slack = lineWidth - widthTo(trimmedEnd);
            // With a line width of 6400, text of 5760 and justification at half of kSysFractOne,
            // the slack is 640 and 320 of it goes to the blanks.
            if (slack > 0) Justify(layout, out, trimmedEnd, slack * justification / kSysFractOne);
        }
        // Measured again after Justify, so flush shares out only what is left: 320 in that
        // example, and half flush indents by 160. Text wider than the line gives 0, never a
        // negative indent.
        const int64_t slack = std::max<int64_t>(0, lineWidth - widthTo(trimmedEnd));
        int64_t flush = LineInt(layout, start, kSysTextFlush);
        // The direction flag mirrors flush, so a flush of 0 puts the text at the far edge.
        if (LineFlag(layout, start, kSysTextDirection)) flush = kSysFractOne - flush;
        out->indent = slack * flush / kSysFractOne;
    }
    int64_t x = out->indent;
    for (Piece& piece : out->pieces) {
        piece.x = x;
        x += piece.run.width;
    }
    // Includes the trailing blanks that justification and flush left out.
    out->width = x - out->indent;
    return true;
}

}  // namespace

bool LayOut(const SysTextLayout* layout, uint32_t start, uint32_t end, bool place, Line* out) {
    // Breaking lays out windows of text once each: only placed lines are kept.
    if (!place) return LayOutAfresh(layout, start, end, place, out);
    try {
        // The cache holds a single line, so repeated calls for the same line hit it while
        // alternating between two lines lays out each time.
        if (layout->lineCache && Matches(layout->lineCache->key, layout, start, end, place)) {
            *out = layout->lineCache->line;
            return true;
        }
        // The key is taken before shaping, so if the font generation moves meanwhile, the kept
        // line fails to match next time.
        LineKey key = KeyOf(layout, start, end, place);
        if (!LayOutAfresh(layout, start, end, place, out)) return false;
        auto kept = std::make_shared<LineCache>();
        kept->key = std::move(key);
        kept->line = *out;
        // Replaced only after a successful layout; a failure leaves the earlier line in place.
        layout->lineCache = std::move(kept);
        return true;
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported like a font that cannot be shaped, since callers have
        // just the one failure result.
        return false;
    }
}

int32_t LineEnd(const SysTextLayout* layout, uint32_t start, uint32_t length, uint32_t* end) {
    if (!SysTextLayoutValid(layout)) return kSysTextInvalidLayout;
    const uint64_t rangeEnd = uint64_t(layout->offset) + layout->length;
    if (start < layout->offset || start > rangeEnd) return kSysTextInvalidRange;
    if (length == kSysTextToEnd) length = uint32_t(rangeEnd - start);
    // Added in 64 bits so that a huge length cannot wrap back into the range. For a range [100,
    // 150), start 120 allows a length of up to 30; start 150 with length 0 is a valid empty line.
    if (start + uint64_t(length) > rangeEnd) return kSysTextInvalidRange;
    *end = start + length;
    return 0;
}

// Each advance is first stored one past its cluster's start, then summed up. Clusters at 0 (600)
// and at 1 (700, two units long) give 0, 600, 1300, 1300: an offset inside a cluster already
// counts all of it.
std::vector<int64_t> Prefix(const Line& line) {
    std::vector<int64_t> prefix(size_t(line.end - line.start) + 1, 0);
    for (const Piece& piece : line.pieces)
        for (const SysTextGlyph& g : piece.run.glyphs)
            if (g.cluster >= line.start && g.cluster < line.end)
                prefix[g.cluster - line.start + 1] += g.advance;
    for (size_t o = 1; o < prefix.size(); ++o) prefix[o] += prefix[o - 1];
    return prefix;
}

int64_t CaretX(const Line& line, uint32_t offset) {
    int64_t x = line.indent;
    for (const Piece& piece : line.pieces)
        for (const SysTextGlyph& g : piece.run.glyphs)
            if (g.cluster < offset) x += g.advance;
    return x;
}

Turn TurnOf(int32_t degrees) {
    int64_t d = int64_t(degrees) % (int64_t(360) << 16);
    // The remainder keeps the sign of the angle, so -90 degrees becomes 270 here and the quarter
    // index stays within 0 to 3.
    if (d < 0) d += int64_t(360) << 16;
    Turn turn;
    if (d % (int64_t(90) << 16) == 0) {
        turn.quarter = int(d / (int64_t(90) << 16));
        static const double kCos[] = {1, 0, -1, 0}, kSin[] = {0, 1, 0, -1};
        turn.cos = kCos[turn.quarter];
        turn.sin = kSin[turn.quarter];
        return turn;
    }
    const double radians = double(d) / 65536.0 * M_PI / 180.0;
    // Sends Rotate to its default branch, the only one that uses cos and sin.
    turn.quarter = -1;
    turn.cos = std::cos(radians);
    turn.sin = std::sin(radians);
    return turn;
}

// Quarter turns only swap and negate, so they add no rounding. With y down, quarter 1 takes (10,
// 0) to (0, -10), which is straight up.
void Rotate(const Turn& turn, int64_t x, int64_t y, int64_t* outX, int64_t* outY) {
    switch (turn.quarter) {
    case 0: *outX = x, *outY = y; return;
    case 1: *outX = y, *outY = -x; return;
    case 2: *outX = -x, *outY = -y; return;
    case 3: *outX = -y, *outY = x; return;
    default:
        *outX = std::llround(double(x) * turn.cos + double(y) * turn.sin);
        *outY = std::llround(double(y) * turn.cos - double(x) * turn.sin);
    }
}

}  // namespace systext
