// Session elements: datagram network queue elements of 1492 bytes, each followed in the
// same block by its packet info, allocated at idle time and returned to the free queue.
#include <cstring>

#include "tessera/internal/core.h"
#include "tessera/internal/session.h"

namespace {

// Manages the session's stock of elements. Blocks are allocated only outside callbacks, counted in
// elementCount against a fixed limit, and then circulate: freeing clears the packet info and puts
// the element back in the free queue, never back to the system. Idle decides how many to add, from
// an explicit request, growth in members or a shortage. Callback code that runs short sets
// NT_FLAG_REFILL and leaves the allocation to Idle.
constexpr uint32_t kInfoOffset = (uint32_t(sizeof(DatagramElement)) + kNTDatagramMax + 7u) & ~7u;

// One allocation holds both parts. The info offset is rounded up to a multiple of 8, so 1601 bytes
// in front would put it at 1608.
NetworkQueueElement* MakeElement() {
    auto* block = static_cast<uint8_t*>(MemoryAllocateClear(kInfoOffset + uint32_t(sizeof(NT_PacketInfo))));
    if (!block) return nullptr;
    auto* element = reinterpret_cast<DatagramElement*>(block);
    element->capacity = kNTDatagramMax;
    element->element.user = reinterpret_cast<uintptr_t>(block + kInfoOffset);
    return &element->element;
}

// Only the info is zeroed; the payload bytes stay until they are overwritten.
void ClearInfo(NetworkQueueElement* element) {
    if (NT_PacketInfo* info = _NT_ElementInfo(element)) std::memset(info, 0, sizeof(NT_PacketInfo));
}

}  // namespace

extern "C" {

TS_API TSError _NT_SessionRefillNetwork(NT_Session* session, uint32_t count) {
    // Nothing allocates at callback time: the shortage waits for the next idle call.
    if (gInterruptCount != 0 || SystemCheckCallback()) {
        AtomicMaskApply(&session->flags, NT_FLAG_REFILL);
        return kNTErrNoElement;
    }
    TSError error = kTSNoError;
    // Makes at least count elements and goes on while the free queue is empty, so a count of 0
    // still adds one when there is none.
    for (uint32_t made = 0; made < count || QueueIsEmpty(&session->freeQueue); ++made) {
        // The count covers every element made, including those waiting in other queues.
        if (session->elementCount >= kNTElementLimit) {
            // Growth driven by traffic the game does not take stops here.
            _NT_LatencyCountData(&session->latency.errors, 1, _NT_SessionTimerStamp(session));
            error = kTSErrMemory;
            break;
        }
        NetworkQueueElement* element = MakeElement();
        if (!element) {
            error = kTSErrMemory;
            break;
        }
        ++session->elementCount;
        QueueInsert(&session->freeQueue, &element->header);
    }
    // A partial refill also clears the flag, as long as something is free.
    if (count != 0 && !QueueIsEmpty(&session->freeQueue)) AtomicMaskClear(&session->flags, NT_FLAG_REFILL);
    return error;
}

// Null is accepted, which lets callers that have handed their element on free unconditionally. The
// info is cleared before the insert, because a queued element may be taken at once.
TS_API void _NT_SessionFreeElement(NT_Session* session, NetworkQueueElement* element) {
    if (!element) return;
    ClearInfo(element);
    QueueInsert(&session->freeQueue, &element->header);
}

TS_API void _NT_SessionFreeQueue(NT_Session* session, Queue* queue) {
    while (auto* element = reinterpret_cast<NetworkQueueElement*>(QueueRemove(queue)))
        _NT_SessionFreeElement(session, element);
}

// Frees the whole queue, or only what came from one member, with scratch holding the elements
// while they are sorted.
TS_API void _NT_SessionReclaimQueue(NT_Session* session, Queue* queue, Queue* scratch, uint8_t all,
                                    uint16_t member) {
    if (all) {
        _NT_SessionFreeQueue(session, queue);
        return;
    }
    // Keeps others from seeing the queue while its elements are in scratch.
    AtomicEnterCritical();
    QueueTransfer(scratch, queue);
    while (auto* element = reinterpret_cast<NetworkQueueElement*>(QueueRemove(scratch))) {
        const NT_PacketInfo* info = _NT_ElementInfo(element);
        // The valid bit matters: cleared info reads as member 0, and without this test reclaiming
        // member 0 would take those elements too.
        if (info && (info->infoFlags & (1u << kNTInfoMemberValid)) && info->member == member)
            _NT_SessionFreeElement(session, element);
        else
            QueueInsert(queue, &element->header);
    }
    AtomicLeaveCritical();
}

TS_API void _NT_SessionIdle(NT_Session* session) {
    // Raw datagrams the game does not take within four idle calls are dropped.
    if (QueueIsEmpty(&session->rawQueue)) {
        session->rawIdleCount = 0;
    } else if (session->rawIdleCount++ >= 3) {
        _NT_SessionFreeQueue(session, &session->rawQueue);
        // Without this, the next raw datagram would not be announced.
        AtomicMaskClear(&session->flags, NT_FLAG_RAWEVENT);
        session->rawIdleCount = 0;
    }
    uint32_t amount = 0;
    uint32_t* slots = session->tolerance.slots;
    AtomicEnterCritical();
    const uint16_t members = session->memberCount;
    if (session->refillPending != 0) {
        amount = session->refillPending;
        // Read and zeroed inside the critical section, so a pending amount is used once.
        session->refillPending = 0;
    } else if (members > session->refillMembers) {
        // Keeps the highest member count seen, so members who leave and return cause no new
        // growth.
        session->refillMembers = members;
        amount = slots[kNTTolPacketReserve] + slots[kNTTolRequestReserve];
    } else if (AtomicMaskTest(&session->flags, NT_FLAG_REFILL) ||
               QueueGetCount(&session->freeQueue) <= session->elementCount / 4) {
        // Each shortage raises the reserves by one up to the limit. A shortage is the flag, or a
        // quarter or less free: 10 of 40 counts.
        if (slots[kNTTolPacketReserve] < kNTReserveLimit) ++slots[kNTTolPacketReserve];
        if (slots[kNTTolRequestReserve] < kNTReserveLimit) ++slots[kNTTolRequestReserve];
        // With refillMembers at 3 this asks for 10.
        amount = session->refillMembers * 2u + 4u;
    }
    AtomicLeaveCritical();
    // Allocates after the critical section has ended, so the section stays short.
    if (amount) _NT_SessionRefillNetwork(session, amount);
    _NT_SessionAddressList(session);
}

}  // extern "C"
