#include "platform/sys_device.h"

namespace {

SysDevice gMainScreen = {{0, 0, 1024, 768}, kSysDeviceDirect, 32};

bool Meets(const SysBox& a, const SysBox& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

SysDevice* SysDeviceMain() { return &gMainScreen; }

SysDevice* SysDeviceDeepest(const SysBox& box) {
    return Meets(box, gMainScreen.rect) ? &gMainScreen : nullptr;
}
