// Pings and aliases: one member considered every 2 seconds, pings alternating between the
// two kinds, answers from the leader aligning the clock; addresses at which members (and
// this machine) were seen, probed before a member's address is switched.
#include <cstring>

#include "tessera/internal/session.h"

namespace {

// Chooses who is pinged and when, counts pings in flight and moves a member to a new address once
// probes bear it out. _NT_SessionPingIdle only sets a bit in a ping mask, which
// _NT_SessionStateIdle later turns into a ping. For aliases, _NT_SessionAliasIdle probes the
// current and the alternative address with one token, and _NT_SessionAliasPostflight judges the
// answers; a nonzero aliasProbe marks a probe under way.
constexpr uint32_t kPingDeadline = 5000;
constexpr uint32_t kPingStep = 2000;
constexpr int32_t kProbeGap = 249;
constexpr uint32_t kProbeRounds = 2;  // answers at the alias alone before the address moves

}  // namespace

extern "C" {

TS_API uint32_t _NT_SessionPingPreflight(NT_Session* session, uint16_t member, uint8_t request) {
    NT_Member* m = _NT_SessionMemberAt(session, member);
    if (!m) return 0;
    // Bit 0 says the member has been pinged at all, bit 1 that the latest ping was the request
    // kind; _NT_SessionPingIdle reads both.
    AtomicMaskApply(&m->pingFlags, 0);
    if (request) AtomicMaskApply(&m->pingFlags, 1);
    else AtomicMaskClear(&m->pingFlags, 1);
    ++m->pingsOutstanding;
    const uint32_t deadline = _NT_LatencyTimerOffset(_NT_SessionTimerStamp(session), kPingDeadline);
    // One deadline covers all outstanding pings, so each new ping pushes it back.
    m->pingDeadline = deadline;
    return deadline;
}

TS_API void _NT_SessionPingPostflight(NT_Session* session, uint16_t member, uint8_t request, uint32_t sent,
                                      uint32_t peerTime, uint32_t now) {
    NT_Member* m = _NT_SessionMemberAt(session, member);
    if (!m) return;
    // The deadline goes with the last outstanding ping, and an answer nobody waits for cannot take
    // the count below 0.
    if (m->pingsOutstanding && --m->pingsOutstanding == 0) m->pingDeadline = 0;
    if (member == session->leader && member != session->self)
        _NT_LatencyTimerSeed(&session->clockBase, &m->latency, request, 0, sent, now, peerTime);
}

TS_API void _NT_SessionPingIdle(NT_Session* session, uint32_t now) {
    if (session->nextPingTime && _NT_LatencyTimerCompare(now, session->nextPingTime) < 0) return;
    session->nextPingTime = _NT_LatencyTimerOffset(now, kPingStep);
    if (session->memberCount < 2 || session->maxMembers == 0) return;
    uint16_t chosen = kNTNoMember;
    // The search starts after the last choice and ends on it: with 4 slots and the cursor at 2 it
    // looks at 3, 0, 1, 2.
    for (uint16_t step = 1; step <= session->maxMembers; ++step) {
        const uint16_t i = uint16_t((session->pingCursor + step) % session->maxMembers);
        if (i != session->self && AtomicMaskTest(&session->activeMask, i)) {
            chosen = i;
            break;
        }
    }
    if (chosen == kNTNoMember) return;  // nobody to ping
    session->pingCursor = chosen;
    NT_Member* m = &session->members[chosen];
    const bool pinged = AtomicMaskTest(&m->pingFlags, 0);
    // The leader is pinged whenever its turn comes. Others are pinged on their first turn and then
    // when the old count is a multiple of 8: a count of 3 leads to pings at 8 and 16.
    if (chosen != session->leader) {
        const uint32_t old = m->pingCounter++;
        if (old % 8u != 0 && pinged) return;
    }
    if (!pinged || !AtomicMaskTest(&m->pingFlags, 1)) AtomicMaskApply(&session->pingRequestMask, chosen);
    else AtomicMaskApply(&session->pingPacketMask, chosen);
}

TS_API void _NT_SessionAliasSelf(NT_Session* session, uint16_t member, uint8_t toAlias, uint8_t stamp,
                                 const Address* address) {
    (void)member;
    (void)toAlias;
    (void)stamp;
    NT_Member* self = _NT_SessionMemberAt(session, session->self);
    if (!self || AddressIsEmpty(address)) return;
    AtomicEnterCritical();
    bool known = false;
    for (const Address& a : self->aliases) known = known || AddressCompare(&a, address);
    if (!known) {
        // The newest alias goes first and the last one drops off the end.
        std::memmove(&self->aliases[1], &self->aliases[0], sizeof(Address) * (kNTMemberAliases - 1));
        AddressDuplicate(&self->aliases[0], address);
    }
    AtomicLeaveCritical();
    if (gMorlixAliasProc) gMorlixAliasProc(session->endpoint);
    _NT_SessionEventCallback(session, session->self, kNTEventAliases);
}

TS_API void _NT_SessionAliasIdle(NT_Session* session, uint16_t member, uint32_t now) {
    NT_Member* m = _NT_SessionMemberAt(session, member);
    if (!m || !m->aliasProbe || m->aliasSlot >= kNTAliasEntries) return;
    NT_AliasEntry& entry = session->aliasTable[m->aliasSlot];
    // A free table entry is not probed, and rounds are at least 250 milliseconds apart.
    if (entry.time == 0 || _NT_LatencyTimerCompare(now, m->aliasProbe) <= kProbeGap) return;
    // The table entry has passed to another member, so this probe is given up.
    if (entry.member != member) {
        m->aliasSlot = 0;
        m->aliasProbe = 0;
        return;
    }
    Address current, alias;
    AddressDuplicate(&current, &m->address);
    AddressDuplicate(&alias, &entry.address);
    const TSError a = _NT_AdminDoAlias(session, nullptr, member, entry.token, 0, &current);
    const TSError b = _NT_AdminDoAlias(session, nullptr, member, entry.token, 1, &alias);
    // Stamped only if both probes went out; otherwise the next call tries again without waiting.
    if (a == kTSNoError && b == kTSNoError) m->aliasProbe = now ? now : 1;
}

TS_API void _NT_SessionAliasPostflight(NT_Session* session, uint16_t member, uint32_t token, const Address* address) {
    NT_Member* m = _NT_SessionMemberAt(session, member);
    if (!m || !m->aliasProbe || m->aliasSlot >= kNTAliasEntries) return;
    NT_AliasEntry& entry = session->aliasTable[m->aliasSlot];
    // An answer to an earlier probe, or for an entry reused since, is ignored.
    if (entry.time == 0 || entry.token != token || entry.member != member) return;
    if (AddressCompare(address, &m->address)) {
        // The member still answers where it was: nothing moves.
        m->aliasProbe = 0;
        m->aliasRounds = 0;
    } else if (AddressCompare(address, &entry.address)) {
        // The first answer from the alias leaves the probe running and the second moves the
        // address. An answer from the current address in between ends the probe.
        if (++m->aliasRounds < kProbeRounds) return;
        AtomicEnterCritical();
        Address old;
        AddressDuplicate(&old, &m->address);
        AddressDuplicate(&m->address, &entry.address);
        // The two addresses are swapped, so the old one stays in the table as the alternative.
        AddressDuplicate(&entry.address, &old);
        m->aliasProbe = 0;
        m->aliasRounds = 0;
        // Starts the period in which the heartbeat redirects resent packets to the new address.
        m->aliasTime = _NT_SessionTimerStamp(session);
        AtomicLeaveCritical();
    } else {
        return;
    }
    _NT_SessionEventCallback(session, member, kNTEventAliases);
}

}  // extern "C"
