/*
 * Edits text of one style in a port, keeping the text, the selection, the scroll position and the
 * offset where each line starts. Changes to the text or style pass through Changed, which wraps
 * the lines again, scrolls the caret into view and invalidates the view; the drawing itself is
 * left to SysTEUpdate. SysTEPointOf and SysTEOffsetOf convert between offsets and port coordinates
 * using the line starts, so these must be current first. Cut, copy and paste share one scrap of
 * plain text for all records, which meets the system scrap only in SysTEToScrap and
 * SysTEFromScrap.
 */
#include "platform/sys_textedit.h"

#include <algorithm>
#include <new>

#include "platform/sys_clock.h"
#include "platform/sys_font.h"
#include "platform/sys_host_window.h"
#include "platform/sys_input_state.h"
#include "platform/sys_port_procs.h"
#include "platform/sys_scrap.h"
#include "platform/sys_pixel_format.h"

namespace {

constexpr uint8_t kCR = 0x0D;
constexpr uint32_t kCaretTicks = 30;

std::string gScrap;

// The port drawing in the record's style; restored when it goes.
class StyleScope {
public:
    // Text is measured with the port's current font, so code that calls Width needs one of these
    // alive. Scopes may nest, as each puts back what it found.
    explicit StyleScope(const SysTextEdit* te) : port_(te->port) {
        font_ = port_->txFont;
        size_ = port_->txSize;
        face_ = port_->txFace;
        fore_ = port_->fore;
        port_->txFont = te->style.font;
        port_->txSize = te->style.size;
        port_->txFace = te->style.face;
        port_->fore = te->style.color;
    }
    ~StyleScope() {
        port_->txFont = font_;
        port_->txSize = size_;
        port_->txFace = face_;
        port_->fore = fore_;
    }

private:
    SysPort* port_;
    int16_t font_, size_;
    uint8_t face_;
    RGBColor fore_;
};

// Offsets are bytes into the text, and an empty or reversed range measures 0.
int32_t Width(const SysTextEdit* te, int32_t from, int32_t to) {
    if (to <= from) return 0;
    return SysPortTextWidth(te->port, te->text.data() + from, to - from);
}

// Takes the font from the record and not from the port, so it needs no StyleScope.
SysFontInfo Info(const SysTextEdit* te) {
    return SysFontGetInfo(SysFontStyle{te->style.font, te->style.size, te->style.face});
}

int32_t LineOf(const SysTextEdit* te, int32_t offset) {
    auto it = std::upper_bound(te->lineStarts.begin(), te->lineStarts.end(), offset);
    return int32_t(it - te->lineStarts.begin()) - 1;
}

int32_t LineEnd(const SysTextEdit* te, int32_t line) {
    return size_t(line + 1) < te->lineStarts.size() ? te->lineStarts[size_t(line) + 1] : int32_t(te->text.size());
}

// The end of the line's visible characters: without its CR.
int32_t LineTextEnd(const SysTextEdit* te, int32_t line) {
    int32_t end = LineEnd(te, line);
    // The comparison with the line's start keeps an empty last line from testing the CR that ended
    // the line before it.
    if (end > te->lineStarts[size_t(line)] && uint8_t(te->text[size_t(end) - 1]) == kCR) --end;
    return end;
}

int32_t LineLeft(const SysTextEdit* te, int32_t line) {
    const int32_t room = te->destRect.right - te->destRect.left;
    const int32_t w = Width(te, te->lineStarts[size_t(line)], LineTextEnd(te, line));
    switch (te->just) {
        case kSysTECenter:
            return te->destRect.left + (room - w) / 2;
        case kSysTEFlushRight:
            return te->destRect.right - w;
        default:
            return te->destRect.left;
    }
}

// Also puts the ends in order, so callers may pass a reversed pair; the rest of the code relies on
// selStart <= selEnd.
void Clamp(SysTextEdit* te) {
    const int32_t n = int32_t(te->text.size());
    te->selStart = std::max(0, std::min(n, te->selStart));
    te->selEnd = std::max(0, std::min(n, te->selEnd));
    if (te->selStart > te->selEnd) std::swap(te->selStart, te->selEnd);
}

void Invalidate(SysTextEdit* te) {
    if (SysWindow* w = SysWindowOfPort(te->port)) SysInvalWindowRect(w, te->viewRect);
}

// The order matters: SysTEAutoView finds the caret through the line starts, which are stale until
// SysTECalText has run.
void Changed(SysTextEdit* te) {
    SysTECalText(te);
    SysTEAutoView(te);
    Invalidate(te);
}

// Insertion and deletion both end here. Replacing 1..3 of "abcd" with "x" gives "axd" with the
// caret at 2. The selection must lie within the text.
void ReplaceSelection(SysTextEdit* te, const std::string& with) {
    te->text.replace(size_t(te->selStart), size_t(te->selEnd - te->selStart), with);
    te->selStart = te->selEnd = te->selStart + int32_t(with.size());
    Changed(te);
}

// The offset may be one step outside the text, as from an arrow key at either end; Clamp brings it
// back.
void Collapse(SysTextEdit* te, int32_t at) {
    te->selStart = te->selEnd = at;
    Clamp(te);
    SysTEAutoView(te);
    Invalidate(te);
}

// Rectangles that don't meet give one with its edges crossed, which SysTEUpdate tests for.
Rect Intersect(const Rect& a, const Rect& b) {
    return Rect{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
                std::min(a.right, b.right)};
}


}  // namespace

SysTextEdit* SysTENew(SysPort* port, const Rect& dest, const Rect& view) {
    if (!port) return nullptr;
    auto* te = new (std::nothrow) SysTextEdit;
    if (!te) return nullptr;
    te->port = port;
    te->destRect = dest;
    te->viewRect = view;
    // Even an empty record needs its first line start before points and offsets can be converted.
    SysTECalText(te);
    return te;
}

void SysTEDispose(SysTextEdit* te) { delete te; }

void SysTESetText(SysTextEdit* te, const char* text, size_t length) {
    if (!te) return;
    // Text over the limit is cut here, whereas SysTEInsert refuses it whole.
    te->text.assign(text ? text : "", text ? std::min(length, size_t(kSysTEMaxLength)) : 0);
    te->selStart = te->selEnd = int32_t(te->text.size());
    te->scrollH = te->scrollV = 0;
    Changed(te);
}

void SysTESetSelect(SysTextEdit* te, int32_t start, int32_t end) {
    if (!te) return;
    te->selStart = start;
    te->selEnd = end;
    Clamp(te);
    Invalidate(te);
}

bool SysTEInsert(SysTextEdit* te, const char* text, size_t length) {
    if (!te || !text) return false;
    // The selection is about to go, so its length is taken off first: a full record still accepts
    // 5 bytes over a selection of 5.
    if (te->text.size() - size_t(te->selEnd - te->selStart) + length > size_t(kSysTEMaxLength)) return false;
    ReplaceSelection(te, std::string(text, length));
    return true;
}

void SysTEDelete(SysTextEdit* te) {
    if (te && te->selStart != te->selEnd) ReplaceSelection(te, std::string());
}

void SysTEKey(SysTextEdit* te, uint8_t c) {
    if (!te) return;
    const int32_t n = int32_t(te->text.size());
    const bool range = te->selStart != te->selEnd;
    switch (c) {
        case 0x08:  // backspace
            // A bare caret is widened by one byte and then deleted as a selection. At the start of
            // the text nothing is selected, so SysTEDelete does nothing.
            if (!range && te->selStart > 0) --te->selStart;
            SysTEDelete(te);
            return;
        case 0x7F:  // forward delete
            if (!range && te->selEnd < n) ++te->selEnd;
            SysTEDelete(te);
            return;
        case 0x1C:  // left
            // With a range selected, the arrow goes to the range's edge without moving a further
            // character.
            Collapse(te, range ? te->selStart : te->selStart - 1);
            return;
        case 0x1D:  // right
            Collapse(te, range ? te->selEnd : te->selEnd + 1);
            return;
        case 0x1E:    // up
        case 0x1F: {  // down
            const Point p = SysTEPointOf(te, te->selStart);
            const int16_t step = SysTELineHeight(te);
            // Aims at the middle of the neighbouring line: with a step of 12 and the caret's top
            // at 40, up looks at 34 and down at 58.
            Collapse(te, SysTEOffsetOf(te, Point{int16_t(p.v + (c == 0x1E ? -step / 2 : step + step / 2)), p.h}));
            return;
        }
        case 0x0B:    // page up
        case 0x0C: {  // page down
            // A view's height of lines, at least one line.
            const Point p = SysTEPointOf(te, te->selStart);
            const int16_t step = SysTELineHeight(te);
            const int32_t lines = std::max(1, (te->viewRect.bottom - te->viewRect.top) / step);
            // Worked out in 32 bits and clamped afterwards, since a page can leave the 16-bit
            // range. A view 100 high with a step of 12 moves 8 lines, and half a step more aims at
            // the middle of the line.
            const int32_t v = c == 0x0B ? p.v - lines * step + step / 2 : p.v + lines * step + step / 2;
            Collapse(te, v < te->destRect.top - te->scrollV ? 0 : SysTEOffsetOf(te, Point{SysClamp16(v), p.h}));
            return;
        }
        case 0x01:  // home
            Collapse(te, 0);
            return;
        case 0x04:  // end
            Collapse(te, n);
            return;
        default:
            break;
    }
    // Help, escape and the other control codes insert nothing.
    if (c < 0x20 && c != kCR && c != 0x09) return;
    const char ch = char(c);
    SysTEInsert(te, &ch, 1);
}

int32_t SysTEOffsetOf(const SysTextEdit* te, Point local) {
    if (!te || te->lineStarts.empty()) return 0;
    StyleScope scope(te);
    const int32_t height = SysTELineHeight(te);
    const int32_t y = int32_t(local.v) - te->destRect.top + te->scrollV;
    // Points above the text count as the first line, and the next step holds points below it to
    // the last.
    int32_t line = y < 0 ? 0 : y / height;
    line = std::min(line, int32_t(te->lineStarts.size()) - 1);
    const int32_t start = te->lineStarts[size_t(line)], end = LineTextEnd(te, line);
    const int32_t x = int32_t(local.h) + te->scrollH - LineLeft(te, line);
    // The boundary nearest x: past half a character's width counts as after it.
    int32_t before = 0;
    for (int32_t i = start; i < end; ++i) {
        const int32_t after = before + Width(te, i, i + 1);
        // Adding 1 rounds the midpoint up: for a character spanning 0 to 7 it is 4, so x = 3 lands
        // before it and x = 4 after.
        if (x < (before + after + 1) / 2) return i;
        before = after;
    }
    // Right of the visible text the answer is the offset before the CR, so the caret stays on the
    // line that was pointed at.
    return end;
}

// Gives the top of the line, not its baseline, at the caret's left edge. The offset is clamped to
// the text first.
Point SysTEPointOf(const SysTextEdit* te, int32_t offset) {
    if (!te || te->lineStarts.empty()) return Point{};
    StyleScope scope(te);
    offset = std::max(0, std::min(int32_t(te->text.size()), offset));
    const int32_t line = LineOf(te, offset);
    const int32_t start = te->lineStarts[size_t(line)];
    const int32_t h = LineLeft(te, line) + Width(te, start, std::min(offset, LineTextEnd(te, line))) - te->scrollH;
    const int32_t v = te->destRect.top + line * SysTELineHeight(te) - te->scrollV;
    return Point{SysClamp16(v), SysClamp16(h)};
}

void SysTEClick(SysTextEdit* te, Point local, bool extend) {
    if (!te) return;
    const int32_t at = SysTEOffsetOf(te, local);
    // The anchor stays where the selection began; extending keeps the far end.
    int32_t anchor = at;
    // With 3..7 selected, a click at 2 keeps 7 and gives 2..7, while one at 9 keeps 3 and gives
    // 3..9. A click at 5 also keeps 3 and gives 3..5.
    if (extend) anchor = at <= te->selStart ? te->selEnd : te->selStart;
    te->selStart = anchor;
    te->selEnd = at;
    Clamp(te);
    SysWindow* w = SysWindowOfPort(te->port);
    while (w && SysStillDown()) {
        const int32_t now = SysTEOffsetOf(te, SysGlobalToLocal(w, SysGetMouseGlobal()));
        // The anchor is written back on every pass because Clamp swaps the ends when the mouse is
        // before it.
        te->selStart = anchor;
        te->selEnd = now;
        Clamp(te);
    }
    if (w) {
        te->selStart = anchor;
        te->selEnd = SysTEOffsetOf(te, SysGlobalToLocal(w, SysGetMouseGlobal()));
        Clamp(te);
    }
    SysTEAutoView(te);
    Invalidate(te);
}

void SysTEIdle(SysTextEdit* te) {
    if (!te || !te->active || te->selStart != te->selEnd) return;
    const uint32_t now = SysTickCount();
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x0E is still 30
    // ticks.
    if (now - te->caretTick < kCaretTicks) return;
    te->caretTick = now;
    te->caretShown = !te->caretShown;
    Invalidate(te);
}

void SysTEActivate(SysTextEdit* te) {
    // An already active record is left alone, so repeated calls don't restart the blink.
    if (!te || te->active) return;
    te->active = true;
    te->caretShown = true;
    te->caretTick = SysTickCount();
    Invalidate(te);
}

// The selection is kept and shows again on activation, because SysTEUpdate highlights only an
// active record.
void SysTEDeactivate(SysTextEdit* te) {
    if (!te || !te->active) return;
    te->active = false;
    te->caretShown = false;
    Invalidate(te);
}

void SysTEUpdate(SysTextEdit* te, const Rect& r) {
    if (!te) return;
    const Rect area = Intersect(r, te->viewRect);
    if (area.bottom <= area.top || area.right <= area.left) return;
    SysPort* port = te->port;
    // Drawing stays inside the view: the clip region is narrowed meanwhile.
    SysRegion* savedClip = SysRegionNew();
    SysRegion* box = SysRegionNew();
    if (!savedClip || !box || !SysRegionCopy(savedClip, port->clip) ||
        !SysRegionSetBox(box, SysBox{area.left, area.top, area.right, area.bottom}) ||
        !SysRegionIntersect(port->clip, port->clip, box)) {
        SysRegionDispose(savedClip);
        SysRegionDispose(box);
        return;
    }
    // Highlight and caret are drawn by inverting pixels, so the area must be erased and its text
    // redrawn first; inverting over an old highlight would remove it.
    SysPortRect(port, kSysErase, area);
    {
        StyleScope scope(te);
        const SysFontInfo info = Info(te);
        const int32_t height = SysTELineHeight(te);
        for (size_t line = 0; line < te->lineStarts.size(); ++line) {
            const int32_t top = te->destRect.top + int32_t(line) * height - te->scrollV;
            // Edges that only touch don't overlap, so a line ending exactly at the area's top is
            // skipped.
            if (top >= area.bottom || top + height <= area.top) continue;
            const int32_t start = te->lineStarts[line], end = LineTextEnd(te, int32_t(line));
            // The pen sits on the baseline, the ascent below the line's top.
            SysPortMoveTo(port, SysClamp16(LineLeft(te, int32_t(line)) - te->scrollH), SysClamp16(top + info.ascent));
            SysPortDrawText(port, te->text.data() + start, end - start);
        }
    }
    if (te->active && te->selStart != te->selEnd) {
        // The selection, line by line, to the line's end where it goes on.
        const int32_t first = LineOf(te, te->selStart), last = LineOf(te, te->selEnd);
        const int16_t height = SysTELineHeight(te);
        for (int32_t line = first; line <= last; ++line) {
            const Point a = SysTEPointOf(te, line == first ? te->selStart : te->lineStarts[size_t(line)]);
            // A selection ending at the start of a line gives that last line a rectangle of no
            // width.
            const Point b = line == last ? SysTEPointOf(te, te->selEnd)
                                         : Point{a.v, int16_t(te->destRect.right - te->scrollH)};
            SysPortRect(port, kSysInvert, Rect{a.v, a.h, int16_t(a.v + height), b.h});
        }
    } else if (te->active && te->caretShown) {
        const Point p = SysTEPointOf(te, te->selStart);
        SysPortRect(port, kSysInvert, Rect{p.v, p.h, int16_t(p.v + SysTELineHeight(te)), int16_t(p.h + 1)});
    }
    // The saved shape is copied back into the port's own region, which must happen before the
    // saved one is disposed of.
    SysRegionCopy(port->clip, savedClip);
    SysRegionDispose(savedClip);
    SysRegionDispose(box);
}

void SysTECut(SysTextEdit* te) {
    if (!te) return;
    // Copying comes first, since deleting empties the selection.
    SysTECopy(te);
    SysTEDelete(te);
}

void SysTECopy(SysTextEdit* te) {
    // The whole scrap is replaced, so copying with nothing selected empties it.
    if (te) gScrap = te->text.substr(size_t(te->selStart), size_t(te->selEnd - te->selStart));
}

void SysTEPaste(SysTextEdit* te) { SysTEInsert(te, gScrap.data(), gScrap.size()); }

bool SysTEToScrap() {
    SysScrapClear();
    return SysScrapPutText(gScrap.data(), gScrap.size());
}

bool SysTEFromScrap() {
    std::string text;
    // Read into a local string first, so a failed read leaves the old scrap in place.
    if (!SysScrapGetText(&text)) return false;
    gScrap = std::move(text);
    return true;
}

const std::string& SysTEScrap() { return gScrap; }

void SysTECalText(SysTextEdit* te) {
    if (!te) return;
    StyleScope scope(te);
    te->lineStarts.assign(1, 0);
    const int32_t room = te->destRect.right - te->destRect.left;
    const int32_t n = int32_t(te->text.size());
    int32_t start = 0, lastBlank = -1, width = 0;  // width of start..i
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t c = uint8_t(te->text[size_t(i)]);
        if (c == kCR) {
            start = i + 1;
            lastBlank = -1;
            width = 0;
            // A CR at the very end adds an empty line for the caret: "ab" and a CR give starts 0
            // and 3.
            te->lineStarts.push_back(start);
            continue;
        }
        if (c == ' ') lastBlank = i;
        width += Width(te, i, i + 1);
        // A line that grows past the width breaks after its last blank, else before
        // this character; a line holds at least one character.
        if (i > start && width > room) {
            // With characters 10 wide and a room of 50, "abc def" passes the width at "e" and
            // breaks after the blank, giving starts 0 and 4. A blank that itself overflows stays
            // at the end of its line.
            start = lastBlank >= start ? lastBlank + 1 : i;
            lastBlank = -1;
            width = 0;
            te->lineStarts.push_back(start);
            // The loop's increment returns to the new start, so characters moved down from the old
            // line are measured again.
            i = start - 1;
        }
    }
}

void SysTEAutoView(SysTextEdit* te) {
    if (!te) return;
    const Point p = SysTEPointOf(te, te->selStart);
    const int32_t height = SysTELineHeight(te);
    if (p.h < te->viewRect.left) te->scrollH -= te->viewRect.left - p.h;
    // The extra 1 keeps the one-pixel caret inside: at 200 in a view ending at 200, the scroll
    // grows by 1.
    if (p.h >= te->viewRect.right) te->scrollH += p.h - te->viewRect.right + 1;
    if (p.v < te->viewRect.top) te->scrollV -= te->viewRect.top - p.v;
    if (p.v + height > te->viewRect.bottom) te->scrollV += p.v + height - te->viewRect.bottom;
    te->scrollH = std::max(0, te->scrollH);
    te->scrollV = std::max(0, te->scrollV);
}

// Alignment doesn't affect where lines break, only where LineLeft puts them, so no new wrapping is
// needed.
void SysTESetAlignment(SysTextEdit* te, int16_t just) {
    if (!te) return;
    te->just = just;
    Invalidate(te);
}

void SysTESetStyle(SysTextEdit* te, const SysTEStyle& style) {
    if (!te) return;
    te->style = style;
    // Widths and line height depend on the style, so the lines must be wrapped again.
    Changed(te);
}

int16_t SysTELineHeight(const SysTextEdit* te) {
    const SysFontInfo info = Info(te);
    const int32_t h = info.ascent + info.descent + info.leading;
    // At least 1, because callers divide by it to turn a distance into lines.
    return int16_t(h > 0 ? h : 1);
}
