// Port life cycle and coordinates.
#include <algorithm>
#include <cstring>

#include "platform/sys_port.h"
#include "platform/sys_port_internal.h"

namespace {

// The widest symmetric box that fits 16-bit coordinates.
constexpr SysBox kWideOpen = {-32767, -32767, 32767, 32767};

}  // namespace

bool SysPortInit(SysPort* port, const SysPixels& pixels) {
    // The port is built in a local and copied out only when complete, so a failure leaves *port
    // untouched. On success the old contents are overwritten without being disposed, so *port must
    // not still own regions.
    SysPort fresh;
    fresh.pixels = pixels;
    fresh.portRect = pixels.bounds;
    fresh.bitsBounds = pixels.bounds;
    fresh.clip = SysRegionNew();
    fresh.vis = SysRegionNew();
    fresh.scratch = SysRegionNew();
    if (!fresh.clip || !fresh.vis || !fresh.scratch || !SysRegionSetBox(fresh.clip, kWideOpen) ||
        !SysRegionSetBox(fresh.vis, fresh.portRect)) {
        SysPortDispose(&fresh);
        return false;
    }
    fresh.fore = {0, 0, 0};
    fresh.back = {0xFFFF, 0xFFFF, 0xFFFF};
    fresh.op = {0, 0, 0};
    fresh.hilite = kSysHiliteColor;
    SysPortPenNormal(&fresh);
    *port = fresh;
    return true;
}

// The dirty region is not freed here, as the port does not own it. Clearing the pointers keeps
// them from dangling.
void SysPortDispose(SysPort* port) {
    SysRegionDispose(port->clip);
    SysRegionDispose(port->vis);
    SysRegionDispose(port->scratch);
    delete port->recording;
    port->clip = port->vis = port->scratch = nullptr;
    port->recording = nullptr;
}

void SysPortSetPixels(SysPort* port, const SysPixels& pixels) {
    port->pixels = pixels;
    // A 100 x 50 view under a bitsBounds corner of (-10, -10) gives right 90 and bottom 40.
    port->bitsBounds.right = port->bitsBounds.left + (pixels.bounds.right - pixels.bounds.left);
    port->bitsBounds.bottom = port->bitsBounds.top + (pixels.bounds.bottom - pixels.bounds.top);
}

void SysPortSetOrigin(SysPort* port, int16_t h, int16_t v) {
    // Both deltas are taken before anything moves, because portRect itself is about to change.
    // Shifting portRect, bitsBounds and vis by the same amount keeps them over the same pixels.
    const int32_t dh = int32_t(h) - port->portRect.left;
    const int32_t dv = int32_t(v) - port->portRect.top;
    auto move = [&](SysBox& b) {
        b.left += dh, b.right += dh;
        b.top += dv, b.bottom += dv;
    };
    move(port->portRect);
    move(port->bitsBounds);
    SysRegionOffset(port->vis, dh, dv);
}

// Only portRect changes; the visible region keeps its extent and still limits drawing.
void SysPortSetSize(SysPort* port, int16_t width, int16_t height) {
    port->portRect.right = port->portRect.left + width;
    port->portRect.bottom = port->portRect.top + height;
}

void SysPortPenNormal(SysPort* port) {
    port->pen.size = Point{1, 1};
    port->pen.mode = kSysPatCopy;
    std::memset(port->pen.pattern.pat, 0xFF, 8);
}

// Point holds the vertical coordinate first.
void SysPortMoveTo(SysPort* port, int16_t h, int16_t v) { port->pen.location = Point{v, h}; }

namespace {

// The region's box when it is one rectangle (pixman keeps no box list for those).
bool OneBox(const SysRegion* region, SysBox* out) {
    // An empty region also fails this test, since pixman gives it a non-null data pointer, and so
    // takes the general path in Visible.
    if (region->area.data) return false;
    const pixman_box32_t& e = region->area.extents;
    *out = SysBox{e.x1, e.y1, e.x2, e.y2};
    return true;
}

// Boxes that do not overlap give an inverted result: columns 0 to 10 and 20 to 30 meet as left 20,
// right 10.
SysBox Meet(const SysBox& a, const SysBox& b) {
    return SysBox{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom)};
}

// Adds the visible area to the port's dirty region, if it keeps one; an area inside it
// already changes nothing. False when memory runs out.
bool AddDirty(SysPort* port, const SysRegion* area) {
    if (!port->dirty || SysRegionIsEmpty(area)) return true;
    // The bounding box stands in for the area: if it lies wholly inside the dirty region, so does
    // the area. A partial overlap proves nothing, so the union runs.
    pixman_box32_t extents = area->area.extents;
    if (pixman_region32_contains_rectangle(&port->dirty->area, &extents) == PIXMAN_REGION_IN)
        return true;
    return SysRegionUnion(port->dirty, port->dirty, area);
}

}  // namespace

namespace sysport {

// Leaves the drawable part of the shape in port->scratch, where the next call overwrites it. A
// non-null box takes precedence, and shape may then be null.
bool Visible(SysPort* port, const SysRegion* shape, const SysBox* box) {
    SysRegion* out = port->scratch;
    if (!port->pixels.base) {
        SysRegionSetEmpty(out);
        return true;
    }
    bool ok = true;
    SysBox one{}, clip{}, vis{};
    if ((box || OneBox(shape, &one)) && OneBox(port->clip, &clip) && OneBox(port->vis, &vis)) {
        // The common case, rectangles all: they meet in one box.
        ok = SysRegionSetBox(out, Meet(Meet(Meet(box ? *box : one, clip), vis), port->bitsBounds));
    } else {
        ok = box ? SysRegionSetBox(out, *box) : SysRegionCopy(out, shape);
        ok = ok && SysRegionIntersect(out, out, port->clip) && SysRegionIntersect(out, out, port->vis);
        if (ok) {
            // The storage box becomes a temporary region so it can be intersected like the others,
            // and is released whether or not that succeeds.
            SysRegion storage;
            pixman_region32_init_rect(&storage.area, port->bitsBounds.left, port->bitsBounds.top,
                                      uint32_t(port->bitsBounds.right - port->bitsBounds.left),
                                      uint32_t(port->bitsBounds.bottom - port->bitsBounds.top));
            ok = SysRegionIntersect(out, out, &storage);
            pixman_region32_fini(&storage.area);
        }
    }
    ok = ok && AddDirty(port, out);
    // After a failure scratch may hold a partly clipped shape, so it is emptied to keep a caller
    // from drawing outside the clip.
    if (!ok) SysRegionSetEmpty(out);
    return ok;
}

}  // namespace sysport
