// The number of processors, as Multiprocessing Services reported it.
#pragma once
#include <cstdint>

// Processors online (at least 1), or the count a test set.
uint32_t SysProcessorCount();
// Test hook: makes SysProcessorCount answer count; 0 gives the real count back.
void SysSetProcessorCount(uint32_t count);
