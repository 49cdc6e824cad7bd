// The joiner's side of a join: Hello until the leader answers, then Ready until it is Active.
#include "platform/sys_clock.h"
#include "tessera/internal/session.h"

namespace {

constexpr uint32_t kHelloSeconds = 4;
constexpr uint32_t kReadySeconds = 5;
constexpr uint32_t kTimeToLive = 0x16000;

uint16_t State(NT_Session* s) {
    AtomicEnterCritical();
    const uint16_t state = s->selfState ? *s->selfState : uint16_t(kNTStateInactive);
    AtomicLeaveCritical();
    return state;
}

TSError Bracketed(NT_Session* s, TSError (*send)(NT_Session*, NetworkQueueElement*)) {
    _NT_SessionEnterCallback(s);
    const TSError error = send(s, nullptr);
    _NT_SessionLeaveCallback(s);
    return error;
}

TSError Result(NT_Session* s, uint16_t waitedIn) {
    const int32_t refused = s->joinResult;
    if (refused) return refused;
    const uint16_t state = State(s);
    if (state == waitedIn) return kNTErrNoAnswer;
    if (state == kNTStateActive) return kTSNoError;
    return waitedIn == kNTStateJoining && state == kNTStateReady ? kTSNoError : TSError(kNTErrJoinDropped);
}

// How long a wait looks as fast as it can: answers on a near network come in well within it.
constexpr uint64_t kEagerMicroseconds = 5000;

// The answers come in on the network thread. Past the first few milliseconds of a wait
// (begun at since) each look first gives the processor away for a millisecond. A test
// clock moves only as idle procedures run, so it is not slept on.
void LookAgain(uint64_t since) {
    if (!SysClockIsTest() && SysClockMicroseconds() - since > kEagerMicroseconds) SysSleepMicroseconds(1000);
    SystemIdle();
}

}  // namespace

extern "C" {

TS_API TSError _NT_SessionJoin(NT_Session* session) {
    // The waits below need the notifier and the timer, which a callback context keeps out.
    if (SystemCheckCallback()) return kTSErrState;
    if (AtomicMaskTest(&session->flags, NT_FLAG_REJOIN)) {
        uint32_t previous = 60;
        if (DatagramControl(session->endpoint, &previous, kTimeToLive, 2) != kTSNoError) previous = 60;
        const TSError error = Bracketed(session, _NT_AdminDoHello);
        DatagramControl(session->endpoint, nullptr, kTimeToLive, previous ? previous : 60);
        if (error) return error;
        SystemWait(1500);
    }
    TSError error = Bracketed(session, _NT_AdminDoHello);
    if (error) return error;
    const uint32_t start = TimerGetElapsedSeconds();
    const uint64_t hello = SysClockMicroseconds();
    while (State(session) == kNTStateJoining && TimerGetElapsedSeconds() - start <= kHelloSeconds) LookAgain(hello);
    error = Result(session, kNTStateJoining);
    if (error || State(session) == kNTStateActive) return error;
    for (int i = 0; i < 2 && !error; ++i) error = Bracketed(session, _NT_AdminDoReady);
    if (error) return error;
    const uint32_t ready = TimerGetElapsedSeconds();
    const uint64_t readyAt = SysClockMicroseconds();
    uint32_t said = ready;
    while (State(session) == kNTStateReady && TimerGetElapsedSeconds() - ready <= kReadySeconds) {
        // Ready is a packet: a lost one or a lost answer is made good once a second.
        const uint32_t now = TimerGetElapsedSeconds();
        if (now != said) {
            said = now;
            Bracketed(session, _NT_AdminDoReady);
        }
        LookAgain(readyAt);
    }
    return Result(session, kNTStateReady);
}

}  // extern "C"
