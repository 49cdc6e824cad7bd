// Start-up, shut-down and the quit run, each in a child process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/sys_clock.h"
#include "platform/sys_memory.h"
#include "support/support.h"
#include "tessera/core.h"
#include "tessera/internal/core.h"

namespace {

// Flushing at once keeps the text in the order of the calls and leaves nothing in the buffer to
// depend on how the child ends.
void Say(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void P() { Say("P "); }
void Q() { Say("Q "); }
void S() { Say("S "); }
void R() { Say("R "); }
// Registers another procedure while the quit run is already going on.
void AddsS() {
    Say("R ");
    SystemSetQuitProc(S);
}

template <int N>
void Numbered() {
    // Each N makes a separate function with its own address, which matters because the quit list
    // skips a procedure it already holds.
    Say((std::to_string(N) + " ").c_str());
}

template <int... N>
constexpr std::array<QuitProc, sizeof...(N)> MakeNumbered(std::integer_sequence<int, N...>) {
    return {&Numbered<N>...};
}

// 55 is five more than the quit list takes.
constexpr auto kNumbered = MakeNumbered(std::make_integer_sequence<int, 55>{});

// A child killed by a signal and one that returned a failure are told apart; its error output is
// added to both messages.
void ExpectClean(const tstest::ChildResult& r) {
    EXPECT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace

TEST(PlatformOpen, OpensOnceAndCloseUndoesIt) {
    auto r = tstest::RunInChild([] {
        TS_CHILD_CHECK(!IsPlatformOpen() && gMPCritical == nullptr && gInterruptIndex == 0xFFFFFFFFu);
        // The clock is read before the open so that the start time can be bracketed.
        const uint64_t before = SysClockMilliseconds();
        TS_CHILD_CHECK(PlatformOpen() == kTSNoError);
        TS_CHILD_CHECK(IsPlatformOpen() && gPlatformOpen == 1);
        TS_CHILD_CHECK(gMacOSXOrLater == 1 && gHasThreads == 0 && gInterruptCount == 0);
        TS_CHILD_CHECK(gMPCritical != nullptr && gInterruptIndex != 0xFFFFFFFFu);
        // gPlatformTime lies 1000 ms before the moment of opening: if the clock read 5000 then, it
        // holds 4000. Adding 1000 must land between the two clock readings.
        TS_CHILD_CHECK(gPlatformTime + 1000 >= before && gPlatformTime + 1000 <= SysClockMilliseconds());
        // The first quit procedure (the encoding tables') brought the patches.
        TS_CHILD_CHECK(gAtExitCalled && gSignalCalled && gIdleTimerRef && gIdleTimerUPP);

        const uint32_t seed = gRandomSeed;
        const uint64_t time = gPlatformTime;
        MyCriticalRegion* lock = gMPCritical;
        // The seed is moved on purpose. A second open that ran the start-up again would replace
        // it, along with the time and the lock.
        RandomSeed(seed + 1);
        TS_CHILD_CHECK(PlatformOpen() == kTSNoError);
        TS_CHILD_CHECK(gRandomSeed == seed + 1 && gPlatformTime == time && gMPCritical == lock);

        PlatformClose();
        TS_CHILD_CHECK(!IsPlatformOpen() && gMPCritical == nullptr && gInterruptIndex == 0xFFFFFFFFu);
        TS_CHILD_CHECK(!gAtExitCalled && gIdleTimerRef == nullptr && gIdleTimerUPP == nullptr);
        TS_CHILD_CHECK(gSignalCalled);  // the signal handlers stay
        PlatformClose();                // closed: nothing to do
        return 0;
    });
    ExpectClean(r);
}

// A start-up that fails for want of memory leaves the platform as closed as before.
TEST(PlatformOpen, FailedStartUpLeavesNoLockBehind) {
    auto r = tstest::RunInChild([] {
        TSError error = kTSErrMemory;
        // Each round fails one allocation later than the last, until start-up needs fewer than n
        // and succeeds. The error starts as a failure, so if no round succeeds the check after the
        // loop catches it.
        for (uint32_t n = 1; n < 1000 && error != kTSNoError; ++n) {
            SysMemoryFailAfter(n);
            error = PlatformOpen();
            // Turned off before the checks, so that a pending failure can't hit an allocation made
            // later.
            SysMemoryFailAfter(0);
            if (error == kTSNoError) break;
            TS_CHILD_CHECK(error == kTSErrMemory);
            TS_CHILD_CHECK(!IsPlatformOpen() && gMPCritical == nullptr && gInterruptIndex == 0xFFFFFFFFu);
            // A closed platform must turn down a timer with a state error, which shows that no
            // part of the start-up still counts as open.
            Timer timer{};
            TS_CHILD_CHECK(TimerCreate(&timer, 0, nullptr) == kTSErrState);
        }
        TS_CHILD_CHECK(error == kTSNoError && IsPlatformOpen());
        PlatformClose();
        TS_CHILD_CHECK(gMPCritical == nullptr);
        return 0;
    });
    ExpectClean(r);
}

TEST(PlatformOpen, VersionQueries) {
    auto r = tstest::RunInChild([] {
        TS_CHILD_CHECK(SystemMacOSXOrLater() == 1);
        TS_CHILD_CHECK(PlatformOpen() == kTSNoError);
        TS_CHILD_CHECK(SystemMacOSXOrLater() == 1);
        TS_CHILD_CHECK(SystemRunningAsAdmin() == (geteuid() == 0));
        PlatformClose();
        return 0;
    });
    ExpectClean(r);
}

TEST(QuitRun, LastFirstOnceAtCloseSkippingNullAndDuplicates) {
    auto r = tstest::RunInChild([] {
        TS_CHILD_CHECK(PlatformOpen() == kTSNoError);
        // Null is accepted but not stored, and the second P and Q are ignored, so the list is P,
        // Q, R and runs as R Q P.
        for (QuitProc proc : {P, Q, static_cast<QuitProc>(nullptr), R, P, Q})
            TS_CHILD_CHECK(SystemSetQuitProc(proc) == kTSNoError);
        PlatformClose();
        // The bar separates what ran inside PlatformClose from what would run at exit; nothing may
        // follow it.
        Say("| ");
        return 0;  // process exit runs nothing again
    });
    ExpectClean(r);
    EXPECT_EQ(r.out, "R Q P | ");
}

TEST(QuitRun, RunsAtExit) {
    auto r = tstest::RunInChild([] {
        TS_CHILD_CHECK(PlatformOpen() == kTSNoError);
        SystemSetQuitProc(P);
        SystemSetQuitProc(Q);
        // There is no PlatformClose here: the exit handler has to start the quit run.
        return 0;
    });
    ExpectClean(r);
    EXPECT_EQ(r.out, "Q P ");
}

TEST(QuitRun, ReopenedPlatformRunsItsNewProceduresOnce) {
    auto r = tstest::RunInChild([] {
        TS_CHILD_CHECK(PlatformOpen() == kTSNoError);
        SystemSetQuitProc(P);
        // P runs in this close and leaves the list, so that only Q is left for the exit.
        PlatformClose();
        TS_CHILD_CHECK(PlatformOpen() == kTSNoError);
        TS_CHILD_CHECK(gAtExitCalled && gIdleTimerRef);
        SystemSetQuitProc(Q);
        return 0;  // two exit handlers are registered now; the list runs once
    });
    ExpectClean(r);
    EXPECT_EQ(r.out, "P Q ");
}

TEST(QuitRun, ProcedureAddedDuringTheRunRunsNext) {
    auto r = tstest::RunInChild([] {
        TS_CHILD_CHECK(PlatformOpen() == kTSNoError);
        SystemSetQuitProc(P);
        // AddsS is last and runs first. It appends S while P is still waiting, so S is the newest
        // entry and runs before P.
        SystemSetQuitProc(AddsS);
        PlatformClose();
        return 0;
    });
    ExpectClean(r);
    EXPECT_EQ(r.out, "R S P ");
}

TEST(QuitRun, ListHoldsFiftyProcedures) {
    // Without PlatformOpen the list is all ours; the first procedure registers the exit handler.
    auto r = tstest::RunInChild([] {
        // All 55 calls report success, but only the procedures 0 to 49 are kept. The output
        // therefore starts with 49, and a caller can't tell from the result that its procedure was
        // dropped.
        for (QuitProc proc : kNumbered) TS_CHILD_CHECK(SystemSetQuitProc(proc) == kTSNoError);
        return 0;
    });
    ExpectClean(r);
    std::string expected;
    for (int n = 49; n >= 0; --n) expected += std::to_string(n) + " ";
    EXPECT_EQ(r.out, expected);
}

namespace {

void ReportCallbackState() {
    // The count is this thread's depth in the lock; 99 would stay if the check wrote nothing, and
    // would read as locked.
    uint32_t count = 99;
    MyCheckCriticalRegion(gMPCritical, &count);
    Say(SystemCheckCallback() ? "inside " : "outside ");
    Say(count == 0 ? "unlocked " : "locked ");
}

}  // namespace

TEST(QuitRun, ReleasesThisThreadsCallbackLevelsFirst) {
    auto r = tstest::RunInChild([] {
        TS_CHILD_CHECK(PlatformOpen() == kTSNoError);
        SystemSetQuitProc(ReportCallbackState);
        // Two levels are entered and never left by the test. The first report is printed inside
        // them; the close must give up both before it calls the procedure, whose report then reads
        // outside and unlocked.
        TS_CHILD_CHECK(SystemEnterCallback(1) == kTSNoError);
        TS_CHILD_CHECK(SystemEnterCallback(1) == kTSNoError);
        ReportCallbackState();
        PlatformClose();
        TS_CHILD_CHECK(!SystemCheckCallback());
        return 0;
    });
    ExpectClean(r);
    EXPECT_EQ(r.out, "inside locked outside unlocked ");
}
