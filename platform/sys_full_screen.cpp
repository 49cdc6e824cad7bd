/*
 * Covers a display with a solid-coloured window and takes it away again, and answers menu bar
 * questions for the back end in use. Beginning allocates a state that is both handed to the caller
 * as an opaque pointer and noted in a shared list; ending takes that pointer, unlists it, then
 * disposes the window and the state. The list is what lets other code find the window covering a
 * display.
 */
#include "platform/sys_full_screen.h"

#include <new>
#include <vector>

#include "platform/sys_device.h"
#include "platform/sys_display_virtual.h"
#include "platform/sys_symbols.h"
#include "platform/sys_video.h"
#include "platform/sys_video_sdl.h"

bool SysVirtualMenuBarVisible();
void SysVirtualMenuBarShow(bool visible);

namespace {

struct FullScreen {
    SysWindow* window;
    uint32_t displayId;
};

// The list only refers to the states; SysEndFullScreen is what deletes them.
std::vector<FullScreen*>& Open() {
    static std::vector<FullScreen*> open;
    return open;
}

bool OnSdl() { return SysVideoCurrent() == SysVideoSdlBackend(); }

}  // namespace

int32_t SysBeginFullScreen(void** restoreState, SysDevice* device, int16_t*, int16_t*,
                           SysWindow** window, RGBColor* eraseColor, int32_t) {
    if (restoreState) *restoreState = nullptr;
    if (window) *window = nullptr;
    if (!device) device = SysDeviceMain();
    auto* state = new (std::nothrow) FullScreen{nullptr, device->displayId};
    if (!state) return -108;
    state->window = SysWindowCreate(device->rect, "", kSysLevelFullScreen);
    if (!state->window) {
        delete state;
        return -108;
    }
    const RGBColor c = eraseColor ? *eraseColor : RGBColor{0, 0, 0};
    // Keeps the high byte of each 16-bit channel under an opaque alpha: red 0xFFFF, green 0x8000,
    // blue 0 gives 0xFFFF8000.
    const uint32_t pixel = 0xFF000000u | (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | (c.blue >> 8);
    SysWindow* w = state->window;
    const size_t n = size_t(w->frame.right - w->frame.left) * size_t(w->frame.bottom - w->frame.top);
    // The buffer is filled as one run, which relies on its rows being packed with no padding
    // between them.
    for (size_t i = 0; i < n; ++i) w->buffer[i] = pixel;
    w->port.back = c;
    w->port.fore = c;
    SysWindowValidate(w, nullptr);
    Open().push_back(state);
    if (restoreState) *restoreState = state;
    if (window) *window = w;
    return 0;
}

int32_t SysEndFullScreen(void* restoreState, int32_t) {
    auto* state = static_cast<FullScreen*>(restoreState);
    if (!state) return 0;
    auto& open = Open();
    for (auto it = open.begin(); it != open.end(); ++it)
        if (*it == state) {
            open.erase(it);
            break;
        }
    SysWindowDispose(state->window);
    delete state;
    return 0;
}

void SysFullScreenRegister() {
    SysSymbolRegister("QuickTime.framework", "BeginFullScreen", reinterpret_cast<void*>(SysBeginFullScreen));
    SysSymbolRegister("QuickTime.framework", "EndFullScreen", reinterpret_cast<void*>(SysEndFullScreen));
}

// The liveness test passes over entries whose window was disposed by some other route.
SysWindow* SysFullScreenWindowOn(uint32_t displayId) {
    for (FullScreen* f : Open())
        if (f->displayId == displayId && SysWindowIsLive(f->window)) return f->window;
    return nullptr;
}

int32_t SysMenuBarHeight() {
    if (OnSdl()) return 0;
    return SysVirtualMenuBarVisible() ? kSysVirtualMenuBarHeight : 0;
}

// Does nothing on SDL, which has no menu bar to show.
void SysMenuBarShow(bool visible) {
    if (!OnSdl()) SysVirtualMenuBarShow(visible);
}
