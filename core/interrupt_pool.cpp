// The interrupt-time pool: first fit over two size classes of free blocks,
// splitting and merging, in memory blocks taken from the system only at idle time.
#include "core/interrupt_pool.h"

#include <cstring>

#include "core/interrupt_registry.h"
#include "tessera/internal/core.h"
#include "core/locked_scope.h"

namespace {

constexpr uint32_t kSmallLimit = 2048;
constexpr uint32_t kMinimumChunk = 4096;
// A block is split only when the rest can hold two headers.
constexpr uint32_t kSplitSlack = 2 * kBlockSpan - 1;
constexpr uint32_t kTinyBlock = 99;

void Shelve(InterruptPool* pool, InterruptBlock* b) {
    QueueInsert(b->size < kSmallLimit ? &pool->small : &pool->large, &b->element);
}

void MakeBlock(InterruptPool* pool, char* at, uint64_t piece) {
    auto* b = reinterpret_cast<InterruptBlock*>(at);
    std::memset(b, 0, kBlockSpan);
    b->pool = pool;
    b->requested = b->size = uint32_t(piece - kBlockSpan);
    b->magic = kInterruptMagic;
    Count(&pool->freeBytes, -int64_t(kBlockSpan));
    Count(&pool->overhead, kBlockSpan);
    Shelve(pool, b);
}

// Cuts [begin, end) into free blocks; the caller leaves room for one header.
void Divide(InterruptPool* pool, char* begin, char* end) {
    char* start = begin + ((16 - (uintptr_t(begin) & 15)) & 15);
    const uint64_t length = uint64_t(end - start);
    const uint64_t chunk = pool->chunk;
    const uint64_t piece = length >= chunk * 4 + 64 ? (chunk * 2 + 15) & ~uint64_t(15) : length;
    const uint64_t pieces = length / piece;
    for (uint64_t i = 0; i + 1 < pieces; ++i) MakeBlock(pool, start + i * piece, piece);
    MakeBlock(pool, start + (pieces - 1) * piece, length - (pieces - 1) * piece);
}

// First fit, comparing sizes unsigned. The caller holds the global lock.
InterruptBlock* FirstFit(Queue* q, uint32_t size) {
    for (QueueElement* e = q->head; e; e = e->next)
        if (BlockOf(e)->size >= size) return BlockOf(QueueExtract(q, e));
    return nullptr;
}

InterruptBlock* Take(InterruptPool* pool, uint32_t size) {
    InterruptBlock* b = size < kSmallLimit ? FirstFit(&pool->small, size) : nullptr;
    return b ? b : FirstFit(&pool->large, size);
}

bool ShouldMerge(const InterruptPool* pool, uint32_t a, uint32_t b) {
    const uint64_t sum = uint64_t(a) + b, chunk = pool->chunk;
    return sum < chunk || (sum < 2 * chunk && (a <= kTinyBlock || b <= kTinyBlock));
}

// The free queue that may hold the block right after b's data. Blocks tile
// their memory block, so a header that fits before its end is the next block's
// and its owner word says which queue to search; past the last block there is
// no header to read.
Queue* NeighbourQueue(InterruptPool* pool, InterruptBlock* b, QueueElement* after) {
    const PoolRange* r = RegistryFind(b);
    if (!r || uintptr_t(after) + kBlockSpan > uintptr_t(r->end)) return nullptr;
    Queue* owner = after->owner;
    return owner == &pool->small || owner == &pool->large ? owner : nullptr;
}

// Merges the free block with the free blocks right after its data. The
// neighbour is taken out of its free queue, so only a block really there merges.
void MergeForward(InterruptPool* pool, InterruptBlock* b) {
    for (;;) {
        auto* after = reinterpret_cast<QueueElement*>(DataOf(b) + b->size);
        Queue* q = NeighbourQueue(pool, b, after);
        QueueElement* e = q ? QueueExtract(q, after) : nullptr;
        if (!e) return;
        InterruptBlock* n = BlockOf(e);
        if (!ShouldMerge(pool, b->size, n->size)) {
            Shelve(pool, n);
            return;
        }
        b->size += n->size + kBlockSpan;
        b->requested = b->size;
        Count(&pool->overhead, -int64_t(kBlockSpan));
        Count(&pool->freeBytes, kBlockSpan);
        std::memset(n, 0, kBlockSpan);
    }
}

// Two passes over the small queue; blocks that grow past the small limit stay there.
void Recombine(InterruptPool* pool) {
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t n = QueueGetCount(&pool->small); n; --n) {
            QueueElement* e = QueueRemove(&pool->small);
            if (!e) break;
            MergeForward(pool, BlockOf(e));
            QueueInsert(&pool->small, e);
        }
    }
}

// The header in front of a pointer into a live pool, with the pool that holds
// it; the caller holds the global lock.
InterruptBlock* FindBlock(void* pointer, InterruptPool** pool) {
    if (!pointer || uintptr_t(pointer) % 16 != 0) return nullptr;
    const PoolRange* r = RegistryFind(pointer);
    if (!r) return nullptr;
    char* header = static_cast<char*>(pointer) - kBlockSpan;
    if (uintptr_t(header) < uintptr_t(r->begin) + HeadOverhead(r->begin)) return nullptr;
    auto* b = reinterpret_cast<InterruptBlock*>(header);
    if (b->magic != kInterruptMagic) return nullptr;
    *pool = r->pool;
    return b;
}

bool FitsHeadAndBlock(const void* block, uint32_t size) {
    return uint64_t(HeadOverhead(block)) + kBlockSpan <= size;
}

void Release(char* begin) { MemoryDeallocate(begin); }

}  // namespace

InterruptPool* InterruptPreflight(uint32_t size, uint32_t chunk) {
    if (uint64_t(size) < uint64_t(kPoolHeadSpan) + kBlockSpan) return nullptr;
    auto* block = static_cast<char*>(MemoryAllocate(size));
    if (!block) return nullptr;
    if (!FitsHeadAndBlock(block, size)) {
        MemoryDeallocate(block);
        return nullptr;
    }
    auto* pool = reinterpret_cast<InterruptPool*>(block);
    std::memset(pool, 0, sizeof *pool);
    QueueCreate(&pool->small);
    QueueCreate(&pool->large);
    QueueCreate(&pool->used);
    QueueCreate(&pool->scratch);
    const uint32_t head = HeadOverhead(block);
    pool->freeBytes = size - head;
    pool->overhead = head;
    pool->total = size;
    pool->chunk = chunk > kMinimumChunk ? chunk : kMinimumChunk;

    LockedScope lock;
    if (!RegistryAdd(pool, size, pool)) {
        MemoryDeallocate(block);
        return nullptr;
    }
    Divide(pool, block + head, block + size);
    return pool;
}

void InterruptPostflight(InterruptPool* pool) {
    if (!pool) return;
    LockedScope lock;
    if (RegistryIsPool(pool)) RegistryRemovePool(pool, Release);
}

TSError InterruptReplenish(InterruptPool* pool, uint32_t size) {
    if (!pool || uint64_t(size) < uint64_t(kPoolHeadSpan) + kBlockSpan) return kTSErrParam;
    {
        LockedScope lock;
        if (!RegistryIsPool(pool) || uint64_t(Read(&pool->total)) + size > UINT32_MAX) return kTSErrParam;
    }
    auto* block = static_cast<char*>(MemoryAllocate(size));
    if (!block) return kTSErrMemory;
    if (!FitsHeadAndBlock(block, size)) {
        MemoryDeallocate(block);
        return kTSErrParam;
    }
    auto* extension = reinterpret_cast<InterruptPool*>(block);
    std::memset(extension, 0, sizeof *extension);
    extension->parent = pool;

    LockedScope lock;
    // Checked again: the pool may have been freed or grown while memory was taken.
    if (!RegistryIsPool(pool) || uint64_t(pool->total) + size > UINT32_MAX) {
        MemoryDeallocate(block);
        return kTSErrParam;
    }
    if (!RegistryAdd(extension, size, pool)) {
        MemoryDeallocate(block);
        return kTSErrMemory;
    }
    Count(&pool->busy, 1);
    extension->extension = pool->extension;
    pool->extension = extension;
    const uint32_t head = HeadOverhead(block);
    Count(&pool->freeBytes, int64_t(size) - head);
    Count(&pool->overhead, head);
    Count(&pool->total, size);
    Divide(pool, block + head, block + size);
    Recombine(pool);
    Count(&pool->busy, -1);
    return kTSNoError;
}

// The whole operation runs under the global lock, so a callback context and the
// game's thread may use one pool at once.
void* InterruptAllocate(InterruptPool* pool, uint32_t size) {
    if (!pool) return nullptr;
    LockedScope lock;
    if (lock.busy()) return nullptr;
    Count(&pool->busy, 1);
    InterruptBlock* b = Take(pool, size);
    // A request of half the free bytes or more is refused before recombining.
    if (!b && size < pool->freeBytes / 2) {
        Recombine(pool);
        b = Take(pool, size);
    }
    if (b) {
        b->requested = size;
        if (b->size - size > kSplitSlack) {
            const uint32_t rounded = RoundUp16(size);
            Divide(pool, DataOf(b) + rounded, DataOf(b) + b->size);
            b->size = rounded;
        }
        Count(&pool->freeBytes, -int64_t(b->size));
        Count(&pool->usedBytes, b->size);
        QueueInsert(&pool->used, &b->element);
    }
    Count(&pool->busy, -1);
    return b ? DataOf(b) : nullptr;
}

void InterruptDeallocate(void* pointer) {
    LockedScope lock;
    if (lock.busy()) return;
    InterruptPool* pool = nullptr;
    InterruptBlock* b = FindBlock(pointer, &pool);
    if (!b || b->pool != pool) return;
    Count(&pool->busy, 1);
    if (QueueExtract(&pool->used, &b->element)) {
        b->requested = b->size;
        Count(&pool->usedBytes, -int64_t(b->size));
        Count(&pool->freeBytes, b->size);
        MergeForward(pool, b);
        Shelve(pool, b);
    }
    Count(&pool->busy, -1);
}

uint32_t InterruptFreeMemory(InterruptPool* pool) { return pool ? Read(&pool->freeBytes) : 0; }

uint32_t InterruptUsedMemory(InterruptPool* pool) { return pool ? Read(&pool->usedBytes) : 0; }

InterruptBlock* _InterruptLookup(void* pointer) {
    LockedScope lock;
    InterruptPool* pool = nullptr;
    return FindBlock(pointer, &pool);
}
