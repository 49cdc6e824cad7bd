// Screens of the 2-D drawing service: one device per active display (sys_display keeps
// them in step); until displays are listed, one main screen of 1024 x 768 at 32 bits,
// direct colour. A device of a display that went away stays allocated, inactive.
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
    uint32_t displayId = 0;
    bool active = true;
};

SysDevice* SysDeviceMain();
// The active devices in list order (the main one first); null past the last.
SysDevice* SysDeviceAt(int32_t index);
// One screen of the display list: found by display id (or made), updated, activated.
struct SysDeviceSpec {
    uint32_t displayId;
    SysBox rect;
    int16_t type;
    int16_t depth;
};
// Makes the devices those of the list, in its order; devices of other ids go inactive.
void SysDeviceSync(const SysDeviceSpec* specs, int32_t count);
// The deepest screen that meets the box (the first of equal depth), or null.
SysDevice* SysDeviceDeepest(const SysBox& box);
