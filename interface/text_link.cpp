// The links of static text: the link table, finding the link under a point over the
// recorded lines, its highlight rects on every line it spans, and tracking a press.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "interface/text_internal.h"
#include "platform/sys_port.h"
#include "platform/sys_video.h"
#include "tessera/input.h"

namespace {

int32_t Round16(Fixed v) { return static_cast<int32_t>((static_cast<int64_t>(v) + 0x8000) >> 16); }

std::vector<atsuLineInfo> Lines(const IT_TextState* s) {
    std::vector<atsuLineInfo> out;
    if (!s->lines) return out;
    out.resize(IndirectGetSize(s->lines) / sizeof(atsuLineInfo));
    if (!out.empty()) std::memcpy(out.data(), *s->lines, out.size() * sizeof(atsuLineInfo));
    return out;
}

uint32_t LinkCount(const IT_TextState* s) {
    return s->links ? IndirectGetSize(s->links) / sizeof(IT_TextLink) : 0;
}

IT_TextLink* LinkAt(const IT_TextState* s, uint32_t i) { return reinterpret_cast<IT_TextLink*>(*s->links) + i; }

int32_t LineTop(const IT_TextState* s, const atsuLineInfo& l) { return s->rect.top + Round16(l.baseline - l.ascent); }
int32_t LineBottom(const IT_TextState* s, const atsuLineInfo& l) { return s->rect.top + Round16(l.baseline + l.descent); }

bool In(const DT_Rect& r, const DT_Point& p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The caret column of an offset, window coordinates.
TSError CaretX(const IT_TextState* s, uint32_t offset, bool leading, int32_t* x) {
    ATSUCaret caret{};
    if (TSError err = ATSUOffsetToPosition(s->layout, offset, leading ? 1 : 0, &caret, nullptr, nullptr))
        return err;
    *x = s->rect.left + Round16(caret.fX);
    return 0;
}

// The recorded line holding offset: the one it starts or lies in, or with trailing the
// one it ends; -1 when none does.
int32_t LineOf(const std::vector<atsuLineInfo>& lines, uint32_t offset, bool trailing) {
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool in = trailing ? offset > lines[i].start && offset <= lines[i].end
                                 : offset >= lines[i].start && offset < lines[i].end;
        if (in) return static_cast<int32_t>(i);
    }
    return -1;
}

// The link's part of each line: its first line from its start (to the rect's right edge
// when it goes on), the full-width block of the lines between, and its last line up to
// its end.
TSError Rects(const IT_TextState* s, const std::vector<atsuLineInfo>& lines, const IT_TextLink& link,
              DT_Rect rects[3]) {
    for (int i = 0; i < 3; ++i) rects[i] = DT_Rect{0, 0, 0, 0};
    const uint32_t end = link.start + link.length;
    const int32_t first = LineOf(lines, link.start, false), last = LineOf(lines, end, true);
    if (first < 0 || last < 0 || last < first) return 0;
    int32_t from = 0, to = 0;
    if (TSError err = CaretX(s, link.start, true, &from)) return err;
    if (TSError err = CaretX(s, end, false, &to)) return err;
    const atsuLineInfo& a = lines[size_t(first)];
    const atsuLineInfo& b = lines[size_t(last)];
    if (first == last) {
        if (from > to) std::swap(from, to);
        rects[0] = DT_Rect{from, LineTop(s, a), to, LineBottom(s, a)};
        return 0;
    }
    rects[0] = DT_Rect{from, LineTop(s, a), s->rect.right, LineBottom(s, a)};
    if (last > first + 1)
        rects[1] = DT_Rect{s->rect.left, LineTop(s, lines[size_t(first) + 1]), s->rect.right,
                           LineBottom(s, lines[size_t(last) - 1])};
    rects[2] = DT_Rect{s->rect.left, LineTop(s, b), to, LineBottom(s, b)};
    return 0;
}

bool InRects(const DT_Rect rects[3], const DT_Point& p) {
    return In(rects[0], p) || In(rects[1], p) || In(rects[2], p);
}

// The link under the point: 0 with *found -1 when there is none.
TSError Find(const IT_TextState* s, const DT_Point& p, int32_t* found) {
    *found = -1;
    if (!s->layout || s->editable || p.x < s->rect.left || p.x >= s->rect.right) return 0;
    // Most points are over no link's rects; they need no hit test.
    bool near = false;
    for (uint32_t i = 0; i < LinkCount(s) && !near; ++i) near = InRects(LinkAt(s, i)->rects, p);
    if (!near) return 0;
    const std::vector<atsuLineInfo> lines = Lines(s);
    const atsuLineInfo* line = nullptr;
    for (const atsuLineInfo& l : lines)
        if (p.y >= LineTop(s, l) && p.y < LineBottom(s, l)) {
            line = &l;
            break;
        }
    if (!line) return 0;
    uint32_t offset = line->start;
    uint8_t leading = 1;
    const Fixed x = static_cast<Fixed>(static_cast<uint32_t>(p.x - s->rect.left) << 16);
    const Fixed y = line->baseline - static_cast<Fixed>(static_cast<uint32_t>(p.y - s->rect.top) << 16);
    if (TSError err = ATSUPositionToOffset(s->layout, x, y, &offset, &leading, nullptr)) return err;
    // The character under the point: the one after a leading edge, else the one before.
    const uint32_t under = leading || offset == 0 ? offset : offset - 1;
    for (uint32_t i = 0; i < LinkCount(s); ++i) {
        const IT_TextLink& link = *LinkAt(s, i);
        if (link.start + link.length <= under) continue;
        if (under < link.start) return 0;
        // The rects decide: a point beside the text of the line is no hit.
        if (InRects(link.rects, p)) *found = static_cast<int32_t>(i);
        return 0;
    }
    return 0;
}

}  // namespace

TSError _IT_TextPlaceLinks(IT_TextState* s) {
    const std::vector<atsuLineInfo> lines = Lines(s);
    for (uint32_t i = 0; i < LinkCount(s); ++i) {
        IT_TextLink* link = LinkAt(s, i);
        if (TSError err = Rects(s, lines, *link, link->rects)) return err;
    }
    return 0;
}

void _IT_TextClearLinks(IT_TextState* s) {
    if (!s->links) return;
    for (uint32_t i = 0; i < LinkCount(s); ++i) delete[] LinkAt(s, i)->href;
    IndirectSetSize(s->links, 0);
}

TSError _IT_TextAddLink(IT_TextState* s, const PT_ParseTree* anchor, const char* href, uint32_t start,
                        uint32_t length) {
    const uint32_t n = LinkCount(s);
    if (n) {
        IT_TextLink* last = LinkAt(s, n - 1);
        if (last->anchor == anchor && last->start + last->length == start) {
            last->length += length;
            return 0;
        }
    }
    const size_t size = std::strlen(href) + 1;
    char* copy = new (std::nothrow) char[size];
    if (!copy) return kTSErrMemory;
    std::memcpy(copy, href, size);
    const IT_TextLink link{start, length, copy, anchor, {}};
    if (IndirectAppendData(s->links, &link, sizeof link)) {
        delete[] copy;
        return kTSErrMemory;
    }
    return 0;
}

void _IT_HiliteLink(WindowRef window, CGrafPtr port, IT_TextState* s, const DT_Rect* rects) {
    if (!port && window) port = &window->port;
    if (!port || !s || !rects) return;
    const RGBColor back = port->back;
    if (s->bgSet) port->back = DT_2SysColor(&s->bg);
    for (int i = 0; i < 3; ++i) {
        const DT_Rect& r = rects[i];
        if (r.right <= r.left || r.bottom <= r.top) continue;
        SysHiliteModeBegin();
        SysPortInvertRect(port, Rect{static_cast<int16_t>(r.top), static_cast<int16_t>(r.left),
                                     static_cast<int16_t>(r.bottom), static_cast<int16_t>(r.right)});
    }
    port->back = back;
    if (window) SysWindowFlush(window);
}

TSError _IT_TextCheck(WindowRef window, CGrafPtr port, IT_TextState* s, const DT_Point* point,
                      uint8_t track, IT_ActionRecord* record) {
    if (!s || !point || !record) return kTSErrParam;
    int32_t found = -1;
    if (TSError err = Find(s, *point, &found)) return err;
    if (found < 0) return 0;
    // The view procedure hears the sounds and may replace the text meanwhile: the link
    // is copied.
    DT_Rect rects[3];
    std::memcpy(rects, LinkAt(s, static_cast<uint32_t>(found))->rects, sizeof rects);
    const std::string href = LinkAt(s, static_cast<uint32_t>(found))->href;
    if (!track) {
        record->handled = 1;
        return 0;
    }
    IT_ItemCallbackSoundEvent(IT_VIEWMSG_PRESS);
    _IT_HiliteLink(window, port, s, rects);
    bool inside = true;
    MouseEvent now;
    while (InputReadMouseState(window, &now) && (now.modifiers & kInputStillDown)) {
        const bool in = InRects(rects, now.local);
        if (in == inside) continue;
        inside = in;
        IT_ItemCallbackSoundEvent(in ? IT_VIEWMSG_BACK : IT_VIEWMSG_LEFT);
        _IT_HiliteLink(window, port, s, rects);
    }
    IT_ItemCallbackSoundEvent(IT_VIEWMSG_RELEASE);
    if (!inside) return 0;
    _IT_HiliteLink(window, port, s, rects);
    StringCopySafe(record->link, href.c_str(), sizeof record->link);
    record->handled = 1;
    return 0;
}
