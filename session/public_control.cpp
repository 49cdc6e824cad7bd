// The game's control of a session: its password, its lock and its bans, told to every member.
#include <cstring>

#include "session/bracket.h"
#include "tessera/internal/session.h"

namespace {

// Password and lock changes share one path, Apply, which is given the differing fields and
// functions in a Change. It stamps the change, sends it to the other members, stores it here,
// raises the event and then waits outside the bracket for the acknowledgements that clear the
// mask. Members who joined during the wait are sent the value afterwards. Bans do not wait: they
// change the local table and tell the others within one bracket.
constexpr uint32_t kAnswerWaitMs = 1000;

using session::Bracket;

// A change of the password or the lock: the fields it uses and how it is sent.
struct Change {
    uint32_t* time;
    // One bit for each member still to acknowledge; Apply zeroes it on all its ways out.
    uint32_t* mask;
    uint16_t* member;
    uint16_t event;
    bool (*same)(NT_Session*, const void* value);
    void (*store)(NT_Session*, const void* value);
    TSError (*send)(NT_Session*, uint32_t bitmap, const void* value, uint32_t stamp);
};

// Members told of the change that have not acknowledged it yet (the notifier clears them).
bool Unanswered(NT_Session* s, const Change& c) {
    Bracket bracket(s);
    // A member that left drops out of validMask, so its missing answer does not hold up the wait.
    return (*c.mask & s->validMask) != 0;
}

uint32_t OthersValid(NT_Session* s) { return s->validMask & ~(1u << s->self); }

TSError Apply(NT_Session* s, const Change& c, const void* value) {
    uint32_t stamp = NT_GetSessionClock(s);
    uint32_t newcomers;
    {
        // The stamp must come after the last change. If the clock reads 500 and that change had
        // 800, it becomes 801; a step past 0xFFFFFFFF gives 1, since 0 stands for no change yet.
        Bracket bracket(s);
        while (*c.time && _NT_LatencyTimerCompare(stamp, *c.time) < 0) stamp = *c.time + 1 ? *c.time + 1 : 1;
        if ((*c.time && _NT_LatencyTimerCompare(*c.time, stamp) > 0) || c.same(s, value)) {
            *c.mask = 0;
            return kTSNoError;
        }
        // Slots empty now and filled at the end belong to members who missed the send. With
        // validMask 0111 and self 0, the mask is 0110; if validMask is 1111 later, joined is 1000.
        newcomers = ~s->validMask;
        *c.mask = OthersValid(s);
        // A failed send leaves the old value and stamp in place, because both are stored only
        // after it.
        const TSError error = *c.mask ? c.send(s, *c.mask, value, stamp) : kTSNoError;
        if (error) {
            *c.mask = 0;
            return error;
        }
        c.store(s, value);
        *c.time = stamp;
        *c.member = s->self;
        _NT_SessionEventCallback(s, s->self, c.event);
    }
    // The acknowledgements clear the mask; wait for them, but not for ever.
    const uint64_t end = TimerGetMilliseconds() + kAnswerWaitMs;
    bool late = false;
    while (Unanswered(s, c)) {
        if (TimerGetMilliseconds() >= end) {
            late = true;
            break;
        }
        SystemWait(10);
    }
    Bracket bracket(s);
    const uint32_t joined = OthersValid(s) & newcomers;
    // A different time means that another change has taken over, so this one is not sent any more.
    if (joined && *c.time == stamp) {
        const TSError error = c.send(s, joined, nullptr, stamp);
        if (error) {
            *c.mask = 0;
            return error;
        }
    }
    *c.mask = 0;
    // A timeout does not undo the change: it is stored here and was sent.
    return late ? kTSErrTimeout : kTSNoError;
}

bool SamePassword(NT_Session* s, const void* value) {
    return StringCompare(s->password, static_cast<const char*>(value)) == 0;
}
void StorePassword(NT_Session* s, const void* value) {
    StringCopySafe(s->password, static_cast<const char*>(value), kNTTextSize);
}
TSError SendPassword(NT_Session* s, uint32_t bitmap, const void* value, uint32_t stamp) {
    return _NT_AdminDoPass(s, bitmap, value ? static_cast<const char*>(value) : s->password, stamp);
}
bool SameLock(NT_Session* s, const void* value) { return s->locked == *static_cast<const uint8_t*>(value); }
void StoreLock(NT_Session* s, const void* value) { s->locked = *static_cast<const uint8_t*>(value); }
TSError SendLock(NT_Session* s, uint32_t bitmap, const void* value, uint32_t stamp) {
    return _NT_AdminDoLock(s, bitmap, value ? *static_cast<const uint8_t*>(value) : s->locked, stamp);
}

}  // namespace

extern "C" {

TS_API TSError NT_SetSessionPassword(NT_Session* session, const char* password) {
    if (!session) return kTSErrParam;
    if (SystemCheckCallback()) return kTSErrState;  // the wait needs the notifier
    char text[kNTTextSize];
    // Cut to the stored size before the comparison, so a long password equals its own stored,
    // shortened form and is not sent twice.
    StringCopySafe(text, password ? password : "", sizeof text);
    const Change c{&session->passChangeTime, &session->passChangeMask, &session->passChangeMember,
                   kNTEventPassword, SamePassword, StorePassword, SendPassword};
    return Apply(session, c, text);
}

TS_API TSError NT_SetSessionLock(NT_Session* session, uint8_t lock) {
    if (!session) return kTSErrParam;
    if (SystemCheckCallback()) return kTSErrState;
    const uint8_t value = lock ? 1 : 0;
    const Change c{&session->lockChangeTime, &session->lockChangeMask, &session->lockChangeMember, kNTEventLock,
                   SameLock, StoreLock, SendLock};
    return Apply(session, c, &value);
}

TS_API TSError NT_SessionUnban(NT_Session* session, const Address* address) {
    if (!session || !address) return kTSErrParam;
    Bracket bracket(session);
    const TSError error = _NT_SessionBanRemove(session, address);
    if (error) return error;
    _NT_SessionEventCallback(session, session->self, kNTEventBans);
    NT_BanEntry entry;
    std::memset(&entry, 0, sizeof entry);
    entry.member = session->self;
    AddressDuplicate(&entry.address, address);
    // The outcome of this send is not returned: the unban holds here even if it fails.
    if (OthersValid(session)) _NT_AdminDoBan(session, OthersValid(session), &entry, 1, 0, 0);
    return kTSNoError;
}

TS_API TSError NT_SessionBan(NT_Session* session, const Address* address, uint8_t subnet, const char* reason) {
    if (!session || !address) return kTSErrParam;
    Bracket bracket(session);
    NT_BanEntry entry;
    std::memset(&entry, 0, sizeof entry);
    entry.member = session->self;
    entry.subnet = subnet ? 1 : 0;
    AddressDuplicate(&entry.address, address);
    StringCopySafe(entry.reason, reason ? reason : "", sizeof entry.reason);
    TSError error = _NT_SessionBanInsert(session, address, entry.subnet, entry.reason, session->self);
    if (!error && OthersValid(session)) error = _NT_AdminDoBan(session, OthersValid(session), &entry, 1, 0, 1);
    if (!error) {
        _NT_SessionEventCallback(session, session->self, kNTEventBans);
        return kTSNoError;
    }
    // A ban the others could not be told of is not kept here either.
    _NT_SessionBanRemove(session, address);
    return error;
}

}  // extern "C"
