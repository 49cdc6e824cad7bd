// Virtual displays: screens held in memory, configured by tests (modes, gamma tables,
// palettes, fixed devices, refusals), with a framebuffer each that the windows are
// composed into for screenshots.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys_display.h"

struct SysVirtualDisplayConfig {
    int32_t left = 0, top = 0;           // the screen's place; its size is the current mode's
    std::vector<SysDisplayMode> modes;   // what the screen offers
    int32_t current = 0;                 // index of the current mode
    uint32_t gammaSamples = 256;         // samples of each transfer table (0: none can be read)
    bool fixed = false;                  // a fixed device: no gamma or palette control
    bool canSetPalette = true;           // at 8 bits per pixel
    bool refuseSwitch = false;           // mode switches fail
    bool refuseGamma = false;            // gamma tables cannot be set
    bool hasCurrentMode = true;          // the current mode can be read
};

// A complete mode description.
SysDisplayMode SysVirtualMode(uint32_t width, uint32_t height, uint32_t bitsPerPixel,
                              double refresh = 60, uint32_t modeID = 0, uint32_t ioFlags = 0,
                              bool safe = true);
// The displays at start: one 1024 x 768 screen at 32 bits with 640 x 480, 800 x 600 and
// 1024 x 768 at 8, 16 and 32 bits, 60 Hz.
SysVirtualDisplayConfig SysVirtualDefaultDisplay();
// Replaces every virtual display (the first is the main one) and refreshes the list;
// each gets a new id (never one used before), returned in order. Empty restores the
// default display.
std::vector<uint32_t> SysVirtualDisplaysSet(const std::vector<SysVirtualDisplayConfig>& displays);
// Adds (hot-plugs) or removes one display; the list is refreshed.
uint32_t SysVirtualDisplayAdd(const SysVirtualDisplayConfig& display);
void SysVirtualDisplayRemove(uint32_t id);
// How often a mode switch reached the display.
int32_t SysVirtualDisplaySwitches(uint32_t id);
// The menu bar: 22 pixels at the top of the main display while visible.
constexpr int32_t kSysVirtualMenuBarHeight = 22;
// Composes the visible windows (back to front) and the menu bar into the display's
// framebuffer and returns it (width x height, 8-8-8-8), empty for an unknown display.
std::vector<uint32_t> SysVirtualDisplayCompose(uint32_t id, int32_t* width, int32_t* height);
// Writes the composed framebuffer as a PNG file; false when it cannot be written.
bool SysVirtualDisplayScreenshot(uint32_t id, const std::string& path);
