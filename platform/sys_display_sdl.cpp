// Displays on SDL: ids are SDL's display index + 1, modes SDL's (24 bits per pixel reads
// as 32, mode ids the index + 1), switched only through a full-screen window on the
// display; gamma through the ramps of one of our windows on the display (a display
// without a readable ramp counts as fixed); no hardware palettes.
#include <SDL2/SDL.h>

#include "platform/sys_display.h"
#include "platform/sys_full_screen.h"
#include "platform/sys_video.h"
#include "platform/sys_video_sdl.h"

namespace {

int Index(uint32_t id) { return int(id) - 1; }

// SDL counts 24 significant bits for a 32-bit pixel without alpha (SDL_PIXELFORMAT_RGB888), though
// it takes four bytes, so 24 becomes 32. Other depths pass unchanged.
uint32_t Bits(uint32_t format) {
    const uint32_t bits = SDL_BITSPERPIXEL(format);
    return bits == 24 ? 32 : bits;
}

// The IOFlags key counts as present but its value stays 0, so no SDL mode reads as stretched.
SysDisplayMode ModeOf(const SDL_DisplayMode& m, uint32_t modeID) {
    SysDisplayMode out;
    out.present = kSysModeAllKeys | kSysModeSafeForHardware;
    out.width = uint32_t(m.w);
    out.height = uint32_t(m.h);
    out.bitsPerPixel = Bits(m.format);
    out.refresh = m.refresh_rate;
    out.modeID = modeID;
    return out;
}

// Returns the full count even when it exceeds max: with three displays and max 2, ids gets 1 and 2
// and the result is 3.
int32_t List(uint32_t* ids, int32_t max) {
    const int n = SDL_GetNumVideoDisplays();
    if (n < 0) return -1;
    for (int i = 0; i < n && i < max; ++i) ids[i] = uint32_t(i + 1);
    return n;
}

uint32_t MainDisplay() { return 1; }

bool Bounds(uint32_t id, SysBox* out) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(Index(id), &r) != 0) return false;
    *out = SysBox{r.x, r.y, r.x + r.w, r.y + r.h};
    return true;
}

int32_t BitsPerPixel(uint32_t id) {
    SDL_DisplayMode m;
    return SDL_GetCurrentDisplayMode(Index(id), &m) == 0 ? int32_t(Bits(m.format)) : 0;
}

// SDL gives the current mode without its index, so the list is searched for the first mode of
// equal size, depth and refresh rate. With no match modeID stays 0, which SwitchMode refuses.
bool CurrentMode(uint32_t id, SysDisplayMode* out) {
    SDL_DisplayMode now;
    if (SDL_GetCurrentDisplayMode(Index(id), &now) != 0) return false;
    uint32_t modeID = 0;
    const int n = SDL_GetNumDisplayModes(Index(id));
    for (int i = 0; i < n && !modeID; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(Index(id), i, &m) == 0 && m.w == now.w && m.h == now.h &&
            Bits(m.format) == Bits(now.format) && m.refresh_rate == now.refresh_rate)
            modeID = uint32_t(i + 1);
    }
    *out = ModeOf(now, modeID);
    return true;
}

bool AvailableModes(uint32_t id, std::vector<SysDisplayMode>* out) {
    const int n = SDL_GetNumDisplayModes(Index(id));
    if (n < 0) return false;
    out->clear();
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m;
        // A mode that cannot be read is skipped, yet the others keep the id of their SDL index,
        // which SwitchMode needs to find them again.
        if (SDL_GetDisplayMode(Index(id), i, &m) == 0) out->push_back(ModeOf(m, uint32_t(i + 1)));
    }
    return true;
}

// Finds the mode by modeID alone; the other fields of mode are ignored. The window gets its
// display mode first, because SDL applies that mode when the window goes full screen.
bool SwitchMode(uint32_t id, const SysDisplayMode& mode) {
    SDL_Window* window = SysSdlWindowOf(SysFullScreenWindowOn(id));
    SDL_DisplayMode m;
    if (!window || mode.modeID == 0 || SDL_GetDisplayMode(Index(id), int(mode.modeID) - 1, &m) != 0)
        return false;
    return SDL_SetWindowDisplayMode(window, &m) == 0 &&
           SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0;
}

bool NoPalette(uint32_t) { return false; }
bool GetPalette(uint32_t, SysDisplayPalette*) { return false; }
bool SetPalette(uint32_t, const SysDisplayPalette&) { return false; }

// SDL reaches a display's gamma ramp through a window, so this takes the frontmost one on the
// display and passes over windows that have no SDL window.
SDL_Window* WindowOn(uint32_t id) {
    for (SysWindow* w = SysWindowFront(); w; w = SysWindowNext(w)) {
        SDL_Window* s = SysSdlWindowOf(w);
        if (s && SDL_GetWindowDisplayIndex(s) == Index(id)) return s;
    }
    return nullptr;
}

bool GetGamma(uint32_t id, uint32_t capacity, float* r, float* g, float* b, uint32_t* count) {
    SDL_Window* window = WindowOn(id);
    Uint16 ramp[3][256];
    // SDL ramps hold 256 entries a channel, so a smaller capacity is refused rather than filled in
    // part.
    if (!window || capacity < 256 || SDL_GetWindowGammaRamp(window, ramp[0], ramp[1], ramp[2]) != 0)
        return false;
    for (int i = 0; i < 256; ++i) {
        r[i] = ramp[0][i] / 65535.0f;
        g[i] = ramp[1][i] / 65535.0f;
        b[i] = ramp[2][i] / 65535.0f;
    }
    *count = 256;
    return true;
}

// Clamps to 0..1 and rounds to the nearest level: 0.5 gives 32767.5 + 0.5 = 32768.
Uint16 Level(float v) { return Uint16(v <= 0 ? 0 : v >= 1 ? 65535 : v * 65535.0f + 0.5f); }

bool SetGamma(uint32_t id, uint32_t count, const float* r, const float* g, const float* b) {
    SDL_Window* window = WindowOn(id);
    if (!window || count != 256) return false;
    Uint16 ramp[3][256];
    for (int i = 0; i < 256; ++i) {
        ramp[0][i] = Level(r[i]);
        ramp[1][i] = Level(g[i]);
        ramp[2][i] = Level(b[i]);
    }
    return SDL_SetWindowGammaRamp(window, ramp[0], ramp[1], ramp[2]) == 0;
}

bool OpenGL(uint32_t) { return true; }

// The answer can change as windows open, close or move: with none on the display GetGamma fails
// and the display counts as fixed.
bool Fixed(uint32_t id) {
    float r[256], g[256], b[256];
    uint32_t n = 0;
    return !GetGamma(id, 256, r, g, b, &n);
}

// Filled by position, so the order must follow the fields of SysDisplayBackend.
const SysDisplayBackend kSdl = {"sdl",        List,       MainDisplay, Bounds,   BitsPerPixel,
                                CurrentMode,  AvailableModes, SwitchMode, NoPalette, GetPalette,
                                SetPalette,   GetGamma,   SetGamma,    OpenGL,   Fixed};

}  // namespace

const SysDisplayBackend* SysDisplaysSdl() { return &kSdl; }
