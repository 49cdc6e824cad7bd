/*
 * Stands in for a display without showing anything: a present just adds to a count and records the
 * bounds of its area, and each pump posts at most one scripted event. The steering calls change
 * state shared by all windows, which the back end's functions read and Close resets.
 */
#include "platform/sys_video_virtual.h"

#include <deque>
#include <new>

#include "platform/sys_video.h"

namespace {

struct VirtualWindow {
    int32_t presents = 0;
    SysBox lastPresented{};
};

bool gFront = true;
int32_t gFailCreates = 0;
std::deque<SysVideoEvent> gScript;

bool Open() { return true; }
void Close() {
    gFront = true;
    gFailCreates = 0;
    gScript.clear();
}

bool WindowCreate(SysWindow* w) {
    // Each refused create uses up one: after a count of 2, two creates fail and the third
    // succeeds.
    if (gFailCreates > 0) {
        --gFailCreates;
        return false;
    }
    w->backend = new (std::nothrow) VirtualWindow;
    return w->backend != nullptr;
}

void WindowDispose(SysWindow* w) {
    delete static_cast<VirtualWindow*>(w->backend);
    w->backend = nullptr;
}

void WindowChanged(SysWindow*) {}

void WindowPresent(SysWindow* w, const SysRegion* area) {
    auto* v = static_cast<VirtualWindow*>(w->backend);
    ++v->presents;
    v->lastPresented = SysRegionBounds(area);
}

void Pump() {
    if (gScript.empty()) return;
    // Copied before the pop, which destroys the queue's own element.
    const SysVideoEvent e = gScript.front();
    gScript.pop_front();
    SysVideoPostEvent(e);
}
bool FrontProcess() { return gFront; }

const SysVideoBackend kVirtual = {"virtual",     Open, Close, WindowCreate, WindowDispose,
                                  WindowChanged, WindowPresent, Pump, FrontProcess};

}  // namespace

const SysVideoBackend* SysVideoVirtualBackend() { return &kVirtual; }

void SysVirtualSetFrontProcess(bool front) { gFront = front; }
void SysVirtualFailWindowCreates(int32_t count) { gFailCreates = count; }

int32_t SysVirtualPresentCount(const SysWindow* w) {
    // A null window, or one without back end state, counts as never presented.
    return w && w->backend ? static_cast<const VirtualWindow*>(w->backend)->presents : 0;
}

SysBox SysVirtualLastPresented(const SysWindow* w) {
    return w && w->backend ? static_cast<const VirtualWindow*>(w->backend)->lastPresented : SysBox{};
}

void SysVirtualScript(const SysVideoEvent& event) { gScript.push_back(event); }
int32_t SysVirtualScriptLeft() { return int32_t(gScript.size()); }
