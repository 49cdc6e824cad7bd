// The public face of the classic event queue (tessera/system.h).
#include "platform/sys_mac_event.h"
#include "platform/sys_video.h"

extern "C" {

// Accepts kinds after kSYS_EventNone up to kSYS_EventKeyRepeat. The event goes to the video layer,
// not straight into the classic queue.
TSError SYS_PostEvent(const SYS_Event* event) {
    if (!event || event->kind <= kSYS_EventNone || event->kind > kSYS_EventKeyRepeat) return -50;
    SysVideoEvent e;
    // Copied unchanged, so the public kinds and the kSysEvent values must keep the same numbering.
    e.kind = event->kind;
    e.window = event->window;
    e.x = event->x;
    e.y = event->y;
    e.key = event->key;
    e.modifiers = event->modifiers;
    e.when = event->when;
    SysVideoPostEvent(e);
    return 0;
}

uint8_t SYS_GetMacEvent(uint16_t mask, EventRecord* out) { return SysGetMacEvent(mask, out) ? 1 : 0; }

uint8_t SYS_WaitMacEvent(uint16_t mask, EventRecord* out, uint32_t timeoutTicks) {
    // Ticks are sixtieths of a second, rounded down to milliseconds: 90 become 1500, 1 becomes 16.
    return SysWaitMacEvent(mask, out, uint32_t(uint64_t(timeoutTicks) * 1000 / 60)) ? 1 : 0;
}

void SYS_SetQuitEventHandler(SYS_QuitEventHandler handler) { SysSetQuitEventHandler(handler); }

TSError SYS_ProcessAppleEvent(const EventRecord* event) { return SysProcessAppleEvent(event); }

}  // extern "C"
