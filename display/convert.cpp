// Converters between our 32-bit geometry and colours and the drawing service's 16-bit
// types, and the proportional rectangle mapping that works in those types.
#include "platform/sys_pixel_format.h"
#include "platform/sys_region.h"
#include "tessera/display.h"

extern "C" {

// Saturates in both directions, so 40000 becomes 32767 and -40000 becomes -32768. Rectangles are
// treated differently, see DT_2SysRect.
Point DT_2SysPoint(const DT_Point* point) {
    Point p;
    p.v = SysClamp16(point->y);
    p.h = SysClamp16(point->x);
    return p;
}

// The Copy forms write the converted value through out and return that same pointer, so out must
// not be null.
Point* CopyDT_2SysPoint(Point* out, const DT_Point* point) {
    *out = DT_2SysPoint(point);
    return out;
}

DT_Point Sys2DT_Point(const Point* point) { return DT_Point{point->h, point->v}; }

DT_Point* CopySys2DT_Point(DT_Point* out, const Point* point) {
    *out = Sys2DT_Point(point);
    return out;
}

Rect DT_2SysRect(const DT_Rect* rect) {
    // One-sided: only the edge that can leave the range in its own direction is
    // clamped; anything else keeps its low 16 bits.
    Rect r;
    // A top of -40000 is clamped to -32768, but a top of 40000 keeps its low 16 bits and becomes
    // -25536.
    r.top = rect->top < INT16_MIN ? INT16_MIN : SysLow16(rect->top);
    r.left = rect->left < INT16_MIN ? INT16_MIN : SysLow16(rect->left);
    r.bottom = rect->bottom > INT16_MAX ? INT16_MAX : SysLow16(rect->bottom);
    r.right = rect->right > INT16_MAX ? INT16_MAX : SysLow16(rect->right);
    return r;
}

Rect* CopyDT_2SysRect(Rect* out, const DT_Rect* rect) {
    *out = DT_2SysRect(rect);
    return out;
}

DT_Rect Sys2DT_Rect(const Rect* rect) {
    return DT_Rect{rect->left, rect->top, rect->right, rect->bottom};
}

DT_Rect* CopySys2DT_Rect(DT_Rect* out, const Rect* rect) {
    *out = Sys2DT_Rect(rect);
    return out;
}

// Multiplying by 257 repeats the byte, so 0x80 becomes 0x8080 and 0xFF becomes 0xFFFF. Alpha has
// no counterpart and is dropped.
RGBColor DT_2SysColor(const DT_Color* color) {
    RGBColor c;
    c.red = static_cast<uint16_t>(color->red * 257u);
    c.green = static_cast<uint16_t>(color->green * 257u);
    c.blue = static_cast<uint16_t>(color->blue * 257u);
    return c;
}

RGBColor* CopyDT_2SysColor(RGBColor* out, const DT_Color* color) {
    *out = DT_2SysColor(color);
    return out;
}

// Taking the high byte exactly undoes the widening by 257. Alpha comes back as 0xFF, whatever it
// was before.
DT_Color Sys2DT_Color(const RGBColor* color) {
    return DT_Color{0xFF, static_cast<uint8_t>(color->red >> 8),
                    static_cast<uint8_t>(color->green >> 8), static_cast<uint8_t>(color->blue >> 8)};
}

DT_Color* CopySys2DT_Color(DT_Color* out, const RGBColor* color) {
    *out = Sys2DT_Color(color);
    return out;
}

// Changes rect in place. The three inputs are converted to local copies first, so rect may be the
// same object as either frame.
DT_Rect* DT_RectScale(DT_Rect* rect, const DT_Rect* toFrame, const DT_Rect* fromFrame) {
    const Rect r = DT_2SysRect(rect);
    const Rect to = DT_2SysRect(toFrame);
    const Rect from = DT_2SysRect(fromFrame);
    // Edges are mapped independently: 25 in a frame from 0 to 100 lands at 50 in one from 0 to
    // 200. The clamp catches edges pushed beyond 16 bits.
    rect->left = SysClamp16(SysMapCoordinate(r.left, from.left, from.right, to.left, to.right));
    rect->right = SysClamp16(SysMapCoordinate(r.right, from.left, from.right, to.left, to.right));
    rect->top = SysClamp16(SysMapCoordinate(r.top, from.top, from.bottom, to.top, to.bottom));
    rect->bottom =
        SysClamp16(SysMapCoordinate(r.bottom, from.top, from.bottom, to.top, to.bottom));
    return rect;
}

}  // extern "C"
