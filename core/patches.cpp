// The process-exit handler, the signal handlers and the idle pump that the first
// quit procedure brings.
#include "tessera/internal/core.h"
#include "core/callback.h"
#include "core/idle_quit.h"
#include "core/platform_open.h"
#include "platform/sys_pump.h"
#include "platform/sys_signals.h"

namespace {

// How long the signal path waits for another thread to give up the global lock.
constexpr uint32_t kSignalLockMilliseconds = 1000;

// Runs on the thread that took a fatal signal or SIGINT. When another thread keeps
// the lock, the quit procedures would race it: they are skipped.
bool SystemSignalHandle(int) {
    if (EnterCallbackWithin(kSignalLockMilliseconds) != kTSNoError) return false;
    _SystemQuitCallback();
    return true;
}

}  // namespace

TSError _MacOSInstallPatches() {
    if (!SystemMacOSXOrLater()) return kTSNoError;
    if (!gAtExitCalled) {
        if (!SysAtExitRegister(_SystemQuitCallback)) return kTSErrMemory;
        gAtExitCalled = 1;
    }
    if (!gSignalCalled) {
        if (int error = SysSignalsInstall(SystemSignalHandle)) return error;
        gSignalCalled = 1;
    }
    if (!gIdleTimerRef) {
        gIdleTimerUPP = _MacOSEventLoopTimer;
        gIdleTimerRef = SysPumpInstall(gIdleTimerUPP);
        if (!gIdleTimerRef) {
            gIdleTimerUPP = nullptr;
            return kTSErrFailed;
        }
    }
    return kTSNoError;
}

void _MacOSRemovePatches() {
    if (gIdleTimerRef) SysPumpRemove(gIdleTimerRef);
    gIdleTimerRef = nullptr;
    gIdleTimerUPP = nullptr;
    gAtExitCalled = 0;
}
