// Screens of the 2-D drawing service. Until the display layer lists real displays there
// is one: the main screen, 1024 x 768 at 32 bits, direct colour.
#pragma once
#include <cstdint>

#include "platform/sys_region.h"

// Device types.
constexpr int16_t kSysDeviceIndexed = 0;
constexpr int16_t kSysDeviceFixed = 1;
constexpr int16_t kSysDeviceDirect = 2;

struct SysDevice {
    SysBox rect;     // the screen's place on the desktop
    int16_t type;
    int16_t depth;   // bits per pixel
};

SysDevice* SysDeviceMain();
// The deepest screen that meets the box (the first of equal depth), or null.
SysDevice* SysDeviceDeepest(const SysBox& box);
