/*
 * Provides two kinds of memory on top of malloc: fixed blocks, with their size stored in a header
 * before the returned pointer, and resizable handles. A handle is the address of the data pointer
 * inside its record, so storage can move while the handle stays valid. Two atomic switches serve
 * testing: one makes a chosen allocation fail, the other makes unlocked handles move on resize,
 * which exposes stale data pointers.
 */
#include "platform/sys_memory.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The header keeps the returned pointer on malloc's 16-byte alignment.
constexpr size_t kBlockHeader = 16;
// Smallest storage of a handle: its data pointer is never null, even when empty.
constexpr size_t kMinCapacity = 16;

std::atomic<uint32_t> gFailCountdown{0};
std::atomic<bool> gMoveOnResize{false};

// True when the failing-allocator switch says this allocation must fail.
bool InjectedFailure() {
    uint32_t n = gFailCountdown.load(std::memory_order_relaxed);
    while (n != 0) {
        // A failed exchange reloads n, so each count is used up by one caller. Starting from 3,
        // two calls pass, the third sees 1 and fails, and 0 then leaves the switch off.
        if (gFailCountdown.compare_exchange_weak(n, n - 1, std::memory_order_relaxed))
            return n == 1;
    }
    return false;
}

SysHandleRecord* Record(char** handle) { return SysHandleRecordOf(handle); }

// Moves the bytes to fresh storage of the given capacity; false when none is left.
bool MoveTo(SysHandleRecord* record, size_t capacity, uint32_t keep) {
    // The old storage is freed only after the copy, so on failure the record is untouched. keep
    // must fit both the old and the new storage.
    char* fresh = static_cast<char*>(std::malloc(capacity));
    if (!fresh) return false;
    std::memcpy(fresh, record->data, keep);
    std::free(record->data);
    record->data = fresh;
    record->capacity = capacity;
    return true;
}

// A locked handle may still grow within its capacity, since its bytes stay put; beyond that it
// fails. Growth counts as an allocation for the failure switch even when it fits.
bool Grow(SysHandleRecord* record, uint32_t size) {
    if (InjectedFailure()) return false;
    bool move = gMoveOnResize.load(std::memory_order_relaxed) && !record->locked;
    if (size <= record->capacity) {
        if (move) MoveTo(record, record->capacity, record->size);  // stays in place on failure
        return true;
    }
    if (record->locked) return false;
    // At least doubling keeps a loop of small appends linear.
    size_t wanted = std::max<size_t>(size, record->capacity * 2);
    // If the doubled size cannot be had, the exact size is tried: 17 bytes on a capacity of 16 ask
    // for 32, then 17.
    if (move) return MoveTo(record, wanted, record->size) || MoveTo(record, size, record->size);
    char* grown = static_cast<char*>(std::realloc(record->data, wanted));
    // A failed realloc leaves the old storage valid, which allows the second try.
    if (!grown) {
        wanted = size;
        grown = static_cast<char*>(std::realloc(record->data, wanted));
    }
    if (!grown) return false;
    record->data = grown;
    record->capacity = wanted;
    return true;
}

}  // namespace

void* SysBlockNew(uint32_t size, bool clear) {
    if (InjectedFailure()) return nullptr;
    size_t total = kBlockHeader + size;
    char* raw = static_cast<char*>(clear ? std::calloc(1, total) : std::malloc(total));
    if (!raw) return nullptr;
    // The size lies at the start of the header, where SysBlockGetSize reads it back. A block of
    // size 0 still has a non-null pointer.
    std::memcpy(raw, &size, sizeof size);
    return raw + kBlockHeader;
}

void SysBlockDispose(void* block) {
    if (block) std::free(static_cast<char*>(block) - kBlockHeader);
}

uint32_t SysBlockGetSize(const void* block) {
    if (!block) return 0;
    uint32_t size;
    std::memcpy(&size, static_cast<const char*>(block) - kBlockHeader, sizeof size);
    return size;
}

char** SysHandleNew(uint32_t size, bool clear) {
    if (InjectedFailure()) return nullptr;
    auto* record = static_cast<SysHandleRecord*>(std::malloc(sizeof(SysHandleRecord)));
    if (!record) return nullptr;
    size_t capacity = std::max<size_t>(size, kMinCapacity);
    record->data = static_cast<char*>(clear ? std::calloc(1, capacity) : std::malloc(capacity));
    if (!record->data) {
        std::free(record);
        return nullptr;
    }
    record->size = size;
    record->capacity = capacity;
    record->locked = 0;
    return &record->data;
}

void SysHandleDispose(char** handle) {
    if (!handle) return;
    // The data goes first, because the pointer to it lives in the record.
    std::free(Record(handle)->data);
    std::free(Record(handle));
}

// Only growth can fail, and then size and contents stay as they were. Added bytes are not cleared.
bool SysHandleSetSize(char** handle, uint32_t size) {
    SysHandleRecord* record = Record(handle);
    if (size == record->size) return true;
    if (size > record->size) {
        if (!Grow(record, size)) return false;
    } else if (!record->locked) {
        // With capacity 100, shrinking to 60 keeps the storage, 40 trims it to 40, and 5 trims it
        // to 16.
        size_t trimmed = std::max<size_t>(size, kMinCapacity);
        if (gMoveOnResize.load(std::memory_order_relaxed)) {
            MoveTo(record, trimmed, size);
        } else if (size < record->capacity / 2) {
            // Give back storage only when most of it is unused, so size swings stay cheap.
            if (char* shrunk = static_cast<char*>(std::realloc(record->data, trimmed))) {
                record->data = shrunk;
                record->capacity = trimmed;
            }
        }
    }
    record->size = size;
    return true;
}

// The storage changes owner without copying; the lock state stays with each handle.
void SysHandleExchange(char** a, char** b) {
    SysHandleRecord* x = Record(a);
    SysHandleRecord* y = Record(b);
    std::swap(x->data, y->data);
    std::swap(x->size, y->size);
    std::swap(x->capacity, y->capacity);
}

void SysMemoryFailAfter(uint32_t n) { gFailCountdown.store(n, std::memory_order_relaxed); }

void SysMemoryMoveOnResize(bool on) { gMoveOnResize.store(on, std::memory_order_relaxed); }
