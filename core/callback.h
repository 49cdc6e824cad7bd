// Internal access to the calling thread's callback depth.
#pragma once
#include <cstdint>

#include "tessera/core.h"

// The calling thread's callback depth (0 outside every callback context).
uint32_t CallbackDepth();
// SystemEnterCallback(true) with a bounded wait for the global lock: the depth goes up
// either way; the result is the lock's (a timeout when another thread keeps it).
TSError EnterCallbackWithin(uint32_t timeoutMilliseconds);
