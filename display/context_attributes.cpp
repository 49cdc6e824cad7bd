// Fill, line and text attributes, font name lists and reset. Fill, line and text
// colours are the port's one fore colour, both back colours its back colour, both
// patterns its pen pattern.
#include <cstring>

#include "display/context.h"
#include "display/font_list.h"
#include "platform/sys_font.h"
#include "platform/sys_pixel_format.h"

namespace {

using context::DTColor;
using context::PortOf;
using context::SysColor;

// A null argument leaves that setting untouched, which is how the single-attribute setters change
// one value through the shared path.
void SetFill(SysPort* port, const DT_Color* fore, const DT_Color* back, const DT_Pattern* pattern) {
    if (fore) port->fore = SysColor(*fore);
    if (back) port->back = SysColor(*back);
    if (pattern) port->pen.pattern = *pattern;
}

// Takes the high byte of each 16-bit component, which recovers exactly what SysColor stored: 0x40
// is kept as 0x4040 and comes back as 0x40. Alpha is not kept in the port, so it reads back as 255
// whatever was set.
TSError Get(DT_Color* out, const RGBColor& color) {
    *out = DTColor(color);
    return kTSNoError;
}

}  // namespace

namespace context {

// The text getters for metrics and font name read these cached copies, not the port, so this has
// to run after any change to the port's font, size or face.
void RefreshTextInfo(ContextState* state) {
    const SysPort* port = state->base.port;
    const SysFontInfo info = SysFontGetInfo(SysFontStyle{port->txFont, port->txSize, port->txFace});
    // The fourth value is the full line height: ascent 12, descent 3 and leading 1 give 16.
    state->textInfo = DT_TextInfo{info.ascent, info.descent, info.leading,
                                  info.ascent + info.descent + info.leading, info.widMax};
    char name[kSysFontNameMax + 1];
    SysFontGetName(port->txFont, name);
    const size_t n = std::strlen(name);
    // The name is stored as a length byte and then the characters, with no terminating null;
    // DT_GetTextFontName adds one when copying out.
    state->fontName[0] = uint8_t(n);
    std::memcpy(state->fontName + 1, name, n);
}

}  // namespace context

extern "C" {

char* _DT_GetFontByNameList(CGrafPtr, const char* list, char* out) {
    return FontListResolve(list, out);
}

TSError DT_SetFillAttributes(DT_Context context, const DT_Color* fore, const DT_Color* back,
                             const DT_Pattern* pattern) {
    SetFill(PortOf(context), fore, back, pattern);
    return kTSNoError;
}
TSError DT_SetFillColor(DT_Context c, const DT_Color* color) {
    return DT_SetFillAttributes(c, color, nullptr, nullptr);
}
TSError DT_SetFillBackColor(DT_Context c, const DT_Color* color) {
    return DT_SetFillAttributes(c, nullptr, color, nullptr);
}
TSError DT_SetFillPattern(DT_Context c, const DT_Pattern* pattern) {
    return DT_SetFillAttributes(c, nullptr, nullptr, pattern);
}
TSError DT_GetFillColor(DT_Context c, DT_Color* out) { return Get(out, PortOf(c)->fore); }
TSError DT_GetFillBackColor(DT_Context c, DT_Color* out) { return Get(out, PortOf(c)->back); }
TSError DT_GetLineColor(DT_Context c, DT_Color* out) { return Get(out, PortOf(c)->fore); }
TSError DT_GetLineBackColor(DT_Context c, DT_Color* out) { return Get(out, PortOf(c)->back); }
TSError DT_GetTextColor(DT_Context c, DT_Color* out) { return Get(out, PortOf(c)->fore); }
TSError DT_GetFillPattern(DT_Context c, DT_Pattern* out) {
    *out = PortOf(c)->pen.pattern;
    return kTSNoError;
}
TSError DT_GetLinePattern(DT_Context c, DT_Pattern* out) { return DT_GetFillPattern(c, out); }

TSError DT_SetLineAttributes(DT_Context context, const DT_Color* fore, const DT_Color* back,
                             const DT_Pattern* pattern, int32_t width) {
    SysPort* port = PortOf(context);
    SetFill(port, fore, back, pattern);
    // A width of -1 keeps the present pen size, which the colour and pattern setters rely on. Zero
    // is raised to 1 so that the pen does not vanish, and the pen is kept square: 5 gives 5 by 5.
    if (width != -1) {
        const int16_t w = width == 0 ? int16_t(1) : SysLow16(width);
        port->pen.size = Point{w, w};
    }
    return kTSNoError;
}
TSError DT_SetLineColor(DT_Context c, const DT_Color* color) {
    return DT_SetLineAttributes(c, color, nullptr, nullptr, -1);
}
TSError DT_SetLineBackColor(DT_Context c, const DT_Color* color) {
    return DT_SetLineAttributes(c, nullptr, color, nullptr, -1);
}
TSError DT_SetLinePattern(DT_Context c, const DT_Pattern* pattern) {
    return DT_SetLineAttributes(c, nullptr, nullptr, pattern, -1);
}
TSError DT_SetLineWidth(DT_Context c, int32_t width) {
    return DT_SetLineAttributes(c, nullptr, nullptr, nullptr, width);
}
TSError DT_GetLineWidth(DT_Context c, int32_t* out) {
    // Averages the two sides of the pen, rounding toward zero. A square pen set through
    // DT_SetLineAttributes gives back its own width; sides of 2 and 5 would give 3.
    const Point size = PortOf(c)->pen.size;
    *out = (int32_t(size.h) + int32_t(size.v)) / 2;
    return kTSNoError;
}

// Only the colour and the font list may be null to mean no change. Font, size, face and alignment
// are written on every call, so the single-attribute setters below pass the current values for
// those they do not change.
TSError DT_SetTextAttributes(DT_Context context, const DT_Color* color, const char* fontList,
                             int32_t fontNumber, int16_t size, int16_t face, int32_t align) {
    ContextState* state = context::Of(context);
    SysPort* port = state->base.port;
    if (fontList) {
        char name[256];
        // The list overrides fontNumber only if it resolves to a non-empty name; otherwise the
        // number passed in stands. Through DT_SetTextFontName that number is 0.
        if (_DT_GetFontByNameList(port, fontList, name) && name[0])
            fontNumber = SysFontGetFNum(name);
    }
    if (color) port->fore = SysColor(*color);
    port->txFont = SysLow16(fontNumber);
    port->txSize = size;
    // Only the low eight bits of the face are kept, so 0x101 is stored as 1.
    port->txFace = uint8_t(face);
    // The transfer mode is not a parameter: each pass through here sets it back to kSysSrcOr.
    port->txMode = kSysSrcOr;
    state->textAlign = align;
    // Comes after the port fields are written, because the metrics and name are computed from
    // them.
    context::RefreshTextInfo(state);
    return kTSNoError;
}

// Goes straight to the port, since colour does not affect the metrics. Unlike in
// DT_SetTextAttributes, the colour must not be null.
TSError DT_SetTextColor(DT_Context c, const DT_Color* color) {
    PortOf(c)->fore = SysColor(*color);
    return kTSNoError;
}

TSError DT_SetTextFontName(DT_Context c, const char* fontList) {
    const SysPort* port = PortOf(c);
    return DT_SetTextAttributes(c, nullptr, fontList, 0, port->txSize, port->txFace,
                                context::Of(c)->textAlign);
}

TSError DT_SetTextFont(DT_Context c, int32_t font) {
    const SysPort* port = PortOf(c);
    // The comparison uses the narrowed number because that is what the port stores. When it
    // matches, the font lookup and the metrics refresh are skipped, and the text mode is left
    // alone too.
    if (SysLow16(font) == port->txFont) return kTSNoError;
    return DT_SetTextAttributes(c, nullptr, nullptr, font, port->txSize, port->txFace,
                                context::Of(c)->textAlign);
}

TSError DT_SetTextSize(DT_Context c, int32_t size) {
    const SysPort* port = PortOf(c);
    if (SysLow16(size) == port->txSize) return kTSNoError;
    return DT_SetTextAttributes(c, nullptr, nullptr, port->txFont, SysLow16(size), port->txFace,
                                context::Of(c)->textAlign);
}

TSError DT_SetTextFace(DT_Context c, int32_t face) {
    const SysPort* port = PortOf(c);
    // Compared after cutting to eight bits, so a face that differs only in higher bits counts as
    // unchanged.
    if (uint8_t(face) == port->txFace) return kTSNoError;
    return DT_SetTextAttributes(c, nullptr, nullptr, port->txFont, port->txSize,
                                int16_t(uint8_t(face)), context::Of(c)->textAlign);
}

// Alignment is held in the context record, not the port, and the metrics do not depend on it, so
// no refresh is needed.
TSError DT_SetTextAlign(DT_Context c, int32_t align) {
    context::Of(c)->textAlign = align;
    return kTSNoError;
}

TSError DT_GetTextFont(DT_Context c, int32_t* out) {
    *out = PortOf(c)->txFont;
    return kTSNoError;
}
TSError DT_GetTextSize(DT_Context c, int32_t* out) {
    *out = PortOf(c)->txSize;
    return kTSNoError;
}
TSError DT_GetTextFace(DT_Context c, uint32_t* out) {
    *out = PortOf(c)->txFace;
    return kTSNoError;
}
TSError DT_GetTextAlign(DT_Context c, int32_t* out) {
    *out = context::Of(c)->textAlign;
    return kTSNoError;
}
TSError DT_GetTextFontName(DT_Context c, char* out) {
    const uint8_t* name = context::Of(c)->fontName;
    // The caller's buffer must hold the name and its null, at most 256 bytes since the length is a
    // single byte.
    std::memcpy(out, name + 1, name[0]);
    out[name[0]] = 0;
    return kTSNoError;
}
TSError DT_GetTextInfo(DT_Context c, DT_TextInfo* out) {
    *out = context::Of(c)->textInfo;
    return kTSNoError;
}

TSError DT_ResetAttributes(DT_Context context, uint8_t colors, uint8_t pen, uint8_t text,
                           uint8_t clip, uint8_t origin) {
    ContextState* state = context::Of(context);
    SysPort* port = state->base.port;
    // Either flag resets both the colours and the pen; they cannot be reset separately here.
    if (colors || pen) {
        port->fore = RGBColor{0, 0, 0};
        port->back = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
        SysPortPenNormal(port);
    }
    // The port fields are set first so that the refresh caches the metrics and name of the default
    // font.
    if (text) {
        port->txFont = kSysFontApplication;
        port->txSize = 0;
        port->txFace = 0;
        port->txMode = kSysSrcOr;
        context::RefreshTextInfo(state);
        state->textAlign = -1;
    }
    // Restores the clip saved when the context was created. If the copy fails, the function
    // returns before the origin is reset, while the colour, pen and text resets above stay in
    // effect.
    if (clip && state->savedClip && !SysRegionCopy(port->clip, state->savedClip))
        return kTSErrMemory;
    if (origin) SysPortSetOrigin(port, 0, 0);
    return kTSNoError;
}

}  // extern "C"
