// Intrusive FIFOs edited under the global lock.
#include <cstring>

#include "core/locked_scope.h"

namespace {

// Head and count are read without the lock (the first test of QueueRemove,
// QueueIsEmpty, QueueGetCount), so every write of them is atomic.
QueueElement* LoadHead(const Queue* q) { return __atomic_load_n(&q->head, __ATOMIC_ACQUIRE); }
// The release pairs with LoadHead's acquire, so a thread that sees the new head without the lock
// also sees what was written before it.
void StoreHead(Queue* q, QueueElement* e) { __atomic_store_n(&q->head, e, __ATOMIC_RELEASE); }
uint32_t LoadCount(const Queue* q) { return __atomic_load_n(&q->count, __ATOMIC_RELAXED); }
void StoreCount(Queue* q, uint32_t n) { __atomic_store_n(&q->count, n, __ATOMIC_RELAXED); }

// Only forgets the elements: none is freed and their own links stay as they are, which lets
// QueueTransfer clear the source after relinking its chain.
void Clear(Queue* q) {
    StoreHead(q, nullptr);
    q->tail = nullptr;
    StoreCount(q, 0);
    q->spare = 0;
}

// Takes out the element after previous (the head when previous is null).
QueueElement* Unlink(Queue* q, QueueElement* previous, QueueElement* e) {
    if (previous)
        previous->next = e->next;
    else
        StoreHead(q, e->next);
    // Removing the only element leaves previous null, so the tail becomes null too and the next
    // QueueInsert sets the head again.
    if (q->tail == e) q->tail = previous;
    // A separate load and store lose no update, because writers hold the lock.
    StoreCount(q, LoadCount(q) - 1);
    e->next = nullptr;
    e->owner = nullptr;
    return e;
}

// The offset counts bytes from the start of the element, and four bytes from there must lie within
// it. memcpy reads the field whatever its alignment.
bool Matches(const QueueElement* e, int32_t mode, int32_t value, uint32_t offset) {
    int32_t field;
    std::memcpy(&field, reinterpret_cast<const char*>(e) + offset, sizeof field);
    if (mode == kQueueLookupEqual) return field == value;
    if (mode == kQueueLookupGreaterEqual) return field >= value;
    return field <= value;
}

}  // namespace

TSError QueueCreate(Queue* queue) {
    if (!queue) return kTSErrParam;
    LockedScope lock;
    if (lock.busy()) return kTSErrState;
    Clear(queue);
    return kTSNoError;
}

void QueueDispose(Queue* queue) {
    if (!queue) return;
    LockedScope lock;
    if (lock.busy()) return;
    Clear(queue);
}

// The element must not be in a queue already: its next link is overwritten, which would cut the
// chain it belongs to.
void QueueInsert(Queue* queue, QueueElement* element) {
    if (!queue || !element) return;
    LockedScope lock;
    if (lock.busy()) return;
    element->next = nullptr;
    element->owner = queue;
    if (queue->tail)
        queue->tail->next = element;
    else
        StoreHead(queue, element);
    queue->tail = element;
    StoreCount(queue, LoadCount(queue) + 1);
}

QueueElement* QueueRemove(Queue* queue) {
    if (!queue || !LoadHead(queue)) return nullptr;
    LockedScope lock;
    if (lock.busy()) return nullptr;
    // Loaded again, since another thread may have taken the last element between the unlocked test
    // and the lock.
    QueueElement* e = LoadHead(queue);
    return e ? Unlink(queue, nullptr, e) : nullptr;
}

QueueElement* QueueExtract(Queue* queue, QueueElement* element) {
    if (!queue || !element) return nullptr;
    LockedScope lock;
    if (lock.busy()) return nullptr;
    QueueElement* previous = nullptr;
    // The links run one way, so the walk carries the predecessor that Unlink needs. An element
    // that is not in this queue ends in null and stays untouched.
    for (QueueElement* e = LoadHead(queue); e; previous = e, e = e->next)
        if (e == element) return Unlink(queue, previous, e);
    return nullptr;
}

QueueElement* QueueLookup(Queue* queue, int32_t mode, int32_t value, uint32_t offset) {
    if (!queue || mode < kQueueLookupLessEqual || mode > kQueueLookupGreaterEqual) return nullptr;
    LockedScope lock;
    if (lock.busy()) return nullptr;
    QueueElement* previous = nullptr;
    for (QueueElement* e = LoadHead(queue); e; previous = e, e = e->next)
        if (Matches(e, mode, value, offset)) return Unlink(queue, previous, e);
    return nullptr;
}

// Held for the whole move, so no other thread sees the elements in between.
void QueueTransfer(Queue* destination, Queue* source) {
    // Moving a queue onto itself would link its tail to its own head and then clear it, losing the
    // elements.
    if (!destination || !source || destination == source) return;
    LockedScope lock;
    if (lock.busy()) return;
    QueueElement* first = LoadHead(source);
    if (!first) return;
    // Each moved element is visited to change its owner, so the cost grows with the source's
    // length; the chain itself is joined in one step.
    for (QueueElement* e = first; e; e = e->next) e->owner = destination;
    if (destination->tail)
        destination->tail->next = first;
    else
        StoreHead(destination, first);
    destination->tail = source->tail;
    StoreCount(destination, LoadCount(destination) + LoadCount(source));
    Clear(source);
}

// Taken without the lock, so the number may be out of date as soon as it is returned.
uint32_t QueueGetCount(Queue* queue) { return queue ? LoadCount(queue) : 0; }

uint8_t QueueIsEmpty(Queue* queue) { return !queue || LoadHead(queue) == nullptr; }

TSError QueueFill(Queue* queue, uint32_t number, uint32_t size) {
    if (!queue || size < sizeof(QueueElement)) return kTSErrParam;
    // A failed allocation keeps what was already queued: if the third of five fails, two elements
    // remain for the caller.
    for (uint32_t i = 0; i < number; ++i) {
        auto* e = static_cast<QueueElement*>(MemoryAllocate(size));
        if (!e) return kTSErrMemory;
        // Only the element header is zeroed; the bytes after it stay as MemoryAllocate left them.
        std::memset(e, 0, sizeof *e);
        QueueInsert(queue, e);
    }
    return kTSNoError;
}

// Each element must be a block of its own from the Memory allocator, as QueueFill makes them. The
// lock is taken anew for each removal, not held for the whole run.
void QueueEmpty(Queue* queue) {
    while (QueueElement* e = QueueRemove(queue)) MemoryDeallocate(e);
}
