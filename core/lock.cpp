// The recursive lock and the global lock built on it.
#include "core/lock.h"

#include <new>

#include "platform/sys_thread.h"
#include "tessera/core.h"
#include "tessera/internal/core.h"

// Owner and count are read by threads that do not hold the lock (the owner test
// of a re-entry, _AtomicCheckCritical), so both are atomic words.
struct MyCriticalRegion {
    uintptr_t owner;
    uint32_t count;
    SysSemaphore* semaphore;
};

MyCriticalRegion* gMPCritical = nullptr;

namespace {

uintptr_t LoadOwner(const MyCriticalRegion* r) { return __atomic_load_n(&r->owner, __ATOMIC_ACQUIRE); }

}  // namespace

int32_t MyCreateCriticalRegion(MyCriticalRegion** region) {
    if (!region) return kTSLockErrParam;
    *region = nullptr;
    auto* r = new (std::nothrow) MyCriticalRegion{};
    if (!r) return kTSLockErrMemory;
    r->semaphore = SysSemaphoreCreate(true);
    if (!r->semaphore) {
        delete r;
        return kTSLockErrMemory;
    }
    *region = r;
    return 0;
}

int32_t MyDeleteCriticalRegion(MyCriticalRegion* region) {
    if (!region) return kTSLockErrParam;
    if (LoadOwner(region) != 0 && __atomic_load_n(&region->count, __ATOMIC_ACQUIRE) != 0)
        return kTSLockErrNotOwner;
    SysSemaphoreDelete(region->semaphore);
    delete region;
    return 0;
}

int32_t MyEnterCriticalRegion(MyCriticalRegion* region, uint32_t timeoutMilliseconds) {
    if (!region) return kTSLockErrParam;
    const uintptr_t self = SysThreadId();
    if (LoadOwner(region) == self) {
        __atomic_add_fetch(&region->count, 1u, __ATOMIC_RELAXED);
        return 0;
    }
    if (!SysSemaphoreWait(region->semaphore, timeoutMilliseconds)) return kTSLockErrTimeout;
    __atomic_store_n(&region->count, 1u, __ATOMIC_RELAXED);
    __atomic_store_n(&region->owner, self, __ATOMIC_RELEASE);
    return 0;
}

int32_t MyExitCriticalRegion(MyCriticalRegion* region) {
    if (!region) return kTSLockErrParam;
    if (LoadOwner(region) != SysThreadId() || __atomic_load_n(&region->count, __ATOMIC_RELAXED) == 0)
        return kTSLockErrNotOwner;
    if (__atomic_sub_fetch(&region->count, 1u, __ATOMIC_RELAXED) == 0) {
        __atomic_store_n(&region->owner, uintptr_t(0), __ATOMIC_RELEASE);
        SysSemaphoreSignal(region->semaphore);
    }
    return 0;
}

int32_t MyCheckCriticalRegion(MyCriticalRegion* region, uint32_t* count) {
    if (!region || !count) return kTSLockErrParam;
    *count = LoadOwner(region) == SysThreadId() ? __atomic_load_n(&region->count, __ATOMIC_RELAXED) : 0;
    return 0;
}

MyCriticalRegion* GlobalLock() { return __atomic_load_n(&gMPCritical, __ATOMIC_ACQUIRE); }

void SetGlobalLock(MyCriticalRegion* region) { __atomic_store_n(&gMPCritical, region, __ATOMIC_RELEASE); }

namespace {

// Set on a thread that must never wait for the global lock (it holds a lock that a holder
// of the global lock may be waiting for): entering then tries once.
thread_local uint8_t tTryOnly = 0;

}  // namespace

uint8_t _AtomicSetTryOnly(uint8_t tryOnly) {
    const uint8_t previous = tTryOnly;
    tTryOnly = tryOnly;
    return previous;
}

int32_t AtomicEnterCritical() {
    MyCriticalRegion* lock = GlobalLock();
    if (!lock) return kTSLockErrParam;
    return MyEnterCriticalRegion(lock, tTryOnly ? 0 : kTSWaitForever);
}

int32_t AtomicLeaveCritical() {
    MyCriticalRegion* lock = GlobalLock();
    return lock ? MyExitCriticalRegion(lock) : kTSLockErrParam;
}

uint8_t _AtomicCheckCritical() {
    MyCriticalRegion* lock = GlobalLock();
    uint32_t count = 0;
    return lock && MyCheckCriticalRegion(lock, &count) == 0 && count != 0;
}
