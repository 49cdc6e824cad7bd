// The tolerance settings, the session clock as the game reads it, and the idle procedure
// of the sessions.
#include "tessera/internal/session.h"

namespace {

// Holds the tolerance defaults and guards the shared session fields behind the critical section.
// Settings are first built in a local array and then merged into the session, while the clock
// remembers its last reading in lastClock. NT_Idle walks the global session list and skips busy
// sessions.
constexpr uint32_t kDefaults[10] = {8, 4, 32, 100, 200, 1000, 5000, 3, 20, 1000};

// Makes a nested NT_Idle return at once if an idle step calls it again.
bool gIdleRunning = false;

}  // namespace

extern "C" {

TS_API void NT_GetToleranceInfo(NT_Session* session, NT_ToleranceInfo* info) {
    AtomicEnterCritical();
    *info = session->tolerance;
    AtomicLeaveCritical();
}

TS_API void NT_SetToleranceInfo(NT_Session* session, const NT_ToleranceInfo* info) {
    uint32_t slots[10];
    // A zero slot, or a null info, selects the default for that slot.
    for (int i = 0; i < 10; ++i) slots[i] = info && info->slots[i] ? info->slots[i] : kDefaults[i];
    for (int i = kNTTolPacketReserve; i <= kNTTolRequestReserve; ++i)
        if (slots[i] > kNTReserveLimit) slots[i] = kNTReserveLimit;
    if (slots[kNTTolLatencyLow] > slots[kNTTolLatencyHigh]) slots[kNTTolLatencyLow] = slots[kNTTolLatencyHigh];
    AtomicEnterCritical();
    uint32_t* current = session->tolerance.slots;
    const int64_t raise = (int64_t(slots[0]) - current[0]) + (int64_t(slots[1]) - current[1]);
    if (raise > 0) session->refillPending += uint32_t(raise);
    // Reserves can grow here but not shrink; a smaller request leaves the current value.
    for (int i = kNTTolPacketReserve; i <= kNTTolRequestReserve; ++i)
        if (slots[i] > current[i]) current[i] = slots[i];
    for (int i = kNTTolBacklog; i < 10; ++i) current[i] = slots[i];
    AtomicLeaveCritical();
}

TS_API uint32_t NT_GetSessionClock(NT_Session* session) {
    AtomicEnterCritical();
    const uint32_t now = _NT_SessionTimerStamp(session);
    uint32_t result = now;
    // Keeps the clock from running backwards: with lastClock 1000 and a new stamp of 990, the
    // caller gets 1000 again.
    if (_NT_LatencyTimerCompare(now, session->lastClock) < 0) result = session->lastClock;
    else session->lastClock = now;
    AtomicLeaveCritical();
    return result;
}

TS_API void NT_Idle(void) {
    if (gIdleRunning) return;
    gIdleRunning = true;
    for (NT_Session* session = gNT_SessionList; session; session = session->next)
        if (!AtomicMaskTest(&session->flags, NT_FLAG_BUSY)) _NT_SessionIdle(session);
    gIdleRunning = false;
}

}  // extern "C"
