// Regions: the display tool's region calls over the host region layer. Coordinates are
// clamped as each call says before they reach it; any failure there is -7004.
#include "platform/sys_pixel_format.h"
#include "platform/sys_region.h"
#include "tessera/display.h"

namespace {

// Edge of an open region, kept inside the 16-bit coordinate range, which ends at 32767.
constexpr int32_t kOpenExtent = 32000;

TSError Result(bool ok) { return ok ? kTSNoError : kTSErrMemory; }

// Limits one coordinate to the open extent: 40000 becomes 32000, -40000 becomes -32000, and 150
// stays.
int32_t ClampOpen(int32_t v) {
    return v < -kOpenExtent ? -kOpenExtent : v > kOpenExtent ? kOpenExtent : v;
}

SysBox BoxOf(const Rect& r) { return SysBox{r.left, r.top, r.right, r.bottom}; }

}  // namespace

extern "C" {

DT_Region DT_RegionCreate(void) { return SysRegionNew(); }

// Null means that either the new region or the copy failed. A region whose copy failed is disposed
// here, so the caller never gets an incomplete clone.
DT_Region DT_RegionClone(DT_Region src) {
    DT_Region region = SysRegionNew();
    if (region && !SysRegionCopy(region, src)) {
        SysRegionDispose(region);
        return nullptr;
    }
    return region;
}

void DT_RegionDispose(DT_Region region) { SysRegionDispose(region); }

// Each edge is clamped by itself, so a rectangle lying wholly outside collapses: left 33000 and
// right 34000 both become 32000, leaving no width.
TSError DT_SetRegionRect(DT_Region region, const DT_Rect* rect) {
    const SysBox box{ClampOpen(rect->left), ClampOpen(rect->top), ClampOpen(rect->right),
                     ClampOpen(rect->bottom)};
    return Result(SysRegionSetBox(region, box));
}

// Sets the very box that DT_IsRegionOpen looks for. Both use kOpenExtent and have to change
// together.
TSError DT_SetRegionOpen(DT_Region region) {
    return Result(SysRegionSetBox(region, SysBox{-kOpenExtent, -kOpenExtent, kOpenExtent,
                                                 kOpenExtent}));
}

TSError DT_SetRegionEmpty(DT_Region region) {
    SysRegionSetEmpty(region);
    return kTSNoError;
}

// The distances go through SysLow16, not ClampOpen, and the call reports success whatever they
// are.
TSError DT_RegionOffset(DT_Region region, int32_t dx, int32_t dy) {
    SysRegionOffset(region, SysLow16(dx), SysLow16(dy));
    return kTSNoError;
}

TSError DT_RegionCopy(DT_Region dst, DT_Region src) { return Result(SysRegionCopy(dst, src)); }

TSError DT_RegionUnion(DT_Region dst, DT_Region a, DT_Region b) {
    return Result(SysRegionUnion(dst, a, b));
}

TSError DT_RegionIntersect(DT_Region dst, DT_Region a, DT_Region b) {
    return Result(SysRegionIntersect(dst, a, b));
}

TSError DT_RegionSubtract(DT_Region dst, DT_Region a, DT_Region b) {
    return Result(SysRegionSubtract(dst, a, b));
}

TSError DT_RegionExclusiveOr(DT_Region dst, DT_Region a, DT_Region b) {
    return Result(SysRegionExclusiveOr(dst, a, b));
}

// The frames arrive as destination, then source, while SysRegionMap takes source first. With a
// source frame 0 to 100 and a destination frame 0 to 200, the region doubles.
TSError DT_RegionScale(DT_Region region, const DT_Rect* toFrame, const DT_Rect* fromFrame) {
    const SysBox to = BoxOf(DT_2SysRect(toFrame));
    const SysBox from = BoxOf(DT_2SysRect(fromFrame));
    if (!SysRegionMap(region, from, to)) return kTSErrMemory;
    // The mapped region lives in 16-bit coordinates like the frames.
    const SysBox limit{INT16_MIN, INT16_MIN, INT16_MAX, INT16_MAX};
    DT_Region bounds = SysRegionNew();
    if (!bounds) return kTSErrMemory;
    // The region is clipped in place, after it was mapped. A failure from here on therefore
    // returns an error with the region already changed.
    bool ok = SysRegionSetBox(bounds, limit) && SysRegionIntersect(region, region, bounds);
    SysRegionDispose(bounds);
    return Result(ok);
}

// Returns the same pointer it filled, so the call can be used inside an expression.
DT_Rect* DT_GetRegionRect(DT_Rect* out, DT_Region region) {
    const SysBox b = SysRegionBounds(region);
    *out = DT_Rect{b.left, b.top, b.right, b.bottom};
    return out;
}

uint8_t DT_IsRegionEmpty(DT_Region region) { return SysRegionIsEmpty(region); }

// Only the bounds are compared, so a region with a hole in it still counts as open if it reaches
// all four extents.
uint8_t DT_IsRegionOpen(DT_Region region) {
    const SysBox b = SysRegionBounds(region);
    return b.left <= -kOpenExtent && b.top <= -kOpenExtent && b.right >= kOpenExtent &&
           b.bottom >= kOpenExtent;
}

uint8_t DT_IsPointInRegion(const DT_Point* point, DT_Region region) {
    // The point is narrowed to the host's 16-bit form first, then passed horizontal before
    // vertical.
    const Point p = DT_2SysPoint(point);
    return SysRegionContainsPoint(region, p.h, p.v);
}

uint8_t DT_IsRectInRegion(const DT_Rect* rect, DT_Region region) {
    return SysRegionMeetsBox(region, BoxOf(DT_2SysRect(rect)));
}

}  // extern "C"
