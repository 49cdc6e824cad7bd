// Host system facts: the answers Gestalt gave on the system the tools were written for.
#pragma once
#include <cstdint>

// The system version ("sysv"): a Mac OS X system, 10.4.
constexpr uint32_t kSysSystemVersion = 0x1040;

// Reads the system version; false when it cannot be read.
bool SysSystemVersion(uint32_t* version);
// The cooperative thread services ("thds" bit 0); absent here.
bool SysHasCooperativeThreads();
// True when the process runs with the administrator's (root's) effective user ID.
bool SysRunningAsAdmin();
// Gives the processor to another ready thread.
void SysThreadYield();
