// The object set: an open-addressing set of 32-bit values with linear probing.
#include "tessera/core.h"

namespace {

constexpr uint32_t kEmpty = 0;
constexpr uint32_t kRemoved = 0xFFFFFFFFu;
constexpr uint32_t kRebuilding = 0xFFFFFFFFu;
constexpr uint32_t kFirstCapacity = 997;
// Probe lengths past which the next preflight rebuilds the table.
constexpr uint32_t kLongInsert = 16;
constexpr uint32_t kLongLookup = 18;
constexpr uint32_t kLongRemove = 17;

bool Storable(uint32_t value) { return value != kEmpty && value != kRemoved; }

void MarkLong(ObjectManager* set) { set->flag = (set->flag & ~0xFFu) | 1u; }

bool HoldsSingleSlot(const ObjectManager* set) { return set->table == &set->flag; }

uint64_t NextCapacity(const ObjectManager* set) {
    if (set->capacity < kFirstCapacity) return kFirstCapacity;
    if (set->count >= set->capacity / 4) return uint64_t(set->capacity) * 4 + 3;
    return set->capacity;
}

// Into a fresh table, which has no removed slots.
void Place(uint32_t* table, uint32_t capacity, uint32_t value) {
    uint32_t i = value % capacity;
    while (table[i] != kEmpty) i = i + 1 == capacity ? 0 : i + 1;
    table[i] = value;
}

// Probes at most every slot once: a table whose slots are all taken or removed
// has no empty slot to end the search.
int64_t Find(ObjectManager* set, uint32_t value, uint32_t* removedPassed) {
    *removedPassed = 0;
    uint32_t i = value % set->capacity;
    for (uint32_t probes = 0; probes < set->capacity; ++probes) {
        const uint32_t slot = set->table[i];
        if (slot == kEmpty) return -1;
        if (slot == kRemoved)
            ++*removedPassed;
        else if (slot == value)
            return i;
        i = i + 1 == set->capacity ? 0 : i + 1;
    }
    return -1;
}

}  // namespace

TSError ObjectManagerPreflight(ObjectManager* set) {
    if (!set) return kTSErrParam;
    if (set->capacity == 0) {
        set->table = &set->flag;
        set->capacity = 1;
    }
    if (set->flag == kRebuilding) return kTSNoError;
    if (!HoldsSingleSlot(set) && set->count < set->capacity / 4 && (set->flag & 0xFFu) == 0)
        return kTSNoError;

    const uint64_t capacity = NextCapacity(set);
    const uint64_t bytes = capacity * sizeof(uint32_t);
    // While the capacity is 1 the flag word is the only slot: keep its value.
    const uint32_t previousFlag = set->flag;
    const uint32_t* const oldTable = HoldsSingleSlot(set) ? &previousFlag : set->table;
    const uint32_t oldCapacity = set->capacity;

    set->flag = kRebuilding;
    auto* table = bytes <= UINT32_MAX ? static_cast<uint32_t*>(MemoryAllocateClear(uint32_t(bytes))) : nullptr;
    if (!table) {
        set->flag = previousFlag;
        return kTSErrMemory;
    }
    for (uint32_t i = 0; i < oldCapacity; ++i)
        if (Storable(oldTable[i])) Place(table, uint32_t(capacity), oldTable[i]);
    const bool freeOld = !HoldsSingleSlot(set);
    uint32_t* const replaced = set->table;
    set->table = table;
    set->capacity = uint32_t(capacity);
    set->flag = 0;
    if (freeOld) MemoryDeallocate(replaced);
    return kTSNoError;
}

void ObjectManagerInsert(ObjectManager* set, uint32_t value) {
    if (!set || set->capacity == 0 || !Storable(value)) return;
    uint32_t i = value % set->capacity;
    for (uint32_t passed = 0; passed < set->capacity; ++passed) {
        const uint32_t slot = set->table[i];
        if (slot == kEmpty || slot == kRemoved) {
            set->table[i] = value;
            ++set->count;
            if (passed > kLongInsert) MarkLong(set);
            return;
        }
        i = i + 1 == set->capacity ? 0 : i + 1;
    }
    // Full: only reachable when the preflight was skipped.
}

uint8_t ObjectManagerLookup(ObjectManager* set, uint32_t value) {
    if (!set || set->capacity == 0 || !Storable(value)) return 0;
    if (set->capacity == 1) return set->table[0] == value;
    uint32_t removed;
    const bool found = Find(set, value, &removed) >= 0;
    if (removed >= kLongLookup) MarkLong(set);
    return found;
}

uint8_t ObjectManagerRemove(ObjectManager* set, uint32_t value) {
    if (!set || set->capacity <= 1 || !Storable(value)) return 0;
    uint32_t removed;
    const int64_t at = Find(set, value, &removed);
    if (removed >= kLongRemove) MarkLong(set);
    if (at < 0) return 0;
    set->table[at] = kRemoved;
    --set->count;
    return 1;
}
