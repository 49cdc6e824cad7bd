// One-shot timers: their procedures run on the library's callback thread, each inside a
// callback context holding the global lock.
#include "core/timer.h"

#include <atomic>
#include <cstring>
#include <new>

#include "core/lock.h"
#include "platform/sys_callback_thread.h"
#include "platform/sys_signals.h"
#include "tessera/core.h"
#include "tessera/internal/core.h"

uint8_t gOTInitialized = 0;

// The thread claims a timer only while it holds the global lock, so whoever holds that lock
// knows that no procedure of another timer is running, and that none of a cancelled timer
// will start.
struct TimerInternal : SysCallbackTask {
    Timer* timer = nullptr;
    bool running = false;   // its procedure is in progress
    bool disposed = false;  // disposed from within its procedure: freed when it returns
};

namespace {

struct TimerEntry {
    Timer* timer;
    TimerInternal* internal;
};

// The live timers, under the global lock.
TimerEntry* gTimerList = nullptr;
uint32_t gTimerCount = 0;
uint32_t gTimerCapacity = 0;
// _TimerDisposeAll is on the quit list of the current open. Timer procedures may create
// timers too, so only the first creator registers it.
std::atomic<bool> gDisposeAllRegistered{false};

constexpr int32_t kResumeDelay = -1;

bool EnterTimerContext() { return SystemEnterCallback(1) == kTSNoError && _AtomicCheckCritical(); }

void LeaveTimerContext() { SystemLeaveCallback(1); }

bool StartThread() { return SysCallbackThreadStart(EnterTimerContext, LeaveTimerContext); }

// The deferred task of a due timer, run with the global lock held.
void TimerRun(SysCallbackTask* task) {
    auto* internal = static_cast<TimerInternal*>(task);
    Timer* timer = internal->timer;
    const TimerProc proc = timer->proc;
    if (!proc) return;
    internal->running = true;
    __atomic_store_n(&timer->busy, uint8_t(1), __ATOMIC_RELAXED);
    proc(timer, timer->refcon);
    internal->running = false;
    // The record may be gone already: its owner disposed the timer from the procedure.
    if (internal->disposed) {
        delete internal;
        return;
    }
    __atomic_store_n(&timer->busy, uint8_t(0), __ATOMIC_RELAXED);
}

int32_t FindTimer(const Timer* timer) {
    for (uint32_t i = 0; i < gTimerCount; ++i) {
        if (gTimerList[i].timer == timer) return int32_t(i);
    }
    return -1;
}

bool AppendTimer(Timer* timer, TimerInternal* internal) {
    if (gTimerCount == gTimerCapacity) {
        const uint32_t capacity = gTimerCapacity ? gTimerCapacity * 2 : 8;
        auto* list = new (std::nothrow) TimerEntry[capacity];
        if (!list) return false;
        if (gTimerCount) std::memcpy(list, gTimerList, gTimerCount * sizeof(TimerEntry));
        delete[] gTimerList;
        gTimerList = list;
        gTimerCapacity = capacity;
    }
    if (!SysCallbackReserve(gTimerCount + 1)) return false;
    gTimerList[gTimerCount++] = TimerEntry{timer, internal};
    return true;
}

void RemoveTimer(uint32_t index) {
    std::memmove(gTimerList + index, gTimerList + index + 1, (gTimerCount - index - 1) * sizeof(TimerEntry));
    if (--gTimerCount == 0) {
        delete[] gTimerList;
        gTimerList = nullptr;
        gTimerCapacity = 0;
    }
}

// Microseconds left, rounded to milliseconds.
uint32_t Milliseconds(uint64_t microseconds) { return uint32_t((microseconds + 500u) / 1000u); }

void _TimerDisposeAll() {
    for (;;) {
        Timer* first = nullptr;
        if (AtomicEnterCritical() != 0) break;
        if (gTimerCount) first = gTimerList[0].timer;
        AtomicLeaveCritical();
        if (!first) break;
        TimerDispose(first);
    }
    gDisposeAllRegistered = false;
}

}  // namespace

TSError TimerCreate(Timer* timer, uintptr_t refcon, TimerProc proc) {
    if (!timer) return kTSErrParam;
    // A record that is still a live timer would leave that timer registered.
    TimerDispose(timer);
    if (!GlobalLock()) return kTSErrState;
    timer->proc = proc;
    timer->refcon = refcon;

    auto* internal = new (std::nothrow) TimerInternal;
    if (!internal) return kTSErrMemory;
    internal->proc = TimerRun;
    internal->timer = timer;
    if (!StartThread()) {
        delete internal;
        std::memset(timer, 0, sizeof *timer);
        return kTSErrMemory;
    }
    gOTInitialized = 1;

    if (AtomicEnterCritical() != 0) {
        delete internal;
        std::memset(timer, 0, sizeof *timer);
        return kTSErrState;
    }
    const bool added = AppendTimer(timer, internal);
    if (added) timer->internal = internal;
    AtomicLeaveCritical();
    if (!added) {
        delete internal;
        std::memset(timer, 0, sizeof *timer);
        return kTSErrMemory;
    }

    if (!gDisposeAllRegistered.exchange(true) && SystemSetQuitProc(_TimerDisposeAll) != kTSNoError)
        gDisposeAllRegistered = false;
    return kTSNoError;
}

uint32_t TimerPrime(Timer* timer, int32_t delay) {
    if (AtomicEnterCritical() != 0) return uint32_t(kTSErrState);
    const int32_t index = FindTimer(timer);
    if (index < 0) {
        AtomicLeaveCritical();
        return 0;
    }
    TimerInternal* internal = gTimerList[index].internal;
    uint64_t left = 0;
    const bool pending = SysCallbackCancel(internal, &left);

    bool arm = true;
    uint64_t wait = 0;
    if (delay > 0) {
        wait = uint64_t(delay) * 1000u;
    } else if (delay == kResumeDelay) {
        arm = pending;
        wait = left;
    } else if (delay < 0) {
        wait = uint64_t(-int64_t(delay));
    } else {
        arm = false;
    }
    // A forked child starts without the thread; bring it back for its timers.
    if (arm && StartThread()) SysCallbackSchedule(internal, SysCallbackClock() + wait);
    AtomicLeaveCritical();
    return pending ? Milliseconds(left) : 0;
}

uint32_t TimerDispose(Timer* timer) {
    if (!timer) return 0;
    // Without the global lock the platform is closed, and the quit run disposed every timer.
    if (AtomicEnterCritical() != 0) {
        std::memset(timer, 0, sizeof *timer);
        return 0;
    }
    const int32_t index = FindTimer(timer);
    uint64_t left = 0;
    bool pending = false;
    if (index >= 0) {
        TimerInternal* internal = gTimerList[index].internal;
        pending = SysCallbackCancel(internal, &left);
        RemoveTimer(uint32_t(index));
        // Holding the lock, a running procedure can only be on this thread, below us.
        if (internal->running)
            internal->disposed = true;
        else
            delete internal;
    }
    AtomicLeaveCritical();
    std::memset(timer, 0, sizeof *timer);
    return pending ? Milliseconds(left) : 0;
}

bool TimerStartCallbackThread() { return StartThread(); }

void TimerStopCallbackThread() {
    const bool mayJoin = !SysCallbackThreadIsCurrent() && !SysSignalPathActive() && !_AtomicCheckCritical();
    SysCallbackThreadStop(mayJoin);
}
