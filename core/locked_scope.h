// Holds the global lock for a scope. Before the platform opens there is no lock
// to take and the scope runs unguarded, as the atomics do.
#pragma once
#include "tessera/core.h"

struct LockedScope {
    LockedScope() { AtomicEnterCritical(); }
    ~LockedScope() { AtomicLeaveCritical(); }
    LockedScope(const LockedScope&) = delete;
    LockedScope& operator=(const LockedScope&) = delete;
};
