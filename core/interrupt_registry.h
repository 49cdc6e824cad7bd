// The live interrupt-time pools: the memory blocks of every pool head and
// extension, so that a pointer is trusted only inside one of them.
#pragma once
#include <cstdint>

#include "tessera/core.h"

struct PoolRange {
    char* begin;         // the head's memory block
    char* end;
    InterruptPool* pool; // the pool that owns its blocks
};

// All take the global lock. False when memory runs out.
bool RegistryAdd(InterruptPool* head, uint32_t size, InterruptPool* pool);
// Unregisters every block of the pool, first to last, and hands each to release.
void RegistryRemovePool(InterruptPool* pool, void (*release)(char* begin));
// The block holding the address, counting its end as inside (a data pointer
// of an empty last block sits there); null when no live pool holds it. The
// record stays valid while the caller holds the global lock.
const PoolRange* RegistryFind(const void* address);
// Whether the pointer is the head of a live pool (not of an extension).
bool RegistryIsPool(const InterruptPool* pool);
// The number of registered blocks of the pool, 0 when it is not a live pool.
uint32_t RegistryCount(const InterruptPool* pool);
