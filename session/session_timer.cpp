// The 50 ms session timer: heartbeats, state ageing and pings, the tick event, the ping and
// change steps, and the drops that the problem reports decided.
#include "tessera/internal/core.h"
#include "tessera/internal/session.h"

namespace {

constexpr int32_t kTickMilliseconds = 50;
constexpr uint32_t kHeartbeatEarly = 10;

void Heartbeats(NT_Session* session, uint32_t now) {
    for (uint16_t i = 0; i < session->maxMembers; ++i) {
        if (i == session->self || !AtomicMaskTest(&session->validMask, i)) continue;
        NT_Member* m = _NT_SessionMemberAt(session, i);
        if (!m) continue;
        if (_NT_LatencyTimerCompare(now + kHeartbeatEarly, m->heartbeatTime) >= 0)
            _NT_MemberHeartbeat(session, i, now, &session->scratchQueue[2]);
        if (m->pingsOutstanding && _NT_LatencyTimerCompare(now, m->pingDeadline) > 0) {
            m->pingsOutstanding = 0;
            m->pingDeadline = 0;
        }
    }
}

void Drops(NT_Session* session) {
    if (AtomicMaskClear(&session->dropMask, session->self)) {
        _NT_SessionDisconnectMember(session, session->self);
        return;
    }
    for (uint16_t i = 0; i < session->maxMembers; ++i)
        if (AtomicMaskClear(&session->dropMask, i)) _NT_SessionDisconnectMember(session, i);
}

}  // namespace

extern "C" {

TS_API void _NT_TimerCallback(Timer* timer, uintptr_t refcon) {
    auto* session = reinterpret_cast<NT_Session*>(refcon);
    // Timers and notifiers share the global lock; without it this would race the notifier.
    if (!session || !_AtomicCheckCritical()) return;
    _NT_SessionEnterCallback(session);
    if (!AtomicMaskTest(&session->flags, NT_FLAG_STOPPED)) {
        const uint32_t now = _NT_SessionTimerStamp(session);
        Heartbeats(session, now);
        _NT_SessionStateIdle(session);
        if (!AtomicMaskTest(&session->flags, NT_FLAG_BUSY)) {
            _NT_SessionEventCallback(session, session->self, kNTEventTick);
            _NT_SessionPingIdle(session, now);
            _NT_SessionChangeIdle(session);
        }
        Drops(session);
        if (!AtomicMaskTest(&session->flags, NT_FLAG_STOPPED)) TimerPrime(timer, kTickMilliseconds);
    }
    _NT_SessionLeaveCallback(session);
}

}  // extern "C"
