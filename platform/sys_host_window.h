// The Window Manager over the display layer's windows: what a window of the interface
// tool and the dialogs carries beyond its pixels (kind, definition, close box, reference
// constant, content colour), where a desktop point falls (FindWindow part codes),
// dragging, the close box, update bracketing, and the current port.
//
// The window manager draws the frame, so a titled window's structure is pinned here: a
// drag bar of kSysDragBarHeight pixels above the content, one pixel wider on each
// side, with the close box in it (12 x 12 pixels, 7 from the left); the window
// manager's own close button arrives as a click in that box. There is no grow box or
// zoom box: the window manager resizes. Game thread.
#pragma once
#include <cstdint>
#include <string>

#include "platform/sys_port.h"
#include "platform/sys_video.h"
#include "tessera/display.h"

// Window definitions: titled (0 document, 4 document without grow box, 5 movable
// modal, 8 zoomable document) and untitled (1 dialog box, 2 plain box, 3 box with
// shadow).
enum : int16_t {
    kSysDocumentProc = 0,
    kSysDialogBoxProc = 1,
    kSysPlainBoxProc = 2,
    kSysAltBoxProc = 3,
    kSysNoGrowDocProc = 4,
    kSysMovableModalProc = 5,
    kSysZoomDocProc = 8,
};

// Window kinds (the field games and the dialog layer set).
enum : int16_t { kSysDialogKind = 2, kSysUserKind = 8 };

// FindWindow part codes.
enum : int16_t {
    kSysInDesk = 0,
    kSysInMenuBar = 1,
    kSysInContent = 3,
    kSysInDrag = 4,
    kSysInGrow = 5,
    kSysInGoAway = 6,
};

constexpr int32_t kSysDragBarHeight = 20;

// A new window whose content covers bounds (desktop coordinates), in front, visible or
// not; title is UTF-8. The close box needs a titled definition. Null as
// SysWindowCreate.
SysWindow* SysNewWindow(const Rect& bounds, const char* title, bool visible, int16_t definition,
                        bool goAway, uintptr_t refCon);

// What the layer keeps per window; windows made by SysWindowCreate read as visible
// user windows of definition 0 without a close box.
int16_t SysGetWindowKind(const SysWindow* w);
void SysSetWindowKind(SysWindow* w, int16_t kind);
int16_t SysGetWindowDefinition(const SysWindow* w);
bool SysWindowHasGoAway(const SysWindow* w);
uintptr_t SysGetWRefCon(const SysWindow* w);
void SysSetWRefCon(SysWindow* w, uintptr_t refCon);
std::string SysGetWTitle(const SysWindow* w);
void SysSetWTitle(SysWindow* w, const char* utf8);
// The content colour: what an update erases to before the game draws (white).
RGBColor SysGetWindowContentColor(const SysWindow* w);
void SysSetWindowContentColor(SysWindow* w, const RGBColor& color);
// The dialog record of a dialog window (sys_dialog_*), or null.
void* SysGetWindowDialog(const SysWindow* w);
void SysSetWindowDialog(SysWindow* w, void* dialog, void (*dispose)(void* dialog));

// Desktop boxes: the content, the drag bar and the close box (empty when the window
// has none).
SysBox SysWindowContentBox(const SysWindow* w);
SysBox SysWindowDragBox(const SysWindow* w);
SysBox SysWindowGoAwayBox(const SysWindow* w);

// The part of the frontmost visible window that holds the desktop point, and that
// window in *window (null in the desk).
int16_t SysFindWindow(Point where, SysWindow** window);
// Follows the mouse while the button is held, moving the window by its moves, and
// brings it to the front.
void SysDragWindow(SysWindow* w, Point start);
// Tracks the button in the close box: true when it is let go inside. A click the
// window manager's close button made answers true at once.
bool SysTrackGoAway(SysWindow* w, Point start);
// Marks the next TrackGoAway of w as the window manager's close request.
void SysNoteCloseRequest(SysWindow* w);

// Brings the window to the front; when the front window changes, the old one gets a
// deactivate event and the new one an activate event.
void SysSelectWindow(SysWindow* w);
// Hides or shows; hiding the front window activates the next visible one.
void SysShowHideWindow(SysWindow* w, bool visible);

// Update bracketing: BeginUpdate limits the port's visible region to the update
// region, erases it to the content colour and empties the update region; EndUpdate
// restores the visible region and shows what was drawn.
void SysBeginUpdate(SysWindow* w);
void SysEndUpdate(SysWindow* w);
// Adds or removes a rectangle (the window port's local coordinates) of the update region.
void SysInvalWindowRect(SysWindow* w, const Rect& r);
void SysValidWindowRect(SysWindow* w, const Rect& r);

// Makes sure that disposing a window forgets what this layer, its port procedures and
// its controls keep for it (done by every call that records something).
void SysHostWindowWatchDisposal();

// The current port (null at first); setting a window's port or any other is allowed.
// Disposing a window whose port is current leaves no current port.
SysPort* SysGetPort();
void SysSetPort(SysPort* port);
// Whether SDL shows the windows (the clipboard and the cursor are then the desktop's).
bool SysHostOnSdl();

// Gestalt's "appr" answer: the appearance (themed controls, default buttons) is there;
// bit 0 of *response set.
bool SysGestaltAppearance(uint32_t* response);

// Desktop to a window port's local coordinates and back (the port's origin counts).
Point SysGlobalToLocal(const SysWindow* w, Point global);
Point SysLocalToGlobal(const SysWindow* w, Point local);
