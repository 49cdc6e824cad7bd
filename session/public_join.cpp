// Joining a session through its host's address (or one the user picks), and rejoining
// another member's session on the same record.
#include <cstring>

#include "session/bracket.h"
#include "tessera/internal/net.h"
#include "tessera/internal/session.h"

namespace {

// Takes a session record through a join: create or recycle it, settle both addresses, open the
// network, shake hands with the host, then raise the events. An error is carried past the
// remaining steps to one cleanup. A rejoin leaves the present session first and joins on the same
// record; if the tracker introduces the peer, it leads a session of its own until that peer's
// first datagram shows the address to use. When the join fails, it starts a replacement session,
// and joinResult tells why.
constexpr uint16_t kJoinSlots = 32;
constexpr uint32_t kPickNameSize = 256;

void Announce(NT_Session* s) {
    _NT_SessionEnterCallback(s);
    // The others are reported first, so the event procedure has heard of them before its own join
    // is told.
    for (uint16_t m = 0; m < s->maxMembers && m < kNTMaxMembers; ++m)
        if (m != s->self && (s->activeMask >> m & 1u)) _NT_SessionEventCallback(s, m, kNTEventMemberArrived);
    _NT_SessionEventCallback(s, s->self, kNTEventJoined);  // which marks the session up
    _NT_SessionLeaveCallback(s);
}

TSError Rejoin(NT_Session* s, const Address* peer, const char* kind, const char* password, int32_t* joinResult,
               const char* fallbackKind, const char* fallbackPassword);

// Whether the introduced peer's first datagram has come (the notifier notes its address).
bool Arrived(NT_Session* s) {
    session::Bracket bracket(s);
    return !AddressIsEmpty(&s->rejoinAddress);
}

}  // namespace

extern "C" {

TS_API TSError NT_SessionJoinParam(NT_Session** session, NT_EventProc eventProc, NT_ProblemProc problemProc,
                                   uintptr_t refcon, Address* local, Address* host, const char* kind,
                                   const char* password) {
    if (!session) return kTSErrParam;
    if (SystemCheckCallback()) return kTSErrState;  // the handshake waits for the notifier
    // Both markers are needed; one alone goes down the path that creates a record.
    const bool reuse = eventProc == NT_REUSE_EVENT_PROC && problemProc == NT_REUSE_PROBLEM_PROC;
    NT_Session* s = nullptr;
    TSError error;
    if (reuse) {
        if (!(s = *session)) return kTSErrParam;
        // A join through a tracker introduction keeps its mark across the recycle.
        const bool introduced = AtomicMaskTest(&s->flags, NT_FLAG_REJOIN);
        error = _NT_SessionRecycle(s);
        if (introduced) AtomicMaskApply(&s->flags, NT_FLAG_REJOIN);
    } else {
        *session = nullptr;
        if ((error = _NT_SessionCreate(&s, refcon, eventProc, problemProc)) != kTSNoError) return error;
    }
    Address hostAddress, localAddress;
    if (!error) error = _NT_SessionCreateMembers(s, kJoinSlots);
    if (!error) {
        _NT_SessionEnterCallback(s);
        _NT_SessionStatePreflight(s, 3, 0, kJoinSlots, 1, 0, kNTStateJoining, nullptr);
        StringCopySafe(s->kind, kind ? kind : "", kNTTextSize);
        StringCopySafe(s->password, password ? password : "", kNTTextSize);
        _NT_SessionLeaveCallback(s);
        if (host && !AddressIsEmpty(host)) {
            AddressDuplicate(&hostAddress, host);
        } else {
            // The choice is limited to the network kind of the local address, as one bit per
            // stack; with none given, all stacks are offered.
            const bool localGiven = local && !AddressIsEmpty(local);
            const uint32_t stacks = localGiven ? 1u << AddressToNetworkStack(local) : NetworkStackGetAllStacks();
            char name[kPickNameSize];
            AddressComposeEmpty(&hostAddress);
            error = _NetAddressPick(nullptr, s->kind, stacks, &hostAddress, name, sizeof name);
        }
    }
    if (!error) {
        if (local && !AddressIsEmpty(local)) AddressDuplicate(&localAddress, local);
        else AddressFromNetworkStack(&localAddress, AddressToNetworkStack(&hostAddress));
        error = _NT_SessionAddressPreflight(&hostAddress, 0);
    }
    if (!error) error = _NT_SessionAddressPreflight(&localAddress, 1);
    if (!error) error = _NT_SessionCreateNetwork(s, s->kind, &localAddress);
    if (!error) {
        _NT_SessionEnterCallback(s);
        // For the handshake, slot 0 stands for the host and slot 1 for this side.
        AddressDuplicate(&s->members[0].address, &hostAddress);
        AddressDuplicate(&s->members[1].address, &localAddress);
        AtomicMaskApply(&s->flags, NT_FLAG_BUSY);
        _NT_SessionLeaveCallback(s);
        // Handed back before the join, so the caller has the addresses used even if the handshake
        // fails.
        if (local) AddressDuplicate(local, &localAddress);
        if (host) AddressDuplicate(host, &hostAddress);
        TimerPrime(&s->timer, 50);
        error = _NT_SessionJoin(s);
    }
    if (error) {
        _NT_SessionStatePostflight(s, kNTStateJoining);
        // A reused record survives a failed join, so Rejoin can start it again; a new one is
        // disposed of and the caller's pointer cleared.
        if (reuse) {
            _NT_SessionLeave(s, 1);
        } else {
            _NT_SessionLeave(s, 0);
            *session = nullptr;
        }
        return error;
    }
    *session = s;
    Announce(s);
    AtomicMaskClear(&s->flags, NT_FLAG_BUSY);
    return kTSNoError;
}

TS_API TSError NT_SessionJoin(NT_Session** session, const char* kind, const char* password) {
    return NT_SessionJoinParam(session, nullptr, nullptr, 0, nullptr, nullptr, kind, password);
}

TS_API TSError NT_SessionRejoin(NT_Session* session, const Address* peer, const char* kind, const char* password,
                                int32_t* joinResult) {
    if (joinResult) *joinResult = 0;
    if (!session || !peer) return kTSErrParam;
    if (SystemCheckCallback() || AtomicMaskTest(&session->flags, NT_FLAG_INEVENT)) return kTSErrState;
    // Copied now, because the join overwrites both fields of the record and the fallback needs the
    // old ones.
    char oldKind[kNTTextSize], oldPassword[kNTTextSize];
    StringCopySafe(oldKind, session->kind, sizeof oldKind);
    StringCopySafe(oldPassword, session->password, sizeof oldPassword);
    return Rejoin(session, peer, kind, password, joinResult, oldKind, oldPassword);
}

}  // extern "C"

namespace {

// Starts the record again as the leader of its own session.
TSError StartAgain(NT_Session* s, uintptr_t refcon, Address* address, uint16_t slots, const char* kind,
                   const char* password) {
    // NT_SessionStartParam clears the pointer it is given when it fails, after disposing of the
    // record; here that reaches just this copy.
    NT_Session* record = s;
    return NT_SessionStartParam(&record, NT_REUSE_EVENT_PROC, NT_REUSE_PROBLEM_PROC, refcon, address, slots, kind,
                                password);
}

TSError Rejoin(NT_Session* s, const Address* peer, const char* kind, const char* password, int32_t* joinResult,
               const char* fallbackKind, const char* fallbackPassword) {
    // These values are read before leaving, which disposes of the members and with them this
    // side's address.
    const uint16_t slots = s->maxMembers ? s->maxMembers : kJoinSlots;
    const uintptr_t refcon = s->refcon;
    if (!s->members) return kTSErrState;
    Address self;
    AddressDuplicate(&self, &s->members[s->self].address);
    const bool introduced = AtomicMaskTest(&s->flags, NT_FLAG_REJOIN);
    TSError error = _NT_SessionLeave(s, 1);
    if (error) return error;
    if (introduced) AtomicMaskApply(&s->flags, NT_FLAG_REJOIN);
    // The introduced mark keeps the tracker from being asked again, so the call to Rejoin below
    // goes one level deep at most.
    if (gMorlixPrejoinProc && !introduced && gMorlixPrejoinProc(s->endpoint, &self, peer)) {
        // The tracker introduces us: lead a session of our own and wait for the peer's first datagram.
        if ((error = StartAgain(s, refcon, &self, slots, kind, "")) != kTSNoError) return error;
        Address subnet;
        AddressToSubnet(&subnet, peer);
        _NT_SessionEnterCallback(s);
        AddressDuplicate(&s->rejoinSubnet, &subnet);
        // Emptied so that an address from an earlier wait cannot end this one at once.
        AddressComposeEmpty(&s->rejoinAddress);
        _NT_SessionLeaveCallback(s);
        // Six seconds at most. The signed difference works across a wrap of the tick counter: at
        // 0xFFFFFFF0 with an end of 0x10 it is -32, so waiting goes on.
        const uint32_t end = TimerGetTicks() + TimerGetTickRate() * 6;
        while (!Arrived(s) && int32_t(TimerGetTicks() - end) < 0) SystemIdle();
        // The address is taken and both fields emptied in one bracket, so the notifier cannot
        // change them between the copy and the clearing.
        _NT_SessionEnterCallback(s);
        Address came;
        AddressDuplicate(&came, &s->rejoinAddress);
        AddressComposeEmpty(&s->rejoinSubnet);
        AddressComposeEmpty(&s->rejoinAddress);
        _NT_SessionLeaveCallback(s);
        if (AddressIsEmpty(&came)) {
            // Nobody came: not a success. Go back to a session like the one left.
            if (joinResult) *joinResult = kNTErrNoAnswer;
            // The return value tells about the restart; the missing answer shows in joinResult
            // alone.
            return NT_SessionRestart(s, slots, fallbackKind, fallbackPassword);
        }
        AtomicMaskApply(&s->flags, NT_FLAG_REJOIN);
        error = Rejoin(s, &came, kind, password, joinResult, fallbackKind, fallbackPassword);
        AtomicMaskClear(&s->flags, NT_FLAG_REJOIN);
        return error;
    }
    NT_Session* record = s;
    // The join writes through both pointers, so it gets copies: self must stay unchanged for the
    // fallback, and peer is const.
    Address local;
    AddressDuplicate(&local, &self);
    Address host;
    AddressDuplicate(&host, peer);
    error = NT_SessionJoinParam(&record, NT_REUSE_EVENT_PROC, NT_REUSE_PROBLEM_PROC, refcon, &local, &host, kind,
                                password);
    if (!error) return kTSNoError;
    // Success from here on means that the fallback session started, not that the join worked.
    if (joinResult) *joinResult = error;
    return StartAgain(s, refcon, &self, slots, fallbackKind, fallbackPassword);
}

}  // namespace
