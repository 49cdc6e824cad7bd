// Byte-string and UTF-16 text and their widths.
#include "display/context.h"
#include "display/text/atsu_internal.h"
#include "platform/sys_pixel_format.h"

namespace {

using context::PortOf;

// A leading byte-order signature is not text: it is skipped and the length lowered; a
// negative length is empty text.
void SkipSignature(const UString** text, int32_t* length) {
    // Callers cast the length to uint32_t afterwards, where -1 would turn into 4294967295.
    if (*length < 0) *length = 0;
    // Removes one signature at most: five units starting with 0xFEFF become four, and a second
    // 0xFEFF stays in the text.
    if (*length >= 1 && *text && (*text)[0] == 0xFEFF) {
        ++*text;
        --*length;
    }
}

// Empty or negative lengths measure 0 without asking the port. Other widths are cut to 16 bits.
int16_t Width(SysPort* port, const char* text, int32_t length) {
    return length > 0 ? SysLow16(SysPortTextWidth(port, text, length)) : int16_t(0);
}

}  // namespace

extern "C" {

int32_t DT_GetTextWidth(DT_Context c, const char* text, int32_t length) {
    return Width(PortOf(c), text, length);
}

// The alignment decides both where drawing starts and where the pen ends: at x for centred text,
// at the left end for right-aligned text, and otherwise wherever drawing leaves it.
TSError DT_DrawTextAt(DT_Context c, int32_t x, int32_t y, const char* text, int32_t length) {
    context::Lock lock(c);
    if (lock.error()) return lock.error();
    SysPort* port = PortOf(c);
    const int32_t wd = Width(port, text, length);
    const int16_t v = SysLow16(y);
    const int32_t align = context::Of(c)->textAlign;
    if (align == kDTAlignCenter) {
        // A width of 31 centred on x = 100 halves to 15, so the text starts at 85.
        SysPortMoveTo(port, SysLow16(SysWrapSub(x, wd / 2)), v);
        SysPortDrawText(port, text, length);
        SysPortMoveTo(port, SysLow16(x), v);
    } else if (align == kDTAlignRight) {
        const int16_t left = SysLow16(SysWrapSub(x, wd));
        SysPortMoveTo(port, left, v);
        SysPortDrawText(port, text, length);
        // Leaves the pen at the left end, so a following DT_DrawText with right alignment ends
        // where this text begins.
        SysPortMoveTo(port, left, v);
    } else {
        SysPortMoveTo(port, SysLow16(x), v);
        SysPortDrawText(port, text, length);
    }
    return kTSNoError;
}

// Holds its own lock across the nested one in DT_DrawTextAt, so the context stays locked from
// reading the pen to the end of drawing.
TSError DT_DrawText(DT_Context c, const char* text, int32_t length) {
    context::Lock lock(c);
    if (lock.error()) return lock.error();
    const Point pen = PortOf(c)->pen.location;
    return DT_DrawTextAt(c, pen.h, pen.v, text, length);
}

int32_t DT_GetUnicodeWidth(DT_Context c, const UString* text, int32_t length) {
    atsu::PortScope current(PortOf(c));
    SkipSignature(&text, &length);
    float width = 0;
    // A failed measurement returns 0, the same as empty text.
    if (atsuTextWidth(text, 0, uint32_t(length), &width) != 0) return 0;
    // The fraction is dropped, so 12.9 becomes 12.
    return int32_t(width);
}

TSError DT_DrawUnicodeAt(DT_Context c, int32_t x, int32_t y, const UString* text,
                         int32_t length) {
    context::Lock lock(c);
    if (lock.error()) return lock.error();
    SysPort* port = PortOf(c);
    atsu::PortScope current(port);
    SkipSignature(&text, &length);
    const int16_t v = SysLow16(y);
    const int32_t align = context::Of(c)->textAlign;
    TSError drawn = 0;
    if (align != kDTAlignCenter && align != kDTAlignRight) {
        // Drawn from its left end, the text needs no width. Text that cannot be measured
        // cannot be drawn either, and leaves the pen where it was.
        const Point pen = port->pen.location;
        SysPortMoveTo(port, SysLow16(x), v);
        drawn = atsuDrawText(text, 0, uint32_t(length));
        float wd = 0;
        // Puts the pen back only if measuring fails as well. When the text can be measured but not
        // drawn, the pen stays where this call left it.
        if (drawn && atsuTextWidth(text, 0, uint32_t(length), &wd) != 0) SysPortMoveTo(port, pen.h, pen.v);
        return drawn ? TSError(kDTErrSystem) : TSError(kTSNoError);
    }
    float wd = 0;
    // Measured before the pen moves, so failure here leaves it untouched.
    if (atsuTextWidth(text, 0, uint32_t(length), &wd) != 0) return kDTErrSystem;
    if (align == kDTAlignCenter) {
        // Halved in floating point, unlike byte text: width 31 centred on 100 gives 84.5, which is
        // cut to 84.
        SysPortMoveTo(port, SysLow16(int32_t(float(x) - 0.5f * wd)), v);
        drawn = atsuDrawText(text, 0, uint32_t(length));
        if (drawn == 0) SysPortMoveTo(port, SysLow16(x), v);
    } else if (align == kDTAlignRight) {
        // Text without a positive width starts at x itself, and the pen is not moved back
        // afterwards.
        const int16_t left = wd > 0 ? SysLow16(int32_t(float(x) - wd)) : SysLow16(x);
        SysPortMoveTo(port, left, v);
        drawn = atsuDrawText(text, 0, uint32_t(length));
        if (drawn == 0 && wd > 0) SysPortMoveTo(port, left, v);
    }
    return drawn ? TSError(kDTErrSystem) : TSError(kTSNoError);
}

TSError DT_DrawUnicode(DT_Context c, const UString* text, int32_t length) {
    context::Lock lock(c);
    if (lock.error()) return lock.error();
    const Point pen = PortOf(c)->pen.location;
    return DT_DrawUnicodeAt(c, pen.h, pen.v, text, length);
}

}  // extern "C"
