// One-shot timers on the callback thread: priming, expiry, disposal and shut-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "platform/sys_callback_thread.h"
#include "platform/sys_clock.h"
#include "support/support.h"
#include "tessera/core.h"
#include "tessera/internal/core.h"

namespace {

// The platform stays open for the whole executable; shut-down is tested in children.
class OpenPlatform : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(PlatformOpen(), kTSNoError); }
};
// The variable exists only so that the environment is registered during static initialization,
// before the tests run. GoogleTest takes ownership of the object.
const auto* const kOpen = ::testing::AddGlobalTestEnvironment(new OpenPlatform);

// Polls until the condition holds or the time is up. It measures real time, so it also works while
// the timers run on the fake clock.
template <typename Pred>
bool WaitFor(Pred pred, int milliseconds = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Atomic because the callback thread reads it while a test moves it.
std::atomic<uint64_t> gFakeNow{0};
uint64_t FakeNow() { return gFakeNow.load(); }

// Deadlines on a clock that only moves when the test moves it.
class FakeClockTimers : public ::testing::Test {
protected:
    void SetUp() override {
        // Starting from the real time keeps the clock from jumping when the timers switch to it.
        gFakeNow = SysClockMicroseconds();
        SysCallbackSetClock(FakeNow);
    }
    void TearDown() override {
        // The timers go before the real clock returns; otherwise a deadline set on the fake clock
        // could come due by real time. Records that a test never created are zeroed, and disposing
        // them does nothing.
        for (Timer& t : timers) TimerDispose(&t);
        SysCallbackSetClock(nullptr);
    }
    // Moving the number alone does not rouse the callback thread, so it is woken to look at its
    // deadlines again.
    static void Advance(uint64_t microseconds) {
        gFakeNow += microseconds;
        SysCallbackWake();
    }
    Timer timers[4] = {};
};

std::atomic<int> gFired{0};
void CountFire(Timer*, uintptr_t) { ++gFired; }

}  // namespace

TEST_F(FakeClockTimers, PrimeZeroStopsAndReportsTheTimeLeft) {
    gFired = 0;
    Timer& t = timers[0];
    ASSERT_EQ(TimerCreate(&t, 0, CountFire), kTSNoError);
    EXPECT_NE(t.internal, nullptr);
    EXPECT_EQ(t.busy, 0);
    EXPECT_EQ(TimerPrime(&t, 0), 0u);     // created stopped
    EXPECT_EQ(TimerPrime(&t, 1000), 0u);  // nothing was pending
    Advance(300000);
    // 300000 microseconds of the 1000 ms have passed, so 700 ms are left.
    EXPECT_EQ(TimerPrime(&t, 0), 700u);
    EXPECT_EQ(TimerPrime(&t, 0), 0u);  // stopped now
    Advance(2000000);
    // Two seconds went by after the stop, well past the old deadline, and gFired must still be 0
    // at the end.
    EXPECT_EQ(TimerPrime(&t, 5000), 0u);
    EXPECT_EQ(TimerPrime(&t, 2000), 5000u);  // re-arming reports what the last arming had left
    // Disposal reports the time left just as a stop does: the 2000 ms of the last arming, since
    // the clock has not moved.
    EXPECT_EQ(TimerDispose(&t), 2000u);
    EXPECT_EQ(t.internal, nullptr);
    EXPECT_EQ(gFired, 0);
}

TEST_F(FakeClockTimers, MinusOneKeepsTheRemainderAndLeavesAStoppedTimerStopped) {
    gFired = 0;
    Timer& t = timers[0];
    ASSERT_EQ(TimerCreate(&t, 0, CountFire), kTSNoError);
    EXPECT_EQ(TimerPrime(&t, -1), 0u);
    EXPECT_EQ(TimerPrime(&t, 0), 0u);  // still stopped
    TimerPrime(&t, 1000);
    Advance(400000);
    EXPECT_EQ(TimerPrime(&t, -1), 600u);
    Advance(100000);
    EXPECT_EQ(TimerPrime(&t, -1), 500u);  // the same deadline, not a fresh 600
    // 400 + 100 + 500 ms reach the original 1000 ms deadline exactly. Had the calls with -1 set
    // new deadlines, the timer would not be due yet.
    Advance(500000);
    ASSERT_TRUE(WaitFor([] { return gFired == 1; }));
    EXPECT_EQ(TimerPrime(&t, -1), 0u);  // it ran: nothing pending to resume
    EXPECT_EQ(TimerPrime(&t, 0), 0u);
}

TEST_F(FakeClockTimers, NegativeDelaysCountMicroseconds) {
    gFired = 0;
    Timer& t = timers[0];
    ASSERT_EQ(TimerCreate(&t, 0, CountFire), kTSNoError);
    // A negative delay is in microseconds, but the time left is in milliseconds, rounded to the
    // nearest: 2500 gives 3, 1499 gives 1 and 400 gives 0. Positive delays are already
    // milliseconds.
    const struct {
        int32_t delay;
        uint32_t left;
    } cases[] = {{-2500, 3}, {-1499, 1}, {-400, 0}, {-1000000, 1000}, {7, 7}};
    for (const auto& c : cases) {
        TimerPrime(&t, c.delay);
        EXPECT_EQ(TimerPrime(&t, 0), c.left) << c.delay;
    }
    TimerPrime(&t, -2500);
    // One microsecond short of the deadline, so the timer must not have run yet.
    Advance(2499);
    EXPECT_EQ(TimerPrime(&t, -1), 0u);  // 1 us left rounds to 0 ms, but it stays armed
    Advance(1);
    ASSERT_TRUE(WaitFor([] { return gFired == 1; }));
}

namespace {
std::vector<int> gOrder;  // written by procedures, under the global lock
void RecordOrder(Timer*, uintptr_t refcon) { gOrder.push_back(int(refcon)); }
}  // namespace

TEST_F(FakeClockTimers, DueTimersRunInDeadlineOrderAndCancelledOnesNever) {
    constexpr int kCount = 40;
    std::vector<Timer> many(kCount);
    std::vector<int> expected;
    std::mt19937 random(7);
    std::vector<std::pair<int32_t, int>> deadlines;
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(TimerCreate(&many[i], uintptr_t(i), RecordOrder), kTSNoError);
        // Even and odd timers get even and odd delays from 0 to 1999, so a tie needs two timers of
        // the same parity.
        const int32_t delay = int32_t(random() % 1000) * 2 + i % 2;  // distinct parity, few ties
        // A delay of 0 would stop the timer instead of arming it, hence the 1. The deadlines list
        // leaves that 1 out for every timer, so the order stays the same.
        TimerPrime(&many[i], 1 + delay);
        deadlines.push_back({delay, i});
    }
    // Re-arm some, stop others, dispose a few: each path must leave the heap consistent.
    for (int i = 0; i < kCount; i += 3) {
        TimerPrime(&many[i], 3000 + i);
        // 3000 + i less the common 1. This lies above all first delays, so the re-armed timers
        // move to the end of the order.
        deadlines[i].first = 2999 + i;
    }
    for (int i = 1; i < kCount; i += 7) {
        TimerPrime(&many[i], 0);
        // -1 marks a timer that must not run. Some of these were re-armed just above, timer 15 for
        // example, and the later stop wins.
        deadlines[i].first = -1;
    }
    for (int i = 2; i < kCount; i += 11) {
        TimerDispose(&many[i]);
        deadlines[i].first = -1;
    }
    // Sorts by deadline and then by timer number. The clock stood still during all the arming, so
    // delays compare like deadlines.
    std::stable_sort(deadlines.begin(), deadlines.end());
    for (auto& d : deadlines) {
        if (d.first >= 0) expected.push_back(d.second);
    }
    // gOrder is a plain vector that procedures change under the global lock, so each access here
    // takes the lock too.
    AtomicEnterCritical();
    gOrder.clear();
    AtomicLeaveCritical();
    // Ten seconds pass the latest deadline, which is at most 3039 ms, so all armed timers are due
    // at once and only their order is left to check.
    Advance(10000000);
    ASSERT_TRUE(WaitFor([&] {
        AtomicEnterCritical();
        const size_t n = gOrder.size();
        AtomicLeaveCritical();
        return n >= expected.size();
    }));
    AtomicEnterCritical();
    std::vector<int> order = gOrder;
    AtomicLeaveCritical();
    // Equal deadlines may run in either order; compare by deadline, then as sets.
    ASSERT_EQ(order.size(), expected.size());
    // Deadlines by timer number, because the list itself is now sorted by time.
    std::vector<int> byDeadline(kCount);
    for (auto& d : deadlines) byDeadline[d.second] = d.first;
    for (size_t i = 1; i < order.size(); ++i) EXPECT_LE(byDeadline[order[i - 1]], byDeadline[order[i]]);
    std::sort(order.begin(), order.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(order, expected);
    // Covers the records disposed earlier as well; a second disposal finds nothing to do.
    for (Timer& t : many) TimerDispose(&t);
}

namespace {

// What a timer procedure saw of its surroundings. It is written on the callback thread and read by
// the test, hence the atomics.
struct Observed {
    std::atomic<bool> ran{false};
    std::atomic<bool> holdsLock{false};
    std::atomic<bool> inCallback{false};
    std::atomic<bool> onCallbackThread{false};
    std::atomic<uint8_t> busy{0};
    std::atomic<Timer*> timer{nullptr};
};

void Observe(Timer* timer, uintptr_t refcon) {
    auto* o = reinterpret_cast<Observed*>(refcon);
    o->holdsLock = _AtomicCheckCritical();
    o->inCallback = SystemCheckCallback();
    o->onCallbackThread = SysCallbackThreadIsCurrent();
    o->busy = timer->busy;
    o->timer = timer;
    // Set last, so that once the test sees it, all the other fields are filled in.
    o->ran = true;
}

}  // namespace

TEST(Timers, ProcedureRunsInACallbackContextHoldingTheGlobalLock) {
    Observed o;
    Timer t{};
    ASSERT_EQ(TimerCreate(&t, reinterpret_cast<uintptr_t>(&o), Observe), kTSNoError);
    TimerPrime(&t, 1);
    ASSERT_TRUE(WaitFor([&] { return o.ran.load(); }));
    EXPECT_TRUE(o.holdsLock);
    EXPECT_TRUE(o.inCallback);
    EXPECT_TRUE(o.onCallbackThread);
    EXPECT_EQ(o.busy, 1);
    EXPECT_EQ(o.timer, &t);
    EXPECT_FALSE(SystemCheckCallback());
    // busy drops only after the procedure has returned, which is later than ran, so the test polls
    // for it. The field is a plain byte that another thread writes, hence the atomic load.
    EXPECT_TRUE(WaitFor([&] { return __atomic_load_n(&t.busy, __ATOMIC_RELAXED) == 0; }));
    EXPECT_EQ(TimerDispose(&t), 0u);
}

namespace {

std::atomic<int> gRuns{0};
// Primes again after the first and second run but not after the third, which makes three runs in
// all.
void RunThreeTimes(Timer* timer, uintptr_t) {
    if (++gRuns < 3) TimerPrime(timer, 2);
}

}  // namespace

TEST(Timers, ProcedureMayPrimeItsTimerAgain) {
    gRuns = 0;
    Timer t{};
    ASSERT_EQ(TimerCreate(&t, 0, RunThreeTimes), kTSNoError);
    TimerPrime(&t, 1);
    ASSERT_TRUE(WaitFor([] { return gRuns == 3; }));
    // Ten times the 2 ms delay, enough for a wrong fourth run to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(gRuns, 3);  // one-shot: nothing runs it a fourth time
    TimerDispose(&t);
}

namespace {

struct Slow {
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
};

// Stays inside the procedure until the test sets release. finished is its last step, so it tells
// whether a waiting disposer returned too early.
void SlowProc(Timer*, uintptr_t refcon) {
    auto* s = reinterpret_cast<Slow*>(refcon);
    s->entered = true;
    while (!s->release) std::this_thread::sleep_for(std::chrono::microseconds(100));
    s->finished = true;
}

}  // namespace

TEST(Timers, DisposeWaitsForARunningProcedure) {
    Slow s;
    Timer t{};
    ASSERT_EQ(TimerCreate(&t, reinterpret_cast<uintptr_t>(&s), SlowProc), kTSNoError);
    TimerPrime(&t, 1);
    ASSERT_TRUE(WaitFor([&] { return s.entered.load(); }));
    std::atomic<bool> disposed{false};
    bool finishedFirst = false;
    // Disposal blocks while the procedure runs, so it needs a thread of its own; this one must
    // stay free to set release.
    std::thread disposer([&] {
        TimerDispose(&t);
        // Read directly after disposal returns: true only if the procedure had completed by then.
        // The plain bool is looked at after the join, so it needs no atomic.
        finishedFirst = s.finished;
        disposed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(disposed);
    s.release = true;
    disposer.join();
    EXPECT_TRUE(finishedFirst);
    EXPECT_EQ(t.internal, nullptr);
}

TEST(Timers, DisposeWhileHoldingTheLockCancelsAtOnce) {
    gFired = 0;
    Timer t{};
    ASSERT_EQ(TimerCreate(&t, 0, CountFire), kTSNoError);
    AtomicEnterCritical();
    AtomicEnterCritical();  // any depth
    TimerPrime(&t, 5);
    // Due while we hold the lock: the thread waits for it and must find nothing to run.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The timer is overdue, so no time is left to report. The call cannot wait for the callback
    // thread, which itself waits for the lock held here.
    EXPECT_EQ(TimerDispose(&t), 0u);
    AtomicLeaveCritical();
    AtomicLeaveCritical();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(gFired, 0);
}

namespace {

// left starts at 99, a value that no step of the test produces, so an unset result is noticed.
struct SelfDisposal {
    Timer* timer = nullptr;
    std::atomic<uint32_t> left{99};
    std::atomic<bool> done{false};
};

// Disposes its own timer and frees the record: nothing may touch it afterwards.
void DisposeSelf(Timer* timer, uintptr_t refcon) {
    auto* s = reinterpret_cast<SelfDisposal*>(refcon);
    // Arms the running timer again so that its disposal has something to cancel. Only microseconds
    // pass in between, and rounding to the nearest millisecond still gives 10000.
    TimerPrime(timer, 10000);
    s->left = TimerDispose(timer);
    delete s->timer;
    s->timer = nullptr;
    s->done = true;
}

}  // namespace

TEST(Timers, ProcedureMayDisposeItsOwnTimer) {
    SelfDisposal s;
    s.timer = new Timer{};
    ASSERT_EQ(TimerCreate(s.timer, reinterpret_cast<uintptr_t>(&s), DisposeSelf), kTSNoError);
    TimerPrime(s.timer, 1);
    // done is the procedure's last access to s, which lives on this stack, so the test must not
    // leave before it.
    ASSERT_TRUE(WaitFor([&] { return s.done.load(); }));
    EXPECT_EQ(s.left, 10000u);
    // The thread goes on serving other timers.
    gFired = 0;
    Timer other{};
    ASSERT_EQ(TimerCreate(&other, 0, CountFire), kTSNoError);
    TimerPrime(&other, 1);
    EXPECT_TRUE(WaitFor([] { return gFired == 1; }));
    TimerDispose(&other);
}

TEST(Timers, BadRecordsAreHarmless) {
    EXPECT_EQ(TimerCreate(nullptr, 0, CountFire), kTSErrParam);
    EXPECT_EQ(TimerDispose(nullptr), 0u);
    Timer never{};
    // A record that was never created has no internal part. The 1 is there to show that disposal
    // clears the record even then.
    never.busy = 1;
    EXPECT_EQ(TimerPrime(&never, 10), 0u);
    EXPECT_EQ(TimerDispose(&never), 0u);
    EXPECT_EQ(never.busy, 0);  // zeroed
    // Creating over a live timer replaces it: the old one is gone, not left armed.
    gFired = 0;
    Timer t{};
    ASSERT_EQ(TimerCreate(&t, 0, CountFire), kTSNoError);
    TimerPrime(&t, 1);
    ASSERT_EQ(TimerCreate(&t, 0, CountFire), kTSNoError);
    // The replacement starts stopped, so nothing is left of the 1 ms arming.
    EXPECT_EQ(TimerPrime(&t, 0), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(gFired, 0);
    TimerDispose(&t);
}
