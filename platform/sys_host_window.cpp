/*
 * Adds window-manager behaviour to the plain windows of the video layer: kind, definition,
 * reference value, title, hit testing, dragging, activation, and update drawing. The extra state
 * sits in a side table keyed by window pointer, read through Read and changed through Write. Write
 * also installs the disposal hook, by which Forget removes a window's record, controls and port
 * procedures when the window goes. Changes of order or visibility compare the front visible window
 * before and after and post activation events. Drawing for an update belongs between
 * SysBeginUpdate and SysEndUpdate, which narrow and restore the visible region.
 */
#include "platform/sys_host_window.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <unordered_map>

#include "platform/sys_control.h"
#include "platform/sys_input_state.h"
#include "platform/sys_port_procs.h"
#include "platform/sys_pixel_format.h"

namespace {

struct HostWindow {
    int16_t kind = kSysUserKind;
    int16_t definition = kSysDocumentProc;
    bool goAway = false;
    bool closeRequested = false;
    uintptr_t refCon = 0;
    RGBColor content{0xFFFF, 0xFFFF, 0xFFFF};
    // Opaque here; disposeDialog is called on it once, when the window is forgotten.
    void* dialog = nullptr;
    void (*disposeDialog)(void*) = nullptr;
    SysRegion* savedVis = nullptr;  // the visible region outside BeginUpdate
};

// Keys are bare addresses, so a record must go when its window does, or a new window at the same
// address would inherit it.
std::unordered_map<const SysWindow*, HostWindow> gWindows;
SysPort* gCurrentPort = nullptr;

// Stands in for any window without a record, so the getters need no null checks of their own.
const HostWindow kPlain{};

const HostWindow& Read(const SysWindow* w) {
    auto it = gWindows.find(w);
    return it == gWindows.end() ? kPlain : it->second;
}

// The disposal hook. The record is copied out and erased before the dialog's callback runs, so a
// callback that asks about this window sees the defaults and cannot reach a half-dismantled
// record.
void Forget(SysWindow* w) {
    if (gCurrentPort == &w->port) gCurrentPort = nullptr;
    SysForgetPortProcs(&w->port);
    SysDisposeWindowControls(w);
    auto it = gWindows.find(w);
    if (it == gWindows.end()) return;
    HostWindow record = it->second;
    gWindows.erase(it);
    // The window went away between SysBeginUpdate and SysEndUpdate, so the saved region is put
    // back and freed here.
    if (record.savedVis) {
        SysRegionCopy(w->port.vis, record.savedVis);
        SysRegionDispose(record.savedVis);
    }
    if (record.dialog && record.disposeDialog) record.disposeDialog(record.dialog);
}

// Creates the record on first use and gives null for a window that is not live, which turns the
// setters into no-ops. The pointer stays good while other windows are added, until this window's
// record is erased.
HostWindow* Write(SysWindow* w) {
    if (!SysWindowIsLive(w)) return nullptr;
    SysVideoSetDisposeHook(Forget);
    return &gWindows[w];
}

bool Titled(int16_t definition) {
    return definition != kSysDialogBoxProc && definition != kSysPlainBoxProc && definition != kSysAltBoxProc;
}

// Left and top edges count as inside, right and bottom do not, so adjoining boxes never both claim
// a point and an empty box claims none.
bool Inside(const SysBox& b, Point p) { return p.h >= b.left && p.h < b.right && p.v >= b.top && p.v < b.bottom; }


SysBox LocalRectToBox(const SysWindow* w, const Rect& r) {
    // The update region is kept with (0, 0) at the content's corner, whatever the origin.
    const int32_t dh = w->port.portRect.left, dv = w->port.portRect.top;
    // With the port's origin at left 10, a local left edge of 15 becomes 5 from the content's
    // corner.
    return SysBox{r.left - dh, r.top - dv, r.right - dh, r.bottom - dv};
}

}  // namespace

SysWindow* SysNewWindow(const Rect& bounds, const char* title, bool visible, int16_t definition,
                        bool goAway, uintptr_t refCon) {
    SysWindow* w = SysWindowCreate(SysBox{bounds.left, bounds.top, bounds.right, bounds.bottom}, title, 0);
    if (!w) return nullptr;
    HostWindow* h = Write(w);
    h->definition = definition;
    // A definition without a title bar has nowhere to put the box, so the request is dropped for
    // it.
    h->goAway = goAway && Titled(definition);
    h->refCon = refCon;
    // The window is made visible and then hidden, through SysWindowShow directly, so no activation
    // events are posted from here.
    if (!visible) SysWindowShow(w, false);
    return w;
}

int16_t SysGetWindowKind(const SysWindow* w) { return Read(w).kind; }
void SysSetWindowKind(SysWindow* w, int16_t kind) {
    if (HostWindow* h = Write(w)) h->kind = kind;
}
int16_t SysGetWindowDefinition(const SysWindow* w) { return Read(w).definition; }
bool SysWindowHasGoAway(const SysWindow* w) { return Read(w).goAway; }
uintptr_t SysGetWRefCon(const SysWindow* w) { return Read(w).refCon; }
void SysSetWRefCon(SysWindow* w, uintptr_t refCon) {
    if (HostWindow* h = Write(w)) h->refCon = refCon;
}

std::string SysGetWTitle(const SysWindow* w) { return SysWindowIsLive(w) ? w->title : std::string(); }

void SysSetWTitle(SysWindow* w, const char* utf8) {
    if (!SysWindowIsLive(w)) return;
    w->title = utf8 ? utf8 : "";
    // The back end learns of it as of any other change of the window.
    if (const SysVideoBackend* backend = SysVideoCurrent()) backend->windowChanged(w);
}

RGBColor SysGetWindowContentColor(const SysWindow* w) { return Read(w).content; }
void SysSetWindowContentColor(SysWindow* w, const RGBColor& color) {
    if (HostWindow* h = Write(w)) h->content = color;
}

void* SysGetWindowDialog(const SysWindow* w) { return Read(w).dialog; }
// Only stores the pair: a dialog replaced by a new one is not disposed here.
void SysSetWindowDialog(SysWindow* w, void* dialog, void (*dispose)(void*)) {
    if (HostWindow* h = Write(w)) {
        h->dialog = dialog;
        h->disposeDialog = dispose;
    }
}

SysBox SysWindowContentBox(const SysWindow* w) { return w ? w->frame : SysBox{}; }

// The bar lies just above the content and is one pixel wider on either side. Untitled windows give
// an empty box, so SysFindWindow needs no special case.
SysBox SysWindowDragBox(const SysWindow* w) {
    if (!w || !Titled(Read(w).definition)) return SysBox{};
    const SysBox& f = w->frame;
    return SysBox{f.left - 1, f.top - kSysDragBarHeight, f.right + 1, f.top};
}

// A 12 by 12 box in global coordinates: for a frame at left 50, top 100 it spans 57 to 69 across
// and 84 to 96 down.
SysBox SysWindowGoAwayBox(const SysWindow* w) {
    if (!w || !Read(w).goAway) return SysBox{};
    const SysBox& f = w->frame;
    return SysBox{f.left + 7, f.top - 16, f.left + 19, f.top - 4};
}

// Walks from front to back, so the first visible window hit wins. The go-away box is tested before
// the drag bar, since otherwise the bar would claim any point they share.
int16_t SysFindWindow(Point where, SysWindow** window) {
    if (window) *window = nullptr;
    for (SysWindow* w = SysWindowFront(); w; w = SysWindowNext(w)) {
        if (!w->visible) continue;
        int16_t part = kSysInDesk;
        if (Inside(SysWindowContentBox(w), where))
            part = kSysInContent;
        else if (Inside(SysWindowGoAwayBox(w), where))
            part = kSysInGoAway;
        else if (Inside(SysWindowDragBox(w), where))
            part = kSysInDrag;
        if (part != kSysInDesk) {
            if (window) *window = w;
            return part;
        }
    }
    return kSysInDesk;
}

// Brings the window to the front, then follows the mouse until the button is released.
void SysDragWindow(SysWindow* w, Point start) {
    if (!SysWindowIsLive(w)) return;
    SysSelectWindow(w);
    Point last = start;
    while (SysStillDown()) {
        const Point now = SysGetMouseGlobal();
        if (now.h == last.h && now.v == last.v) continue;
        // Moves by the change since the last position, so the window keeps its offset from the
        // pointer: from h 100 to 107 shifts it 7 to the right.
        SysWindowMove(w, w->frame.left + (now.h - last.h), w->frame.top + (now.v - last.v));
        last = now;
    }
    // The mouse may have moved between the last pass and the release, so the remainder is applied
    // once more.
    const Point end = SysGetMouseGlobal();
    if (end.h != last.h || end.v != last.v)
        SysWindowMove(w, w->frame.left + (end.h - last.h), w->frame.top + (end.v - last.v));
}

void SysNoteCloseRequest(SysWindow* w) {
    if (HostWindow* h = Write(w)) h->closeRequested = true;
}

// A close request noted earlier counts as a completed click and is used up by the answer.
// Otherwise this waits for the button's release, and only the position at that moment decides, so
// sliding off the box cancels.
bool SysTrackGoAway(SysWindow* w, Point) {
    if (!SysWindowIsLive(w)) return false;
    HostWindow* h = Write(w);
    if (h->closeRequested) {
        h->closeRequested = false;
        return true;
    }
    while (SysStillDown()) {
    }
    return Inside(SysWindowGoAwayBox(w), SysGetMouseGlobal());
}

namespace {

SysWindow* FrontVisible() {
    for (SysWindow* w = SysWindowFront(); w; w = SysWindowNext(w))
        if (w->visible) return w;
    return nullptr;
}

void PostActivation(SysWindow* w, bool active) {
    if (!w) return;
    SysVideoEvent e;
    e.kind = active ? kSysEventActivate : kSysEventDeactivate;
    e.window = w;
    SysVideoPostEvent(e);
}

// before must be taken ahead of the change. Nothing is posted if the front visible window is still
// the same; otherwise the old one is deactivated first. Either may be null, when no window was or
// is visible.
void Reactivate(SysWindow* before) {
    SysWindow* after = FrontVisible();
    if (after == before) return;
    PostActivation(before, false);
    PostActivation(after, true);
}

}  // namespace

void SysSelectWindow(SysWindow* w) {
    if (!SysWindowIsLive(w)) return;
    SysWindow* before = FrontVisible();
    SysWindowSelect(w);
    Reactivate(before);
}

// Hiding the front window hands activation to the next visible one; hiding one further back posts
// nothing.
void SysShowHideWindow(SysWindow* w, bool visible) {
    if (!SysWindowIsLive(w)) return;
    SysWindow* before = FrontVisible();
    SysWindowShow(w, visible);
    Reactivate(before);
}

// Narrows drawing to the part needing an update until SysEndUpdate. A second call before that does
// nothing, so the region saved first is not overwritten by the narrowed one.
void SysBeginUpdate(SysWindow* w) {
    HostWindow* h = Write(w);
    if (!h || h->savedVis) return;
    h->savedVis = SysRegionNew();
    SysRegion* area = SysRegionNew();
    // The port is untouched up to here, so a failure only has to free the regions, and the update
    // stays pending.
    if (!h->savedVis || !area || !SysRegionCopy(h->savedVis, w->port.vis) || !SysWindowGetUpdate(w, area)) {
        SysRegionDispose(h->savedVis);
        SysRegionDispose(area);
        h->savedVis = nullptr;
        return;
    }
    // The update region counts from the content's corner while the visible region is in local
    // coordinates, so it is shifted by the port's origin before the two are intersected.
    SysRegionOffset(area, w->port.portRect.left, w->port.portRect.top);
    SysRegionIntersect(w->port.vis, w->port.vis, area);
    // What the update uncovers starts in the content colour.
    const RGBColor back = w->port.back;
    // Erasing paints with the port's back colour, so the content colour is lent to it and the
    // caller's own put back afterwards.
    w->port.back = h->content;
    SysPortEraseRegion(&w->port, area);
    w->port.back = back;
    SysRegionDispose(area);
    SysWindowValidate(w, nullptr);
}

// Without a matching SysBeginUpdate this does nothing. The full visible region is restored before
// the drawing is flushed.
void SysEndUpdate(SysWindow* w) {
    HostWindow* h = Write(w);
    if (!h || !h->savedVis) return;
    SysRegionCopy(w->port.vis, h->savedVis);
    SysRegionDispose(h->savedVis);
    h->savedVis = nullptr;
    SysWindowFlush(w);
}

void SysInvalWindowRect(SysWindow* w, const Rect& r) {
    if (!SysWindowIsLive(w)) return;
    SysRegion* area = SysRegionNew();
    if (area && SysRegionSetBox(area, LocalRectToBox(w, r))) SysWindowInvalidate(w, area);
    SysRegionDispose(area);
}

void SysValidWindowRect(SysWindow* w, const Rect& r) {
    if (!SysWindowIsLive(w)) return;
    SysRegion* area = SysRegionNew();
    if (area && SysRegionSetBox(area, LocalRectToBox(w, r))) SysWindowValidate(w, area);
    SysRegionDispose(area);
}

// For windows that have no record but do have controls or port procedures, which Forget clears as
// well.
void SysHostWindowWatchDisposal() { SysVideoSetDisposeHook(Forget); }

SysPort* SysGetPort() { return gCurrentPort; }

// Installs the hook so that the current port is reset to null when its window is disposed, instead
// of dangling.
void SysSetPort(SysPort* port) {
    SysVideoSetDisposeHook(Forget);
    gCurrentPort = port;
}

// The sum is made in 64 bits and then clamped to 16, so far-off points stick at the limit and do
// not wrap. With the frame's top at 100 and origin 0, global v 130 becomes 30.
Point SysGlobalToLocal(const SysWindow* w, Point global) {
    if (!w) return global;
    return Point{SysClamp16(int64_t(global.v) - w->frame.top + w->port.portRect.top),
                 SysClamp16(int64_t(global.h) - w->frame.left + w->port.portRect.left)};
}

Point SysLocalToGlobal(const SysWindow* w, Point local) {
    if (!w) return local;
    return Point{SysClamp16(int64_t(local.v) + w->frame.top - w->port.portRect.top),
                 SysClamp16(int64_t(local.h) + w->frame.left - w->port.portRect.left)};
}

bool SysGestaltAppearance(uint32_t* response) {
    if (response) *response = 1;
    return true;
}

// Checks the back end's name and also that SDL's video part is running, so choosing the back end
// alone is not enough.
bool SysHostOnSdl() {
    const SysVideoBackend* backend = SysVideoCurrent();
    return backend && std::strcmp(backend->name, "sdl") == 0 && SDL_WasInit(SDL_INIT_VIDEO);
}
