#include "platform/sys_pump.h"

#include "platform/sys_clock.h"

namespace {

constexpr uint64_t kPumpIntervalMicroseconds = 100000;

// Only the game's thread installs, removes and ticks the pump.
SysPumpProc gPumpProc = nullptr;
// The reference handed out: its address stands for the installation.
char gPumpInstallation;

}  // namespace

void* SysPumpInstall(SysPumpProc proc) {
    if (!proc || gPumpProc) return nullptr;
    gPumpProc = proc;
    return &gPumpInstallation;
}

void SysPumpRemove(void* reference) {
    if (reference == &gPumpInstallation) gPumpProc = nullptr;
}

void SysPumpTick() {
    if (SysPumpProc proc = gPumpProc) proc();
}

void SysPumpSleepUntil(uint64_t deadlineMicroseconds) {
    for (;;) {
        SysPumpTick();
        const uint64_t now = SysClockMicroseconds();
        if (now >= deadlineMicroseconds) return;
        const uint64_t left = deadlineMicroseconds - now;
        SysSleepMicroseconds(left < kPumpIntervalMicroseconds ? left : kPumpIntervalMicroseconds);
        if (SysClockMicroseconds() >= deadlineMicroseconds) return;
    }
}
