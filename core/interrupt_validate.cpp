// The pool's validator: walks the chain of heads and every queue in place
// under the global lock, reading only addresses inside the pool's own blocks.
#include "core/interrupt_pool.h"
#include "core/interrupt_registry.h"
#include "core/locked_scope.h"

namespace {

struct Tally {
    uint64_t overhead = 0;
    uint64_t freeSum = 0;
    uint64_t usedSum = 0;
};

// The header and its data lie after the head of one of the pool's blocks.
bool InsidePool(const InterruptPool* pool, const QueueElement* e) {
    if (uintptr_t(e) % 16 != 0) return false;
    const PoolRange* r = RegistryFind(e);
    if (!r || r->pool != pool) return false;
    const uintptr_t first = uintptr_t(r->begin) + HeadOverhead(r->begin);
    return uintptr_t(e) >= first && uintptr_t(e) + kBlockSpan <= uintptr_t(r->end);
}

bool DataInside(const InterruptBlock* b) {
    const PoolRange* r = RegistryFind(b);
    return uintptr_t(b) + kBlockSpan + uint64_t(b->size) <= uintptr_t(r->end);
}

bool CheckChain(InterruptPool* pool, Tally* tally) {
    const uint32_t registered = RegistryCount(pool);
    uint32_t heads = 0;
    for (InterruptPool* h = pool; h; h = h->extension) {
        const PoolRange* r = RegistryFind(reinterpret_cast<char*>(h) + 1);
        if (++heads > registered || !r || r->pool != pool || r->begin != reinterpret_cast<char*>(h))
            return false;
        if (h != pool && h->parent != pool) return false;
        tally->overhead += HeadOverhead(h);
    }
    return heads == registered;
}

// At most count elements, each checked before its link is followed.
bool CheckQueue(InterruptPool* pool, Queue* q, bool free, Tally* tally) {
    const uint32_t count = q->count;
    uint32_t seen = 0;
    QueueElement* last = nullptr;
    for (QueueElement* e = q->head; e; e = e->next) {
        if (seen == count || !InsidePool(pool, e)) return false;
        const InterruptBlock* b = BlockOf(e);
        if (b->magic != kInterruptMagic || b->pool != pool || e->owner != q || !DataInside(b)) return false;
        if (free ? b->requested != b->size : b->size < b->requested) return false;
        (free ? tally->freeSum : tally->usedSum) += b->size;
        tally->overhead += kBlockSpan;
        ++seen;
        last = e;
    }
    return seen == count && last == q->tail;
}

bool CheckPool(InterruptPool* pool) {
    Tally tally;
    if (!CheckChain(pool, &tally)) return false;
    if (!CheckQueue(pool, &pool->small, true, &tally) || !CheckQueue(pool, &pool->large, true, &tally) ||
        !CheckQueue(pool, &pool->used, false, &tally))
        return false;
    // Counters match only while no other operation is half-way.
    if (Read(&pool->busy) != 1) return true;
    return pool->usedBytes == tally.usedSum && pool->freeBytes == tally.freeSum &&
           pool->overhead == tally.overhead &&
           uint64_t(pool->usedBytes) + pool->freeBytes + pool->overhead == pool->total;
}

}  // namespace

TSError InterruptValidate(InterruptPool* pool) {
    if (!pool) return kTSErrParam;
    LockedScope lock;
    if (!RegistryIsPool(pool)) return kTSErrFailed;
    Count(&pool->busy, 1);
    const bool sound = CheckPool(pool);
    Count(&pool->busy, -1);
    return sound ? kTSNoError : kTSErrFailed;
}
