// Holds the global lock for a scope. Before the platform opens there is no lock
// to take and the scope runs unguarded, as the atomics do.
#pragma once
#include "tessera/core.h"

// On a thread that only tries the lock, busy() tells that it was not taken: the scope must
// then leave the guarded data alone.
struct LockedScope {
    LockedScope() : result_(AtomicEnterCritical()) {}
    ~LockedScope() {
        if (!busy()) AtomicLeaveCritical();
    }
    bool busy() const { return result_ == kTSLockErrTimeout; }
    LockedScope(const LockedScope&) = delete;
    LockedScope& operator=(const LockedScope&) = delete;

private:
    int32_t result_;
};
