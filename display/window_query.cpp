// What the display tool asks of a window: its screen, whether it is covered, whether it
// can be drawn on the screen directly.
#include "platform/sys_device.h"
#include "platform/sys_video.h"
#include "tessera/internal/display.h"

namespace {

// Edges are exclusive: a box ending at 10 does not meet one starting at 10.
bool Meets(const SysBox& a, const SysBox& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

int32_t Margin(int32_t level) {
    if (level == kSysLevelUtility) return 10;
    if (level == kSysLevelStatus || level == kSysLevelMenuBar) return 0;
    return 20;
}

bool Empty(const SysBox& b) { return b.right <= b.left || b.bottom <= b.top; }

}  // namespace

extern "C" {

GDHandle _DT_MacWindowToScreen(WindowRef window) {
    if (SysWindowIsLive(window))
        if (SysDevice* device = SysDeviceDeepest(window->frame)) return device;
    // Reached for a window that is not live or that lies on no device; the search then covers
    // nearly the whole coordinate range.
    return SysDeviceDeepest(SysBox{-32000, -32000, 32000, 32000});
}

uint8_t _DT_IsWindowObscured(WindowRef window) {
    if (!SysWindowIsLive(window) || !window->visible || Empty(window->frame)) return 1;
    // The walk goes from the front, so reaching the window itself means that nothing before it was
    // in the way. Frames in front are widened by their margin: one whose left edge is 100 covers
    // from 80 with a margin of 20.
    for (const SysWindow* w = SysWindowFront(); w; w = SysWindowNext(w)) {
        if (w == window) return 0;
        if (!w->visible) continue;
        const int32_t m = Margin(w->level);
        const SysBox grown{w->frame.left - m, w->frame.top - m, w->frame.right + m, w->frame.bottom + m};
        if (Meets(grown, window->frame)) return 1;
    }
    return 1;
}

uint8_t _DT_IsWindowBlittable(WindowRef window) {
    const SysVideoBackend* backend = SysVideoCurrent();
    if (!backend || !backend->frontProcess() || !SysWindowIsLive(window) || !window->visible) return 0;
    // A window with an update still pending is refused.
    if (!SysRegionIsEmpty(window->update)) return 0;
    return _DT_IsWindowObscured(window) ? 0 : 1;
}

}  // extern "C"
