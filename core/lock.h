// Internal access to the global lock for the rest of the core.
#pragma once
#include "tessera/core.h"
#include "tessera/internal/core.h"

// gMPCritical, read and written atomically: threads of the library read it
// while the game's thread creates and deletes it.
MyCriticalRegion* GlobalLock();
void SetGlobalLock(MyCriticalRegion* region);
