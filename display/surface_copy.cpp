// Copying a surface's pixels to its window, and scrolling them.
#include <algorithm>
#include <cstring>

#include "platform/sys_pixels.h"
#include "platform/sys_port.h"
#include "platform/sys_port_world.h"
#include "platform/sys_video.h"
#include "tessera/core.h"
#include "tessera/internal/display.h"

namespace {

// Goes through the host's 16-bit rectangle, so the port gets coordinates in its own range.
SysBox BoxOf(const DT_Rect& r) {
    const Rect q = DT_2SysRect(&r);
    return SysBox{q.left, q.top, q.right, q.bottom};
}

// The locked record's pixels as the port's copy reads them.
SysPixels ViewOf(const DT_ImageRecord* r) {
    // The view borrows the record's pixels and tables, so it is good only between lock and unlock.
    SysPixels view;
    view.base = r->baseAddress;
    view.rowBytes = r->rowBytes;
    view.depth = r->depth;
    view.bounds = SysBox{r->bounds.left, r->bounds.top, r->bounds.right, r->bounds.bottom};
    std::memcpy(view.bits, r->bits, 4);
    std::memcpy(view.shifts, r->shifts, 4);
    // Only 8-bit pixels are indices and need a colour table. The count is capped because such a
    // pixel reaches at most 256 entries: a palette of 300 gives 256.
    if (r->depth == 8) {
        view.colors = r->palette.colors;
        view.colorCount = int32_t(std::min<uint32_t>(r->palette.count, 256));
        view.inverse = r->inverse;
    }
    return view;
}

// Black on white for the length of a copy, so that nothing is colourised.
class PlainColours {
public:
    // The port must outlive this object, since the destructor writes the saved colours back into
    // it.
    explicit PlainColours(SysPort* port) : port_(port), fore_(port->fore), back_(port->back) {
        port->fore = RGBColor{0, 0, 0};
        port->back = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    }
    ~PlainColours() {
        port_->fore = fore_;
        port_->back = back_;
    }
    // A copy would restore the colours a second time, perhaps over newer ones.
    PlainColours(const PlainColours&) = delete;
    PlainColours& operator=(const PlainColours&) = delete;

private:
    SysPort* port_;
    RGBColor fore_, back_;
};

// Work regions released on every return path. Either may be null after construction, so ok() has
// to be checked before use.
struct Regions {
    SysRegion* one = SysRegionNew();
    SysRegion* all = SysRegionNew();
    ~Regions() {
        SysRegionDispose(one);
        SysRegionDispose(all);
    }
    bool ok() const { return one && all; }
};

}  // namespace

extern "C" {

TSError DT_SurfaceCopyRects(DT_Surface surface, int32_t count, const DT_Rect* srcRects,
                            const DT_Rect* dstRects) {
    // Nothing to copy: nothing is made.
    if (count <= 0) return kTSNoError;
    // Tested after the count, so a call with no rectangles succeeds even with null pointers.
    if (!surface || !surface->image || !srcRects || !dstRects) return kTSErrParam;
    DT_ImageRecord* r = surface->image;
    WindowRef window = r->window;
    if (!SysWindowIsLive(window)) return kDTErrSystem;
    Regions regions;
    if (!regions.ok()) return kTSErrMemory;

    // On the window's own buffer the pixels are already in place: locking and copying are skipped,
    // and only the covered area is gathered for display.
    const bool onBuffer = r->kind == kDTImageWindowPort;
    if (!onBuffer) {
        // One lock serves all the rectangles. It comes before the view is built, as the base
        // address is taken from the locked record.
        if (TSError err = _DT_ImageLock(surface, nullptr, nullptr)) return err;
    }
    SysPort* port = &window->port;
    bool ok = true;
    {
        PlainColours colours(port);
        const SysPixels source = onBuffer ? SysPixels{} : ViewOf(r);
        for (int32_t i = 0; i < count; ++i) {
            const SysBox s = BoxOf(srcRects[i]), d = BoxOf(dstRects[i]);
            // After one failure the region is left as it is, but the loop still copies the
            // remaining rectangles.
            ok = ok && SysRegionSetBox(regions.one, d) &&
                 SysRegionUnion(regions.all, regions.all, regions.one);
            if (!onBuffer) SysPortCopyBits(port, source, s, d, kSysSrcCopy);
        }
    }
    if (!onBuffer) _DT_ImageUnlock(surface, nullptr);
    // The pixels are in the window's buffer now (on its own buffer they always were):
    // what they cover is shown once.
    ok = ok && SysWindowMarkDirty(window, regions.all);
    // Flushed even if the region work failed. The error then means that the area was not marked,
    // not that the pixels were not copied.
    SysWindowFlush(window);
    return ok ? kTSNoError : kTSErrMemory;
}

// The same list serves as source and destination, so each rectangle lands at its own coordinates
// in the window.
TSError DT_SurfaceBlitRects(DT_Surface surface, int32_t count, const DT_Rect* rects) {
    return DT_SurfaceCopyRects(surface, count, rects, rects);
}

TSError DT_SurfaceBlit(DT_Surface surface) {
    if (!surface || !surface->image) return kTSErrParam;
    // Copied by value because the lock inside the call may check the surface and give the record
    // new bounds while the rectangles are still in use.
    const DT_Rect bounds = surface->image->bounds;
    return DT_SurfaceCopyRects(surface, 1, &bounds, &bounds);
}

// Moves pixels within the surface only. Nothing is marked dirty or flushed here, so showing the
// result is a separate step.
TSError DT_SurfaceScroll(DT_Surface surface, int32_t dx, int32_t dy) {
    if (dx == 0 && dy == 0) return kTSNoError;
    if (!surface || !surface->image) return kTSErrParam;
    DT_ImageRecord* r = surface->image;
    // Receives the area the scroll exposes. It is needed for the call but is not reported to the
    // caller.
    SysRegion* uncovered = SysRegionNew();
    if (!uncovered) return kTSErrMemory;
    TSError err = _DT_ImageLock(surface, nullptr, nullptr);
    if (err == kTSNoError) {
        // An offscreen world is preferred, and a live window's port is the fallback. With neither
        // there is nowhere to draw.
        SysPort* port = r->world ? r->world->port
                        : SysWindowIsLive(r->window) ? &r->window->port
                                                     : nullptr;
        if (!port) {
            err = kDTErrSystem;
        } else {
            SysPortRefresh(port);
            PlainColours colours(port);
            const Rect local{int16_t(port->portRect.top), int16_t(port->portRect.left),
                             int16_t(port->portRect.bottom), int16_t(port->portRect.right)};
            // The whole port is scrolled. Distances are narrowed to 16 bits, so callers must keep
            // them between -32768 and 32767.
            if (!SysPortScrollRect(port, local, int16_t(dx), int16_t(dy), uncovered))
                err = kTSErrMemory;
        }
        // Reached only when the lock succeeded, including when no port was found, so lock and
        // unlock stay paired.
        _DT_ImageUnlock(surface, nullptr);
    }
    SysRegionDispose(uncovered);
    return err;
}

}  // extern "C"
