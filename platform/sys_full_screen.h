// The full-screen window service and the menu bar. "BeginFullScreen" and
// "EndFullScreen" are registered under "QuickTime.framework" in the by-name registry
// (sys_symbols); the display tool looks them up there.
#pragma once
#include <cstdint>

#include "platform/sys_port.h"

struct SysDevice;
struct SysWindow;

// Level of full-screen windows: behind every normal window.
constexpr int32_t kSysLevelFullScreen = -1;

// Covers the device's rectangle with a new visible window of the erase colour at level
// kSysLevelFullScreen. *restoreState receives what EndFullScreen takes; width and height
// (may be null) are not used. 0, or -108 when the window cannot be made.
int32_t SysBeginFullScreen(void** restoreState, SysDevice* device, int16_t* width, int16_t* height,
                           SysWindow** window, RGBColor* eraseColor, int32_t flags);
// Disposes the window BeginFullScreen made and its state; null does nothing. 0.
int32_t SysEndFullScreen(void* restoreState, int32_t flags);
// Registers the two procedures by name (once).
void SysFullScreenRegister();
// The full-screen window covering the display, or null.
SysWindow* SysFullScreenWindowOn(uint32_t displayId);

// The menu bar: its height while visible (22 on the virtual back end; SDL has none: 0).
int32_t SysMenuBarHeight();
void SysMenuBarShow(bool visible);
