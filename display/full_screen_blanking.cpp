// The blanking window: one window of one colour behind the game's windows, covering
// every captured screen.
#include <algorithm>

#include "display/display_host.h"
#include "platform/sys_device.h"
#include "platform/sys_full_screen.h"
#include "platform/sys_video.h"
#include "tessera/core.h"
#include "tessera/internal/display.h"

extern "C" {
WindowRef gDT_BlankingWindow = nullptr;
void* gDT_BlankingData = nullptr;
intptr_t gDT_BlankingGroup = 0;
DT_Color gDT_BlankingColor = {};
// Nonzero when the window was made with a colour of the caller's; otherwise the window is black
// and _DT_BlankingUpdate does nothing.
uint8_t gDT_BlankingUpdate = 0;
}

namespace {

RGBColor EraseColour() {
    if (!gDT_BlankingUpdate) return RGBColor{0, 0, 0};
    const DT_Color& c = gDT_BlankingColor;
    // Multiplying by 257 spreads 8 bits over the full 16: 255 becomes 65535 and 0x80 becomes
    // 0x8080.
    return RGBColor{uint16_t(c.red * 257), uint16_t(c.green * 257), uint16_t(c.blue * 257)};
}

// The union of the captured screens' rectangles (the main screen's when none is).
SysBox CapturedUnion() {
    SysBox all{};
    bool any = false;
    for (DT_Display* d = gDT_DisplayList; d; d = d->next) {
        if (!d->captured || !d->device) continue;
        const SysBox& r = d->device->rect;
        // The first captured screen seeds the union. Starting from the empty box would pull in the
        // origin: a lone screen from 1920 to 3840 would give 0 to 3840.
        if (!any) {
            all = r;
            any = true;
            continue;
        }
        all = SysBox{std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
                     std::max(all.bottom, r.bottom)};
    }
    return any ? all : SysDeviceMain()->rect;
}

// Places the window over the union and paints it in its colour (a resize whitens what
// it adds).
void Cover(WindowRef w) {
    const SysBox u = CapturedUnion();
    // An empty union leaves the window as it was.
    if (u.right <= u.left || u.bottom <= u.top) return;
    SysWindowMove(w, u.left, u.top);
    SysWindowResize(w, u.right - u.left, u.bottom - u.top);
    const RGBColor c = EraseColour();
    // Opaque ARGB; the shift by 8 gives back the 8-bit components, 0x8080 becoming 0x80 again.
    const uint32_t pixel = 0xFF000000u | (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | (c.blue >> 8);
    // The count is taken from the frame after the resize. The loop treats the buffer as width x
    // height pixels without gaps between rows.
    const size_t n = size_t(w->frame.right - w->frame.left) * size_t(w->frame.bottom - w->frame.top);
    for (size_t i = 0; i < n; ++i) w->buffer[i] = pixel;
    w->port.fore = c;
    w->port.back = c;
}

}  // namespace

extern "C" {

TSError _DT_BlankingCreate(DT_Display* record, WindowRef* window, const DT_Color* color) {
    // A live window is handed back as it is, and the colour passed in is not applied to it.
    if (SysWindowIsLive(gDT_BlankingWindow)) {
        if (window) *window = gDT_BlankingWindow;
        return kTSNoError;
    }
    // The flag and the colour have to be set before EraseColour, which reads both.
    gDT_BlankingUpdate = color ? 1 : 0;
    gDT_BlankingColor = color ? *color : DT_Color{};
    RGBColor erase = EraseColour();
    GDHandle device = record ? record->device : SysDeviceMain();
    if (!gMyBeginFullScreen ||
        gMyBeginFullScreen(&gDT_BlankingData, device, nullptr, nullptr, &gDT_BlankingWindow, &erase, 4) != 0 ||
        !gDT_BlankingWindow) {
        // Both globals are reset so that a failed start leaves no half-made window behind for
        // later calls.
        gDT_BlankingWindow = nullptr;
        gDT_BlankingData = nullptr;
        return kDTErrSystem;
    }
    gDT_BlankingGroup = gDT_BlankingWindow->level;
    // The service was given a single device; this widens the window to all captured screens.
    Cover(gDT_BlankingWindow);
    if (window) *window = gDT_BlankingWindow;
    return kTSNoError;
}

void _DT_BlankingResize(void) {
    if (SysWindowIsLive(gDT_BlankingWindow)) Cover(gDT_BlankingWindow);
}

void _DT_BlankingUpdate(void) {
    WindowRef w = gDT_BlankingWindow;
    if (gDT_BlankingUpdate && SysWindowIsLive(w) && w->visible) SysWindowValidate(w, nullptr);
}

// The window is not released separately but through the end procedure. Both globals are cleared
// even when there is none, so no stale pointer is kept.
void _DT_BlankingDispose(void) {
    if (gDT_BlankingData && gMyEndFullScreen) gMyEndFullScreen(gDT_BlankingData, 0);
    gDT_BlankingData = nullptr;
    gDT_BlankingWindow = nullptr;
}

}  // extern "C"
