/*
 * Turns the video layer's events into classic EventRecords and hands them out by mask. Every
 * SysGetMacEvent call first runs Drain, which converts all waiting source events into gQueue, and
 * then searches that queue; update events never enter it from the source but are made on demand
 * from the windows' update regions. SysWaitMacEvent repeats this until a deadline. The queue, the
 * dead key and the last front state are shared without a lock, so all calls belong on one thread.
 */
#include "platform/sys_mac_event.h"

#include <deque>

#include "platform/sys_clock.h"
#include "platform/sys_host_window.h"
#include "platform/sys_input_state.h"
#include "platform/sys_keymap.h"
#include "platform/sys_video.h"
#include "platform/sys_pixel_format.h"

namespace {

constexpr uint32_t kAppleEventClass = 0x61657674;  // 'aevt'
constexpr uint32_t kQuitEventID = 0x71756974;      // 'quit'
constexpr TSError kEventNotHandled = -1708;

std::deque<EventRecord> gQueue;
bool gFront = true;     // the front-process answer last seen
uint32_t gDeadKey = 0;  // the dead key waiting in the event stream
SYS_QuitEventHandler gQuitHandler = nullptr;

// Sixtieths of a second, rounded down: 500000 microseconds give 30.
uint32_t Ticks(uint64_t microseconds) { return uint32_t(microseconds * 60u / 1000000u); }


// Point takes the vertical coordinate first. Positions in a window are offset by its frame, while
// an event without a window is taken as global already; sums are made in 64 bits and then clamped
// to 16.
Point GlobalOf(const SysVideoEvent& e) {
    if (!e.window) return Point{SysClamp16(e.y), SysClamp16(e.x)};
    return Point{SysClamp16(int64_t(e.window->frame.top) + e.y), SysClamp16(int64_t(e.window->frame.left) + e.x)};
}

uint8_t Character(const SysVideoEvent& e) {
    uint16_t flags = 0;
    if (e.modifiers & kSysModCommand) flags |= kSysKeyCommand;
    if (e.modifiers & kSysModShift) flags |= kSysKeyShift;
    if (e.modifiers & kSysModCapsLock) flags |= kSysKeyCapsLock;
    if (e.modifiers & kSysModOption) flags |= kSysKeyOption;
    if (e.modifiers & kSysModControl) flags |= kSysKeyControl;
    // The low seven bits are the key code, with the modifier flags combined around them. gDeadKey
    // persists between calls, so that an accent key can affect the character of a later press.
    return SysKeyTranslate(uint16_t(flags | (e.key & 0x7F)), &gDeadKey);
}

// The source's event as a classic one; false for what the classic queue has no kind for
// (moves, resizes, and the source's own update events: updates come from the windows).
bool Convert(const SysVideoEvent& e, EventRecord* r) {
    *r = EventRecord{};
    r->when = Ticks(e.when);
    r->modifiers = uint16_t(e.modifiers);
    switch (e.kind) {
        case kSysEventMouseDown:
        case kSysEventMouseUp:
            r->what = e.kind == kSysEventMouseDown ? mouseDown : mouseUp;
            r->where = GlobalOf(e);
            return true;
        case kSysEventKeyDown:
        case kSysEventKeyRepeat:
        case kSysEventKeyUp: {
            r->what = e.kind == kSysEventKeyDown ? keyDown : e.kind == kSysEventKeyUp ? keyUp : autoKey;
            // A release carries character 0 and skips the translation, so letting go of a key
            // cannot disturb the waiting dead key.
            const uint8_t c = e.kind == kSysEventKeyUp ? 0 : Character(e);
            r->message = uintptr_t(c) | (uintptr_t(e.key & 0xFF) << 8);
            r->where = SysGetMouseGlobal();
            return true;
        }
        case kSysEventActivate:
        case kSysEventDeactivate:
            if (!SysWindowIsLive(e.window)) return false;
            r->what = activateEvt;
            r->message = reinterpret_cast<uintptr_t>(e.window);
            // The flag is cleared first because the source's modifiers might already have that bit
            // set, which would make a deactivate look like an activate.
            r->modifiers = uint16_t((r->modifiers & ~activeFlag) | (e.kind == kSysEventActivate ? activeFlag : 0));
            return true;
        case kSysEventClose: {
            // The window manager's close button: a click in the close box, if there is one.
            if (!SysWindowIsLive(e.window) || !SysWindowHasGoAway(e.window)) return false;
            const SysBox box = SysWindowGoAwayBox(e.window);
            r->what = mouseDown;
            // The middle of the box, so that a hit test on the point finds the close box: top 10
            // and bottom 20 give 15.
            r->where = Point{SysClamp16((int64_t(box.top) + box.bottom) / 2), SysClamp16((int64_t(box.left) + box.right) / 2)};
            SysNoteCloseRequest(e.window);
            return true;
        }
        case kSysEventQuit:
            r->what = kHighLevelEvent;
            r->message = kAppleEventClass;
            // A high-level event has no position; its ID travels here instead, the high half in v
            // and the low half in h. SysProcessAppleEvent joins them again.
            r->where = Point{int16_t(kQuitEventID >> 16), int16_t(kQuitEventID & 0xFFFF)};
            return true;
        default:
            return false;
    }
}

// Moves the source's events, and a change of the front process, into the classic queue.
void Drain() {
    SysVideoEvent e;
    while (SysVideoNextEvent(&e)) {
        EventRecord r;
        if (Convert(e, &r)) gQueue.push_back(r);
    }
    const SysVideoBackend* backend = SysVideoCurrent();
    const bool front = backend ? backend->frontProcess() : true;
    // Only the state at each drain is compared, so a switch away and back between two drains gives
    // no event. Without a backend the process counts as being in front.
    if (front != gFront) {
        gFront = front;
        EventRecord r{};
        r.what = osEvt;
        r.message = (uintptr_t(suspendResumeMessage) << 24) | (front ? resumeFlag : 0);
        r.when = SysTickCount();
        r.where = SysGetMouseGlobal();
        r.modifiers = SysCurrentModifiers();
        gQueue.push_back(r);
    }
}

// High-level events have a mask bit of their own instead of 1 << what. The others need a kind
// below 16, the width of the mask: kind 3 is admitted by bit 0x0008.
bool Admits(uint16_t mask, uint16_t what) {
    if (what == kHighLevelEvent) return mask & highLevelEventMask;
    return what < 16 && ((mask >> what) & 1);
}

// Convert checks the window on arrival, but it can be disposed of while its event waits, and
// posted events skip that check altogether.
bool WindowGone(const EventRecord& r) {
    return r.what == activateEvt && !SysWindowIsLive(reinterpret_cast<SysWindow*>(r.message));
}

// Takes the oldest admitted event of one group, activates or everything else; skipped events keep
// their place.
bool TakeFromQueue(uint16_t mask, bool activates, EventRecord* out) {
    for (auto it = gQueue.begin(); it != gQueue.end(); ++it) {
        if ((it->what == activateEvt) != activates || !Admits(mask, it->what)) continue;
        const EventRecord r = *it;
        gQueue.erase(it);
        // The erase invalidated the iterator, so the search starts over; the stale event is
        // already out of the queue, which bounds the recursion.
        if (WindowGone(r)) return TakeFromQueue(mask, activates, out);
        *out = r;
        return true;
    }
    return false;
}

// Searches from the front window back and reports the first visible one with something to redraw.
// Nothing is consumed here, so the same window is reported again until its update region is
// emptied.
bool TakeUpdate(EventRecord* out) {
    SysRegion* area = SysRegionNew();
    bool found = false;
    for (SysWindow* w = SysWindowFront(); w && area && !found; w = SysWindowNext(w)) {
        if (!w->visible || !SysWindowGetUpdate(w, area) || SysRegionIsEmpty(area)) continue;
        *out = EventRecord{};
        out->what = updateEvt;
        out->message = reinterpret_cast<uintptr_t>(w);
        out->when = SysTickCount();
        out->where = SysGetMouseGlobal();
        out->modifiers = SysCurrentModifiers();
        found = true;
    }
    SysRegionDispose(area);
    return found;
}

}  // namespace

bool SysGetMacEvent(uint16_t mask, EventRecord* out) {
    EventRecord scratch;
    EventRecord* r = out ? out : &scratch;
    Drain();
    // Activates get a full pass of their own and so overtake older events of other kinds. The
    // event is removed even when the caller passed no record.
    if (TakeFromQueue(mask, true, r) || TakeFromQueue(mask, false, r)) return true;
    if (Admits(mask, updateEvt) && TakeUpdate(r)) return true;
    *r = EventRecord{};
    r->when = SysTickCount();
    r->where = SysGetMouseGlobal();
    r->modifiers = SysCurrentModifiers();
    return false;
}

bool SysWaitMacEvent(uint16_t mask, EventRecord* out, uint32_t timeoutMilliseconds) {
    const uint64_t deadline = SysClockMicroseconds() + uint64_t(timeoutMilliseconds) * 1000;
    for (;;) {
        if (SysGetMacEvent(mask, out)) return true;
        // Tested after the attempt, so a timeout of 0 still polls once.
        if (SysClockMicroseconds() >= deadline) return false;
        // Wakes for the next event of the source, and at least every 0.1 s for what
        // does not pass through it (the front process, update regions).
        const uint64_t slice = SysClockMicroseconds() + 100000;
        SysVideoWaitEvent(slice < deadline ? slice : deadline);
    }
}

// Looks at gQueue alone: it neither drains the source nor looks for update regions, so false does
// not mean that SysGetMacEvent would find nothing.
bool SysMacEventPending(uint16_t mask) {
    for (const EventRecord& r : gQueue)
        if (Admits(mask, r.what)) return true;
    return false;
}

void SysPostMacEvent(const EventRecord& event) { gQueue.push_back(event); }

void SysFlushMacEvents() {
    gQueue.clear();
    // Otherwise an accent begun before the flush could join the first key after it.
    gDeadKey = 0;
}

TSError SysProcessAppleEvent(const EventRecord* event) {
    if (!event || event->what != kHighLevelEvent || event->message != kAppleEventClass) return kEventNotHandled;
    // The casts through uint16_t keep a negative coordinate from spreading its sign into the upper
    // half.
    const uint32_t id = (uint32_t(uint16_t(event->where.v)) << 16) | uint16_t(event->where.h);
    if (id != kQuitEventID || !gQuitHandler) return kEventNotHandled;
    return gQuitHandler(event);
}

void SysSetQuitEventHandler(SYS_QuitEventHandler handler) { gQuitHandler = handler; }
