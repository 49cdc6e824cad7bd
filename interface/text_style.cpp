// The styles of a TEXTBOX's runs: Unicode text styles for static text, cached by the
// run's parent element, and the one style of an editable field.
#include <cctype>
#include <new>
#include <string>

#include "interface/text_internal.h"
#include "platform/sys_font.h"
#include "tessera/internal/display.h"
#include "platform/sys_textedit.h"

namespace {

constexpr int16_t kApplicationFont = 1, kMonospaceFont = 4;
constexpr int32_t kDefaultSize = 12;

std::string Upper(const char* text) {
    // A null text becomes an empty string; the cast below matters because toupper is undefined for
    // negative char values, which Mac Roman letters above 0x7F can be.
    std::string out(text ? text : "");
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The font a FACE list resolves to: its family number, and whether it is the system font
// a "SYSTEM" entry stands for, which is drawn bold. False when no font of the list is
// installed.
bool FaceFont(CGrafPtr port, const char* face, int16_t* family, bool* bold) {
    // family and bold are written just on success, so callers set their own defaults first.
    char chosen[256];
    if (!face || !*face || !_DT_GetFontByNameList(port, face, chosen) || !chosen[0]) return false;
    *family = SysFontGetFNum(chosen);
    *bold = Upper(face).find("SYSTEM") != std::string::npos && Upper(chosen) == "LUCIDA GRANDE";
    return true;
}

IT_TextStyleEntry* Cached(const IT_TextState* s, uint32_t key) {
    // Key 0 marks a style that is not to be shared: its entry sits in the list so that closing
    // frees it, but no lookup returns it.
    if (key == 0) return nullptr;
    for (IT_TextStyleEntry* e = s->styles; e; e = e->next)
        if (e->key == key) return e;
    return nullptr;
}

TSError SetFamily(ATSUStyle style, int16_t family, uint32_t flags) {
    ATSUFontID font = 0;
    // The low three flag bits are the QuickDraw style bits bold, italic and underline, so the
    // family can supply a matching face.
    TSError err = atsuFONDtoFontID(family, static_cast<int16_t>(flags & 7), &font, nullptr);
    return err ? err : atsuSetIntAttribute(style, static_cast<int32_t>(font), kATSUFontTag);
}

// Attributes are laid on in order of precedence, later ones replacing earlier: application font,
// FACE font, monospace family, then the link's underline and colour. A cached entry is returned
// without looking at the other arguments, so one key must stand for one format.
TSError FormatStatic(IT_TextState* s, CGrafPtr port, ATSUStyle* out, const char* face, int32_t size,
                     uint32_t flags, DT_Color color, uint32_t key) {
    *out = nullptr;
    if (IT_TextStyleEntry* e = Cached(s, key)) {
        *out = e->style;
        return 0;
    }
    ATSUStyle style = nullptr;
    if (TSError err = ATSUCreateStyle(&style)) return err;
    if (!style) return kTSErrMemory;
    auto* entry = new (std::nothrow) IT_TextStyleEntry{s->styles, key, style};
    // No entry owns the style yet, so it has to be disposed of here.
    if (!entry) {
        ATSUDisposeStyle(style);
        return kTSErrMemory;
    }
    // From here the record's list owns the style, and a failing attribute below needs no clean-up:
    // _IT_TextCloseStatic disposes of it.
    s->styles = entry;
    *out = style;
    // The font's failure is forgiven when a FACE or the monospace family replaces it; the
    // size, style and colour failures stand.
    ATSUFontID font = 0;
    int16_t intrinsic = 0;
    TSError fontErr = atsuFONDtoFontID(kApplicationFont, static_cast<int16_t>(flags & 7), &font, &intrinsic);
    if (!fontErr) fontErr = atsuSetIntAttribute(style, static_cast<int32_t>(font), kATSUFontTag);
    // Sizes are 16.16 fixed point; size 0 takes the default, 12 << 16 = 0x000C0000.
    TSError err = atsuSetFixedAttribute(style, static_cast<Fixed>((size ? size : kDefaultSize) << 16), kATSUSizeTag);
    // Keeps the first failure while the remaining attributes are still set.
    auto keep = [&err](TSError e) {
        if (!err) err = e;
    };
    keep(atsuSetQDStyleBits(style, static_cast<int16_t>((flags & 7) | static_cast<uint32_t>(intrinsic))));
    // The run's own colour counts when its flag is set; otherwise the element's foreground is
    // used.
    const DT_Color& ink = (flags & IT_FONT_COLOR) ? color : s->fg;
    keep(atsuSetColor(style, DT_2SysColor(&ink)));
    int16_t family = 0;
    bool bold = false;
    if (FaceFont(port, face, &family, &bold)) {
        if (bold) keep(atsuSetBooleanAttribute(style, 1, kATSUQDBoldfaceTag));
        // Assigning, not keeping, is what lets a replacement font wipe out the application font's
        // error.
        fontErr = SetFamily(style, family, flags);
    }
    if (flags & (IT_FONT_TT | IT_FONT_PRE)) fontErr = SetFamily(style, kMonospaceFont, flags);
    if (flags & IT_FONT_LINK) {
        keep(atsuSetBooleanAttribute(style, 1, kATSUQDUnderlineTag));
        keep(atsuSetColor(style, DT_2SysColor(&s->linkColor)));
    }
    return fontErr ? fontErr : err;
}

// Follows the same font precedence as FormatStatic but fills a plain record: nothing is allocated,
// and the link flag has no effect.
void FormatField(IT_TextState* s, CGrafPtr port, SysTEStyle* out, const char* face, int32_t size,
                 uint32_t flags, DT_Color color) {
    out->font = kApplicationFont;
    out->face = static_cast<uint8_t>(flags & 7);
    // The record's size is 16 bits wide: 1 to 32767 is kept, while 0, negatives and 32768 upward
    // become 12.
    out->size = static_cast<int16_t>(size > 0 && size < 32768 ? size : kDefaultSize);
    const DT_Color& ink = (flags & IT_FONT_COLOR) ? color : s->fg;
    out->color = DT_2SysColor(&ink);
    int16_t family = 0;
    bool bold = false;
    if (FaceFont(port, face, &family, &bold)) {
        out->font = family;
        if (bold) out->face |= 1;
    }
    if (flags & (IT_FONT_TT | IT_FONT_PRE)) out->font = kMonospaceFont;
}

}  // namespace

// What out must point to depends on s->editable: a SysTEStyle for a field, an ATSUStyle for static
// text. The ATSUStyle stays owned by the record, so callers must not dispose of it.
TSError _IT_TextFormat(IT_TextState* s, CGrafPtr port, void* out, const char* face, int32_t size,
                       uint32_t flags, DT_Color color, uint32_t key) {
    if (!s || !out) return kTSErrParam;
    if (!s->editable) return FormatStatic(s, port, static_cast<ATSUStyle*>(out), face, size, flags, color, key);
    FormatField(s, port, static_cast<SysTEStyle*>(out), face, size, flags, color);
    return 0;
}

TSError _IT_TextWholeStyle(IT_TextState* s, CGrafPtr port, void* out) {
    const char* face = nullptr;
    const char* link = nullptr;
    int32_t size = 0;
    uint32_t flags = 0;
    DT_Color color = s->fg;
    if (!IT_ItemCallbackGetNextRun(nullptr, &face, &size, &flags, &color, &link, nullptr)) {
        // The run query was handed color to write to, so it is set back before the element's own
        // font is asked for.
        color = s->fg;
        IT_ItemCallbackGetFont(&face, &size, &flags, &color, &link);
    }
    // Key 0 keeps this style apart from the cached ones, since the link flag has been taken out of
    // it.
    return _IT_TextFormat(s, port, out, face, size, flags & ~IT_FONT_LINK, color, 0);
}
