// Byte-string text and its width; UTF-16 text waits for the Unicode text layer.
#include "display/context.h"
#include "platform/sys_pixel_format.h"

namespace {

using context::PortOf;

int16_t Width(SysPort* port, const char* text, int32_t length) {
    return length > 0 ? SysLow16(SysPortTextWidth(port, text, length)) : int16_t(0);
}

}  // namespace

extern "C" {

int32_t DT_GetTextWidth(DT_Context c, const char* text, int32_t length) {
    return Width(PortOf(c), text, length);
}

TSError DT_DrawTextAt(DT_Context c, int32_t x, int32_t y, const char* text, int32_t length) {
    context::Lock lock(c);
    if (lock.error()) return lock.error();
    SysPort* port = PortOf(c);
    const int32_t wd = Width(port, text, length);
    const int16_t v = SysLow16(y);
    const int32_t align = context::Of(c)->textAlign;
    if (align == kDTAlignCenter) {
        SysPortMoveTo(port, SysLow16(SysWrapSub(x, wd / 2)), v);
        SysPortDrawText(port, text, length);
        SysPortMoveTo(port, SysLow16(x), v);
    } else if (align == kDTAlignRight) {
        const int16_t left = SysLow16(SysWrapSub(x, wd));
        SysPortMoveTo(port, left, v);
        SysPortDrawText(port, text, length);
        SysPortMoveTo(port, left, v);
    } else {
        SysPortMoveTo(port, SysLow16(x), v);
        SysPortDrawText(port, text, length);
    }
    return kTSNoError;
}

TSError DT_DrawText(DT_Context c, const char* text, int32_t length) {
    context::Lock lock(c);
    if (lock.error()) return lock.error();
    const Point pen = PortOf(c)->pen.location;
    return DT_DrawTextAt(c, pen.h, pen.v, text, length);
}

int32_t DT_GetUnicodeWidth(DT_Context, const UString*, int32_t) { return 0; }

TSError DT_DrawUnicodeAt(DT_Context, int32_t, int32_t, const UString*, int32_t) {
    return kTSErrUnsupported;
}

TSError DT_DrawUnicode(DT_Context c, const UString* text, int32_t length) {
    const Point pen = PortOf(c)->pen.location;
    return DT_DrawUnicodeAt(c, pen.h, pen.v, text, length);
}

}  // extern "C"
