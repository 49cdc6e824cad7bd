// Clip and invalid regions, and the origin.
#include "display/context.h"
#include "platform/sys_pixel_format.h"

namespace {

using context::PortOf;

// Turns the success flag of the region calls into an error code; a failure is reported as lack of
// memory.
TSError Result(bool ok) { return ok ? kTSNoError : kTSErrMemory; }

// Null when the context has no window, so callers test the result before using a window procedure.
WindowRef WindowOf(DT_Context c) { return _DT_ContextGetContext(c)->window; }

// Runs a window procedure on the area of a rectangle.
TSError WithRectRegion(DT_Context c, const DT_Rect* rect,
                       TSError (*proc)(DT_Context, DT_Region)) {
    // The region is temporary: it is disposed of whether or not the procedure succeeds, and the
    // procedure is not run if the rectangle could not be set.
    DT_Region region = DT_RegionCreate();
    if (!region) return kTSErrMemory;
    TSError error = DT_SetRegionRect(region, rect);
    if (error == 0) error = proc(c, region);
    DT_RegionDispose(region);
    return error;
}

}  // namespace

extern "C" {

// Hands out a clone, so the caller can alter the result without changing the port's clip.
DT_Region DT_GetClipRegion(DT_Context c) { return DT_RegionClone(PortOf(c)->clip); }

TSError DT_SetClipRegion(DT_Context c, DT_Region region) {
    return Result(SysRegionCopy(PortOf(c)->clip, region));
}

TSError DT_SetClipRect(DT_Context c, const DT_Rect* rect) {
    return DT_SetRegionRect(PortOf(c)->clip, rect);
}

TSError DT_ResetClipRegion(DT_Context c) { return DT_SetRegionOpen(PortOf(c)->clip); }

TSError DT_AddClipRegion(DT_Context c, DT_Region region) {
    SysRegion* clip = PortOf(c)->clip;
    // Intersects in place, so adding a region can only narrow the clip: a clip spanning 0 to 100
    // and a region spanning 50 to 150 leave 50 to 100.
    return Result(SysRegionIntersect(clip, clip, region));
}

TSError DT_AddClipRect(DT_Context c, const DT_Rect* rect) {
    return WithRectRegion(c, rect, DT_AddClipRegion);
}

DT_Region DT_GetInvalidRegion(DT_Context c) {
    WindowRef window = WindowOf(c);
    if (!window || !gDT_WindowProcs.getUpdate) return nullptr;
    DT_Region region = DT_RegionCreate();
    // If the update region cannot be fetched, the new region is disposed of and null returned, so
    // the caller never receives one with doubtful contents.
    if (region && gDT_WindowProcs.getUpdate(window, region) != 0) {
        DT_RegionDispose(region);
        region = nullptr;
    }
    return region;
}

TSError DT_ResetInvalidRegion(DT_Context c) {
    WindowRef window = WindowOf(c);
    if (!window) return kTSErrState;
    return gDT_WindowProcs.validate ? gDT_WindowProcs.validate(window, nullptr) : kTSNoError;
}

TSError DT_AddInvalidRegion(DT_Context c, DT_Region region) {
    WindowRef window = WindowOf(c);
    if (!window) return kTSErrState;
    // A window without an installed procedure counts as success and nothing is done; only a
    // missing window is an error.
    return gDT_WindowProcs.invalidate ? gDT_WindowProcs.invalidate(window, region) : kTSNoError;
}

TSError DT_AddValidRegion(DT_Context c, DT_Region region) {
    WindowRef window = WindowOf(c);
    if (!window) return kTSErrState;
    return gDT_WindowProcs.validate ? gDT_WindowProcs.validate(window, region) : kTSNoError;
}

TSError DT_AddInvalidRect(DT_Context c, const DT_Rect* rect) {
    // Tested before the temporary region is made, so a context without a window reports
    // kTSErrState without allocating anything.
    if (!WindowOf(c)) return kTSErrState;
    return WithRectRegion(c, rect, DT_AddInvalidRegion);
}

TSError DT_AddValidRect(DT_Context c, const DT_Rect* rect) {
    if (!WindowOf(c)) return kTSErrState;
    return WithRectRegion(c, rect, DT_AddValidRegion);
}

TSError DT_SetOrigin(DT_Context c, int32_t h, int32_t v, DT_Point* oldOrigin) {
    SysPort* port = PortOf(c);
    // The origin is the top left corner of portRect, so it has to be read before the next call
    // replaces it. The caller may pass null if the old origin is not wanted.
    const DT_Point previous{port->portRect.left, port->portRect.top};
    SysPortSetOrigin(port, SysLow16(h), SysLow16(v));
    if (oldOrigin) *oldOrigin = previous;
    return kTSNoError;
}

}  // extern "C"
