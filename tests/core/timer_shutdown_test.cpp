// Timers without the platform, and shut-down with timers: each in a child process. The
// parent starts no thread, so that its children fork from a single-threaded process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/sys_clock.h"
#include "support/support.h"
#include "tessera/core.h"
#include "tessera/internal/core.h"

namespace {

// Polls every 200 microseconds and gives up with false once the time is over. The condition is
// tested before the clock, so one that has just come true still counts after a late wake-up.
template <typename Pred>
bool WaitFor(Pred pred, int milliseconds = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Checks a child that should end by itself with status 0. Death by a signal is told apart from a
// failed check, and the child's error text goes into the message.
void ExpectClean(const tstest::ChildResult& r) {
    EXPECT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
}

std::atomic<bool> gChildFired{false};
void MarkChildFired(Timer*, uintptr_t) { gChildFired = true; }

struct Slow {
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
};

// Announces itself through the Slow record whose address is in refcon, then stays inside until
// release is set.
void SlowProc(Timer*, uintptr_t refcon) {
    auto* s = reinterpret_cast<Slow*>(refcon);
    s->entered = true;
    while (!s->release) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

std::atomic<bool> gClosedInside{false};
// The flag is set after PlatformClose, so seeing it true proves that the call returned on the
// callback thread.
void CloseFromProcedure(Timer*, uintptr_t) {
    PlatformClose();
    gClosedInside = true;
}

void ExitFromProcedure(Timer*, uintptr_t) { std::exit(3); }

void QuitProcSays() { std::printf("quit ran\n"); }

}  // namespace

TEST(TimerShutdown, RefusedWithoutTheGlobalLockAndDisposedByTheQuitRun) {
    ExpectClean(tstest::RunInChild([] {
        Timer t{};
        TS_CHILD_CHECK(TimerCreate(&t, 0, MarkChildFired) == kTSErrState && t.internal == nullptr);
        // TimerPrime returns an unsigned time left, so its error code has to be compared as
        // uint32_t.
        TS_CHILD_CHECK(TimerPrime(&t, 10) == uint32_t(kTSErrState));
        TS_CHILD_CHECK(TimerDispose(&t) == 0);

        TS_CHILD_CHECK(PlatformOpen() == kTSNoError);
        TS_CHILD_CHECK(TimerCreate(&t, 0, MarkChildFired) == kTSNoError);
        TimerPrime(&t, 1);
        TS_CHILD_CHECK(WaitFor([] { return gChildFired.load(); }));
        // A minute is far longer than the test runs, so the timer is surely still armed when the
        // platform closes.
        TimerPrime(&t, 60000);
        PlatformClose();  // disposes the armed timer and joins the thread
        TS_CHILD_CHECK(t.internal == nullptr);
        TS_CHILD_CHECK(TimerCreate(&t, 0, MarkChildFired) == kTSErrState);
        TS_CHILD_CHECK(TimerPrime(&t, 10) == uint32_t(kTSErrState));

        // Open again: the thread comes back.
        gChildFired = false;
        TS_CHILD_CHECK(PlatformOpen() == kTSNoError);
        TS_CHILD_CHECK(TimerCreate(&t, 0, MarkChildFired) == kTSNoError);
        TimerPrime(&t, 1);
        TS_CHILD_CHECK(WaitFor([] { return gChildFired.load(); }));
        TimerDispose(&t);  // the record ends with this scope, before the exit handler runs
        return 0;
    }));
}

TEST(TimerShutdown, CloseFromATimerProcedureDoesNotWaitForItself) {
    ExpectClean(tstest::RunInChild([] {
        TS_CHILD_CHECK(PlatformOpen() == kTSNoError);
        Timer t{};
        TS_CHILD_CHECK(TimerCreate(&t, 0, CloseFromProcedure) == kTSNoError);
        TimerPrime(&t, 1);
        // The main thread may look at the platform state only after this wait, when the closing on
        // the other thread is complete.
        TS_CHILD_CHECK(WaitFor([] { return gClosedInside.load(); }));
        TS_CHILD_CHECK(!IsPlatformOpen() && gMPCritical == nullptr && t.internal == nullptr);
        return 0;
    }));
}

TEST(TimerShutdown, ExitFromATimerProcedureRunsTheQuitProcedures) {
    auto r = tstest::RunInChild([] {
        TS_CHILD_CHECK(PlatformOpen() == kTSNoError);
        SystemSetQuitProc(QuitProcSays);
        // Static storage keeps the record valid while the callback thread ends the process.
        static Timer t{};
        TS_CHILD_CHECK(TimerCreate(&t, 0, ExitFromProcedure) == kTSNoError);
        TimerPrime(&t, 1);
        // The condition is never true: this only keeps the child alive until exit(3) on the
        // callback thread ends it. Reaching the return below means that the exit never came, and
        // status 1 fails the test.
        WaitFor([] { return false; }, 10000);
        return 1;
    });
    EXPECT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out, "quit ran\n");
}

TEST(TimerShutdown, CloseWhileHoldingTheLockDoesNotWait) {
    ExpectClean(tstest::RunInChild([] {
        TS_CHILD_CHECK(PlatformOpen() == kTSNoError);
        static Slow s;
        static Timer t{};
        TS_CHILD_CHECK(TimerCreate(&t, reinterpret_cast<uintptr_t>(&s), SlowProc) == kTSNoError);
        // Timer procedures run under the global lock, so taking it before priming keeps SlowProc
        // from starting at all.
        AtomicEnterCritical();
        TimerPrime(&t, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // due: the thread waits for us
        const uint64_t before = SysClockMilliseconds();
        PlatformClose();
        TS_CHILD_CHECK(SysClockMilliseconds() - before < 900);  // no one-second join attempt
        // Nothing sets release, so SlowProc could not have returned had it begun. entered must
        // still be false: the close cancelled a timer that was already due.
        TS_CHILD_CHECK(!s.entered && t.internal == nullptr);
        return 0;
    }));
}
