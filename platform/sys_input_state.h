// The Event Manager's polling calls: the key map, the button and the mouse as the host
// last reported them. Every event posted into the event source updates this state
// (SysInputStateNote, called by the source), so polling sees the same keys and clicks
// as the queue; each read first pumps the back end, so a loop that polls ends when the
// user lets go. Game thread, except SysInputStateNote (any thread).
#pragma once
#include <cstdint>

#include "tessera/display.h"

struct SysVideoEvent;
struct SysWindow;

// Classic modifier flags, as events carry them (SysVideoEvent.modifiers, EventRecord).
constexpr uint16_t kSysModActive = 0x0001;  // activate events: the window became active
constexpr uint16_t kSysModButton = 0x0080;  // the mouse button is down
constexpr uint16_t kSysModCommand = 0x0100;
constexpr uint16_t kSysModShift = 0x0200;
constexpr uint16_t kSysModCapsLock = 0x0400;
constexpr uint16_t kSysModOption = 0x0800;
constexpr uint16_t kSysModControl = 0x1000;

// Takes the event into the state (key map, button, mouse position) and stamps it with
// the modifier keys and the button as they are after it.
void SysInputStateNote(SysVideoEvent* event);
// Forgets every key and the button (the video layer's close, tests).
void SysInputStateReset();

// Moves the host's events into the source, as every read below does first.
void SysInputPump();
// The key map: 128 bits, Mac key code k in byte k / 8, bit k % 8.
void SysGetKeys(uint8_t map[16]);
// Whether the button is down.
bool SysButton();
// Whether the button is down and no mouse-down or mouse-up waits in the event source or
// the classic queue (it has not been let go or pressed again since the event being
// handled). On a real
// display it sleeps a millisecond, so tracking loops do not take a whole core.
bool SysStillDown();
// The mouse in desktop coordinates.
Point SysGetMouseGlobal();
// The classic modifier flags of the key map and the button.
uint16_t SysCurrentModifiers();

// Everything above from one pump, for callers that read it all at once.
struct SysInputSnapshot {
    uint8_t keys[16];
    bool button;
    bool stillDown;
    Point mouse;          // desktop coordinates
    uint16_t modifiers;   // classic flags of the key map and the button
};
SysInputSnapshot SysInputRead();
