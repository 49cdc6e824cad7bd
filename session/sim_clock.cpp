// Simulation mode for tests: a manual clock that the core's clock readings and the callback
// thread's deadlines both follow, moved in steps that let the due timers run.
#include "platform/sys_callback_thread.h"
#include "platform/sys_clock.h"
#include "tessera/internal/session.h"

namespace {

constexpr uint32_t kStepMilliseconds = 5;

uint64_t ManualMicroseconds() { return SysClockMicroseconds(); }

}  // namespace

extern "C" {

TS_API void _NT_SimStart(void) {
    SysClockSetTest(true);
    SysCallbackSetClock(ManualMicroseconds);
}

TS_API void _NT_SimAdvance(uint32_t milliseconds) {
    while (milliseconds) {
        const uint32_t step = milliseconds < kStepMilliseconds ? milliseconds : kStepMilliseconds;
        SysClockAdvanceTest(uint64_t(step) * 1000000u);
        SysCallbackSettle();
        milliseconds -= step;
    }
}

TS_API void _NT_SimStop(void) {
    SysCallbackSetClock(nullptr);
    SysClockSetTest(false);
}

}  // extern "C"
