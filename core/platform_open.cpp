// Start-up and shut-down of the runtime, the quit run and the system-version queries.
#include "core/platform_open.h"

#include "core/callback.h"
#include "core/idle_quit.h"
#include "core/lock.h"
#include "core/timer.h"
#include "platform/sys_clock.h"
#include "platform/sys_system.h"

uint8_t gPlatformOpen = 0;
uint8_t gMacOSXOrLater = 0;
uint8_t gHasThreads = 0;
uint32_t gInterruptIndex = 0xFFFFFFFFu;
int32_t gInterruptCount = 0;
uint64_t gPlatformTime = 0;
uint32_t gRandomSeed = 0;
uint32_t gLastIdle = 0;
uint8_t gIdlePatch = 0;
uint8_t gAtExitCalled = 0;
uint8_t gSignalCalled = 0;
void* gIdleTimerRef = nullptr;
void (*gIdleTimerUPP)(void) = nullptr;

namespace {

constexpr uint32_t kNoDepthStorage = 0xFFFFFFFFu;
// There is no task storage to allocate: the depth is thread_local, and any other
// value than kNoDepthStorage says it may be used.
constexpr uint32_t kDepthStorage = 1;
constexpr uint32_t kFirstSupportedVersion = 0x700;
constexpr uint32_t kFirstMacOSXVersion = 0x1000;

bool gQuitRunning = false;

uint32_t RotateLeft(uint32_t value, uint32_t bits) {
    bits &= 31u;
    return bits ? (value << bits) | (value >> (32u - bits)) : value;
}

// The per-thread depth storage and the global lock go together.
void ReleaseDepthAndLock() {
    __atomic_store_n(&gInterruptIndex, kNoDepthStorage, __ATOMIC_RELEASE);
    if (MyCriticalRegion* lock = GlobalLock()) {
        SetGlobalLock(nullptr);
        MyDeleteCriticalRegion(lock);
    }
}

}  // namespace

TSError PlatformOpen() {
    if (gPlatformOpen) return kTSNoError;
    uint32_t version = 0;
    if (!SysSystemVersion(&version)) return kTSErrFailed;
    if (version < kFirstSupportedVersion) return kTSErrUnsupported;
    if (version >= kFirstMacOSXVersion) gMacOSXOrLater = 1;

    MyCriticalRegion* lock = nullptr;
    if (MyCreateCriticalRegion(&lock) != 0) return kTSErrMemory;
    SetGlobalLock(lock);
    __atomic_store_n(&gInterruptIndex, kDepthStorage, __ATOMIC_RELEASE);
    if (SysHasCooperativeThreads()) gHasThreads = 1;

    gPlatformOpen = 1;
    __atomic_store_n(&gPlatformTime, SysClockMilliseconds() - 1000u, __ATOMIC_RELAXED);
    gRandomSeed = RotateLeft(uint32_t(SysClockMicroseconds()), SysTickCount() & 31u);

    if (TSError error = _EncodingPreflight()) {
        PlatformClose();
        // Failing before its quit procedure was registered, the quit run had nothing
        // to do, so what this start-up made is undone here.
        ReleaseDepthAndLock();
        return error;
    }
    return kTSNoError;
}

void PlatformClose() {
    if (!gPlatformOpen) return;
    _SystemQuitCallback();
    gPlatformOpen = 0;
}

uint8_t IsPlatformOpen() { return gPlatformOpen; }

uint8_t SystemMacOSXOrLater() {
    if (gPlatformOpen) return gMacOSXOrLater;
    uint32_t version = 0;
    return SysSystemVersion(&version) && version >= kFirstMacOSXVersion;
}

uint8_t SystemRunningAsAdmin() { return SysRunningAsAdmin(); }

void _SystemQuitCallback() {
    // A quit procedure that ends the process comes back here through the exit handler.
    if (gQuitRunning) return;
    // After a completed run the exit handler counts as unregistered.
    if (!gAtExitCalled) return;
    gQuitRunning = true;
    gInterruptCount = 0;

    // The signal path arrives inside its own callback context, holding the lock.
    while (CallbackDepth() != 0) SystemLeaveCallback(1);

    QuitProc proc = nullptr;
    while (TakeLastQuitProc(&proc)) {
        if (proc) proc();
    }
    TimerStopCallbackThread();

    ReleaseDepthAndLock();
    _MacOSRemovePatches();
    gQuitRunning = false;
}
