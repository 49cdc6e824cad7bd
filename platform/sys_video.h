// The display layer: windows, their pixels and update regions, one window list and one
// event source, behind a table of back ends chosen at open. "virtual" keeps everything in
// memory (always built; what tests use); "sdl" shows windows through SDL2.
//
// Each window has its own 32-bit pixel buffer (8-8-8-8, alpha highest) and a host port
// over it whose local coordinates have (0, 0) at the content's top-left corner. What is
// drawn reaches the back end when the port is flushed. The window list runs front to
// back; levels order it first (a higher level is always in front), then the order of
// selection. Everything here runs on the game's thread, except SysVideoPostEvent, which
// any thread may call.
#pragma once
#include <cstdint>
#include <string>

#include "platform/sys_port.h"
#include "platform/sys_region.h"

// Window levels (SysWindow.level); other values order like them.
enum : int32_t {
    kSysLevelNormal = 0,
    kSysLevelUtility = 1,  // tool palettes floating over the game's windows
    kSysLevelStatus = 2,   // status items
    kSysLevelMenuBar = 3,
};

struct SysWindow {
    SysBox frame{};           // the content's place on the desktop
    std::string title;
    int32_t level = 0;
    bool visible = true;
    uint32_t* buffer = nullptr;  // frame width x height pixels, row after row
    SysPort port{};
    SysRegion* update = nullptr;  // area waiting to be redrawn, local coordinates
    SysRegion* dirty = nullptr;   // drawn but not yet shown, local coordinates
    struct SysPixMap* pixMap = nullptr;  // a pixel map over buffer (does not own it)
    int32_t bitsLocked = 0;       // SysWindowLockBits count; a locked buffer is not resized
    void* backend = nullptr;      // the back end's own state
    SysWindow* next = nullptr;    // the window behind this one
};

// Kinds of event.
enum : int32_t {
    kSysEventNone = 0,
    kSysEventMouseDown = 1,
    kSysEventMouseUp = 2,
    kSysEventMouseMove = 3,
    kSysEventKeyDown = 4,
    kSysEventKeyUp = 5,
    kSysEventUpdate = 6,     // the window's update region is no longer empty
    kSysEventActivate = 7,
    kSysEventDeactivate = 8,
    kSysEventResize = 9,     // x, y: the new width and height
    kSysEventMove = 10,      // x, y: the new desktop position
    kSysEventClose = 11,     // the user asked to close the window
    kSysEventQuit = 12,      // the user asked to quit
    kSysEventKeyRepeat = 13, // a held key repeats
};

// Key events carry the Mac key code (sys_keycodes.h) in key; every event's modifiers are
// the classic flags (sys_input_state.h), which posting completes from the input state.
struct SysVideoEvent {
    int32_t kind = kSysEventNone;
    SysWindow* window = nullptr;
    int32_t x = 0, y = 0;     // mouse position in the window's local coordinates, or as the kind says
    uint32_t key = 0;         // virtual key code of key events, button number of mouse events
    uint32_t modifiers = 0;
    uint64_t when = 0;        // microseconds of the monotonic clock
};

// One back end's operations; the layer keeps the window records, the back end shows them.
struct SysVideoBackend {
    const char* name;
    bool (*open)();
    void (*close)();
    // Gives a new window its host side (w->backend); false fails the create.
    bool (*windowCreate)(SysWindow* w);
    void (*windowDispose)(SysWindow* w);
    // Called after the layer changed the frame, the visibility, the title or the order.
    void (*windowChanged)(SysWindow* w);
    // Shows the window's pixels of area (local coordinates).
    void (*windowPresent)(SysWindow* w, const SysRegion* area);
    // Moves the host's pending events into the event source.
    void (*pump)();
    // Whether this process is the one in front.
    bool (*frontProcess)();
};

const SysVideoBackend* SysVideoVirtualBackend();

// Opens the back end TESSERA_VIDEO names: "sdl" (false when SDL cannot start) or
// "virtual" (other names too); without a name, SDL when DISPLAY or WAYLAND_DISPLAY is
// set and SDL starts, else virtual. Open twice is fine. False when the back end cannot
// be opened.
bool SysVideoOpen();
// Disposes every window and closes the back end.
void SysVideoClose();
const SysVideoBackend* SysVideoCurrent();
// Whether the open back end is the virtual one because no display was there (not named).
bool SysVideoChosenForNoDisplay();

// A new window over the desktop box frame (content area), in front of the windows of its
// level, visible, its whole content in the update region and its pixels white. Null when
// the frame is empty or larger than 32767 a side, memory runs out or the back end refuses.
SysWindow* SysWindowCreate(const SysBox& frame, const char* title, int32_t level);
void SysWindowDispose(SysWindow* w);
// The frontmost window (visible or not), or null; SysWindowNext walks to the back.
SysWindow* SysWindowFront();
SysWindow* SysWindowNext(const SysWindow* w);
// Whether w is a live window of the list.
bool SysWindowIsLive(const SysWindow* w);
// The window whose port this is, or null.
SysWindow* SysWindowOfPort(const SysPort* port);

// Brings the window to the front of its level.
void SysWindowSelect(SysWindow* w);
void SysWindowShow(SysWindow* w, bool visible);
void SysWindowMove(SysWindow* w, int32_t left, int32_t top);
// New content size: the pixels are kept where both sizes meet, the rest is white and
// joins the update region; the port follows. False (nothing changed) when memory runs
// out, the size is empty or larger than 32767, or the buffer is locked.
bool SysWindowResize(SysWindow* w, int32_t width, int32_t height);

// Pins the window's buffer for direct access: its pixel map (32 bits, 8-8-8-8, local
// bounds), or null for a dead window. While any lock is held the buffer does not move:
// resizes are refused. Each lock takes one unlock.
struct SysPixMap* SysWindowLockBits(SysWindow* w);
void SysWindowUnlockBits(SysWindow* w);

// The update region: adds area (local coordinates) to it, or removes area from it (null
// removes everything); copies it into out. False when memory runs out.
bool SysWindowInvalidate(SysWindow* w, const SysRegion* area);
bool SysWindowValidate(SysWindow* w, const SysRegion* area);
bool SysWindowGetUpdate(const SysWindow* w, SysRegion* out);
// Marks area as drawn (it is shown at the next flush); drawing through the window's port
// marks what it draws by itself.
bool SysWindowMarkDirty(SysWindow* w, const SysRegion* area);
// Shows what was marked drawn and clears the mark; nothing marked shows nothing.
void SysWindowFlush(SysWindow* w);

// The event source: events are taken in the order they were posted; taking one first
// pumps the back end. False when there is none.
void SysVideoPostEvent(const SysVideoEvent& event);
bool SysVideoNextEvent(SysVideoEvent* out);
// Waits until an event is there or the deadline (monotonic microseconds) passes,
// running the idle pump meanwhile; true when an event is there.
bool SysVideoWaitEvent(uint64_t deadlineMicroseconds);
// Whether an event of a kind in kindMask (bit 1 << kind) waits in the source.
bool SysVideoPending(uint32_t kindMask);
// One procedure told of every window just before it is disposed (the host UI layer
// frees what it keeps for the window); null removes it.
void SysVideoSetDisposeHook(void (*hook)(SysWindow* w));
