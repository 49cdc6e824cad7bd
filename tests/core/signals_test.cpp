// Signals: fatal ones run the quit procedures and still end the process of the
// signal; SIGINT is a clean quit; the job-control and user signals are ignored.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <thread>

#include "platform/sys_signals.h"
#include "support/support.h"
#include "tessera/core.h"
#include "tessera/internal/core.h"

namespace {

// Flushes at once, because a process that dies of a signal does not flush its stdio buffers and
// the parent would miss the text.
void Say(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// The two words differ so that a test can tell from the child's output whether the procedure ran
// on the signal path or in an ordinary close.
void QuitReport() { Say(SysSignalPathActive() ? "quit-on-signal " : "quit "); }

// Opens the platform with one quit procedure, in a child that leaves no core file.
bool OpenWithQuitProc() {
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    return PlatformOpen() == kTSNoError && SystemSetQuitProc(QuitReport) == kTSNoError;
}

// Holds the global lock on another thread for the rest of the process.
void HoldLockElsewhere() {
    // The thread never leaves the region and is detached, so whatever waits for this lock without
    // a limit would hang the child.
    std::thread([] {
        MyEnterCriticalRegion(gMPCritical, kTSWaitForever);
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }).detach();
    // Gives the new thread time to enter the region before the caller raises its signal.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void Fault() {
    // The volatile address and store keep the compiler from dropping or rewriting the write.
    // Address 8 lies in the first page, which is normally unmapped, so the store raises SIGSEGV.
    volatile uintptr_t bad = 8;
    *reinterpret_cast<volatile int*>(bad) = 1;
}

#ifdef TESSERA_SANITIZED
// GTEST_SKIP returns from the function it stands in, so this has to be used directly in a test
// body, before the child is started.
#define SKIP_WHEN_SANITIZED() GTEST_SKIP() << "sanitizer builds keep their own fault handlers"
#else
#define SKIP_WHEN_SANITIZED() (void)0
#endif

}  // namespace

class FatalSignal : public testing::TestWithParam<int> {};

// The child reaches its return of 3 only if the signal did not end it; r.exited would then be true
// and the first check fails.
TEST_P(FatalSignal, RunsQuitProceduresThenDiesOfTheSignal) {
    SKIP_WHEN_SANITIZED();
    const int signal = GetParam();
    auto r = tstest::RunInChild([signal] {
        TS_CHILD_CHECK(OpenWithQuitProc());
        std::raise(signal);
        return 3;
    });
    EXPECT_FALSE(r.exited) << r.err;
    EXPECT_EQ(r.signal, signal);
    EXPECT_EQ(r.out, "quit-on-signal ");
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignal,
                         testing::Values(SIGILL, SIGABRT, SIGBUS, SIGSEGV, SIGFPE, SIGSYS));

// Here the signal comes from a faulting instruction instead of std::raise, so merely returning
// from a handler would run the same store again.
TEST(Signals, RealFaultRunsQuitProceduresThenDies) {
    SKIP_WHEN_SANITIZED();
    auto r = tstest::RunInChild([] {
        TS_CHILD_CHECK(OpenWithQuitProc());
        Fault();
        return 3;
    });
    EXPECT_EQ(r.signal, SIGSEGV) << r.err;
    EXPECT_EQ(r.out, "quit-on-signal ");
}

// The empty output shows that the procedure was left out, and the SIGSEGV result that the process
// still died instead of waiting for a lock that is never released.
TEST(Signals, FaultWhileAnotherThreadHoldsTheLockSkipsQuitProcedures) {
    SKIP_WHEN_SANITIZED();
    auto r = tstest::RunInChild([] {
        TS_CHILD_CHECK(OpenWithQuitProc());
        HoldLockElsewhere();
        Fault();
        return 3;
    });
    EXPECT_EQ(r.signal, SIGSEGV) << r.err;
    EXPECT_EQ(r.out, "");
}

// The exit status is 0, yet the procedure reports the signal path: a clean end does not mean that
// it ran outside the signal.
TEST(Signals, InterruptQuitsCleanly) {
    auto r = tstest::RunInChild([] {
        TS_CHILD_CHECK(OpenWithQuitProc());
        std::raise(SIGINT);
        return 3;
    });
    EXPECT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "quit-on-signal ");
}

TEST(Signals, InterruptWhileAnotherThreadHoldsTheLockExitsWithoutQuitProcedures) {
    auto r = tstest::RunInChild([] {
        TS_CHILD_CHECK(OpenWithQuitProc());
        HoldLockElsewhere();
        std::raise(SIGINT);
        return 3;
    });
    EXPECT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

class IgnoredSignal : public testing::TestWithParam<int> {};

// The child never calls PlatformClose, but "quit " follows "survived ": the procedure runs as the
// child exits, and the earlier signal has left no signal path active.
TEST_P(IgnoredSignal, ReturnsWithErrnoKept) {
    const int signal = GetParam();
    auto r = tstest::RunInChild([signal] {
        TS_CHILD_CHECK(OpenWithQuitProc());
        errno = 1234;
        std::raise(signal);
        TS_CHILD_CHECK(errno == 1234);
        Say("survived ");
        return 7;
    });
    EXPECT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, "survived quit ");
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredSignal,
                         testing::Values(SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ,
                                         SIGURG, SIGIO, SIGPWR, SIGSTKFLT));

// Neither word is printed, so SIGTERM ends the process without running the quit procedure.
TEST(Signals, TerminationKeepsItsDefault) {
    auto r = tstest::RunInChild([] {
        TS_CHILD_CHECK(OpenWithQuitProc());
        std::raise(SIGTERM);
        return 3;
    });
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_EQ(r.out, "");
}

// The word appears once, so the exit that follows PlatformClose does not run the procedure a
// second time.
TEST(Signals, QuitRunOutsideASignalIsNotOnTheSignalPath) {
    auto r = tstest::RunInChild([] {
        TS_CHILD_CHECK(OpenWithQuitProc());
        PlatformClose();
        return 0;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "quit ");
}

TEST(Signals, LibraryThreadsBlockTheHandledAsynchronousSignals) {
    auto r = tstest::RunInChild([] {
        TS_CHILD_CHECK(OpenWithQuitProc());
        bool blocked = false;
        // A separate thread takes the mask change, which leaves the main thread's own mask as it
        // was.
        std::thread([&blocked] {
            SysBlockLibrarySignals();
            sigset_t set;
            // With a null new set this only reads the current mask, and SIG_BLOCK has no effect.
            // SIGSEGV has to stay unblocked so that a fault on such a thread can still reach its
            // handler.
            pthread_sigmask(SIG_BLOCK, nullptr, &set);
            blocked = sigismember(&set, SIGINT) && sigismember(&set, SIGUSR1) && !sigismember(&set, SIGSEGV);
        }).join();
        TS_CHILD_CHECK(blocked);
        return 0;
    });
    EXPECT_EQ(r.status, 0) << r.err;
}
