// Session records: creation, recycling and disposal, member records, the session's
// identifier and clock, and the bracket around every callback-time entry.
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "session/byte_order.h"
#include "tessera/internal/session.h"

using namespace session;

NT_Session* gNT_SessionList = nullptr;

namespace {

// Clears the fields of a record from first up to (not including) end.
void ClearRange(NT_Session* session, size_t first, size_t end) {
    // Works by position: a field placed between the two offsets is wiped with them, so the order
    // of fields in NT_Session matters to Recycle.
    std::memset(reinterpret_cast<uint8_t*>(session) + first, 0, end - first);
}

}  // namespace

extern "C" {

TS_API NT_Member* _NT_SessionMemberAt(NT_Session* session, uint32_t index) {
    // Tests the index against the size of the array only; whether the slot belongs to a valid
    // member is for validMask to say. Callers pass unchecked indices and rely on the null.
    if (!session || !session->members || index >= session->allocatedMembers) return nullptr;
    return &session->members[index];
}

TS_API TSError _NT_SessionCreate(NT_Session** out, uintptr_t refcon, NT_EventProc eventProc,
                                 NT_ProblemProc problemProc) {
    auto* session = static_cast<NT_Session*>(MemoryAllocateClear(sizeof(NT_Session)));
    *out = session;
    if (!session) return kTSErrMemory;
    session->eventProc = eventProc;
    session->problemProc = problemProc;
    session->refcon = refcon;
    AtomicEnterCritical();
    session->next = gNT_SessionList;
    gNT_SessionList = session;
    AtomicLeaveCritical();
    return kTSNoError;
}

TS_API TSError _NT_SessionRecycle(NT_Session* session) {
    _NT_SessionEnterCallback(session);
    // What lies from endpoint up to packetQueue survives, as does what precedes currentEvent. The
    // field critical has to be among the survivors, because Leave below must release the lock that
    // Enter took.
    ClearRange(session, offsetof(NT_Session, currentEvent), offsetof(NT_Session, endpoint));
    ClearRange(session, offsetof(NT_Session, packetQueue), sizeof(NT_Session));
    session->flags = 1u << NT_FLAG_STOPPED;
    // The elements kept still count toward the session's limit.
    session->elementCount = QueueGetCount(&session->freeQueue) + QueueGetCount(&session->sentQueue) +
                            QueueGetCount(&session->receivedQueue);
    _NT_SessionLeaveCallback(session);
    return kTSNoError;
}

TS_API TSError _NT_SessionDispose(NT_Session* session) {
    AtomicEnterCritical();
    // The loop walks the pointers that lead to each record, so the head and a middle record are
    // unlinked the same way.
    for (NT_Session** link = &gNT_SessionList; *link; link = &(*link)->next) {
        if (*link == session) {
            *link = session->next;
            break;
        }
    }
    AtomicLeaveCritical();
    // Frees the record alone. The member array and its queued elements are released by
    // DisposeMembers, which needs the record and so must run first.
    MemoryDeallocate(session);
    return kTSNoError;
}

TS_API TSError _NT_SessionCreateMembers(NT_Session* session, uint16_t count) {
    if (count == 0 || count > kNTMaxMembers) return kTSErrParam;
    auto* members = static_cast<NT_Member*>(MemoryAllocateClear(uint32_t(sizeof(NT_Member) * count)));
    if (!members) return kTSErrMemory;
    session->members = members;
    session->maxMembers = count;
    session->allocatedMembers = count;
    session->memberCount = 0;
    session->lastPacketID = 1;
    for (uint16_t i = 0; i < count; ++i) {
        // On an error the array stays attached to the session, where DisposeMembers can still free
        // it.
        const TSError error = _NT_SessionPreflightMember(session, i, nullptr, 1);
        if (error) return error;
    }
    return kTSNoError;
}

TS_API TSError _NT_SessionDisposeMembers(NT_Session* session) {
    if (!session->members) return kTSNoError;
    for (uint16_t i = 0; i < session->allocatedMembers; ++i) {
        NT_Member& m = session->members[i];
        for (Queue* q : {&m.heldRequests, &m.heldResponses, &m.outgoingRequests, &m.outgoingResponses}) {
            while (QueueElement* e = QueueRemove(q)) {
                // Elements are deallocated, not returned to freeQueue, so the session's count
                // falls with each one; the test keeps it from wrapping below 0.
                MemoryDeallocate(e);
                if (session->elementCount) --session->elementCount;
            }
            QueueDispose(q);
        }
    }
    MemoryDeallocate(session->members);
    session->members = nullptr;
    session->allocatedMembers = 0;
    session->selfState = nullptr;
    return kTSNoError;
}

// Host goes to bytes 0 to 3, port to 4 and 5, seconds to 8 to 11 and microseconds to 12 to 15;
// bytes 6 and 7 stay zero. Without a TCP/IP address of its own the session keeps sixteen zero
// bytes.
TS_API void _NT_SessionUniqueID(NT_Session* session) {
    uint8_t* id = session->uniqueID;
    std::memset(id, 0, 16);
    const NT_Member* self = _NT_SessionMemberAt(session, session->self);
    if (!self || AddressIsEmpty(&self->address)) return;
    if (AddressToNetworkStack(&self->address) != kNetworkStackTCPIP) return;
    uint16_t port = 0;
    uint32_t host = 0;
    AddressDecomposeTCPIP(&self->address, &port, &host);
    // Host 0 is the wildcard address, which tells no machine from another, so the network stack is
    // asked for its own. If that fails, host stays 0.
    if (host == 0) {
        Address own;
        if (NetworkStackGetSelfAddress(kNetworkStackTCPIP, &own) == kTSNoError)
            AddressDecomposeTCPIP(&own, nullptr, &host);
    }
    // Host and port are stored in network order already: copy their bytes as they lie.
    std::memcpy(id, &host, 4);
    std::memcpy(id + 4, &port, 2);
    Put32(id + 8, TimerGetUTCSeconds());
    Put32(id + 12, uint32_t(TimerGetMicroseconds()));
}

TS_API uint32_t _NT_SessionTimerStamp(NT_Session* session) {
    if (AtomicMaskTest(&session->flags, NT_FLAG_STOPPED)) return 1;
    return _NT_LatencyTimerStamp(session->clockBase);
}

TS_API void _NT_SessionEnterCallback(NT_Session* session) {
    // Before the endpoint exists there is no lock record: the global lock stands in for it.
    Critical* critical = session ? session->critical : nullptr;
    if (critical) {
        CriticalEnter(critical);
        SystemEnterCallback(0);
    } else {
        SystemEnterCallback(1);
    }
}

TS_API void _NT_SessionLeaveCallback(NT_Session* session) {
    Critical* critical = session ? session->critical : nullptr;
    if (critical) {
        // The two steps reverse the order in Enter. The field critical must not change between the
        // calls, or the wrong lock would be released.
        SystemLeaveCallback(0);
        CriticalLeave(critical);
    } else {
        SystemLeaveCallback(1);
    }
}

// The lowest set bit wins: mask 0x14 gives index 2. The zero test is needed because
// __builtin_ctz(0) is undefined.
TS_API uint8_t _NT_SessionGetFirstMember(uint32_t mask, uint16_t* index) {
    *index = mask ? uint16_t(__builtin_ctz(mask)) : 0;
    return mask ? 1 : 0;
}

TS_API uint16_t _NT_SessionQueuePeek(Queue* queue) {
    // The critical section keeps the head from being removed between reading the pointer and
    // following it.
    AtomicEnterCritical();
    QueueElement* head = queue->head;
    const uint16_t member = head ? _NT_ElementInfo(reinterpret_cast<NetworkQueueElement*>(head))->member
                                 : uint16_t(kNTNoMember);
    AtomicLeaveCritical();
    return member;
}

}  // extern "C"
