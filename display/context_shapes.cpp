// Pixels, the pen, lines, rectangles, regions, highlighting and region definition.
#include "display/context.h"
#include "platform/sys_pixel_format.h"

namespace {

using context::PortOf;

// Outlines draw in patOr; the port's mode is put back after.
class OutlineMode {
public:
    explicit OutlineMode(SysPort* port) : port_(port), saved_(port->pen.mode) {
        port->pen.mode = kSysPatOr;
    }
    // The guard lives inside the drawing lambda, so the mode is back before the context lock is
    // released.
    ~OutlineMode() { port_->pen.mode = saved_; }
    OutlineMode(const OutlineMode&) = delete;
    OutlineMode& operator=(const OutlineMode&) = delete;

private:
    SysPort* port_;
    int16_t saved_;
};

// Runs a rectangle primitive inside the drawing bracket.
template <typename Draw>
TSError Bracketed(DT_Context c, Draw draw) {
    // The lock outlives the call to draw. If it fails, draw does not run and the port is
    // unchanged; otherwise success is reported, since draw returns nothing.
    context::Lock lock(c);
    if (lock.error()) return lock.error();
    draw(PortOf(c));
    return kTSNoError;
}

}  // namespace

extern "C" {

// The result is written on both paths: a failed lock yields a colour with zero in all components,
// including alpha.
TSError DT_GetPixel(DT_Context c, int32_t x, int32_t y, DT_Color* out) {
    context::Lock lock(c);
    if (lock.error()) {
        *out = DT_Color{0, 0, 0, 0};
        return lock.error();
    }
    *out = context::DTColor(SysPortGetPixel(PortOf(c), SysLow16(x), SysLow16(y)));
    return kTSNoError;
}

TSError DT_SetPixel(DT_Context c, int32_t x, int32_t y, const DT_Color* color) {
    return Bracketed(c, [&](SysPort* port) {
        // Coordinates keep their low 16 bits instead of being clamped, so x = 65540 addresses
        // column 4.
        SysPortSetPixel(port, SysLow16(x), SysLow16(y), context::SysColor(*color));
    });
}

// The pen is port state, not pixels, so the pen calls work without taking the context lock.
TSError DT_GetPenLocation(DT_Context c, DT_Point* out) {
    const Point p = PortOf(c)->pen.location;
    *out = DT_Point{p.h, p.v};
    return kTSNoError;
}

TSError DT_SetPenLocation(DT_Context c, int32_t x, int32_t y) {
    SysPortMoveTo(PortOf(c), SysLow16(x), SysLow16(y));
    return kTSNoError;
}

TSError DT_MovePenLocation(DT_Context c, int32_t dx, int32_t dy) {
    SysPort* port = PortOf(c);
    const Point p = port->pen.location;
    // The sum wraps rather than saturates: a pen at 32767 moved by 1 lands at -32768.
    SysPortMoveTo(port, SysLow16(SysWrapAdd(p.h, dx)), SysLow16(SysWrapAdd(p.v, dy)));
    return kTSNoError;
}

// Places the pen at the first point itself, whereas DT_DrawLineTo starts from wherever the pen was
// left.
TSError DT_DrawLine(DT_Context c, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return Bracketed(c, [&](SysPort* port) {
        OutlineMode mode(port);
        SysPortMoveTo(port, SysLow16(x1), SysLow16(y1));
        SysPortLineTo(port, SysLow16(x2), SysLow16(y2));
    });
}

TSError DT_DrawLineTo(DT_Context c, int32_t x, int32_t y) {
    return Bracketed(c, [&](SysPort* port) {
        OutlineMode mode(port);
        SysPortLineTo(port, SysLow16(x), SysLow16(y));
    });
}

// Pulls the path in from the edges to allow for pen thickness, then draws four joined lines. With
// a 1 by 1 pen, a rectangle from 0 to 10 is traced from 0 to 9.
TSError DT_FrameRect(DT_Context c, const DT_Rect* rect) {
    const Rect r = DT_2SysRect(rect);
    return Bracketed(c, [&](SysPort* port) {
        OutlineMode mode(port);
        // One thickness serves both directions, the mean of pen width and height: a pen 4 wide and
        // 2 high counts as 3, giving a = 1 and b = 2.
        const int32_t w = (int32_t(port->pen.size.h) + int32_t(port->pen.size.v)) / 2;
        const int16_t w16 = SysLow16(w);
        const int32_t a = w16 >> 1;            // half, rounded down
        const int32_t b = (w16 + 1) >> 1;      // half, rounded up
        // The insets are added in 32 bits and then cut to 16, so an edge close to the limit can
        // wrap.
        const int16_t left = SysLow16(r.left + a), top = SysLow16(r.top + a);
        const int16_t right = SysLow16(r.right - b), bottom = SysLow16(r.bottom - b);
        // Starts and finishes at the bottom left, so the outline closes and the pen ends there.
        SysPortMoveTo(port, left, bottom);
        SysPortLineTo(port, left, top);
        SysPortLineTo(port, right, top);
        SysPortLineTo(port, right, bottom);
        SysPortLineTo(port, left, bottom);
    });
}

TSError DT_PaintRect(DT_Context c, const DT_Rect* rect) {
    const Rect r = DT_2SysRect(rect);
    return Bracketed(c, [&](SysPort* port) { SysPortPaintRect(port, r); });
}

TSError DT_EraseRect(DT_Context c, const DT_Rect* rect) {
    const Rect r = DT_2SysRect(rect);
    return Bracketed(c, [&](SysPort* port) { SysPortEraseRect(port, r); });
}

TSError DT_InvertRect(DT_Context c, const DT_Rect* rect) {
    const Rect r = DT_2SysRect(rect);
    return Bracketed(c, [&](SysPort* port) { SysPortInvertRect(port, r); });
}

TSError DT_BlendRect(DT_Context c, const DT_Rect* rect, const DT_Color* color) {
    // Nothing would show, so this returns success without locking the context or touching the
    // port.
    if (color->alpha == 0 || DT_IsRectEmpty(rect)) return kTSNoError;
    const Rect r = DT_2SysRect(rect);
    return Bracketed(c, [&](SysPort* port) {
        // Fore colour, op colour and pen mode belong to the port and outlive this call, so they
        // are saved here and put back after the paint.
        const RGBColor fore = port->fore, op = port->op;
        const int16_t mode = port->pen.mode;
        // Multiplying by 257 stretches 0..255 exactly over 0..65535: alpha 128 becomes 32896 and
        // 255 becomes 65535.
        const uint16_t weight = uint16_t(color->alpha * 257);
        port->op = RGBColor{weight, weight, weight};
        port->pen.mode = kSysBlend;
        port->fore = context::SysColor(*color);
        SysPortPaintRect(port, r);
        port->fore = fore;
        port->op = op;
        port->pen.mode = mode;
    });
}

TSError DT_HiliteRectBegin(DT_Context c, const DT_Rect* rect, uint8_t erase) {
    const Rect r = DT_2SysRect(rect);
    return Bracketed(c, [&](SysPort* port) {
        // With erase at 0 nothing is drawn, but the lock is still taken and released, so a lock
        // error is reported either way.
        if (erase) SysPortEraseRect(port, r);
    });
}

TSError DT_HiliteRectEnd(DT_Context c, const DT_Rect* rect) {
    const Rect r = DT_2SysRect(rect);
    return Bracketed(c, [&](SysPort* port) {
        // Has to come before the inversion it is meant to affect; the region variant repeats the
        // same pair.
        SysHiliteModeBegin();
        SysPortInvertRect(port, r);
    });
}

// Uses the same outline mode as lines and framed rectangles, while the painted region below keeps
// the port's current pen mode.
TSError DT_FrameRegion(DT_Context c, DT_Region region) {
    return Bracketed(c, [&](SysPort* port) {
        OutlineMode mode(port);
        SysPortFrameRegion(port, region);
    });
}

TSError DT_PaintRegion(DT_Context c, DT_Region region) {
    return Bracketed(c, [&](SysPort* port) { SysPortPaintRegion(port, region); });
}

TSError DT_EraseRegion(DT_Context c, DT_Region region) {
    return Bracketed(c, [&](SysPort* port) { SysPortEraseRegion(port, region); });
}

TSError DT_InvertRegion(DT_Context c, DT_Region region) {
    return Bracketed(c, [&](SysPort* port) { SysPortInvertRegion(port, region); });
}

TSError DT_HiliteRegionBegin(DT_Context c, DT_Region region, uint8_t erase) {
    return Bracketed(c, [&](SysPort* port) {
        if (erase) SysPortEraseRegion(port, region);
    });
}

TSError DT_HiliteRegionEnd(DT_Context c, DT_Region region) {
    return Bracketed(c, [&](SysPort* port) {
        SysHiliteModeBegin();
        SysPortInvertRegion(port, region);
    });
}

TSError DT_DefineRegionBegin(DT_Context c, DT_Region region) {
    // Emptied before the lock is tried, so the caller's region is empty even when this call fails.
    SysRegionSetEmpty(region);
    // The bracket closes on return while the region stays open in the port; drawing calls made
    // before DT_DefineRegionEnd take their own locks.
    return Bracketed(c, [&](SysPort* port) { SysPortOpenRegion(port); });
}

// Locks directly instead of using Bracketed, because the outcome of closing the region must reach
// the caller: a false result becomes kTSErrMemory.
TSError DT_DefineRegionEnd(DT_Context c, DT_Region region) {
    context::Lock lock(c);
    if (lock.error()) return lock.error();
    return SysPortCloseRegion(PortOf(c), region) ? kTSNoError : kTSErrMemory;
}

}  // extern "C"
