// What the window and screen surface files share.
#pragma once
#include "platform/sys_region.h"
#include "tessera/display.h"

namespace window_surface {

inline DT_Rect RectOf(const SysBox& b) { return DT_Rect{b.left, b.top, b.right, b.bottom}; }

inline bool SameRect(const DT_Rect& a, const DT_Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Fills the surface roles' check, rebuild and window-lock slots (once the tool opens).
void Register();

}  // namespace window_surface
