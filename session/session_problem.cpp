// Problem reports: the severity of six health measures of a member, recorded with a
// hysteresis, reported to the game past half the tolerance, and the drops it decides.
#include "tessera/internal/session.h"

namespace {

constexpr uint16_t kReportAbove = 50;
constexpr uint16_t kFallRecorded = 10;
constexpr uint16_t kDropAbove = 99;

}  // namespace

extern "C" {

// The division comes before the factor 5, so the result moves in steps of 5 and reads 100 when
// value equals tolerance: 7 of 10 gives 140 / 10 * 5 = 70. A tolerance of 0 yields 0, which turns
// the measure off.
TS_API uint16_t _NT_SessionSeverity(uint64_t value, uint32_t tolerance) {
    if (tolerance == 0) return 0;
    // value is at most 32 bits wide, so value * 20 cannot overflow 64 bits.
    const uint64_t severity = (value * 20u / tolerance) * 5u;
    return severity > 0xFFFFu ? uint16_t(0xFFFF) : uint16_t(severity);
}

TS_API uint8_t _NT_SessionProblemCallback(NT_Session* session, uint16_t member, uint16_t kind,
                                          uint16_t severity) {
    NT_Member* m = _NT_SessionMemberAt(session, member);
    if (!m || kind >= 6) return 0;
    _NT_SessionEnterCallback(session);
    uint8_t dropped = 0;
    const uint16_t recorded = m->severity[kind];
    bool report = false;
    // Only a rise is reported. A fall is recorded once it reaches 10, so small wavering raises no
    // second report: after 60, a 55 leaves 60 on record and the next 60 is no rise, while a 50 is
    // recorded and the next 60 reports again.
    if (severity > recorded) {
        m->severity[kind] = severity;
        report = severity > kReportAbove;
    } else if (recorded - severity >= kFallRecorded) {
        m->severity[kind] = severity;
    }
    // A member already marked for dropping is not reported again, and nobody is once the session's
    // own bit is set.
    if (report && !AtomicMaskTest(&session->dropMask, member) && !AtomicMaskTest(&session->dropMask, session->self)) {
        uint8_t dropSelf = 0;
        uint8_t dropMember = 0;
        if (session->problemProc)
            session->problemProc(session, session->refcon, kind, severity, member, &dropSelf, &dropMember);
        else
            dropMember = severity > kDropAbove;
        // Dropping oneself wins over dropping the member, so one report sets at most one bit.
        if (dropSelf) AtomicMaskApply(&session->dropMask, session->self);
        else if (dropMember) AtomicMaskApply(&session->dropMask, member);
        dropped = dropSelf || dropMember;
    }
    _NT_SessionLeaveCallback(session);
    return dropped;
}

TS_API uint8_t _NT_SessionBacklogQueue(NT_Session* session, NT_Member* member, Queue* queue) {
    const uint32_t slot = session->tolerance.slots[kNTTolBacklog];
    // The session-wide queue gathers elements from several members, so its limit grows with their
    // number: a slot of 10 and 4 members reach severity 100 at 40 elements.
    const uint32_t tolerance = member ? slot : uint32_t(session->memberCount) * slot;
    const uint16_t who = member ? member->index : session->self;
    return _NT_SessionProblemCallback(session, who, kNTProblemBacklog,
                                      _NT_SessionSeverity(QueueGetCount(queue), tolerance));
}

TS_API uint8_t _NT_SessionHandleLost(NT_Session* session, NT_Member* member, uint32_t now) {
    NT_LatencyStats* stats = member ? &member->latency : &session->latency;
    uint32_t losses = 0;
    uint32_t errors = 0;
    _NT_LatencyCountPoll(&stats->losses, now, &losses, nullptr, nullptr);
    _NT_LatencyCountPoll(&stats->errors, now, &errors, nullptr, nullptr);
    uint64_t value = uint64_t(losses) + errors;
    if (!member) {
        // Session-wide counts are divided by half the member count, rounded up: with 5 members, 9
        // losses and errors count as 3. With no members the share is 0, so 1 stands in.
        const uint32_t share = (uint32_t(session->memberCount) + 1u) / 2u;
        value /= share ? share : 1u;
    }
    const uint16_t who = member ? member->index : session->self;
    return _NT_SessionProblemCallback(session, who, kNTProblemErrors,
                                      _NT_SessionSeverity(value, session->tolerance.slots[kNTTolErrors]));
}

}  // extern "C"
