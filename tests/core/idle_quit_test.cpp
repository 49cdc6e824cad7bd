// The idle list, its re-entry guard, the waits and the idle pump. The idle list is
// process-wide and never emptied, so every case runs in a child.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys_clock.h"
#include "platform/sys_pump.h"
#include "support/support.h"
#include "tessera/core.h"
#include "tessera/internal/core.h"

namespace {

// Each procedure adds its mark here, so the string records the order of calls. A procedure that
// idles again puts brackets round it, which makes nested calls visible.
std::string gTrace;
std::vector<uint64_t> gCallTimes;
// gIdlePatch as it stood during each recorded call: 1 when the pump did the idling, 0 when the
// program idled or waited itself.
std::vector<uint8_t> gCallPatch;

void A() { gTrace += "A "; }
void B() { gTrace += "B "; }
void C() { gTrace += "C "; }
// Registers C on each run; repeats have no effect, because the list holds a procedure once.
void AddsC() {
    gTrace += "+ ";
    SystemSetIdleProc(C);
}
void IdlesInside() {
    gTrace += "( ";
    SystemIdle();
    gTrace += ") ";
}
// 10 ms is less than one step of SystemWait, so the wait makes a single idle pass.
void WaitsInside() {
    gTrace += "( ";
    SystemWait(10);
    gTrace += ") ";
}
void Record() {
    gCallTimes.push_back(SysClockMicroseconds());
    gCallPatch.push_back(gIdlePatch);
}

// Gives each N a function of its own. Distinct addresses are needed because the list drops a
// procedure that it already has.
template <int N>
void Numbered() {
    gTrace += std::to_string(N) + " ";
}

template <int... N>
constexpr std::array<IdleProc, sizeof...(N)> MakeNumbered(std::integer_sequence<int, N...>) {
    return {&Numbered<N>...};
}

void ExpectClean(const tstest::ChildResult& r) {
    // The checks run in the child, so its exit status and error output are the only way a failure
    // reaches this process.
    EXPECT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace

TEST(IdleList, RunsInOrderOnceEachAndRefusesNull) {
    auto r = tstest::RunInChild([] {
        // Adding a procedure again returns no error and keeps its first place, so A B A C B runs
        // as A B C.
        for (IdleProc proc : {A, B, A, C, B}) TS_CHILD_CHECK(SystemSetIdleProc(proc) == kTSNoError);
        TS_CHILD_CHECK(SystemSetIdleProc(nullptr) == kTSErrParam);
        SystemIdle();
        TS_CHILD_CHECK(gTrace == "A B C ");
        return 0;
    });
    ExpectClean(r);
}

TEST(IdleList, HoldsFiftyProcedures) {
    auto r = tstest::RunInChild([] {
        constexpr auto procs = MakeNumbered(std::make_integer_sequence<int, 52>{});
        // 52 are offered and all report success, but only the first 50 run; the last two are left
        // out without an error.
        for (IdleProc proc : procs) TS_CHILD_CHECK(SystemSetIdleProc(proc) == kTSNoError);
        SystemIdle();
        std::string expected;
        for (int n = 0; n < 50; ++n) expected += std::to_string(n) + " ";
        TS_CHILD_CHECK(gTrace == expected);
        return 0;
    });
    ExpectClean(r);
}

TEST(IdleList, ProcedureAddedDuringAPassRunsInThatPass) {
    auto r = tstest::RunInChild([] {
        // C joins while the list is being run and still gets its turn, so the pass must look at
        // the current end of the list rather than at a count taken beforehand.
        SystemSetIdleProc(AddsC);
        SystemIdle();
        TS_CHILD_CHECK(gTrace == "+ C ");
        return 0;
    });
    ExpectClean(r);
}

TEST(IdleList, RunningProcedureIsNotReentered) {
    auto r = tstest::RunInChild([] {
        SystemSetIdleProc(IdlesInside);
        SystemSetIdleProc(B);
        SystemIdle();
        // The inner pass skips the procedure that is still running and calls B; after the closing
        // bracket the outer pass calls B too. Without the guard the inner pass would call
        // IdlesInside again without end.
        TS_CHILD_CHECK(gTrace == "( B ) B ");
        return 0;
    });
    ExpectClean(r);
}

TEST(IdleList, WaitInsideAnIdleProcedureRunsOnlyTheOthers) {
    auto r = tstest::RunInChild([] {
        SystemSetIdleProc(WaitsInside);
        SystemSetIdleProc(B);
        SystemIdle();
        // Same trace as with a direct idle: the wait makes its pass before it sleeps, and that
        // pass leaves out the waiting procedure.
        TS_CHILD_CHECK(gTrace == "( B ) B ");
        return 0;
    });
    ExpectClean(r);
}

TEST(IdleList, IdleStampsTheTickCount) {
    auto r = tstest::RunInChild([] {
        gLastIdle = 0;
        const uint32_t before = SysTickCount();
        SystemIdle();
        // One tick may pass between the two readings. The unsigned difference also holds when the
        // tick count wraps round.
        TS_CHILD_CHECK(gLastIdle - before <= 1);
        return 0;
    });
    ExpectClean(r);
}

TEST(SystemWait, IdlesBeforeEachStepOfAtMostFiftyMilliseconds) {
    auto r = tstest::RunInChild([] {
        SystemSetIdleProc(Record);
        const uint64_t start = SysClockMicroseconds();
        SystemWait(120);
        const uint64_t end = SysClockMicroseconds();
        // 120 ms is split into 50, 50 and 20, with one idle before each sleep and none after the
        // last.
        TS_CHILD_CHECK(gCallTimes.size() == 3);
        TS_CHILD_CHECK(gCallPatch == std::vector<uint8_t>({0, 0, 0}));
        // Sleeps never end early, so the steps are at least 50, 50 and 20 ms long.
        constexpr uint64_t slack = 2000;
        TS_CHILD_CHECK(gCallTimes[1] - gCallTimes[0] + slack >= 50000);
        TS_CHILD_CHECK(gCallTimes[2] - gCallTimes[1] + slack >= 50000);
        TS_CHILD_CHECK(end - gCallTimes[2] + slack >= 20000);
        // The first idle comes before the first sleep; if it came after, at least 50 ms would have
        // gone by.
        TS_CHILD_CHECK(gCallTimes[0] - start < 50000);
        return 0;
    });
    ExpectClean(r);
}

TEST(SystemWait, ZeroReturnsWithoutIdling) {
    auto r = tstest::RunInChild([] {
        SystemSetIdleProc(Record);
        SystemWait(0);
        TS_CHILD_CHECK(gCallTimes.empty());
        // The shortest wait still idles once, so only zero skips the pass.
        SystemWait(1);
        TS_CHILD_CHECK(gCallTimes.size() == 1);
        return 0;
    });
    ExpectClean(r);
}

TEST(SystemYield, IdlesOnce) {
    auto r = tstest::RunInChild([] {
        TS_CHILD_CHECK(PlatformOpen() == kTSNoError);
        SystemSetIdleProc(Record);
        // Stamps the tick count just before the yield, so the pump has no reason to idle. The one
        // call recorded afterwards, with patch 0, is then the yield's own.
        SystemIdle();
        gCallTimes.clear();
        gCallPatch.clear();
        SystemYield();
        TS_CHILD_CHECK(gCallPatch == std::vector<uint8_t>({0}));
        PlatformClose();
        return 0;
    });
    ExpectClean(r);
}

TEST(IdlePump, IdlesWhenTheGameHasNotForSixTicks) {
    auto r = tstest::RunInChild([] {
        SystemSetIdleProc(Record);
        SysPumpTick();  // nothing installed yet
        TS_CHILD_CHECK(gCallTimes.empty());

        TS_CHILD_CHECK(PlatformOpen() == kTSNoError);
        TS_CHILD_CHECK(gIdleTimerUPP != nullptr);
        // Four ticks leave room for the count to move on by one before the pump looks, which is
        // still under the limit of six.
        gLastIdle = SysTickCount() - 4;
        SysPumpTick();
        TS_CHILD_CHECK(gCallTimes.empty());
        gLastIdle = SysTickCount() - 6;
        SysPumpTick();
        // The flag is 1 only while the pump idles and is back to 0 afterwards, so later idles are
        // not taken for pumped ones.
        TS_CHILD_CHECK(gCallPatch == std::vector<uint8_t>({1}));
        TS_CHILD_CHECK(gIdlePatch == 0);
        SysPumpTick();  // the idle just stamped the tick count
        TS_CHILD_CHECK(gCallPatch.size() == 1);

        PlatformClose();
        // Far beyond six ticks, so a pump that was still installed would certainly idle here.
        gLastIdle = SysTickCount() - 100;
        SysPumpTick();  // removed with the patches
        TS_CHILD_CHECK(gCallPatch.size() == 1);
        return 0;
    });
    ExpectClean(r);
}

TEST(IdlePump, LongSleepRunsThePump) {
    auto r = tstest::RunInChild([] {
        TS_CHILD_CHECK(PlatformOpen() == kTSNoError);
        SystemSetIdleProc(Record);
        // Starts the count afresh, so the pump has to become due during the sleep itself.
        SystemIdle();
        gCallPatch.clear();
        // A host loop that blocks for 0.35 s without idling: the pump idles for it.
        SysPumpSleepUntil(SysClockMicroseconds() + 350000);
        // Checks only that the pump idled and that it came first; how many calls fit into the
        // sleep depends on timing.
        TS_CHILD_CHECK(!gCallPatch.empty() && gCallPatch[0] == 1);
        PlatformClose();
        return 0;
    });
    ExpectClean(r);
}
