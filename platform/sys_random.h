// Unpredictable words from the system's random source, for tokens that peers must not guess.
#pragma once
#include <cstdint>

// A random word from the kernel's generator; any thread. Never 0.
uint32_t SysRandom32();
