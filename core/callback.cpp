// Callback contexts: a per-thread depth, optionally holding the global lock.
#include "core/callback.h"

#include "core/lock.h"

namespace {

thread_local uint32_t tCallbackDepth = 0;

// Without the per-thread storage (the platform is closed) there is no depth to keep.
bool HasDepthStorage() { return __atomic_load_n(&gInterruptIndex, __ATOMIC_ACQUIRE) != 0xFFFFFFFFu; }

void RaiseDepth() {
    if (HasDepthStorage()) ++tCallbackDepth;
}

}  // namespace

uint32_t CallbackDepth() { return HasDepthStorage() ? tCallbackDepth : 0; }

TSError EnterCallbackWithin(uint32_t timeoutMilliseconds) {
    RaiseDepth();
    MyCriticalRegion* lock = GlobalLock();
    return lock ? MyEnterCriticalRegion(lock, timeoutMilliseconds) : kTSNoError;
}

TSError SystemEnterCallback(uint8_t lock) {
    if (lock) return EnterCallbackWithin(kTSWaitForever);
    RaiseDepth();
    return kTSNoError;
}

void SystemLeaveCallback(uint8_t lock) {
    if (lock) {
        if (MyCriticalRegion* region = GlobalLock()) MyExitCriticalRegion(region);
    }
    if (HasDepthStorage() && tCallbackDepth != 0) --tCallbackDepth;
}

uint8_t SystemCheckCallback() { return CallbackDepth() != 0; }

TSError SystemEnterInterrupt() { return SystemEnterCallback(1); }

void SystemLeaveInterrupt() { SystemLeaveCallback(1); }

uint8_t SystemCheckInterrupt() { return SystemCheckCallback(); }
