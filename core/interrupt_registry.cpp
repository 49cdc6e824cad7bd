// Registry of live pool blocks, sorted by address, guarded by the global lock.
#include "core/interrupt_registry.h"

#include <algorithm>
#include <new>
#include <vector>

#include "core/locked_scope.h"

namespace {

// Never destroyed: pool calls may come from exit handlers after static destructors.
std::vector<PoolRange>& Ranges() {
    static auto* ranges = new std::vector<PoolRange>;
    return *ranges;
}

// Addresses of different blocks are ordered as integers.
bool Before(const PoolRange& r, const char* p) { return uintptr_t(r.begin) < uintptr_t(p); }

}  // namespace

bool RegistryAdd(InterruptPool* head, uint32_t size, InterruptPool* pool) {
    LockedScope lock;
    auto& ranges = Ranges();
    char* begin = reinterpret_cast<char*>(head);
    // The first range starting at or after begin; inserting there keeps the address order that
    // RegistryFind's binary search depends on.
    auto at = std::lower_bound(ranges.begin(), ranges.end(), begin, Before);
    try {
        ranges.insert(at, PoolRange{begin, begin + size, pool});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void RegistryRemovePool(InterruptPool* pool, void (*release)(char* begin)) {
    LockedScope lock;
    auto& ranges = Ranges();
    // Kept ranges slide down over the removed ones in one pass, so their order survives. release
    // runs with the lock held, before erase trims the leftover tail.
    auto kept = ranges.begin();
    for (auto& r : ranges) {
        if (r.pool == pool)
            release(r.begin);
        else
            *kept++ = r;
    }
    ranges.erase(kept, ranges.end());
}

const PoolRange* RegistryFind(const void* address) {
    LockedScope lock;
    auto& ranges = Ranges();
    const char* p = static_cast<const char*>(address);
    // The candidate is the range before the first one starting at or after p. With a block from
    // 0x1000 to 0x2000, addresses 0x1001 and 0x2000 find it, but 0x1000 itself looks at the range
    // before.
    auto after = std::lower_bound(ranges.begin(), ranges.end(), p, Before);
    if (after == ranges.begin()) return nullptr;
    const PoolRange& r = *(after - 1);
    return uintptr_t(p) <= uintptr_t(r.end) ? &r : nullptr;
}

bool RegistryIsPool(const InterruptPool* pool) {
    LockedScope lock;
    const char* head = reinterpret_cast<const char*>(pool);
    // One byte past the head, because RegistryFind does not match a block's own first address.
    const PoolRange* r = RegistryFind(head + 1);
    return r && r->pool == pool && r->begin == head;
}

uint32_t RegistryCount(const InterruptPool* pool) {
    LockedScope lock;
    uint32_t n = 0;
    for (const auto& r : Ranges()) n += r.pool == pool;
    return n;
}
