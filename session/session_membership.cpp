// Members arriving and leaving: admitting a joiner at the leader, making members Active,
// removing them, cleaning up after them, disconnecting, and ageing recent departures.
#include <cstring>
#include <initializer_list>

#include "tessera/internal/session.h"

namespace {

// Keeps the session's masks, count and member states in step as members come and go. A joiner
// claims a slot in _NT_MemberStateJoin, passes through _NT_MemberStateReady and becomes Active in
// _NT_MemberStateInsert; leaving and removal both end in _NT_SessionPostflightMember, which
// settles the queues. Changes after the join zero changeTime, and _NT_SessionStateIdle uses it to
// time how long recent departures and silent joiners are kept. The same idle call sends the pings
// requested in the two ping masks.
constexpr uint32_t kAgeMilliseconds = 2999;

void ClearBits(NT_Session* s, uint16_t member) {
    for (uint32_t* mask : {&s->joiningMask, &s->pingPacketMask, &s->pingRequestMask}) AtomicMaskClear(mask, member);
}

// An empty response standing for the answer a member that left will never send.
void MakeEmptyResponse(NT_Session* s, NetworkQueueElement* e, uint16_t member) {
    NT_PacketInfo* info = _NT_ElementInfo(e);
    // The old packet's ID, stamp and user or admin bits are kept, so the empty answer matches the
    // request it stands for.
    info->kind = _NT_PacketKind(kNTKindResponse, info->kind & (kNTKindUser | kNTKindAdmin), member, 1);
    info->member = member;
    info->infoFlags = 1u << kNTInfoMemberValid;
    _NT_PacketConstruct(e, info->stamp, info->kind, info->id, 0, 0, nullptr, 0);
    auto* d = reinterpret_cast<DatagramElement*>(e);
    _EncryptData(d->data, uint16_t(d->length), 0);
    (void)s;
}

}  // namespace

extern "C" {

TS_API TSError _NT_MemberStateJoin(NT_Session* session, uint16_t* index, const Address* address) {
    // An address that is already known gets its existing index back, so a repeated Hello takes no
    // second slot and leaves memberCount alone.
    if (NT_Member* known = _NT_SessionIdentifyDirect(session, address, 1)) {
        *index = known->index;
        return kTSNoError;
    }
    // AtomicMaskApply returns the bit's old value, so the loop tests and claims in one step: with
    // slots 0 and 1 taken it sets bit 2 and stops there.
    uint16_t slot = 0;
    while (slot < session->maxMembers && AtomicMaskApply(&session->validMask, slot)) ++slot;
    if (slot >= session->maxMembers) return kNTErrFull;
    if (AtomicMaskTest(&session->activeMask, slot)) return kTSErrState;
    AtomicEnterCritical();
    ++session->memberCount;
    AtomicMaskClear(&session->recentMask, slot);
    AtomicMaskApply(&session->joiningMask, slot);
    _NT_SessionPreflightMember(session, slot, address, 0);
    session->members[slot].state = kNTStateJoining;
    // Makes the next _NT_SessionAddressList read this machine's addresses again, however recent
    // the list is.
    session->selfHostsTime = 0;
    AtomicLeaveCritical();
    *index = slot;
    return kTSNoError;
}

TS_API TSError _NT_MemberStateReady(NT_Session* session, uint16_t member) {
    NT_Member* m = _NT_SessionMemberAt(session, member);
    // Ready is accepted once, from Joining; a repeat finds another state and gets kTSErrState.
    if (!m || !AtomicMaskTest(&session->validMask, member) || AtomicMaskTest(&session->activeMask, member) ||
        m->state != kNTStateJoining)
        return kTSErrState;
    // Out of joiningMask, the member is no longer dropped by _NT_SessionStateIdle and may be
    // pinged.
    AtomicMaskClear(&session->joiningMask, member);
    m->state = kNTStateReady;
    session->changeTime = 0;
    return kTSNoError;
}

TS_API void _NT_MemberStateInsert(NT_Session* session, uint16_t member, const Address* address) {
    NT_Member* m = _NT_SessionMemberAt(session, member);
    if (!m || member >= session->maxMembers) return;
    AtomicEnterCritical();
    // At the leader the slot was already claimed and counted in _NT_MemberStateJoin, so this
    // branch keeps it from being counted twice.
    if (!AtomicMaskApply(&session->validMask, member)) {
        AtomicMaskApply(&session->pingPacketMask, member);
        AtomicMaskApply(&session->pingRequestMask, member);
        ++session->memberCount;
    }
    AtomicMaskApply(&session->activeMask, member);
    AtomicMaskClear(&session->recentMask, member);
    AtomicMaskClear(&session->joiningMask, member);
    // The leader prepared the record when the joiner came in; doing it again would wipe the IDs
    // reached since then.
    if (session->self != session->leader) _NT_SessionPreflightMember(session, member, address, 0);
    m->state = kNTStateActive;
    session->changeTime = 0;
    _NT_SessionStateUpdate(session);
    AtomicLeaveCritical();
    _NT_SessionEventCallback(session, member, kNTEventMemberArrived);
}

// Unlike _NT_MemberStateLeave, this cleans up even when the valid bit was already clear, raises no
// event and leaves the bans alone. The count drops only if the bit was set.
TS_API void _NT_MemberStateRemove(NT_Session* session, uint16_t member) {
    NT_Member* m = _NT_SessionMemberAt(session, member);
    if (!m) return;
    const bool wasValid = AtomicMaskClear(&session->validMask, member);
    AtomicMaskClear(&session->activeMask, member);
    ClearBits(session, member);
    AtomicMaskApply(&session->recentMask, member);
    session->changeTime = 0;
    if (wasValid && session->memberCount) --session->memberCount;
    if (member != session->self) _NT_SessionStateUpdate(session);
    _NT_SessionPostflightMember(session, member);
    m->state = kNTStateInactive;
    m->failures = 0;
}

TS_API void _NT_MemberStateLeave(NT_Session* session, uint16_t member) {
    NT_Member* m = _NT_SessionMemberAt(session, member);
    // Clearing the valid bit is the guard: a second call for the same member finds it clear and
    // does nothing.
    if (!m || !AtomicMaskClear(&session->validMask, member)) return;
    AtomicMaskApply(&session->recentMask, member);
    const bool wasActive = AtomicMaskClear(&session->activeMask, member);
    ClearBits(session, member);
    session->changeTime = 0;
    if (session->memberCount) --session->memberCount;
    _NT_SessionStateUpdate(session);
    // Bans stay in force but are detached from the slot, so they do not point at its next
    // occupant.
    for (NT_BanEntry& ban : session->bans)
        if (ban.member == member) ban.member = kNTBanNobody;
    // Raised before the clean-up, so the departure is reported ahead of the empty answers. A
    // joiner that was not yet Active goes without an event.
    if (wasActive) _NT_SessionEventCallback(session, member, kNTEventMemberLeft);
    _NT_SessionPostflightMember(session, member);
    m->state = kNTStateInactive;
    m->failures = 0;
}

TS_API void _NT_SessionPostflightMember(NT_Session* session, uint16_t member) {
    NT_Member* m = _NT_SessionMemberAt(session, member);
    if (!m) return;
    NetworkQueueElement* next = nullptr;
    Queue* scratch = &session->scratchQueue[3];
    AtomicEnterCritical();
    // Unanswered requests and responses held for their turn are both turned into empty answers.
    QueueTransfer(scratch, &m->outgoingRequests);
    QueueTransfer(scratch, &m->heldResponses);
    while (auto* e = reinterpret_cast<NetworkQueueElement*>(QueueRemove(scratch))) {
        MakeEmptyResponse(session, e, member);
        // With lastRecvResponseID 7 and IDs 8, 9 and 10 waiting, 8 is set aside to be received
        // directly, while 9 and 10 are held for _NT_SessionRecvResponse to follow on with. The
        // held queue must not be freed before that call.
        if (!next && _NT_ElementInfo(e)->id == m->lastRecvResponseID + 1u) next = e;
        else QueueInsert(&m->heldResponses, &e->header);
    }
    _NT_SessionFreeQueue(session, &m->heldRequests);
    _NT_SessionFreeQueue(session, &m->outgoingResponses);
    for (Queue* q : {&session->sentQueue, &session->receivedQueue, &session->requestQueue, &session->responseQueue})
        _NT_SessionReclaimQueue(session, q, scratch, 0, member);
    std::memset(m->relayIDs, 0, sizeof m->relayIDs);
    // The other records also keep an entry for this slot, which must not carry over to a new
    // occupant.
    for (uint16_t i = 0; i < session->allocatedMembers; ++i) session->members[i].relayIDs[member & 31] = 0;
    for (Address& a : m->aliases) AddressComposeEmpty(&a);
    m->aliasSlot = m->aliasTime = m->aliasProbe = m->aliasRounds = 0;
    AtomicLeaveCritical();
    // Every request the game sent to the member gets an answer, without data, in ID order.
    if (next) _NT_SessionRecvResponse(session, next, m, _NT_SessionTimerStamp(session));
    _NT_SessionFreeQueue(session, &m->heldResponses);
}

TS_API void _NT_SessionDisconnectMember(NT_Session* session, uint16_t member) {
    // Losing the leader means leaving: the session does not outlive it.
    const uint16_t target = member == session->leader ? session->self : member;
    if (target != session->self) {
        _NT_AdminDoLeave(session, 0xFFFFFFFFu, target);
        _NT_MemberStateLeave(session, target);
        return;
    }
    // A snapshot, because validMask loses bits as the loop below removes members. With validMask
    // binary 1011 and self 0, members 1 and 3 are visited.
    const uint32_t others = session->validMask & ~(1u << session->self);
    AtomicMaskApply(&session->recentMask, session->self);
    session->changeTime = 0;
    _NT_AdminDoLeave(session, others, session->self);
    // The flag's old value is remembered so that a caller which had already set it still finds it
    // set afterwards.
    const bool wasBusy = AtomicMaskApply(&session->flags, NT_FLAG_BUSY);
    for (uint16_t i = 0; i < session->maxMembers; ++i) {
        if (!((others >> i) & 1u)) continue;
        _NT_AdminDoLeave(session, 1u << i, session->self);
        _NT_MemberStateLeave(session, i);
    }
    if (!wasBusy) AtomicMaskClear(&session->flags, NT_FLAG_BUSY);
}

TS_API void _NT_SessionStateIdle(NT_Session* session) {
    const uint32_t now = _NT_SessionTimerStamp(session);
    if (session->recentMask | session->joiningMask) {
        // The first idle call after a change only stamps the time; ageing comes 3000 milliseconds
        // later, and a change in between starts the wait again.
        if (session->changeTime == 0) {
            session->changeTime = now;
        } else if (_NT_LatencyTimerCompare(now, session->changeTime) > int32_t(kAgeMilliseconds)) {
            session->changeTime = 0;
            // Cleared before the loop, since _NT_MemberStateRemove puts each dropped joiner into
            // recentMask for an ageing period of its own.
            session->recentMask = 0;
            // A joiner that never said Ready is dropped.
            for (uint16_t i = 0; i < session->maxMembers; ++i)
                if (AtomicMaskTest(&session->joiningMask, i)) _NT_MemberStateRemove(session, i);
        }
    }
    for (uint16_t i = 0; i < session->maxMembers; ++i) {
        if (AtomicMaskTest(&session->joiningMask, i)) continue;
        TSError error = kTSNoError;
        // At most one ping per member goes out in a pass; if both are wanted, the request kind
        // waits for the next one.
        if (AtomicMaskClear(&session->pingPacketMask, i)) error = _NT_AdminDoPing(session, i, 0);
        else if (AtomicMaskClear(&session->pingRequestMask, i)) error = _NT_AdminDoPing(session, i, 1);
        if (error) break;
    }
}

}  // extern "C"
