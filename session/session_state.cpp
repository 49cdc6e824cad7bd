// The membership as a whole: building it from a description, the leader, the own state's
// steps, recognising members by address and counting send failures.
#include "tessera/internal/session.h"

namespace {

// Keeps the membership held in an NT_Session: its bit masks, the member array and the selfState
// pointer into that array. _NT_SessionStatePreflight lays out a new membership and points
// selfState at the own slot; the own state's steps fail while that pointer is null.
// _NT_SessionStatePostflight clears the masks and states again. The identify calls turn an address
// into a member, first by direct comparison, then through the alias table. LocalHost serves the
// direct pass, accepting host 0 and the entries of selfHosts up to the first zero.
bool LocalHost(const NT_Session* s, uint32_t host) {
    if (host == 0) return true;
    for (uint32_t h : s->selfHosts) {
        if (h == 0) break;
        if (h == host) return true;
    }
    return false;
}

}  // namespace

extern "C" {

// With no active member the leader becomes maxMembers, one past the last index in use. The value
// is not live, so a change to activeMask needs another call.
TS_API void _NT_SessionStateUpdate(NT_Session* session) {
    uint16_t first = 0;
    session->leader = _NT_SessionGetFirstMember(session->activeMask, &first) ? first : session->maxMembers;
}

TS_API void _NT_SessionStatePreflight(NT_Session* session, uint32_t valid, uint32_t ignored, uint16_t max,
                                      uint16_t self, uint16_t host, uint16_t selfState,
                                      const Address* addresses) {
    (void)ignored;
    // A bad description returns here with the session untouched, and the caller gets no error.
    if (max == 0 || max > session->allocatedMembers || self >= max || host >= max) return;
    // Copies are needed because the loop below overwrites the slots. If the host moves from index
    // 0 to 2, slot 0 is rewritten before slot 2 is filled.
    Address keptHost, keptSelf;
    AddressDuplicate(&keptHost, &session->members[session->host < session->allocatedMembers ? session->host : 0].address);
    AddressDuplicate(&keptSelf, &session->members[session->self < session->allocatedMembers ? session->self : 0].address);
    session->changeTime = 0;
    session->validMask = session->activeMask = session->recentMask = session->joiningMask = 0;
    session->pingPacketMask = session->pingRequestMask = session->dropMask = 0;
    session->memberCount = 0;
    session->maxMembers = max;
    session->self = self;
    session->host = host;
    // Bits at or above max are cut off: max 5 gives 0x1F, so valid 0xFF becomes 0x1F. Shifting a
    // 32-bit value by 32 is undefined, hence the separate case.
    session->validMask = session->activeMask = valid & (max == 32 ? 0xFFFFFFFFu : (1u << max) - 1u);
    for (uint16_t i = 0; i < max; ++i) {
        NT_Member& m = session->members[i];
        m.index = i;
        m.state = (session->validMask >> i) & 1u ? kNTStateActive : kNTStateInactive;
        if (m.state == kNTStateActive) ++session->memberCount;
        if (addresses) {
            // The host test comes first, so when self is also the host the slot gets the old
            // host's address.
            if (i == host) AddressDuplicate(&m.address, &keptHost);
            else if (i == self) AddressDuplicate(&m.address, &keptSelf);
            else AddressDuplicate(&m.address, &addresses[i]);
        }
    }
    // This must follow the loop, which would otherwise replace selfState with active or inactive.
    session->selfState = &session->members[self].state;
    *session->selfState = selfState;
    _NT_SessionStateUpdate(session);
}

TS_API void _NT_SessionStatePostflight(NT_Session* session, uint16_t state) {
    session->validMask = session->activeMask = session->recentMask = session->joiningMask = 0;
    session->pingPacketMask = session->pingRequestMask = session->dropMask = 0;
    // Runs over the allocated slots, not maxMembers, so slots beyond the current maximum are reset
    // too. The own state is written afterwards or it would be lost.
    for (uint16_t i = 0; i < session->allocatedMembers; ++i) session->members[i].state = kNTStateInactive;
    if (NT_Member* self = _NT_SessionMemberAt(session, session->self)) self->state = state;
}

TS_API TSError _NT_SessionStateActive(NT_Session* session) {
    if (!session->selfState || *session->selfState != kNTStateReady) return kTSErrState;
    *session->selfState = kNTStateActive;
    return kTSNoError;
}

TS_API TSError _NT_SessionStateLeave(NT_Session* session) {
    if (!session->selfState) return kTSErrState;
    const uint16_t state = *session->selfState;
    // Leaving is not accepted as a starting state, so a second call returns kTSErrState.
    if (state != kNTStateJoining && state != kNTStateReady && state != kNTStateActive) return kTSErrState;
    *session->selfState = kNTStateLeaving;
    return kTSNoError;
}

TS_API TSError _NT_MemberStateActive(NT_Session* session, uint16_t member) {
    NT_Member* m = _NT_SessionMemberAt(session, member);
    // The member must be valid, still joining and not yet in activeMask. Success changes the state
    // alone; the mask bit and the leader stay as they were.
    if (!m || !AtomicMaskTest(&session->validMask, member) || AtomicMaskTest(&session->activeMask, member) ||
        m->state != kNTStateJoining)
        return kTSErrState;
    m->state = kNTStateActive;
    return kTSNoError;
}

// Counts failures in a row: two failures and then a success return 1, 2 and 0. An unknown member
// also gives 0.
TS_API uint32_t _NT_MemberStateFailed(NT_Session* session, uint16_t member, uint8_t failed) {
    NT_Member* m = _NT_SessionMemberAt(session, member);
    if (!m) return 0;
    if (!failed) {
        m->failures = 0;
        return 0;
    }
    return ++m->failures;
}

// A nonzero valid searches validMask, which can include members that are not yet active; zero
// searches activeMask.
TS_API NT_Member* _NT_SessionIdentifyDirect(NT_Session* session, const Address* address, uint8_t valid) {
    if (!session->members || AddressIsEmpty(address)) return nullptr;
    AtomicEnterCritical();
    NT_Member* found = nullptr;
    uint16_t port = 0;
    uint32_t host = 0;
    AddressDecomposeTCPIP(address, &port, &host);
    const bool tcp = AddressToNetworkStack(address) == kNetworkStackTCPIP;
    const bool local = tcp && LocalHost(session, host);
    const uint32_t mask = valid ? session->validMask : session->activeMask;
    for (uint16_t i = 0; i < session->maxMembers && i < session->allocatedMembers && !found; ++i) {
        if (!((mask >> i) & 1u)) continue;
        NT_Member& m = session->members[i];
        if (AddressCompare(&m.address, address)) {
            found = &m;
        } else if (local && AddressToNetworkStack(&m.address) == kNetworkStackTCPIP) {
            // A member on this machine, reached through another of its interfaces.
            uint16_t memberPort = 0;
            uint32_t memberHost = 0;
            AddressDecomposeTCPIP(&m.address, &memberPort, &memberHost);
            // The port must agree as well, since several members can share one machine and differ
            // by port alone.
            if (memberPort == port && LocalHost(session, memberHost)) found = &m;
        }
    }
    AtomicLeaveCritical();
    return found;
}

TS_API NT_Member* _NT_SessionIdentifyMember(NT_Session* session, const Address* address, uint8_t valid) {
    if (NT_Member* direct = _NT_SessionIdentifyDirect(session, address, valid)) return direct;
    if (!session->members || AddressIsEmpty(address)) return nullptr;
    const uint32_t mask = valid ? session->validMask : session->activeMask;
    NT_Member* found = nullptr;
    AtomicEnterCritical();
    for (NT_AliasEntry& alias : session->aliasTable) {
        if (alias.time == 0 || !AddressCompare(&alias.address, address)) continue;
        NT_Member* m = _NT_SessionMemberAt(session, alias.member);
        // An alias whose member has left the chosen mask is passed over, and the search goes on.
        if (!m || !((mask >> alias.member) & 1u)) continue;
        const uint32_t seconds = TimerGetElapsedSeconds();
        // A match renews the entry's time. Zero marks an unused entry, so a reading of 0 seconds
        // is stored as 1.
        alias.time = seconds ? seconds : 1;
        found = m;
        break;
    }
    AtomicLeaveCritical();
    return found;
}

}  // extern "C"
