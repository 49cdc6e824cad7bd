/*
 * Keeps one record of the key map, the mouse button and the mouse position, shared under gLock by
 * the threads that post events and the thread that polls. SysInputStateNote folds a posted event
 * into the record and stamps the event from it; the reads first pump the back end, then lock and
 * copy out. The pump has to run without gLock, because the events it posts come back to
 * SysInputStateNote, which takes the same non-recursive mutex.
 */
#include "platform/sys_input_state.h"

#include <cstring>
#include <mutex>

#include "platform/sys_clock.h"
#include "platform/sys_mac_event.h"
#include "platform/sys_video.h"
#include "platform/sys_pixel_format.h"

namespace {

struct State {
    uint8_t keys[16] = {};
    bool button = false;
    // Where the mouse was last reported: a window's local point, or a desktop point
    // when window is null. Turned into a desktop point on the game's thread, where
    // the window's frame may be read.
    SysWindow* window = nullptr;
    int32_t x = 0, y = 0;
    // The last desktop point worked out; MouseNow gives it again once the window is no longer
    // live.
    Point global{};
};

std::mutex gLock;
State gState;

constexpr uint8_t kCommandKey = 0x37, kShiftKey = 0x38, kCapsLockKey = 0x39, kOptionKey = 0x3A,
                  kControlKey = 0x3B, kRightShiftKey = 0x3C, kRightOptionKey = 0x3D,
                  kRightControlKey = 0x3E;

// Shift, 0x38 = 56, is byte 7, bit 0; Command, 0x37 = 55, is byte 6, bit 7.
bool Held(const uint8_t keys[16], uint8_t code) { return (keys[code >> 3] >> (code & 7)) & 1; }

void SetKey(uint8_t keys[16], uint32_t code, bool down) {
    // The map holds 16 * 8 = 128 bits, so a larger code would land past its end.
    if (code >= 128) return;
    const uint8_t bit = uint8_t(1u << (code & 7));
    if (down)
        keys[code >> 3] |= bit;
    else
        keys[code >> 3] &= uint8_t(~bit);
}

// Either hand's modifier key counts: a right shift is a shift.
uint16_t ModifiersOf(const uint8_t keys[16], bool button) {
    uint16_t m = button ? kSysModButton : 0;
    if (Held(keys, kCommandKey)) m |= kSysModCommand;
    if (Held(keys, kShiftKey) || Held(keys, kRightShiftKey)) m |= kSysModShift;
    if (Held(keys, kCapsLockKey)) m |= kSysModCapsLock;
    if (Held(keys, kOptionKey) || Held(keys, kRightOptionKey)) m |= kSysModOption;
    if (Held(keys, kControlKey) || Held(keys, kRightControlKey)) m |= kSysModControl;
    return m;
}


bool IsMouseEvent(int32_t kind) {
    return kind == kSysEventMouseDown || kind == kSysEventMouseUp || kind == kSysEventMouseMove;
}

bool StillDownNow() {
    bool down;
    {
        std::lock_guard<std::mutex> hold(gLock);
        down = gState.button;
    }
    // A button event may wait in the source or, already taken in, in the classic queue.
    const uint32_t buttons = (1u << kSysEventMouseDown) | (1u << kSysEventMouseUp);
    // The flag alone cannot tell a steady hold from a release and a new press: both read as down,
    // but the second leaves events waiting.
    return down && !SysVideoPending(buttons) && !SysMacEventPending((1u << mouseDown) | (1u << mouseUp));
}

Point MouseNow() {
    std::lock_guard<std::mutex> hold(gLock);
    if (!gState.window) {
        gState.global = Point{SysClamp16(gState.y), SysClamp16(gState.x)};
    } else if (SysWindowIsLive(gState.window)) {
        // The frame may be read only after the live check. With the frame at top 100, left 50 and
        // a local x 10, y 20 the result is {120, 60}, vertical first; the 64-bit sum cannot
        // overflow before the clamp.
        const SysWindow* w = gState.window;
        gState.global = Point{SysClamp16(int64_t(w->frame.top) + gState.y), SysClamp16(int64_t(w->frame.left) + gState.x)};
    }
    return gState.global;
}

}  // namespace

void SysInputStateNote(SysVideoEvent* e) {
    std::lock_guard<std::mutex> hold(gLock);
    // The record changes before the stamp, so a mouse-down carries the button flag and a shift
    // key's own press carries shift.
    switch (e->kind) {
        case kSysEventKeyDown:
        case kSysEventKeyRepeat:
            SetKey(gState.keys, e->key, true);
            break;
        case kSysEventKeyUp:
            SetKey(gState.keys, e->key, false);
            break;
        case kSysEventMouseDown:
            gState.button = true;
            break;
        case kSysEventMouseUp:
            gState.button = false;
            break;
        default:
            break;
    }
    if (IsMouseEvent(e->kind)) {
        gState.window = e->window;
        gState.x = e->x;
        gState.y = e->y;
    }
    // The event keeps the modifiers its back end saw and gains those of the key map;
    // the button flag is always the state's.
    e->modifiers = (e->modifiers & ~uint32_t(kSysModButton)) | ModifiersOf(gState.keys, gState.button);
}

void SysInputStateReset() {
    std::lock_guard<std::mutex> hold(gLock);
    gState = State{};
}

void SysInputPump() {
    if (const SysVideoBackend* backend = SysVideoCurrent()) backend->pump();
}

void SysGetKeys(uint8_t map[16]) {
    SysInputPump();
    std::lock_guard<std::mutex> hold(gLock);
    std::memcpy(map, gState.keys, 16);
}

bool SysButton() {
    SysInputPump();
    std::lock_guard<std::mutex> hold(gLock);
    return gState.button;
}

bool SysStillDown() {
    const SysVideoBackend* backend = SysVideoCurrent();
    // The pause comes before the pump, so the answer reflects what arrived during it; the virtual
    // back end is not slowed.
    if (backend && std::strcmp(backend->name, "virtual") != 0) SysSleepMicroseconds(1000);
    SysInputPump();
    return StillDownNow();
}

Point SysGetMouseGlobal() {
    SysInputPump();
    return MouseNow();
}

uint16_t SysCurrentModifiers() {
    SysInputPump();
    std::lock_guard<std::mutex> hold(gLock);
    return ModifiersOf(gState.keys, gState.button);
}

SysInputSnapshot SysInputRead() {
    SysInputPump();
    SysInputSnapshot out{};
    // These two lock gLock themselves, so they must run before the hold below; called under it
    // they would lock the mutex twice.
    out.stillDown = StillDownNow();
    out.mouse = MouseNow();
    std::lock_guard<std::mutex> hold(gLock);
    std::memcpy(out.keys, gState.keys, 16);
    out.button = gState.button;
    out.modifiers = ModifiersOf(gState.keys, gState.button);
    return out;
}
