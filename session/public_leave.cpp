// Starting a session as its first member, leaving it, and starting again on the same record.
#include <cstring>

#include "platform/sys_signals.h"
#include "session/bracket.h"
#include "tessera/internal/session.h"

namespace {

// Runs a session's beginning and end around one record. Starting creates or recycles the record,
// fills in kind, password and address, opens the network and raises the started event. Leaving
// says goodbye if others remain, raises the left event, then takes down network, members and,
// unless it is kept, the record. Restarting does both in turn, with address and refcon saved
// beforehand. The waits look at the state in short brackets and idle outside them, so the notifier
// can work.
constexpr uint16_t kDefaultPort = 33333;
constexpr uint32_t kChangeWaitSeconds = 5;
constexpr uint32_t kLeaveWaitSeconds = 3;

using session::Bracket;

// The notifier changes what these read: they look inside the session bracket.
bool AnyChange(NT_Session* s) {
    Bracket bracket(s);
    for (uint16_t m = 0; m < s->maxMembers && m < kNTMaxMembers; ++m)
        if (s->changes[m].start) return true;
    return false;
}

uint16_t SelfState(NT_Session* s) {
    Bracket bracket(s);
    // Without a state to read the session counts as inactive, which also ends the wait for an
    // answer.
    return s->selfState ? *s->selfState : uint16_t(kNTStateInactive);
}

bool HasOthers(NT_Session* s) {
    Bracket bracket(s);
    return s->members && s->memberCount >= 2;
}

// Our Leave is not answered yet while others remain and we are still leaving.
bool AwaitingAnswer(NT_Session* s) {
    Bracket bracket(s);
    // Brackets may nest; the outer one makes both answers come from the same moment.
    return HasOthers(s) && SelfState(s) == kNTStateLeaving;
}

TSError SendLeave(NT_Session* s) {
    _NT_SessionEnterCallback(s);
    // Every member bit except our own: for self 3 the mask is 0xFFFFFFF7.
    const TSError error = _NT_AdminDoLeave(s, 0xFFFFFFFFu & ~(1u << s->self), s->self);
    _NT_SessionLeaveCallback(s);
    return error;
}

// Says goodbye to the other members and waits for the leader's answer; returns the error of
// the Leave sent last, else that of the state change.
TSError Depart(NT_Session* s) {
    _NT_SessionEnterCallback(s);
    const TSError stateError = _NT_SessionStateLeave(s);
    _NT_SessionLeaveCallback(s);
    // A quit on the signal path must not wait: the notifier may be stopped for good.
    if (SysSignalPathActive()) return SendLeave(s);
    // Pending changes get a few seconds to finish before the Leave goes out. The unsigned
    // difference stays right if the seconds counter wraps.
    uint32_t start = TimerGetElapsedSeconds();
    while (AnyChange(s) && TimerGetElapsedSeconds() - start <= kChangeWaitSeconds) SystemIdle();
    TSError error = SendLeave(s);
    start = TimerGetElapsedSeconds();
    while (AwaitingAnswer(s) && TimerGetElapsedSeconds() - start <= kLeaveWaitSeconds) SystemIdle();
    // Still leaving after the wait: the Leave is sent once more and not waited for, and its error
    // replaces the first one.
    if (SelfState(s) == kNTStateLeaving) return SendLeave(s);
    return error ? error : stateError;
}

}  // namespace

extern "C" {

TS_API TSError _NT_SessionLeave(NT_Session* session, uint8_t keepRecord) {
    // Called while the endpoint still exists, and just when the record goes too.
    if (!keepRecord && gMorlixSharedProc && session->endpoint) gMorlixSharedProc(session->endpoint);
    AtomicMaskApply(&session->flags, NT_FLAG_BUSY);
    TSError result = kTSNoError;
    if (HasOthers(session)) result = Depart(session);
    // The event comes before the teardown, so its procedure still finds members and network in
    // place.
    _NT_SessionEnterCallback(session);
    _NT_SessionEventCallback(session, session->self, kNTEventLeft);
    _NT_SessionStatePostflight(session, kNTStateInactive);
    AtomicMaskClear(&session->flags, NT_FLAG_UP);
    _NT_SessionLeaveCallback(session);
    const TSError network = _NT_SessionDisposeNetwork(session, keepRecord);
    const TSError members = _NT_SessionDisposeMembers(session);
    const TSError record = keepRecord ? kTSNoError : _NT_SessionDispose(session);
    // After the disposal the record must not be touched, so the flag is cleared only on one that
    // was kept.
    if (keepRecord) AtomicMaskClear(&session->flags, NT_FLAG_BUSY);
    // Later teardown errors outrank earlier ones, and the goodbye's result comes last.
    if (record) return record;
    if (members) return members;
    if (network) return network;
    return result;
}

TS_API TSError NT_SessionLeave(NT_Session* session) {
    if (!session) return kTSErrParam;
    // Leaving waits for the notifier and frees the record: never from a callback or event.
    if (SystemCheckCallback() || AtomicMaskTest(&session->flags, NT_FLAG_INEVENT)) return kTSErrState;
    return _NT_SessionLeave(session, 0);
}

TS_API TSError NT_SessionStartParam(NT_Session** session, NT_EventProc eventProc, NT_ProblemProc problemProc,
                                    uintptr_t refcon, Address* local, uint16_t maxMembers, const char* kind,
                                    const char* password) {
    if (!session || maxMembers == 0 || maxMembers > kNTMaxMembers) return kTSErrParam;
    NT_Session* s = nullptr;
    TSError error;
    if (eventProc == NT_REUSE_EVENT_PROC && problemProc == NT_REUSE_PROBLEM_PROC) {
        if (!(s = *session)) return kTSErrParam;
        error = _NT_SessionRecycle(s);
    } else {
        *session = nullptr;
        error = _NT_SessionCreate(&s, refcon, eventProc, problemProc);
        if (error) return error;
    }
    Address address;
    if (!error) error = _NT_SessionCreateMembers(s, maxMembers);
    if (!error) {
        _NT_SessionEnterCallback(s);
        _NT_SessionStatePreflight(s, 1, 0, maxMembers, 0, 0, kNTStateActive, nullptr);
        StringCopySafe(s->kind, kind ? kind : "", kNTTextSize);
        StringCopySafe(s->password, password ? password : "", kNTTextSize);
        _NT_SessionLeaveCallback(s);
        // An empty address counts as none given; the default is then TCP/IP at port 33333, swapped
        // from 0x8235 to 0x3582 for network byte order.
        if (local && !AddressIsEmpty(local)) AddressDuplicate(&address, local);
        else if (NetworkStackGetAvail(kNetworkStackTCPIP))
            AddressComposeTCPIP(&address, __builtin_bswap16(kDefaultPort), 0);
        else error = kNetErrUnavailable;  // AppleTalk, the other default, is absent here
    }
    if (!error) error = _NT_SessionAddressPreflight(&address, 1);
    if (!error) {
        AddressDuplicate(&s->members[0].address, &address);
        _NT_SessionUniqueID(s);
        error = _NT_SessionCreateNetwork(s, s->kind, &address);
    }
    if (error) {
        _NT_SessionStatePostflight(s, kNTStateActive);
        // Unlike a failed join, a failed start disposes of a reused record too, and the caller's
        // pointer is cleared.
        _NT_SessionLeave(s, 0);
        *session = nullptr;
        return error;
    }
    _NT_SessionEnterCallback(s);
    // Slot 0 and the caller's address take the value as it stands after the network call, which
    // was given it by pointer.
    AddressDuplicate(&s->members[0].address, &address);
    if (local) AddressDuplicate(local, &address);
    *session = s;
    // The caller's pointer is already set here, so the event procedure can use it.
    _NT_SessionEventCallback(s, s->self, kNTEventStarted);  // which marks the session up
    _NT_SessionLeaveCallback(s);
    TimerPrime(&s->timer, 50);
    return kTSNoError;
}

TS_API TSError NT_SessionStartTCPIP(NT_Session** session, uint16_t maxMembers, const char* kind,
                                    const char* password) {
    if (!NetworkStackGetAvail(kNetworkStackTCPIP)) return kNetErrUnavailable;
    Address local;
    AddressComposeTCPIP(&local, __builtin_bswap16(kDefaultPort), 0);
    return NT_SessionStartParam(session, nullptr, nullptr, 0, &local, maxMembers, kind, password);
}

TS_API TSError NT_SessionStartATalk(NT_Session** session, uint16_t, const char*, const char*) {
    if (session) *session = nullptr;
    return kNetErrUnavailable;  // no AppleTalk on this system
}

TS_API TSError NT_SessionRestart(NT_Session* session, uint16_t maxMembers, const char* kind, const char* password) {
    if (!session) return kTSErrParam;
    if (SystemCheckCallback() || AtomicMaskTest(&session->flags, NT_FLAG_INEVENT)) return kTSErrState;
    const uintptr_t refcon = session->refcon;
    Address address;
    if (!session->members) return kTSErrState;
    // Read before the leave, which disposes of the members; if leaving fails, nothing new is
    // started.
    AddressDuplicate(&address, &session->members[session->self].address);
    TSError error = _NT_SessionLeave(session, 1);
    if (error) return error;
    // A failed start clears this copy and not the caller's pointer, though the record is gone
    // then.
    NT_Session* s = session;
    return NT_SessionStartParam(&s, NT_REUSE_EVENT_PROC, NT_REUSE_PROBLEM_PROC, refcon, &address,
                                maxMembers, kind, password);
}

}  // extern "C"
