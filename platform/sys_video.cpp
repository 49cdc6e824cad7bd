/*
 * Keeps the list of windows, each with its own 32-bit buffer, port and regions, and the queue of
 * events, over a back end chosen when video opens. Drawing collects in a window's dirty region
 * until a flush presents it, while the update region records what still has to be redrawn and
 * posts an event when it stops being empty. Calls on a window first look it up in the list, so one
 * already disposed of is ignored. The queue has its own mutex; the window list and the back end
 * pointer have none.
 */
#include "platform/sys_video.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>

#include "platform/sys_clock.h"
#include "platform/sys_color_table.h"
#include "platform/sys_input_state.h"
#include "platform/sys_pixmap.h"
#include "platform/sys_display.h"
#include "platform/sys_pump.h"
#include "platform/sys_video_sdl.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int32_t kMaxSide = 32767;
constexpr uint64_t kPumpIntervalMicroseconds = 100000;

const SysVideoBackend* gBackend = nullptr;
SysWindow* gFront = nullptr;  // the window list, front to back
void (*gDisposeHook)(SysWindow*) = nullptr;

std::mutex gQueueLock;
std::condition_variable gQueueSignal;
std::deque<SysVideoEvent> gQueue;

// Takes 64-bit sides so that the difference of two extreme 32-bit coordinates can be tested
// without overflow.
bool SizeOk(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}

SysBox LocalBox(const SysWindow* w) {
    return SysBox{0, 0, w->frame.right - w->frame.left, w->frame.bottom - w->frame.top};
}

uint32_t* NewWhiteBuffer(int32_t width, int32_t height) {
    const size_t n = size_t(width) * size_t(height);
    auto* pixels = new (std::nothrow) uint32_t[n];
    if (pixels)
        for (size_t i = 0; i < n; ++i) pixels[i] = kWhite;
    return pixels;
}

SysPixels ViewOf(SysWindow* w, const SysBox& local) {
    // Borrows the buffer with rows of width * 4 bytes, so a new view is needed whenever the buffer
    // or the width changes.
    return SysPixelsDirect(reinterpret_cast<uint8_t*>(w->buffer), (local.right - local.left) * 4, 32,
                           local);
}

// Points the window's pixel map at its buffer (made on first use, with the two-entry
// table of direct 32-bit maps).
bool BindPixMap(SysWindow* w) {
    // Only this first use can fail; later calls just refresh the address, row bytes and bounds.
    if (!w->pixMap) {
        SysPixMap* map = SysPixMapNew();
        SysColorTable* table = map ? SysColorTableNew() : nullptr;
        if (!table) {
            SysPixMapDispose(map);
            return false;
        }
        table->seed = kSysSeedDirect32;
        // The highest index, not the count: 1 for two entries.
        table->size = 1;
        table->table[0] = SysColorSpec{0, RGBColor{0xFFFF, 0xFFFF, 0xFFFF}};
        table->table[1] = SysColorSpec{1, RGBColor{0, 0, 0}};
        map->pmTable = table;
        map->rowFlags = kSysPixMapMarker;
        map->pmVersion = 2;
        map->hRes = map->vRes = kSysResolution72;
        map->pixelType = kSysPixelsDirect;
        map->pixelSize = 32;
        map->cmpCount = 3;
        map->cmpSize = 8;
        map->pixelFormat = 0x42475241;  // 'BGRA': 8-8-8-8 in host order
        // Stored only once complete, so a failed attempt leaves no half-made map on the window.
        w->pixMap = map;
    }
    const SysBox local = LocalBox(w);
    w->pixMap->baseAddr = reinterpret_cast<uint8_t*>(w->buffer);
    w->pixMap->rowBytes = local.right * 4;
    w->pixMap->bounds = local;
    return true;
}

void Unlink(SysWindow* w) {
    // Walks the links rather than the windows, so removing the front one needs no special case.
    for (SysWindow** link = &gFront; *link; link = &(*link)->next)
        if (*link == w) {
            *link = w->next;
            w->next = nullptr;
            return;
        }
}

// In front of every window of its level and behind those of higher levels.
void LinkInFront(SysWindow* w) {
    // Levels fall from front to back. With levels 2, 1, 1, 0 a new window of level 1 lands right
    // after the 2, ahead of the other 1s.
    SysWindow** link = &gFront;
    while (*link && (*link)->level > w->level) link = &(*link)->next;
    w->next = *link;
    *link = w;
}

void FreeRecord(SysWindow* w) {
    // The port goes first, since it points at the dirty region and the buffer released below. A
    // failed create also comes here, with members that may be null.
    SysPortDispose(&w->port);
    SysRegionDispose(w->update);
    SysRegionDispose(w->dirty);
    SysPixMapDispose(w->pixMap);
    delete[] w->buffer;
    delete w;
}

void Changed(SysWindow* w) {
    if (gBackend) gBackend->windowChanged(w);
}

void PostUpdate(SysWindow* w) {
    SysVideoEvent e;
    e.kind = kSysEventUpdate;
    e.window = w;
    SysVideoPostEvent(e);
}

}  // namespace

namespace {
bool gNoDisplay = false;  // the virtual back end was taken for want of a display
}  // namespace

bool SysVideoOpen() {
    if (gBackend) return true;
    // TESSERA_VIDEO names the back end; without it SDL is tried where a desktop is
    // there, and the virtual back end takes over when SDL cannot start.
    const char* name = std::getenv("TESSERA_VIDEO");
    // A variable set to an empty string counts as unset.
    const bool named = name && *name;
    const bool desktop = (std::getenv("DISPLAY") && *std::getenv("DISPLAY")) ||
                         (std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY"));
    if ((named && std::strcmp(name, "sdl") == 0) || (!named && desktop)) {
        const SysVideoBackend* sdl = SysVideoSdlBackend();
        if (sdl->open()) {
            gBackend = sdl;
            SysDisplaysRefresh();  // the screens are SDL's now
            return true;
        }
        // SDL asked for by name does not fall back to the virtual back end.
        if (named) return false;
    }
    // Reached with any name other than sdl, without a desktop, or when SDL was tried unasked and
    // did not start.
    const SysVideoBackend* chosen = SysVideoVirtualBackend();
    if (!chosen->open()) return false;
    gBackend = chosen;
    // Also true when a desktop is present but SDL failed to open.
    gNoDisplay = !named;
    return true;
}

void SysVideoClose() {
    while (gFront) SysWindowDispose(gFront);
    // The windows are gone by now, while the back end their disposal calls was still set; this
    // comparison has to come before the pointer is cleared.
    const bool wasVirtual = gBackend == SysVideoVirtualBackend();
    if (gBackend) gBackend->close();
    gBackend = nullptr;
    SysInputStateReset();
    if (!wasVirtual) SysDisplaysRefresh();  // back to the virtual screens
    std::lock_guard<std::mutex> hold(gQueueLock);
    // Emptied last, so events posted while windows and back end were closing go too.
    gQueue.clear();
}

const SysVideoBackend* SysVideoCurrent() { return gBackend; }

bool SysVideoChosenForNoDisplay() { return gBackend == SysVideoVirtualBackend() && gNoDisplay; }

SysWindow* SysWindowCreate(const SysBox& frame, const char* title, int32_t level) {
    if (!SysVideoOpen()) return nullptr;
    // Widened before subtracting, so a frame with extreme coordinates is refused rather than
    // overflowing.
    const int64_t width = int64_t(frame.right) - frame.left, height = int64_t(frame.bottom) - frame.top;
    if (!SizeOk(width, height)) return nullptr;
    auto* w = new (std::nothrow) SysWindow;
    if (!w) return nullptr;
    w->frame = frame;
    w->title = title ? title : "";
    w->level = level;
    w->buffer = NewWhiteBuffer(int32_t(width), int32_t(height));
    w->update = SysRegionNew();
    w->dirty = SysRegionNew();
    const SysBox local = LocalBox(w);
    // The whole content starts in the update region, which is what the first update event asks to
    // have drawn.
    if (!w->buffer || !w->update || !w->dirty || !SysPortInit(&w->port, ViewOf(w, local)) ||
        !SysRegionSetBox(w->update, local) || !BindPixMap(w)) {
        FreeRecord(w);
        return nullptr;
    }
    w->port.dirty = w->dirty;  // what the port draws waits for the next flush
    // Called before the window is linked, so a refusal needs only the record freed: no list entry,
    // event or dispose hook is involved.
    if (!gBackend->windowCreate(w)) {
        FreeRecord(w);
        return nullptr;
    }
    LinkInFront(w);
    PostUpdate(w);
    return w;
}

void SysWindowDispose(SysWindow* w) {
    // A second call with the same pointer finds it unlisted and stops here.
    if (!SysWindowIsLive(w)) return;
    // The hook runs while the window is still listed and whole, so it can use the window calls on
    // it.
    if (gDisposeHook) gDisposeHook(w);
    Unlink(w);
    gBackend->windowDispose(w);
    {
        // Events of a gone window are dropped, so that no one reads it afterwards.
        std::lock_guard<std::mutex> hold(gQueueLock);
        for (auto it = gQueue.begin(); it != gQueue.end();)
            it = it->window == w ? gQueue.erase(it) : it + 1;
    }
    FreeRecord(w);
}

SysWindow* SysWindowFront() { return gFront; }
SysWindow* SysWindowNext(const SysWindow* w) { return w ? w->next : nullptr; }

// Compares addresses without reading through w, so a stale pointer can be passed. A new window
// that happens to get the same address does count as live.
bool SysWindowIsLive(const SysWindow* w) {
    if (!w) return false;
    for (const SysWindow* v = gFront; v; v = v->next)
        if (v == w) return true;
    return false;
}

SysWindow* SysWindowOfPort(const SysPort* port) {
    for (SysWindow* v = gFront; v; v = v->next)
        if (&v->port == port) return v;
    return nullptr;
}

void SysWindowSelect(SysWindow* w) {
    if (!SysWindowIsLive(w)) return;
    // Taking it out and linking it again brings it to the front of its own level only; higher
    // levels stay ahead.
    Unlink(w);
    LinkInFront(w);
    Changed(w);
}

void SysWindowShow(SysWindow* w, bool visible) {
    if (!SysWindowIsLive(w) || w->visible == visible) return;
    w->visible = visible;
    Changed(w);
}

void SysWindowMove(SysWindow* w, int32_t left, int32_t top) {
    if (!SysWindowIsLive(w)) return;
    const int32_t width = w->frame.right - w->frame.left, height = w->frame.bottom - w->frame.top;
    w->frame = SysBox{left, top, left + width, top + height};
    Changed(w);
}

bool SysWindowResize(SysWindow* w, int32_t width, int32_t height) {
    // Refused while the bits are locked, because the buffer is replaced below and the holder's
    // base address would point at freed memory.
    if (!SysWindowIsLive(w) || !SizeOk(width, height) || w->bitsLocked > 0) return false;
    const SysBox oldLocal = LocalBox(w);
    uint32_t* pixels = NewWhiteBuffer(width, height);
    SysRegion* uncovered = SysRegionNew();
    SysRegion* kept = SysRegionNew();
    const SysBox local{0, 0, width, height};
    // Going from 100 by 100 to 150 by 80 adds only the strip from x 100 to 150, 80 rows high, to
    // the update region. That union comes last, after the steps on scratch regions that can fail.
    bool ok = pixels && uncovered && kept && SysRegionSetBox(uncovered, local) &&
              SysRegionSetBox(kept, oldLocal) && SysRegionSubtract(uncovered, uncovered, kept) &&
              SysRegionUnion(w->update, w->update, uncovered);
    SysRegionDispose(uncovered);
    SysRegionDispose(kept);
    if (!ok) {
        delete[] pixels;
        return false;
    }
    const int32_t oldWidth = oldLocal.right, rows = std::min(oldLocal.bottom, height);
    const int32_t columns = std::min(oldWidth, width);
    // Copied row by row because the old and new rows differ in length: in that example 80 rows of
    // 100 pixels, the rest staying white.
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(pixels + size_t(y) * width, w->buffer + size_t(y) * oldWidth, size_t(columns) * 4);
    delete[] w->buffer;
    w->buffer = pixels;
    w->frame.right = w->frame.left + width;
    w->frame.bottom = w->frame.top + height;
    BindPixMap(w);  // the map exists since the create
    // The port still points at the freed buffer until this call, so nothing may draw before it.
    SysPortSetPixels(&w->port, ViewOf(w, local));
    SysPortSetSize(&w->port, int16_t(width), int16_t(height));
    // The visible region follows the content.
    SysRegionSetBox(w->port.vis, w->port.portRect);
    Changed(w);
    SysVideoEvent e;
    e.kind = kSysEventResize;
    e.window = w;
    e.x = width;
    e.y = height;
    SysVideoPostEvent(e);
    // Area left over from before the resize also triggers this, not just the uncovered part.
    if (!SysRegionIsEmpty(w->update)) PostUpdate(w);
    return true;
}

SysPixMap* SysWindowLockBits(SysWindow* w) {
    if (!SysWindowIsLive(w)) return nullptr;
    // Locks are counted: a resize is refused until each one has been matched by an unlock.
    ++w->bitsLocked;
    return w->pixMap;
}

void SysWindowUnlockBits(SysWindow* w) {
    if (SysWindowIsLive(w) && w->bitsLocked > 0) --w->bitsLocked;
}

bool SysWindowInvalidate(SysWindow* w, const SysRegion* area) {
    if (!SysWindowIsLive(w) || !area) return false;
    const bool wasEmpty = SysRegionIsEmpty(w->update);
    if (!SysRegionUnion(w->update, w->update, area)) return false;
    // Only the change from empty to non-empty posts, so ten invalidations before a redraw cost one
    // event. The region has to be validated before another invalidation posts again.
    if (wasEmpty && !SysRegionIsEmpty(w->update)) PostUpdate(w);
    return true;
}

bool SysWindowValidate(SysWindow* w, const SysRegion* area) {
    if (!SysWindowIsLive(w)) return false;
    // No area means everything. An update event already queued is not withdrawn, so it may arrive
    // with nothing left to draw.
    if (!area) {
        SysRegionSetEmpty(w->update);
        return true;
    }
    return SysRegionSubtract(w->update, w->update, area);
}

bool SysWindowGetUpdate(const SysWindow* w, SysRegion* out) {
    return SysWindowIsLive(w) && out && SysRegionCopy(out, w->update);
}

bool SysWindowMarkDirty(SysWindow* w, const SysRegion* area) {
    return SysWindowIsLive(w) && area && SysRegionUnion(w->dirty, w->dirty, area);
}

void SysWindowFlush(SysWindow* w) {
    if (!SysWindowIsLive(w)) return;
    if (SysRegionIsEmpty(w->dirty)) return;
    gBackend->windowPresent(w, w->dirty);
    // Cleared after presenting, so each flush sends only what was marked since the last one.
    SysRegionSetEmpty(w->dirty);
}

void SysVideoPostEvent(const SysVideoEvent& event) {
    SysVideoEvent e = event;
    // A time of 0 means not stamped yet; a time the poster supplied is kept.
    if (!e.when) e.when = SysClockMicroseconds();
    {
        std::lock_guard<std::mutex> hold(gQueueLock);
        SysInputStateNote(&e);  // under the queue's lock, so state and queue agree
        gQueue.push_back(e);
    }
    gQueueSignal.notify_all();
}

bool SysVideoNextEvent(SysVideoEvent* out) {
    // Pumped before the lock is taken: posting takes the same mutex, which is not recursive, so a
    // back end that posts from its pump would deadlock under it.
    if (gBackend) gBackend->pump();
    std::lock_guard<std::mutex> hold(gQueueLock);
    if (gQueue.empty()) return false;
    // With a null out the event is still removed, just not returned.
    if (out) *out = gQueue.front();
    gQueue.pop_front();
    return true;
}

bool SysVideoWaitEvent(uint64_t deadlineMicroseconds) {
    for (;;) {
        if (gBackend) gBackend->pump();
        SysPumpTick();
        const uint64_t now = SysClockMicroseconds();
        std::unique_lock<std::mutex> hold(gQueueLock);
        // Tested before the deadline, so a deadline already past still pumps once and reports what
        // is there. The event stays queued for SysVideoNextEvent.
        if (!gQueue.empty()) return true;
        if (now >= deadlineMicroseconds) return false;
        const uint64_t left = deadlineMicroseconds - now;
        // Sleeps at most 100 ms at a time, because back end input arrives only through the pump.
        // With 250 ms left it sleeps about 100, 100 and 50.
        const uint64_t slice = left < kPumpIntervalMicroseconds ? left : kPumpIntervalMicroseconds;
        gQueueSignal.wait_for(hold, std::chrono::microseconds(slice), [] { return !gQueue.empty(); });
        if (!gQueue.empty()) return true;
    }
}

bool SysVideoPending(uint32_t kindMask) {
    std::lock_guard<std::mutex> hold(gQueueLock);
    for (const SysVideoEvent& e : gQueue)
        if (e.kind >= 0 && e.kind < 32 && (kindMask >> e.kind) & 1) return true;
    return false;
}

// One hook at a time: a new one replaces the old, and null removes it.
void SysVideoSetDisposeHook(void (*hook)(SysWindow* w)) { gDisposeHook = hook; }
