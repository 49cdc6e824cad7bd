// Callback contexts: a per-thread depth, optionally holding the global lock.
#include <gtest/gtest.h>

#include <thread>

#include "support/support.h"
#include "tessera/core.h"
#include "tessera/internal/core.h"

namespace {

// Exercises callback depth and the global lock inside child processes, so each test opens and
// closes the platform without touching the runner's state. A body returns 0 at its end, and the
// parent then requires a normal exit with status 0. Small probes read the depth from a second
// thread and the count on gMPCritical.
void ExpectClean(const tstest::ChildResult& r) {
    EXPECT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, 0) << r.err;
}

// Starts as true, so the answer false can only come from the thread. The join makes the read after
// it free of a race.
bool CheckOnOtherThread() {
    bool inside = true;
    std::thread([&inside] { inside = SystemCheckCallback(); }).join();
    return inside;
}

uint32_t LockCount() {
    uint32_t count = 0;
    MyCheckCriticalRegion(gMPCritical, &count);
    return count;
}

}  // namespace

TEST(Callback, NoDepthWhileClosed) {
    auto r = tstest::RunInChild([] {
        // Entering reports success even before the platform opens, yet counts no depth.
        TS_CHILD_CHECK(SystemEnterCallback(1) == kTSNoError);
        TS_CHILD_CHECK(!SystemCheckCallback());
        SystemLeaveCallback(1);
        return 0;
    });
    ExpectClean(r);
}

TEST(Callback, DepthIsPerThreadAndNeverBelowZero) {
    auto r = tstest::RunInChild([] {
        TS_CHILD_CHECK(PlatformOpen() == kTSNoError);
        TS_CHILD_CHECK(SystemEnterCallback(0) == kTSNoError);
        TS_CHILD_CHECK(SystemCheckCallback());
        TS_CHILD_CHECK(!CheckOnOtherThread());

        // Both start opposite to the expected values. The other thread goes to depth 1 and back to
        // 0 while this one stays at 1.
        bool otherInside = false, otherAfter = true;
        std::thread([&] {
            SystemEnterCallback(0);
            otherInside = SystemCheckCallback();
            SystemLeaveCallback(0);
            otherAfter = SystemCheckCallback();
        }).join();
        TS_CHILD_CHECK(otherInside && !otherAfter);
        TS_CHILD_CHECK(SystemCheckCallback());

        SystemLeaveCallback(0);
        SystemLeaveCallback(0);  // already 0: stays 0
        TS_CHILD_CHECK(!SystemCheckCallback());
        // Had the extra leave taken the depth to -1, this enter would only bring it back to 0 and
        // the next check would fail.
        SystemEnterCallback(0);
        TS_CHILD_CHECK(SystemCheckCallback());
        SystemLeaveCallback(0);
        TS_CHILD_CHECK(!SystemCheckCallback());
        PlatformClose();
        return 0;
    });
    ExpectClean(r);
}

TEST(Callback, InterruptContextHoldsTheGlobalLock) {
    auto r = tstest::RunInChild([] {
        TS_CHILD_CHECK(PlatformOpen() == kTSNoError);
        TS_CHILD_CHECK(SystemEnterInterrupt() == kTSNoError);
        TS_CHILD_CHECK(SystemCheckInterrupt() && LockCount() == 1);
        int32_t other = 0;
        // A second thread has to time out here, which shows that the interrupt context really
        // holds the lock.
        std::thread([&other] { other = MyEnterCriticalRegion(gMPCritical, 20); }).join();
        TS_CHILD_CHECK(other == kTSLockErrTimeout);

        TS_CHILD_CHECK(SystemEnterCallback(0) == kTSNoError);  // no lock through this one
        TS_CHILD_CHECK(LockCount() == 1);
        SystemLeaveCallback(0);
        SystemLeaveInterrupt();
        TS_CHILD_CHECK(!SystemCheckInterrupt() && LockCount() == 0);
        // The same attempt now succeeds, and the thread gives the lock back before it ends.
        std::thread([&other] {
            other = MyEnterCriticalRegion(gMPCritical, 20);
            MyExitCriticalRegion(gMPCritical);
        }).join();
        TS_CHILD_CHECK(other == kTSNoError);
        PlatformClose();
        return 0;
    });
    ExpectClean(r);
}
