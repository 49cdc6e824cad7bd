/** @file
 * Tessera host system: what a game on Linux calls in place of the platform's own window
 * and event services. It makes and disposes windows (the `WindowRef` that the display
 * and interface tools take), keeps the one window list, and is the one event source with
 * the main-loop pump.
 *
 * Plain C interface; usable from C and C++. Every function runs on the game's thread
 * (the thread that made the windows) and may be called from a callback on that thread.
 */
#ifndef TESSERA_SYSTEM_H
#define TESSERA_SYSTEM_H

#include <stdint.h>

#include "tessera/core.h"
#include "tessera/display.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Kinds of event (SYS_Event.kind). */
enum {
    kSYS_EventNone = 0,        /**< no event */
    kSYS_EventMouseDown = 1,   /**< a button went down; button in key, position in x, y */
    kSYS_EventMouseUp = 2,     /**< a button went up */
    kSYS_EventMouseMove = 3,   /**< the mouse moved over the window */
    kSYS_EventKeyDown = 4,     /**< a key went down; virtual key code in key */
    kSYS_EventKeyUp = 5,       /**< a key went up */
    kSYS_EventUpdate = 6,      /**< part of the window must be redrawn */
    kSYS_EventActivate = 7,    /**< the window became the active one */
    kSYS_EventDeactivate = 8,  /**< the window stopped being the active one */
    kSYS_EventResize = 9,      /**< the content's new width and height in x, y */
    kSYS_EventMove = 10,       /**< the content's new desktop position in x, y */
    kSYS_EventClose = 11,      /**< the user asked to close the window */
    kSYS_EventQuit = 12,       /**< the user asked to quit the game */
    kSYS_EventKeyRepeat = 13   /**< a held key repeats; virtual key code in key */
};

/** One event of the event source. */
typedef struct SYS_Event {
    int32_t kind;        /**< one of the kSYS_Event kinds */
    WindowRef window;    /**< the window concerned, or null */
    int32_t x;           /**< mouse column in the window, or as the kind says */
    int32_t y;           /**< mouse row in the window, or as the kind says */
    uint32_t key;        /**< virtual key code (key events) or button number (mouse events) */
    uint32_t modifiers;  /**< modifier keys held */
    uint64_t when;       /**< microseconds of the monotonic clock */
} SYS_Event;

/** Makes a visible window whose content covers bounds (desktop coordinates), in front
 *  of the other windows, its content white and waiting for an update event.
 *  @param bounds the content area; must not be empty
 *  @param title  UTF-8 title, or null for none
 *  @return the window, or null when bounds is null or empty, memory runs out or the
 *          host refuses windows */
TS_API WindowRef SYS_WindowCreate(const Rect* bounds, const char* title);

/** Disposes a window made by SYS_WindowCreate and drops its pending events; null and
 *  windows already disposed are ignored. Surfaces and contexts made on the window must
 *  be disposed first. */
TS_API void SYS_WindowDispose(WindowRef window);

/** The frontmost window, or null when there is none. */
TS_API WindowRef SYS_FrontWindow(void);

/** The window behind window, or null at the back of the list. */
TS_API WindowRef SYS_NextWindow(WindowRef window);

/** Brings the window to the front. */
TS_API void SYS_WindowSelect(WindowRef window);

/** Shows (visible 1) or hides (0) the window. */
TS_API void SYS_WindowShow(WindowRef window, uint8_t visible);

/** Gives the window's content a new size in pixels; what both sizes share keeps its
 *  pixels, the rest is white and joins the update region; a resize event follows.
 *  @return 0, -50 for a dead window or an empty size or one above 32767, -7002 while a
 *          surface holds the window's pixels locked, -108 out of memory */
TS_API TSError SYS_WindowSetSize(WindowRef window, int32_t width, int32_t height);

/** Takes the oldest pending event into out, first moving the host's events into the
 *  event source.
 *  @param out receives the event; may be null to drop it
 *  @return 1 when an event was taken, 0 when none was pending */
TS_API uint8_t SYS_GetNextEvent(SYS_Event* out);

/** As SYS_GetNextEvent, waiting up to timeoutMilliseconds for an event; the library's
 *  idle work runs about every 0.1 s while it waits. */
TS_API uint8_t SYS_WaitNextEvent(SYS_Event* out, uint32_t timeoutMilliseconds);

/** The main-loop pump: moves the host's events into the event source and runs the
 *  library's idle work. A game that does not wait in SYS_WaitNextEvent calls it once a frame. */
TS_API void SYS_Pump(void);


/* ---------------------------------------------------------------------------
 * Classic events: the same event source seen as the classic event queue
 * ------------------------------------------------------------------------- */

/** Classic event kinds (EventRecord.what), in their classic numbers. */
enum {
    nullEvent = 0,        /**< nothing happened; where and modifiers are current */
    mouseDown = 1,        /**< the button went down at where */
    mouseUp = 2,          /**< the button went up at where */
    keyDown = 3,          /**< a key went down: character in message bits 0-7, Mac key code in bits 8-15 */
    keyUp = 4,            /**< a key went up; message as keyDown */
    autoKey = 5,          /**< a held key repeats; message as keyDown */
    updateEvt = 6,        /**< the window in message has a non-empty update region */
    activateEvt = 8,      /**< the window in message became active (activeFlag set) or inactive */
    osEvt = 15,           /**< suspend or resume: message 0x01000000, bit 0 set to resume */
    kHighLevelEvent = 23  /**< a high-level event: class in message, ID in where ('aevt' 'quit') */
};

/** Event masks for SYS_GetMacEvent: bit 1 << what, high-level events 0x0400. */
#define everyEvent 0xFFFFu          /**< every kind */
#define highLevelEventMask 0x0400u  /**< high-level events */

/** Modifier flags of an EventRecord. */
#define activeFlag 0x0001u   /**< activate events: the window became active */
#define btnState 0x0080u     /**< the mouse button is down (set while down) */
#define cmdKey 0x0100u       /**< command */
#define shiftKey 0x0200u     /**< shift (either hand) */
#define alphaLock 0x0400u    /**< caps lock */
#define optionKey 0x0800u    /**< option (either hand) */
#define controlKey 0x1000u   /**< control (either hand) */

/** Message of suspend and resume events (osEvt): this in the high byte, resumeFlag in bit 0. */
#define suspendResumeMessage 0x01u
/** Bit 0 of a suspend or resume event's message: set for resume. */
#define resumeFlag 0x01u

/** A classic event. */
typedef struct EventRecord {
    uint16_t what;       /**< the kind (nullEvent ...) */
    uintptr_t message;   /**< per kind: key codes, the WindowRef, the suspend or resume word, the class */
    uint32_t when;       /**< ticks (1/60 s) of the monotonic clock */
    Point where;         /**< the mouse in desktop coordinates; a high-level event's ID */
    uint16_t modifiers;  /**< modifier flags (cmdKey ...) and btnState, as they were after the event */
} EventRecord;

/** The game's handler of the quit event (what the window manager's quit request and
 *  the session's end become); its result is SYS_ProcessAppleEvent's. */
typedef TSError (*SYS_QuitEventHandler)(const EventRecord* event);

/** Posts an event into the one event source, as the host would (keys, mouse moves,
 *  clicks, close and quit requests); the input state follows it at once. Tests and
 *  headless scripts use it on either back end.
 *  @param event a kSYS_Event kind; window, x, y (the window's local coordinates, or the
 *         desktop's when window is null), key (Mac key code or button) and modifiers as
 *         the kind says; when 0 takes the current time
 *  @return 0, -50 for a null event or an unknown kind. Any thread. */
TS_API TSError SYS_PostEvent(const SYS_Event* event);

/** Takes the next classic event that mask admits, first moving the host's events into
 *  the queue; activates come first, then mouse, key, system and high-level events in
 *  their order, then updates of windows that need them, then null events.
 *  @param mask event kinds wanted (1 << what; highLevelEventMask; everyEvent)
 *  @param out  receives the event, or a null event with the mouse and modifiers; may be null
 *  @return 1 for an event, 0 for a null event. Game thread. */
TS_API uint8_t SYS_GetMacEvent(uint16_t mask, EventRecord* out);

/** As SYS_GetMacEvent, waiting up to timeoutTicks (1/60 s) for an event; the library's
 *  idle work runs about every 0.1 s while it waits. Game thread. */
TS_API uint8_t SYS_WaitMacEvent(uint16_t mask, EventRecord* out, uint32_t timeoutTicks);

/** Installs the quit event's handler; null removes it. Game thread. */
TS_API void SYS_SetQuitEventHandler(SYS_QuitEventHandler handler);

/** Handles a high-level event: the quit event goes to the installed handler.
 *  @return the handler's result; -1708 (not handled) without a handler, for other
 *          high-level events and for a null event. Game thread. */
TS_API TSError SYS_ProcessAppleEvent(const EventRecord* event);

#ifdef __cplusplus
}
#endif

#endif /* TESSERA_SYSTEM_H */
