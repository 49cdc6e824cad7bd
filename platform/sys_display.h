// Displays: the active screens, their modes, hardware palettes and gamma transfer tables,
// behind a back end that follows the window back end (virtual or SDL). Each active
// display has a screen device (sys_device) kept in step at every list refresh.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/sys_region.h"

// The keys a mode description may carry (SysDisplayMode.present bits).
enum : uint32_t {
    kSysModeWidth = 1u << 0,
    kSysModeHeight = 1u << 1,
    kSysModeBitsPerPixel = 1u << 2,
    kSysModeRefreshRate = 1u << 3,
    kSysModeIOFlags = 1u << 4,
    kSysModeID = 1u << 5,
    kSysModeSafeForHardware = 1u << 6,
    kSysModeAllKeys = (1u << 6) - 1,
};

// IOFlags bit of a stretched mode.
constexpr uint32_t kSysModeStretched = 0x800;

// One mode as the host describes it: a dictionary whose keys may be missing.
struct SysDisplayMode {
    uint32_t present = 0;  // kSysMode* bits of the keys that are there
    uint32_t width = 0, height = 0, bitsPerPixel = 0;
    double refresh = 0;    // hertz, 0 when the screen reports none
    uint32_t ioFlags = 0;
    uint32_t modeID = 0;
};

// A hardware palette: count colours of floating red, green, blue in 0..1.
struct SysDisplayPalette {
    uint32_t count = 0;
    float rgb[256][3] = {};
};

struct SysDisplayBackend {
    const char* name;
    // Up to max active display ids into ids; the total number, or -1 when it cannot be read.
    int32_t (*list)(uint32_t* ids, int32_t max);
    uint32_t (*mainDisplay)();
    bool (*bounds)(uint32_t id, SysBox* out);
    int32_t (*bitsPerPixel)(uint32_t id);
    bool (*currentMode)(uint32_t id, SysDisplayMode* out);
    bool (*availableModes)(uint32_t id, std::vector<SysDisplayMode>* out);
    bool (*switchMode)(uint32_t id, const SysDisplayMode& mode);
    bool (*canSetPalette)(uint32_t id);
    bool (*getPalette)(uint32_t id, SysDisplayPalette* out);
    bool (*setPalette)(uint32_t id, const SysDisplayPalette& palette);
    // Transfer tables: at most capacity samples a channel; *count the number read.
    bool (*getGamma)(uint32_t id, uint32_t capacity, float* r, float* g, float* b, uint32_t* count);
    bool (*setGamma)(uint32_t id, uint32_t count, const float* r, const float* g, const float* b);
    bool (*openGL)(uint32_t id);
    // A screen whose colours cannot change (its device type is fixed).
    bool (*fixed)(uint32_t id);
};

// The back end of the open window back end (virtual when none is open).
const SysDisplayBackend* SysDisplays();
const SysDisplayBackend* SysDisplaysVirtual();
const SysDisplayBackend* SysDisplaysSdl();
// Reads the active displays again and brings the screen devices in step: one device per
// display (same rectangle and depth), the main display's first. False when the list
// cannot be read.
bool SysDisplaysRefresh();
// The system's default palette of 8-bit screens.
void SysDisplayDefaultPalette(SysDisplayPalette* out);
