// Critical records: per-object exclusion, either an own recursive lock or,
// for a network provider, the global lock (notifiers run under it).
#include <cstring>

#include "core/lock.h"

namespace {

// Whether the per-thread depth exists yet (made by the first create) and each
// thread's depth of Critical records.
bool gCriticalIndexMade = false;
thread_local uint32_t tCriticalDepth = 0;

void MakeCriticalIndex() { __atomic_store_n(&gCriticalIndexMade, true, __ATOMIC_RELEASE); }

bool HasCriticalIndex() { return __atomic_load_n(&gCriticalIndexMade, __ATOMIC_ACQUIRE); }

}  // namespace

TSError CriticalCreate(Critical* critical) {
    if (!critical) return kTSErrParam;
    std::memset(critical, 0, sizeof *critical);
    critical->magic = kCriticalMagic;
    MakeCriticalIndex();
    if (MyCreateCriticalRegion(&critical->region) != 0) {
        CriticalDispose(critical);
        return kTSErrMemory;
    }
    return kTSNoError;
}

TSError CriticalCreateFromOTProvider(Critical* critical, ProviderRef provider) {
    if (!critical) return kTSErrParam;
    std::memset(critical, 0, sizeof *critical);
    MakeCriticalIndex();
    critical->magic = kCriticalMagic;
    critical->provider = provider;
    return kTSNoError;
}

void CriticalEnter(Critical* critical) {
    if (critical->region) {
        MyEnterCriticalRegion(critical->region, kTSWaitForever);
    } else {
        // The provider's notifier runs under the global lock, so holding it keeps
        // the notifier out. Every level takes the lock, so the record also
        // excludes other threads; nesting is only touched while it is held.
        critical->entered = AtomicEnterCritical() == 0 || critical->entered;
        critical->nesting = uint16_t(critical->nesting + 1);
    }
    ++tCriticalDepth;
}

void CriticalLeave(Critical* critical) {
    if (tCriticalDepth != 0) --tCriticalDepth;
    if (critical->region) {
        MyExitCriticalRegion(critical->region);
        return;
    }
    if (critical->nesting == 0) return;
    critical->nesting = uint16_t(critical->nesting - 1);
    if (critical->nesting == 0) critical->entered = 0;
    AtomicLeaveCritical();
}

TSError CriticalDispose(Critical* critical) {
    if (!critical) return kTSErrParam;
    if (critical->region && MyDeleteCriticalRegion(critical->region) != 0) return kTSErrState;
    // A provider record still entered holds levels of the global lock.
    if (!critical->region && critical->nesting != 0) return kTSErrState;
    std::memset(critical, 0, sizeof *critical);
    return kTSNoError;
}

uint8_t _ThreadCheckCritical() { return HasCriticalIndex() && tCriticalDepth != 0; }

void _ThreadResetCritical() {
    if (HasCriticalIndex()) tCriticalDepth = 0;
}
