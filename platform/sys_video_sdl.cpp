// The SDL2 display back end: each window is an SDL window whose surface shows the
// window's buffer; SDL's events go into the one event source.
#include <SDL2/SDL.h>
#include <pthread.h>
#include <signal.h>

#include <cstring>
#include <new>
#include <vector>

#include "platform/sys_keycodes.h"
#include "platform/sys_keymap_x11.h"
#include "platform/sys_signals.h"
#include "platform/sys_video.h"
#include "platform/sys_video_sdl.h"

namespace {

// The host side of one window, reached through w->backend: WindowCreate allocates it and
// WindowDispose deletes it together with the SDL window.
struct SdlWindow {
    SDL_Window* window = nullptr;
    uint32_t id = 0;
    // Zero means no resize is waiting; FollowSize clears both once the layer's frame has this
    // size.
    int32_t wantWidth = 0, wantHeight = 0;  // a resize the layer refused for now (buffer locked)
    // The visibility last passed to SDL, so WindowChanged shows or hides the window just when it
    // differs.
    bool shownVisible = false;
};

SdlWindow* Of(const SysWindow* w) { return static_cast<SdlWindow*>(w->backend); }

// Classic modifier flags of SDL's modifier state.
uint32_t Modifiers(uint16_t mod) {
    // Either the left or the right key sets a flag, and flags add up: command with shift gives
    // 0x0100 | 0x0200 = 0x0300.
    uint32_t m = 0;
    if (mod & KMOD_GUI) m |= 0x0100;    // command
    if (mod & KMOD_SHIFT) m |= 0x0200;
    if (mod & KMOD_CAPS) m |= 0x0400;
    if (mod & KMOD_ALT) m |= 0x0800;    // option
    if (mod & KMOD_CTRL) m |= 0x1000;
    return m;
}

// Walks the window list, so an id that no listed window has gives null. WindowEvent drops such an
// event, while mouse and key events are still posted, with a null window.
SysWindow* WindowOfId(uint32_t id) {
    for (SysWindow* w = SysWindowFront(); w; w = SysWindowNext(w))
        if (Of(w) && Of(w)->id == id) return w;
    return nullptr;
}

bool Open() {
    // SDL must not take over SIGINT and SIGTERM, and the threads it starts must leave the
    // library's signals to the game's threads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sigset_t saved;
    // A new thread inherits its creator's mask, so the signals must be blocked before SDL starts.
    // The saved mask is put back whether or not the start worked.
    pthread_sigmask(SIG_SETMASK, nullptr, &saved);
    SysBlockLibrarySignals();
    const bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    // Keys translate through the user's own keymap when the server is X's.
    const char* driver = ok ? SDL_GetCurrentVideoDriver() : nullptr;
    if (driver && std::strcmp(driver, "x11") == 0) SysKeymapUseServer(nullptr);
    return ok;
}

void Close() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

// Every failure returns before w->backend is set and leaves nothing allocated.
bool WindowCreate(SysWindow* w) {
    auto* s = new (std::nothrow) SdlWindow;
    if (!s) return false;
    const int width = w->frame.right - w->frame.left, height = w->frame.bottom - w->frame.top;
    const uint32_t flags = SDL_WINDOW_RESIZABLE | (w->visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    s->window = SDL_CreateWindow(w->title.c_str(), w->frame.left, w->frame.top, width, height, flags);
    if (!s->window) {
        delete s;
        return false;
    }
    // SDL's events name their window by this id, which WindowOfId looks up.
    s->id = SDL_GetWindowID(s->window);
    s->shownVisible = w->visible;
    w->backend = s;
    return true;
}

void WindowDispose(SysWindow* w) {
    if (SdlWindow* s = Of(w)) {
        SDL_DestroyWindow(s->window);
        delete s;
    }
    w->backend = nullptr;
}

// Compares SDL's state with the layer's record and passes on just the differences. A move or
// resize that began in SDL therefore finds the values already equal and is not sent back as a new
// request.
void WindowChanged(SysWindow* w) {
    SdlWindow* s = Of(w);
    if (!s) return;
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(s->window, &x, &y);
    if (x != w->frame.left || y != w->frame.top) SDL_SetWindowPosition(s->window, w->frame.left, w->frame.top);
    SDL_GetWindowSize(s->window, &width, &height);
    const int wantW = w->frame.right - w->frame.left, wantH = w->frame.bottom - w->frame.top;
    if (width != wantW || height != wantH) SDL_SetWindowSize(s->window, wantW, wantH);
    if (w->title != SDL_GetWindowTitle(s->window)) SDL_SetWindowTitle(s->window, w->title.c_str());
    if (w->visible != s->shownVisible) {
        if (w->visible) {
            SDL_ShowWindow(s->window);
        } else {
            SDL_HideWindow(s->window);
        }
        s->shownVisible = w->visible;
    }
    // Of the stacking order, SDL is told just which window is in front; a hidden front window is
    // not raised.
    if (w == SysWindowFront() && w->visible) SDL_RaiseWindow(s->window);
}

// Copies the boxes of area from the window's buffer to its SDL surface and shows them.
void WindowPresent(SysWindow* w, const SysRegion* area) {
    SdlWindow* s = Of(w);
    if (!s || !w->visible) return;
    // Fetched anew at each present, because SDL invalidates a window's surface when the window is
    // resized.
    SDL_Surface* target = SDL_GetWindowSurface(s->window);
    if (!target) return;
    const int width = w->frame.right - w->frame.left, height = w->frame.bottom - w->frame.top;
    // Wraps the window's buffer without copying it, at four bytes a pixel; freeing this surface
    // later leaves the pixels alone.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(w->buffer, width, height, 32, width * 4,
                                                             SDL_PIXELFORMAT_ARGB8888);
    if (!source) return;
    // A surface with an alpha channel blends by default, and pixels with alpha 0 would then leave
    // the target unchanged. This makes the blit a plain copy.
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    int32_t count = 0;
    const SysBox* boxes = SysRegionBoxes(area, &count);
    std::vector<SDL_Rect> rects;
    rects.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        SDL_Rect r{boxes[i].left, boxes[i].top, boxes[i].right - boxes[i].left,
                   boxes[i].bottom - boxes[i].top};
        // The surface can be smaller than the buffer while a resize is refused. A box from 0 to
        // 300 on a surface 200 wide is cut to 200, and a box wholly outside is skipped.
        if (!SDL_IntersectRect(&r, &target->clip_rect, &r)) continue;
        // The blit writes its clipped result into the target rectangle, so it gets a copy and r
        // stays as it is for the update list.
        SDL_Rect to = r;
        SDL_BlitSurface(source, &r, target, &to);
        rects.push_back(r);
    }
    SDL_FreeSurface(source);
    if (!rects.empty()) SDL_UpdateWindowSurfaceRects(s->window, rects.data(), int(rects.size()));
}

// Puts the whole content back on screen from the buffer, without asking the game to redraw. When
// the region cannot be built, nothing is shown.
void ShowAll(SysWindow* w) {
    SysRegion* all = SysRegionNew();
    if (all && SysRegionSetBox(all, SysBox{0, 0, w->frame.right - w->frame.left,
                                           w->frame.bottom - w->frame.top}))
        WindowPresent(w, all);
    SysRegionDispose(all);
}

// A resize SDL reports: the layer follows, unless a surface holds the buffer, in which
// case it is tried again at each pump.
void FollowSize(SysWindow* w) {
    SdlWindow* s = Of(w);
    if (s->wantWidth <= 0) return;
    const int32_t width = w->frame.right - w->frame.left, height = w->frame.bottom - w->frame.top;
    // SDL also reports sizes that WindowChanged set itself. The frame already matches then, so the
    // request is dropped without a call to the layer.
    if (width == s->wantWidth && height == s->wantHeight) {
        s->wantWidth = s->wantHeight = 0;
        return;
    }
    // A refused resize keeps the wanted size, which Pump offers again; a newer report from SDL
    // simply replaces it.
    if (SysWindowResize(w, s->wantWidth, s->wantHeight)) s->wantWidth = s->wantHeight = 0;
}

void WindowEvent(const SDL_WindowEvent& e) {
    SysWindow* w = WindowOfId(e.windowID);
    if (!w) return;
    SysVideoEvent out;
    out.window = w;
    switch (e.event) {
    // The frame is written directly, keeping its size: a 100 by 50 window moved to (50, 60) gets
    // the frame 50, 60, 150, 110. A report of the position the frame already has, as after the
    // layer's own move, posts nothing.
    case SDL_WINDOWEVENT_MOVED: {
        const int32_t width = w->frame.right - w->frame.left, height = w->frame.bottom - w->frame.top;
        if (e.data1 == w->frame.left && e.data2 == w->frame.top) return;
        w->frame = SysBox{e.data1, e.data2, e.data1 + width, e.data2 + height};
        out.kind = kSysEventMove;
        out.x = e.data1;
        out.y = e.data2;
        break;
    }
    // The size is stored before it is tried, so a refusal does not lose it.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        Of(w)->wantWidth = e.data1;
        Of(w)->wantHeight = e.data2;
        FollowSize(w);  // posts the layer's resize event
        return;
    case SDL_WINDOWEVENT_EXPOSED:
        ShowAll(w);
        return;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // SDL keeps no stacking order; our list follows the focus.
        if (w != SysWindowFront()) SysWindowSelect(w);
        out.kind = kSysEventActivate;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        out.kind = kSysEventDeactivate;
        break;
    case SDL_WINDOWEVENT_CLOSE:
        out.kind = kSysEventClose;
        break;
    default:
        return;
    }
    SysVideoPostEvent(out);
}

void Translate(const SDL_Event& e) {
    SysVideoEvent out;
    switch (e.type) {
    case SDL_QUIT:
        out.kind = kSysEventQuit;
        break;
    case SDL_WINDOWEVENT:
        WindowEvent(e.window);
        return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        out.kind = e.type == SDL_MOUSEBUTTONDOWN ? kSysEventMouseDown : kSysEventMouseUp;
        out.window = WindowOfId(e.button.windowID);
        out.x = e.button.x;
        out.y = e.button.y;
        out.key = e.button.button;
        // SDL's mouse events carry no modifiers, so the current state is read here; key events
        // bring their own.
        out.modifiers = Modifiers(uint16_t(SDL_GetModState()));
        break;
    case SDL_MOUSEMOTION:
        out.kind = kSysEventMouseMove;
        out.window = WindowOfId(e.motion.windowID);
        out.x = e.motion.x;
        out.y = e.motion.y;
        out.modifiers = Modifiers(uint16_t(SDL_GetModState()));
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Release is tested first, so the repeat flag matters just for presses: the first press is
        // a key down, later ones from a held key are repeats.
        out.kind = e.type == SDL_KEYUP ? kSysEventKeyUp : e.key.repeat ? kSysEventKeyRepeat : kSysEventKeyDown;
        out.window = WindowOfId(e.key.windowID);
        out.key = SysMacKeyFromScancode(uint32_t(e.key.keysym.scancode));
        out.modifiers = Modifiers(e.key.keysym.mod);
        // A key without a Mac key code is dropped rather than posted.
        if (out.key == kSysNoKey) return;
        break;
    default:
        return;
    }
    SysVideoPostEvent(out);
}

void Pump() {
    SDL_PumpEvents();
    SDL_Event e;
    // SDL_PollEvent would pump a second time; the events are already in SDL's queue.
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Translate(e);
    // Runs after the queue is empty, so a window resized several times is tried at its latest
    // size. This is also what completes a resize once the buffer is unlocked, with no further SDL
    // event needed.
    for (SysWindow* w = SysWindowFront(); w; w = SysWindowNext(w)) FollowSize(w);
}

// SDL reports keyboard focus just for this process's windows; focus on one that is not in the
// window list does not count.
bool FrontProcess() {
    SDL_Window* focus = SDL_GetKeyboardFocus();
    if (!focus) return false;
    return WindowOfId(SDL_GetWindowID(focus)) != nullptr;
}

// The entries are matched by position, so they must keep the field order of SysVideoBackend.
const SysVideoBackend kSdl = {"sdl",         Open,          Close, WindowCreate, WindowDispose,
                              WindowChanged, WindowPresent, Pump,  FrontProcess};

}  // namespace

const SysVideoBackend* SysVideoSdlBackend() { return &kSdl; }

// The back end is checked before the cast, because w->backend points to another type under a
// different one.
SDL_Window* SysSdlWindowOf(const SysWindow* w) {
    return w && w->backend && SysVideoCurrent() == &kSdl ? Of(w)->window : nullptr;
}
