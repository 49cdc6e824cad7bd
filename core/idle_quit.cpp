// The idle and quit lists, and the waits that run the idle procedures.
#include "tessera/internal/core.h"
#include "core/idle_quit.h"

#include <algorithm>
#include <cstdint>

#include "platform/sys_clock.h"
#include "platform/sys_pump.h"
#include "platform/sys_system.h"

namespace {

constexpr uint32_t kProcSlots = 50;
constexpr uint32_t kWaitStepMilliseconds = 50;
constexpr uint32_t kYieldMicroseconds = 1000;
constexpr uint32_t kIdleLateTicks = 6;

// Both lists belong to the game's thread.
IdleProc gSystemIdleProcs[kProcSlots];
uint32_t gSystemIdleCount = 0;
uint8_t gSystemIdleRecurse[kProcSlots];

QuitProc gSystemQuitProcs[kProcSlots];
uint32_t gSystemQuitCount = 0;

template <typename Proc>
bool Holds(const Proc* procs, uint32_t count, Proc proc) {
    return std::find(procs, procs + count, proc) != procs + count;
}

}  // namespace

TSError SystemSetIdleProc(IdleProc proc) {
    if (!proc) return kTSErrParam;
    if (gSystemIdleCount < kProcSlots && !Holds(gSystemIdleProcs, gSystemIdleCount, proc))
        gSystemIdleProcs[gSystemIdleCount++] = proc;
    return kTSNoError;
}

TSError SystemSetQuitProc(QuitProc proc) {
    if (gSystemQuitCount >= kProcSlots || Holds(gSystemQuitProcs, gSystemQuitCount, proc)) return kTSNoError;
    // The first quit procedure brings the exit handler, signal handlers and idle pump.
    if (TSError error = _MacOSInstallPatches()) return error;
    gSystemQuitProcs[gSystemQuitCount++] = proc;
    return kTSNoError;
}

bool TakeLastQuitProc(QuitProc* proc) {
    if (gSystemQuitCount == 0) return false;
    *proc = gSystemQuitProcs[--gSystemQuitCount];
    return true;
}

void SystemIdle() {
    // The count is read afresh: procedures an idle procedure adds run in this pass.
    // A procedure still running further up the stack is skipped.
    for (uint32_t slot = 0; slot < gSystemIdleCount; ++slot) {
        if (gSystemIdleRecurse[slot]) continue;
        gSystemIdleRecurse[slot] = 1;
        gSystemIdleProcs[slot]();
        gSystemIdleRecurse[slot] = 0;
    }
    if (gIdlePatch) SysThreadYield();
    gLastIdle = SysTickCount();
}

void _MacOSEventLoopTimer() {
    if (SysTickCount() - gLastIdle < kIdleLateTicks) return;
    gIdlePatch = 1;
    SystemIdle();
    gIdlePatch = 0;
}

void SystemYield() {
    SysPumpSleepUntil(SysClockMicroseconds() + kYieldMicroseconds);
    SystemIdle();
}

void SystemWait(uint32_t milliseconds) {
    while (milliseconds != 0) {
        const uint32_t step = std::min(milliseconds, kWaitStepMilliseconds);
        const uint64_t deadline = SysClockMicroseconds() + uint64_t(step) * 1000u;
        SystemIdle();
        SysPumpSleepUntil(deadline);
        milliseconds -= step;
    }
}
