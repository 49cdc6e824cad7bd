/*
 * Answers the override when it is nonzero, else sysconf's count, or 1 if that fails; relaxed
 * atomics suffice for one independent number.
 */
#include "platform/sys_processors.h"

#include <unistd.h>

namespace {

uint32_t gProcessorOverride = 0;

}  // namespace

uint32_t SysProcessorCount() {
    const uint32_t forced = __atomic_load_n(&gProcessorOverride, __ATOMIC_RELAXED);
    if (forced) return forced;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? uint32_t(online) : 1;
}

void SysSetProcessorCount(uint32_t count) { __atomic_store_n(&gProcessorOverride, count, __ATOMIC_RELAXED); }
