/*
 * Answers from fixed values, except the user ID check and yield, which ask the kernel.
 */
#include "platform/sys_system.h"

#include <sched.h>
#include <unistd.h>

bool SysSystemVersion(uint32_t* version) {
    *version = kSysSystemVersion;
    return true;
}

bool SysHasCooperativeThreads() { return false; }

bool SysRunningAsAdmin() { return geteuid() == 0; }

void SysThreadYield() { sched_yield(); }
