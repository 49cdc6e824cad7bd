// The public face of the display layer (tessera/system.h).
#include "tessera/system.h"

#include "platform/sys_clock.h"
#include "platform/sys_pump.h"
#include "platform/sys_video.h"

namespace {

// Forwards the C entry points to the internal window, event and clock functions and converts types
// on the way. An event is taken from the video layer into a local record and then copied out field
// by field, so a null destination still uses up the event.
void Copy(const SysVideoEvent& from, SYS_Event* to) {
    if (!to) return;
    to->kind = from.kind;
    to->window = from.window;
    to->x = from.x;
    to->y = from.y;
    to->key = from.key;
    to->modifiers = from.modifiers;
    to->when = from.when;
}

}  // namespace

extern "C" {

WindowRef SYS_WindowCreate(const Rect* bounds, const char* title) {
    if (!bounds) return nullptr;
    return SysWindowCreate(SysBox{bounds->left, bounds->top, bounds->right, bounds->bottom}, title, 0);
}

void SYS_WindowDispose(WindowRef window) { SysWindowDispose(window); }

WindowRef SYS_FrontWindow(void) { return SysWindowFront(); }

WindowRef SYS_NextWindow(WindowRef window) { return SysWindowIsLive(window) ? SysWindowNext(window) : nullptr; }

void SYS_WindowSelect(WindowRef window) { SysWindowSelect(window); }

void SYS_WindowShow(WindowRef window, uint8_t visible) { SysWindowShow(window, visible != 0); }

TSError SYS_WindowSetSize(WindowRef window, int32_t width, int32_t height) {
    // The liveness test stands first because the lock check below reads through the window
    // pointer. Each side may be 1 to 32767, so a width of 32768 returns -50.
    if (!SysWindowIsLive(window) || width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return -50;
    if (window->bitsLocked > 0) return -7002;  // a surface holds its pixels
    return SysWindowResize(window, width, height) ? 0 : -108;
}

uint8_t SYS_GetNextEvent(SYS_Event* out) {
    SysVideoEvent e;
    if (!SysVideoNextEvent(&e)) return 0;
    Copy(e, out);
    return 1;
}

uint8_t SYS_WaitNextEvent(SYS_Event* out, uint32_t timeoutMilliseconds) {
    // The deadline is absolute on the microsecond clock. Widening to 64 bits before the
    // multiplication keeps timeouts from 4294968 ms upwards from wrapping.
    SysVideoWaitEvent(SysClockMicroseconds() + uint64_t(timeoutMilliseconds) * 1000);
    return SYS_GetNextEvent(out);
}

void SYS_Pump(void) {
    if (const SysVideoBackend* backend = SysVideoCurrent()) backend->pump();
    SysPumpTick();
}

}  // extern "C"
