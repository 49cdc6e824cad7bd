// The BORDER item: a filled rectangle with an outline, a bevel of rings and a title set
// into its top edge; a rectangle of zero height is a rule.
#include <algorithm>
#include <cstring>

#include "interface/item_internal.h"
#include "platform/sys_font.h"
#include "platform/sys_host_window.h"

namespace {

// The title cut to fit the limit: the most characters whose width (with "..." after a cut
// 8-bit title) stays within it, found by halving.
struct Fit {
    // Counts bytes for an 8-bit title and UTF-16 units, without the tag, for a Unicode one.
    int32_t kept = 0;
    int32_t width = 0;  // the width drawn (signed for UTF-16)
    // Set to -1 when the whole title measures as a negative width, so that width * sign can be
    // compared with a positive limit.
    int32_t sign = 1;
    bool cut = false;
};

// Lives as raw bytes in the item's private handle and starts out zeroed by memset, so the member
// defaults of Fit do not run here. Until fitted is set, fit holds no usable values.
struct BorderState {
    // Owned by the item: allocated empty on create and released on dispose.
    Indirect title;
    DT_Color fg, bg;
    // fgSet and bgSet record that a colour was given by attribute or message, so that
    // IT_MSG_CREATED does not replace it with the port's colour.
    uint8_t fgSet, bgSet, chipped;
    uint16_t line;   // 0 none, 1 dotted, 2 solid
    int16_t indent;  // rings: positive engraved, negative raised
    int32_t align;   // -1 left, 0 centre, 1 right
    DT_Rect rect;
    uint8_t active, visible;
    // The title as last fitted, kept until the title, its room or the fonts change.
    Fit fit;
    int32_t fitLimit;
    uint32_t fitFonts;  // SysFontGeneration() then
    uint8_t fitted;
};

// Titles longer than this are cut before they are measured.
constexpr int32_t kMaxTitle = 255;

// Take this pointer after resizing priv, since a resize may move the block it points into.
BorderState* State(Indirect priv) { return reinterpret_cast<BorderState*>(*priv); }

// The size is checked first because an 8-bit title may be empty or a single byte, too short to
// hold the tag.
bool IsUnicodeTitle(Indirect t) {
    return IndirectGetSize(t) >= 2 && *reinterpret_cast<const UString*>(*t) == kUnicodeTag;
}

// Overwrites a field only when its attribute is present, so the defaults must be in place before
// the call.
void ReadAttributes(BorderState* s) {
    char word[16] = "";
    if (const void* v = IT_ItemCallbackGetParam("LINE", 0)) {
        PT_ParseTree* node = gIT_CurrentItem->node;
        // The parameter text has the encoding of the node. Both branches copy at most 15
        // characters, which leaves room in word for the terminator.
        if (node->unicode) U2CStringCopySafe(word, static_cast<const UString*>(v), sizeof word, 15);
        else std::strncat(word, static_cast<const char*>(v), 15);
        // The cast matters because toupper is undefined for negative char values.
        for (char* c = word; *c; ++c) *c = char(std::toupper(static_cast<unsigned char>(*c)));
        // Any word other than NONE, DOTTED or DASHED gives a solid line.
        s->line = std::strcmp(word, "NONE") == 0 ? 0
                  : (std::strcmp(word, "DOTTED") == 0 || std::strcmp(word, "DASHED") == 0) ? 1 : 2;
    }
    IT_ItemCallbackGetAlign(&s->align);
    if (const void* v = IT_ItemCallbackGetParam("INDENT", 0))
        s->indent = int16_t(IT_ItemCallbackGetNumber(v));
    if (const void* v = IT_ItemCallbackGetParam("CHIPPED", 0)) s->chipped = IT_ItemCallbackGetFlag(v);
    if (const void* v = IT_ItemCallbackGetParam("FGCOLOR", 1)) {
        s->fg = IT_ItemCallbackGetColor(v);
        s->fgSet = 1;
    }
    if (const void* v = IT_ItemCallbackGetParam("BGCOLOR", 1)) {
        s->bg = IT_ItemCallbackGetColor(v);
        s->bgSet = 1;
    }
}

// Measures the whole title first and searches for a shorter length only if that is too wide. The
// width it returns includes the dots, so the gap in the frame has room for them.
Fit FitTitle(DT_Context c, const BorderState* s, int32_t limit) {
    Fit fit;
    const bool wide = IsUnicodeTitle(s->title);
    // One unit is taken off for the tag: a Unicode title of 12 bytes has 5 units to draw.
    const int32_t n = std::min<int32_t>(
        wide ? int32_t(IndirectGetSize(s->title) / 2 - 1) : int32_t(IndirectGetSize(s->title)), kMaxTitle);
    const char* bytes = *s->title;
    const UString* units = reinterpret_cast<const UString*>(*s->title) + 1;
    auto width = [&](int32_t k) {
        if (wide) return DT_GetUnicodeWidth(c, units, k);
        return DT_GetTextWidth(c, bytes, k) + (k < n ? DT_GetTextWidth(c, "...", 3) : 0);
    };
    int32_t w = width(n);
    // A negative width means the text runs leftwards from its starting point. The sign is taken
    // once from the full title and reused for the shorter lengths.
    if (wide && w < 0) fit.sign = -1;
    if (w * fit.sign <= limit) {
        fit.kept = n;
        fit.width = w;
        return fit;
    }
    int32_t low = 0, high = n - 1;  // the answer lies in [low, high]; 0 always "fits"
    while (low < high) {
        // Rounding up is needed for the loop to end: with low 3 and high 4, rounding down would
        // give mid 3 and low would not move. For example, if 10 characters are too wide and 6 fit,
        // the range goes 0-9, 5-9, 5-6, 6-6.
        const int32_t mid = (low + high + 1) / 2;
        if (width(mid) * fit.sign <= limit) low = mid;
        else high = mid - 1;
    }
    fit.kept = low;
    fit.width = width(low);
    // Only 8-bit titles get dots; a Unicode title simply ends early.
    fit.cut = !wide;
    return fit;
}

// Avoids measuring again on each draw. A change of limit or font generation is noticed here, but a
// new title is not, so whoever replaces the title must clear fitted.
const Fit& FittedTitle(DT_Context c, BorderState* s, int32_t limit) {
    const uint32_t fonts = SysFontGeneration();
    if (!s->fitted || s->fitLimit != limit || s->fitFonts != fonts) {
        s->fit = FitTitle(c, s, limit);
        s->fitLimit = limit;
        s->fitFonts = fonts;
        s->fitted = 1;
    }
    return s->fit;
}

// A negative i shrinks the rectangle.
DT_Rect Grow(const DT_Rect& r, int32_t i) { return {r.left - i, r.top - i, r.right + i, r.bottom + i}; }

void Line(DT_Context c, int32_t x1, int32_t y1, int32_t x2, int32_t y2) { DT_DrawLine(c, x1, y1, x2, y2); }

// Works out the title's place before drawing anything, because the outline and bevel must leave a
// gap for it. Then it draws the fill, outline, bevel and title in that order, using one context
// for the text and another for the frame.
TSError Draw(CGrafPtr port, BorderState* s) {
    DT_Context text = DT_ContextCreateRaw(port, 1);
    if (!text) return kTSErrMemory;
    // The background colour around the item, from which the outer bevel shades are made.
    DT_Color p{};
    DT_GetFillBackColor(text, &p);
    DT_Color lineColor = s->fg;
    if (!s->active) {
        // An inactive item has its line and title colour moved halfway to white: 0 becomes 127 and
        // 200 becomes 227.
        lineColor.red = uint8_t((lineColor.red + 255) / 2);
        lineColor.green = uint8_t((lineColor.green + 255) / 2);
        lineColor.blue = uint8_t((lineColor.blue + 255) / 2);
    }
    DT_ResetAttributes(text, 1, 1, 1, 0, 0);
    DT_SetTextSize(text, 9);
    const int32_t L = s->rect.left, T = s->rect.top, R = s->rect.right, B = s->rect.bottom;
    const int32_t W = R - L;
    Fit fit;
    // gA and gB are the left and right ends of the gap in the top edge. With no title they start
    // at the opposite sides, so the two pieces of the top edge overlap and leave no break.
    int32_t x = 0, gA = R, gB = L;
    const uint32_t titleSize = IndirectGetSize(s->title);
    // A Unicode title holding just its 2-byte tag counts as empty.
    const bool hasTitle = titleSize > (IsUnicodeTitle(s->title) ? 2u : 0u);
    if (hasTitle && W > 20) {
        // The title may take up to two thirds of the width: 100 pixels of 150.
        fit = FittedTitle(text, s, (2 * W) / 3);
        const int32_t w = fit.width, tw = fit.width * fit.sign;
        int32_t gs, ge;
        if (s->align < 0) {
            // The text keeps 2 pixels clear on both sides within gs to ge. With L 10 and a width
            // of 50, gs is 22, ge is 76 and the text covers 24 to 74. For a negative width x is
            // the right end, 74, because drawing goes leftwards.
            gs = L + 12, ge = L + tw + 16, x = w < 0 ? L + tw + 14 : L + 14;
        } else if (s->align > 0) {
            gs = R - tw - 16, ge = R - 12, x = w < 0 ? R - 14 : R - 14 - w;
        } else {
            const int32_t h = W / 2, t2 = tw / 2;
            // Subtracting half the signed width serves both directions: with L 0, W 200 and a
            // width of 60, x is 70, and with -60 it is 130.
            gs = L + h - t2 - 2, ge = L + h - t2 + tw + 2, x = L + h - w / 2;
        }
        // Adds 4 more pixels at both ends, then clamps to the rectangle, since in a narrow item
        // the margins could reach past the far side.
        gA = std::max(L, gs - 4);
        gB = std::min(R, ge + 4);
    }
    DT_Context frame = DT_ContextCreateRaw(port, 1);
    if (!frame) {
        DT_ContextDispose(text);
        return kTSErrMemory;
    }
    DT_ResetAttributes(frame, 1, 1, 0, 0, 0);
    // An empty rectangle has no interior, so the fill and the inner bevel are skipped for it.
    const bool rule = DT_IsRectEmpty(&s->rect) != 0;
    // Fill.
    DT_SetFillBackColor(frame, &s->bg);
    if (!rule) {
        if (s->chipped) {
            // Two rectangles cover everything but a 16 by 16 notch at the bottom right corner.
            const DT_Rect a{L, T, R - 16, B}, b{R - 16, T, R, B - 16};
            DT_EraseRect(frame, &a);
            DT_EraseRect(frame, &b);
        } else {
            DT_EraseRect(frame, &s->rect);
        }
    }
    // Outline.
    if (s->line) {
        DT_SetLineAttributes(frame, &lineColor, &p, s->line == 1 ? &gDT_PatternMdGray : &gDT_PatternBlack, 1);
        // Empty but with some height means a vertical rule, which is drawn whole, without a gap.
        if (rule && T != B) {
            Line(frame, L, T, L, B);
        } else if (rule) {
            Line(frame, L, T, gA, T);
            Line(frame, gB, T, R, T);
        } else {
            // One path from the left end of the gap round the left, bottom and right sides to the
            // gap's right end, so no line runs under the title.
            DT_SetPenLocation(frame, gA, T);
            DT_DrawLineTo(frame, L, T);
            DT_DrawLineTo(frame, L, B);
            if (s->chipped) {
                DT_DrawLineTo(frame, R - 16, B);
                DT_DrawLineTo(frame, R - 16, B - 16);
                DT_DrawLineTo(frame, R, B - 16);
            } else {
                DT_DrawLineTo(frame, R, B);
            }
            DT_DrawLineTo(frame, R, T);
            DT_DrawLineTo(frame, gB, T);
        }
    }
    // Bevel.
    const int32_t N = s->indent;
    if (N) {
        // The sign of the indent sets which way the rings step: 3 gives i = 0, 1, 2 and -3 gives
        // 0, -1, -2.
        const int32_t step = N > 0 ? 1 : -1, rings = N > 0 ? N : -N;
        // Outer rings are shaded from the surrounding colour and inner rings from the fill colour,
        // so both blend with what they touch. Engraved uses dark then light on the outside and the
        // reverse on the inside; raised swaps them.
        DT_Color pd = p, pl = p, bd = s->bg, bl = s->bg;
        DT_ColorDarken(&pd);
        DT_ColorLighten(&pl);
        DT_ColorDarken(&bd);
        DT_ColorLighten(&bl);
        auto pen = [&](const DT_Color& color) {
            DT_SetLineAttributes(frame, &color, nullptr, &gDT_PatternBlack, 1);
        };
        // The outline occupies the rectangle's own edge, so with a line the outer rings start one
        // pixel further out.
        const DT_Rect base = s->line ? Grow(s->rect, 1) : s->rect;
        const bool gap = gA != gB;
        // Pass 1: outer top and left.
        const DT_Color& c1 = N > 0 ? pd : pl;
        pen(c1);
        if (rule) {
            DT_SetPixel(frame, L - 1, T, &c1);
            if (gap) DT_SetPixel(frame, gB - 1, T, &c1);
        }
        for (int32_t k = 0, i = 0; k < rings; ++k, i += step) {
            const DT_Rect r = Grow(base, i);
            if (rule) {
                // The ends of a rule's rings taper. With a line, L 10 and R 110, ring 0 runs from
                // 10 to 110 and ring 1 from 11 to 109, each one row further up.
                DT_SetPenLocation(frame, r.left + 2 * i + 1, r.top);
                if (gap) {
                    DT_DrawLineTo(frame, gA - i, r.top);
                    DT_SetPenLocation(frame, gB + i, r.top);
                }
                DT_DrawLineTo(frame, r.right - 2 * i - 1, r.top);
            } else {
                // The gap's ends shift by i along with the ring. The strokes aim one pixel short
                // of the bottom left and top right corners, where the other shade meets this one.
                DT_SetPenLocation(frame, gA - i, r.top);
                DT_DrawLineTo(frame, r.left, r.top);
                DT_DrawLineTo(frame, r.left, r.bottom - 1);
                DT_SetPenLocation(frame, r.right - 1, r.top);
                DT_DrawLineTo(frame, gB + i, r.top);
            }
        }
        // Pass 2: outer bottom and right.
        const DT_Color& c2 = N > 0 ? pl : pd;
        pen(c2);
        if (rule) {
            DT_SetPixel(frame, R + 1, T, &c2);
            if (gap) DT_SetPixel(frame, gA + 1, T, &c2);
        }
        // Shared by passes 2 and 3. It follows the same 16-pixel notch as the fill and outline, so
        // a chipped corner keeps its shape in the bevel.
        auto bottomRight = [&](const DT_Rect& r) {
            DT_SetPenLocation(frame, r.left + 1, r.bottom);
            if (s->chipped) {
                DT_DrawLineTo(frame, r.right - 16, r.bottom);
                DT_DrawLineTo(frame, r.right - 16, r.bottom - 16);
                DT_DrawLineTo(frame, r.right, r.bottom - 16);
            } else {
                DT_DrawLineTo(frame, r.right, r.bottom);
            }
            DT_DrawLineTo(frame, r.right, r.top + 1);
        };
        for (int32_t k = 0, i = 0; k < rings; ++k, i += step) {
            const DT_Rect r = Grow(base, i);
            if (rule) {
                // Same taper as in pass 1, but on the bottom side, so these rings lie below the
                // rule.
                DT_SetPenLocation(frame, r.left + 2 * i + 1, r.bottom);
                if (gap) {
                    DT_DrawLineTo(frame, gA - i, r.bottom);
                    DT_SetPenLocation(frame, gB + i, r.bottom);
                }
                DT_DrawLineTo(frame, r.right - 2 * i - 1, r.bottom);
            } else {
                bottomRight(r);
            }
        }
        if (!rule) {
            // The inner rings start one pixel inside the rectangle, whether or not there is an
            // outline.
            const DT_Rect inner = Grow(s->rect, -1);
            // Pass 3: inner bottom and right.
            const DT_Color& c3 = N > 0 ? bd : bl;
            pen(c3);
            if (s->line && gap) DT_SetPixel(frame, gB - 1, T, &c3);
            // Negating i makes the inner rings step the opposite way to the outer ones: for an
            // indent of 3 they move inwards.
            for (int32_t k = 0, i = 0; k < rings; ++k, i += step) bottomRight(Grow(inner, -i));
            // Pass 4: inner top and left.
            const DT_Color& c4 = N > 0 ? bl : bd;
            if (s->line && gap) DT_SetPixel(frame, gA + 1, T, &c2);
            pen(c4);
            for (int32_t k = 0, i = 0; k < rings; ++k, i += step) {
                const DT_Rect r = Grow(inner, -i);
                DT_SetPenLocation(frame, gA - i, r.top);
                DT_DrawLineTo(frame, r.left, r.top);
                DT_DrawLineTo(frame, r.left, r.bottom - 1);
                DT_SetPenLocation(frame, r.right - 1, r.top);
                DT_DrawLineTo(frame, gB + i, r.top);
            }
        }
    }
    DT_ContextDispose(frame);
    TSError err = kTSNoError;
    // Zero when there is no title, the item is too narrow for one, or not even one character fits.
    if (fit.kept > 0) {
        DT_SetTextColor(text, &lineColor);
        DT_TextInfo info{};
        DT_GetTextInfo(text, &info);
        // Centres the text's height on the top edge: with ascent 9 and descent 3 the baseline is T
        // + 3, so the text spans T - 6 to T + 6.
        const int32_t y = T + (info.ascent - info.descent) / 2;
        if (IsUnicodeTitle(s->title)) {
            err = DT_DrawUnicodeAt(text, x, y, reinterpret_cast<const UString*>(*s->title) + 1, fit.kept);
        } else {
            err = DT_DrawTextAt(text, x, y, *s->title, fit.kept);
            // The dots are given no position of their own; they follow on from where the title's
            // drawing ended.
            if (err == kTSNoError && fit.cut) err = DT_DrawText(text, "...", 3);
        }
    }
    DT_ContextDispose(text);
    return err;
}

}  // namespace

// Handles the item's messages, with its state kept in priv between calls. IT_MSG_CREATE must come
// first, because the other messages do nothing until priv holds a full BorderState.
TSError IT_BorderHandler(WindowRef window, CGrafPtr port, PT_ParseTree* node, Indirect priv,
                         uint32_t message, uintptr_t param, void* result) {
    (void)window;
    (void)node;
    if (message >= 80) return kTSNoError;
    if (message == IT_MSG_CREATE) {
        TSError err = IndirectSetSize(priv, sizeof(BorderState));
        if (err != kTSNoError) return err;
        std::memset(*priv, 0, sizeof(BorderState));
        BorderState* s = State(priv);
        if (!(s->title = IndirectAllocate(0))) return kTSErrMemory;
        // Defaults go in before ReadAttributes, which changes only what the markup names.
        s->fg = gDT_ColorBlack;
        s->bg = gDT_ColorWhite;
        s->line = 2;
        s->active = s->visible = 1;
        ReadAttributes(s);
        return kTSNoError;
    }
    // Also covers messages that arrive after dispose, which shrinks priv to nothing.
    if (IndirectGetSize(priv) < sizeof(BorderState)) return kTSNoError;
    BorderState* s = State(priv);
    switch (message) {
    // Colours not given by the markup are taken from the port here; without a port, black and
    // white stay.
    case IT_MSG_CREATED: {
        if (!port) break;
        DT_Context c = DT_ContextCreateRaw(port, 0);
        if (!c) return kTSErrMemory;
        DT_Color fore{}, back{};
        DT_GetFillColor(c, &fore);
        DT_GetFillBackColor(c, &back);
        DT_ContextDispose(c);
        if (!s->fgSet) s->fg = fore;
        if (!s->bgSet) s->bg = back;
        break;
    }
    case IT_MSG_DISPOSE:
        // The title must go first, since its handle is stored inside the block that the next line
        // empties.
        IndirectDeallocate(s->title);
        return IndirectSetSize(priv, 0);
    case IT_MSG_DRAW:
        if (DT_IsRectReallyEmpty(&s->rect) || !port) return kTSNoError;
        {
            // The caller's current port is put back even when Draw returns an error.
            SysPort* saved = SysGetPort();
            SysSetPort(port);
            TSError err = Draw(port, s);
            SysSetPort(saved);
            return err;
        }
    case IT_MSG_CURSOR: *static_cast<int16_t*>(result) = 0; break;
    case IT_MSG_ACTIVATE: s->active = 1; break;
    case IT_MSG_DEACTIVATE: s->active = 0; break;
    case IT_MSG_GETRECT: *static_cast<DT_Rect*>(result) = s->rect; break;
    // The fitted title needs no reset here: a new width gives a new limit, which FittedTitle
    // compares, and a mere move leaves the fit valid.
    case IT_MSG_SETRECT: s->rect = *reinterpret_cast<const DT_Rect*>(param); break;
    case IT_MSG_GETTITLE: return IndirectReplace(static_cast<Indirect>(result), s->title);
    case IT_MSG_SETTITLE:
        // Cleared before the replacement, so the next draw measures again even if replacing fails.
        s->fitted = 0;
        return IndirectReplace(s->title, reinterpret_cast<Indirect>(param));
    case IT_MSG_GETDATA: return IndirectSetSize(static_cast<Indirect>(result), 0);
    case IT_MSG_SETDATA:
    case IT_MSG_SETVALUE: return kTSErrUnsupported;
    case IT_MSG_GETVALUE: *static_cast<uintptr_t*>(result) = 0; break;
    case IT_MSG_GETVISIBLE: *static_cast<uint8_t*>(result) = s->visible; break;
    case IT_MSG_SETVISIBLE: s->visible = param != 0; break;
    case IT_MSG_GETENABLED: *static_cast<uint8_t*>(result) = 0; break;
    case IT_MSG_GETFGCOLOR: *static_cast<DT_Color*>(result) = s->fg; break;
    case IT_MSG_GETBGCOLOR: *static_cast<DT_Color*>(result) = s->bg; break;
    // The new colour is read through result, not param. Setting the flag keeps a later
    // IT_MSG_CREATED from overwriting it.
    case IT_MSG_SETFGCOLOR: s->fg = *static_cast<const DT_Color*>(result), s->fgSet = 1; break;
    case IT_MSG_SETBGCOLOR: s->bg = *static_cast<const DT_Color*>(result), s->bgSet = 1; break;
    default: break;
    }
    return kTSNoError;
}
