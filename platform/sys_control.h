// The Control Manager's standard controls: push buttons, check boxes, radio buttons
// and pop-up menus, drawn in their window's port through its bottleneck procedures
// (sys_port_procs), so a caller's replaced erase procedure keeps the background.
// Rectangles and points are in the window port's local coordinates; titles are Mac
// Roman. A control goes with its window. Game thread.
#pragma once
#include <cstdint>
#include <string>

#include "platform/sys_menu.h"
#include "platform/sys_port.h"
#include "platform/sys_video.h"

// Control kinds (+8, "use the window's font", draws the same).
enum : int16_t {
    kSysPushButtonProc = 0,
    kSysCheckBoxProc = 1,
    kSysRadioButtonProc = 2,
    kSysPopupMenuProc = 1008,
};

// Parts that a hit answers; 0 is none.
enum : int16_t { kSysPartMenu = 2, kSysPartButton = 10, kSysPartCheckBox = 11 };

// Hilite values: 0 active, 1-253 that part highlighted, 254 disabled, 255 inactive.
enum : uint8_t { kSysHiliteDisabled = 254, kSysHiliteInactive = 255 };

struct SysControl {
    SysWindow* window = nullptr;
    Rect bounds{};
    std::string title;
    int16_t kind = kSysPushButtonProc;
    int16_t value = 0, minimum = 0, maximum = 1;
    uint8_t hilite = 0;
    bool visible = true;
    bool isDefault = false;  // a push button drawn as the default one
    uintptr_t refCon = 0;
    SysMenu* menu = nullptr;  // pop-ups: the menu named by minimum, owned with its ID
};

// A control in window; a pop-up's minimum is its menu's ID (the menu, taken out of the
// menu list, goes with the control). Null when window is dead or memory runs out.
SysControl* SysNewControl(SysWindow* window, const Rect& bounds, const char* title, bool visible,
                          int16_t value, int16_t minimum, int16_t maximum, int16_t kind, uintptr_t refCon);
void SysDisposeControl(SysControl* c);
// Frees every control of the window (its disposal).
void SysDisposeWindowControls(SysWindow* w);
bool SysControlIsLive(const SysControl* c);

// Draws the control in its window's port.
void SysDrawControl(SysControl* c);
// The part at the point, 0 when none or the control is hidden, disabled or inactive.
int16_t SysTestControl(const SysControl* c, Point local);
// Follows the button from a press at start until it is let go, highlighting the part
// while the mouse is over it: the part let go in, else 0. A check box then toggles,
// a radio button turns on, a pop-up selects the line let go on.
int16_t SysTrackControl(SysControl* c, Point start);
void SysHiliteControl(SysControl* c, uint8_t hilite);
uint8_t SysGetControlHilite(const SysControl* c);
// The value is pinned to minimum..maximum (a pop-up's lines from 1).
void SysSetControlValue(SysControl* c, int16_t value);
int16_t SysGetControlValue(const SysControl* c);
void SysSetControlMaximum(SysControl* c, int16_t maximum);
void SysSetControlTitle(SysControl* c, const char* title, size_t length);
void SysSetControlBounds(SysControl* c, const Rect& bounds);
// Shows or hides; draw draws (or erases) it at once.
void SysSetControlVisibility(SysControl* c, bool visible, bool draw);
bool SysIsControlVisible(const SysControl* c);
void SysSetControlDefault(SysControl* c, bool isDefault);
// The window's first control that holds the point and answers a part, or null.
SysControl* SysFindControl(SysWindow* w, Point local, int16_t* part);
