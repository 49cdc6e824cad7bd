// A mouse event for the interface tests: posted into the event source at once, or
// scripted for the virtual back end to hand out while an item tracks the mouse.
#pragma once
#include <cstdint>

#include "platform/sys_video.h"
#include "platform/sys_video_virtual.h"

namespace ittest {

inline void PostMouse(int32_t kind, SysWindow* w, int32_t x, int32_t y, bool scripted) {
    SysVideoEvent e;
    e.kind = kind;
    e.key = 1;
    e.window = w;
    e.x = x;
    e.y = y;
    if (scripted) SysVirtualScript(e);
    else SysVideoPostEvent(e);
}

}  // namespace ittest
