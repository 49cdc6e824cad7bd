#include "platform/sys_device.h"

#include <vector>

namespace {

// Every device ever made (they are never freed: surfaces may still name them), and the
// active ones in list order.
// Never destroyed, so that code running at exit still finds them.
std::vector<SysDevice*>& All() {
    static auto* all = new std::vector<SysDevice*>{new SysDevice{{0, 0, 1024, 768}, kSysDeviceDirect, 32, 1, true}};
    return *all;
}

std::vector<SysDevice*>& Active() {
    static auto* active = new std::vector<SysDevice*>{All().front()};
    return *active;
}

bool Meets(const SysBox& a, const SysBox& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

SysDevice* SysDeviceMain() {
    return Active().empty() ? All().front() : Active().front();
}

SysDevice* SysDeviceAt(int32_t index) {
    return index >= 0 && size_t(index) < Active().size() ? Active()[size_t(index)] : nullptr;
}

SysDevice* SysDeviceDeepest(const SysBox& box) {
    SysDevice* best = nullptr;
    for (SysDevice* d : Active())
        if (Meets(box, d->rect) && (!best || d->depth > best->depth)) best = d;
    return best;
}

void SysDeviceSync(const SysDeviceSpec* specs, int32_t count) {
    for (SysDevice* d : All()) d->active = false;
    Active().clear();
    for (int32_t i = 0; i < count; ++i) {
        SysDevice* found = nullptr;
        for (SysDevice* d : All())
            if (d->displayId == specs[i].displayId) found = d;
        if (!found) {
            found = new SysDevice{};
            All().push_back(found);
        }
        found->displayId = specs[i].displayId;
        found->rect = specs[i].rect;
        found->type = specs[i].type;
        found->depth = specs[i].depth;
        found->active = true;
        Active().push_back(found);
    }
}
