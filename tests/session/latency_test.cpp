/*
 * Checks how round-trip times and packet counts become the figures a session acts on. Samples go
 * into windows of 32 values, one for the link and one for transactions, and sorted windows give
 * the heartbeat, the threshold and the latency classes. Counters gather amounts by the second and
 * feed the loss classes. The fixture's statistics are shared by its helpers and reset before each
 * test. Most times are made-up milliseconds, so nothing waits; only the clock, seed and summary
 * tests read the real timer.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tessera/internal/session.h"

namespace {

class LatencyTest : public ::testing::Test {
protected:
    // The member has no initializer, so nothing may read it before this reset. A derived fixture
    // that overrides SetUp has to call this one first.
    void SetUp() override { _NT_LatencyStatsReset(&stats); }

    // Each value is the distance between a made-up send time of 1000 and its answer, so it is
    // stored as given. A value of 0 would be dropped as a sample in which no time passed.
    void Samples(bool transaction, std::initializer_list<uint32_t> values) {
        for (uint32_t v : values) _NT_LatencyStatsTime(&stats, transaction, 1000, 1000 + v);
    }
    // Counts amount in the second starting at `second` ms; polls see it once it completed.
    void Count(NT_LatencyCounter& counter, uint32_t amount, uint32_t second) {
        // Ten milliseconds in keeps the amount clear of the second's edge.
        _NT_LatencyCountData(&counter, amount, second + 10);
    }

    NT_LatencyStats stats;
};

// The first sample is copied to all 32 slots, so minimum, average, p80 and maximum agree at once
// and are not pulled down by zeros.
TEST_F(LatencyTest, FirstSampleFillsTheWindow) {
    Samples(false, {40});
    NT_LatencyInfo info;
    _NT_LatencyStatsSummarize(1, &stats, &info);
    EXPECT_EQ(info.valid, 1);
    EXPECT_EQ(info.link.minimum, 40u);
    EXPECT_EQ(info.link.average, 40u);
    EXPECT_EQ(info.link.p80, 40u);
    EXPECT_EQ(info.link.maximum, 40u);
    EXPECT_EQ(info.transaction.maximum, 0u) << "an empty window stays 0";
}

TEST_F(LatencyTest, SamplesShiftNewestFirstAndBadOnesAreIgnored) {
    Samples(true, {10, 20, 30});
    EXPECT_EQ(stats.transaction[0], 30u);
    EXPECT_EQ(stats.transaction[1], 20u);
    EXPECT_EQ(stats.transaction[2], 10u);
    // The oldest slot still has the 10 with which the first sample filled the window; the next two
    // samples pushed it back by only two places.
    EXPECT_EQ(stats.transaction[31], 10u);
    _NT_LatencyStatsTime(&stats, 1, 500, 500);  // no time passed
    _NT_LatencyStatsTime(&stats, 1, 0, 500);    // no send time
    _NT_LatencyStatsTime(&stats, 1, 500, 0);
    _NT_LatencyStatsTime(&stats, 1, 600, 500);  // answer before question
    EXPECT_EQ(stats.transaction[0], 30u);
    EXPECT_EQ(stats.link[0], 0u);
}

TEST_F(LatencyTest, WindowStatistics) {
    uint32_t window[32];
    for (uint32_t i = 0; i < 32; ++i) window[i] = 32 - i;  // 32 .. 1
    uint32_t sorted[32];
    _NT_LatencySortValues(window, sorted);
    for (uint32_t i = 0; i < 32; ++i) ASSERT_EQ(sorted[i], i + 1);
    // The values 1 to 32 add up to 528, and adding 16 before the shift rounds 16.5 up to 17.
    EXPECT_EQ(_NT_LatencyCalculateAverage(window), (528u + 16) >> 5);
    // 1 + sum over i of (i + 1) >> i = 1 + 1 + 1 + 0 ...
    EXPECT_EQ(_NT_LatencyCalculateDispersion(sorted), 3u);
    uint32_t flat[32];
    // Thirty-two such values do not fit a 32-bit sum, so the average has to add them in a wider
    // type.
    std::fill(flat, flat + 32, 0xFFFFFFF0u);
    EXPECT_EQ(_NT_LatencyCalculateAverage(flat), 0xFFFFFFF0u) << "no wrap of the sum";
}

TEST_F(LatencyTest, HeartbeatAndThresholdWithoutSamples) {
    // With no samples the third argument decides: 0 gives a heartbeat of 100 and other values are
    // taken as they are. The thresholds below are one and a half times that, so 0 gives 150 and
    // 200 gives 300.
    EXPECT_EQ(_NT_LatencyHeartbeat(&stats, 5000, 0, 1), 100u);
    EXPECT_EQ(_NT_LatencyHeartbeat(&stats, 5000, 250, 1), 250u);
    EXPECT_EQ(_NT_LatencyThreshold(&stats, 5000, 0, 1), 150u);
    EXPECT_EQ(_NT_LatencyThreshold(&stats, 5000, 200, 1), 300u);
}

TEST_F(LatencyTest, HeartbeatAndThresholdFollowTheWindow) {
    for (uint32_t v = 1; v <= 32; ++v) Samples(true, {100 + v});  // sorted: 101 .. 132
    // The value at sorted index 15 is 116, and twice the smallest would be 202.
    EXPECT_EQ(_NT_LatencyHeartbeat(&stats, 5000, 0, 1), 116u);  // s15 below 2 x s0
    EXPECT_EQ(_NT_LatencyThreshold(&stats, 5000, 0, 1), 150u);  // class 0: s29 + 20
    // The loss class picks the index. Five lost against 100 received is class 1, and index 27
    // holds 128. Five more lost make ten, class 2, and index 24 holds 125.
    Count(stats.losses, 5, 3000);
    Count(stats.packetsReceived, 100, 3000);
    EXPECT_EQ(_NT_LatencyThreshold(&stats, 5000, 0, 1), 128u);  // class 1: s27
    Count(stats.losses, 5, 5000);
    EXPECT_EQ(_NT_LatencyThreshold(&stats, 6000, 0, 1), 125u);  // class 2: s24

    Samples(false, {100, 40});  // sorted: 40, then 100 x 31: 2 x s0 is the smaller
    EXPECT_EQ(_NT_LatencyHeartbeat(&stats, 6000, 0, 0), 80u);
    EXPECT_EQ(_NT_LatencyThreshold(&stats, 6000, 0, 0), 80u);
}

// Both the number lost and its share count. Five lost is class 1 against 100 received but class 2
// against 50; with nothing received the number alone decides, 3 giving 0, 5 giving 1 and 10 giving
// 2.
TEST_F(LatencyTest, LossClasses) {
    struct Case {
        uint32_t lost, received, expected;
    } cases[] = {{3, 0, 0}, {10, 0, 2}, {5, 100, 1}, {5, 50, 2}, {5, 0, 1}, {0, 0, 0}};
    for (const Case& c : cases) {
        // Counters add up, so without the reset a case would include the losses of those before
        // it.
        _NT_LatencyStatsReset(&stats);
        Count(stats.losses, c.lost, 7000);
        Count(stats.packetsReceived, c.received, 7000);
        // Polled a second after the counts, once the second that holds them is complete.
        EXPECT_EQ(_NT_LatencyExcessLoss(&stats, 8000), c.expected) << c.lost << "/" << c.received;
    }
}

TEST_F(LatencyTest, LatencyClasses) {
    // With empty windows both classes are the middle one.
    EXPECT_EQ(_NT_LatencyExcessLink(&stats), 1u);
    EXPECT_EQ(_NT_LatencyExcessTrans(&stats), 1u);
    struct Case {
        uint32_t link, trans, linkClass, transClass;
    } cases[] = {
        {49, 49, 0, 0},  {50, 60, 1, 1},   {40, 60, 0, 2},    {120, 99, 1, 1},
        {121, 99, 2, 1}, {100, 120, 1, 2}, {100, 119, 1, 1},  {200, 100, 2, 1},
    };
    // The link class is 0 below 50 and 2 above 120. In these cases the transaction class is 2 once
    // it is 20 ms or more above the link: against 100, 119 gives 1 and 120 gives 2.
    for (const Case& c : cases) {
        // The reset lets a single sample fill the window again; otherwise it would be mixed with
        // the previous case's values.
        _NT_LatencyStatsReset(&stats);
        Samples(false, {c.link});
        Samples(true, {c.trans});
        EXPECT_EQ(_NT_LatencyExcessLink(&stats), c.linkClass) << c.link;
        EXPECT_EQ(_NT_LatencyExcessTrans(&stats), c.transClass) << c.link << "/" << c.trans;
    }
}

TEST_F(LatencyTest, CounterRollsItsHistory) {
    NT_LatencyCounter& c = stats.packetsSent;
    Count(c, 4, 2000);
    Count(c, 3, 2000);
    EXPECT_EQ(c.count, 7u);
    // A count in a later second closes the running one: its 7 moves to history[0] and the count
    // starts anew.
    Count(c, 1, 17000);  // 15 seconds later
    EXPECT_EQ(c.history[0], 7u);
    for (int i = 1; i < 15; ++i) EXPECT_EQ(c.history[i], 0u) << i;
    Count(c, 2, 18000);
    EXPECT_EQ(c.history[0], 1u);
    EXPECT_EQ(c.history[1], 7u);

    uint32_t sum10, sum60, total;
    _NT_LatencyCountPoll(&c, 18500, &sum10, &sum60, &total);
    // Second 18 is still running at 18500, so its 2 is missing from the sums, 1 + 7, but not from
    // the total. At 19000 it has ended and the sum is 10.
    EXPECT_EQ(sum10, 8u) << "the current second is in no sum";
    EXPECT_EQ(sum60, 8u);
    EXPECT_EQ(total, 10u);
    // Results that are not wanted may be passed as null.
    _NT_LatencyCountPoll(&c, 19000, &sum10, nullptr, nullptr);
    EXPECT_EQ(sum10, 10u);

    Count(c, 1, 79000);  // 60 seconds of silence clear the rest
    EXPECT_EQ(c.history[0], 0u);
    for (int i = 1; i < 60; ++i) EXPECT_EQ(c.history[i], 0u) << i;

    // The total stops at its maximum; a plain addition of 100 would wrap round to 0x54.
    c.total = 0xFFFFFFF0u;
    EXPECT_EQ(_NT_LatencyCountData(&c, 100, 79100), 0xFFFFFFFFu);
    _NT_LatencyCountReset(&c);
    EXPECT_EQ(c.updated, 0u);
}

TEST_F(LatencyTest, ClockNeverReadsZero) {
    uint32_t base = 0;
    EXPECT_EQ(_NT_LatencyTimerStart(&base), 0);
    EXPECT_NE(base, 0u);
    EXPECT_GE(_NT_LatencyTimerStamp(base), 1u);
    EXPECT_EQ(_NT_LatencyTimerStamp(uint32_t(TimerGetMilliseconds()) + 100000), 0xFFFFFFFFu - 99999)
        << "a base ahead reads as a wrapped difference";
    // A time of 0 means no time, so an offset leaves it 0. For the same reason a sum that wraps to
    // exactly 0 is read as 1.
    EXPECT_EQ(_NT_LatencyTimerOffset(0, 50), 0u);
    EXPECT_EQ(_NT_LatencyTimerOffset(0xFFFFFFFFu, 1), 1u);
    EXPECT_EQ(_NT_LatencyTimerOffset(10, 5), 15u);
    EXPECT_EQ(_NT_LatencyTimerCompare(0, 5), 0);
    EXPECT_EQ(_NT_LatencyTimerCompare(5, 0), 0);
    EXPECT_EQ(_NT_LatencyTimerCompare(3, 5), -2);
    // Times are compared by their signed difference, so 1 counts as two after 0xFFFFFFFF across
    // the wrap.
    EXPECT_EQ(_NT_LatencyTimerCompare(1, 0xFFFFFFFFu), 2);
}

// The clock seeded from a peer's answer: kept or moved to read the target now.
class ClockSeedTest : public LatencyTest {
protected:
    void SetUp() override {
        LatencyTest::SetUp();
        // These link samples are what a round trip is measured against when the clock is seeded.
        Samples(false, {20, 22, 24, 30});
        ASSERT_EQ(_NT_LatencyTimerStart(&base), 0);
        now = _NT_LatencyTimerStamp(base);
    }
    // The peer's clock read `offset` ms from ours when it answered a 20 ms round trip.
    bool Moves(int32_t offset, uint8_t force = 0) {
        const uint32_t before = base;
        // The peer's reading is placed halfway through the round trip, at now - 10, so the
        // difference the seed works out is the offset itself. A move stays in base for later
        // calls, while now keeps its first value.
        _NT_LatencyTimerSeed(&base, &stats, 0, force, now - 20, now, now - 10 + uint32_t(offset));
        return base != before;
    }
    uint32_t base = 0;
    uint32_t now = 0;
};

TEST_F(ClockSeedTest, SmallDifferencesKeepTheClock) {
    // Differences of up to 19 ms either way, less than the 20 ms round trip, leave the clock
    // alone.
    EXPECT_FALSE(Moves(0));
    EXPECT_FALSE(Moves(19));
    EXPECT_FALSE(Moves(-19));
}

TEST_F(ClockSeedTest, LargeDifferencesMoveIt) {
    ASSERT_TRUE(Moves(100000));
    // The clock runs on after now was taken, so it may read a little past the target but never
    // before it. The second allowed is for slow machines.
    const int32_t off = int32_t(_NT_LatencyTimerStamp(base) - (now + 100000));
    EXPECT_GE(off, 0);
    EXPECT_LT(off, 1000);
}

TEST_F(ClockSeedTest, ForceAndUnmeasuredAlwaysMove) {
    EXPECT_TRUE(Moves(5000, 1));
    EXPECT_TRUE(Moves(-3, 1));
    // Now both windows are empty, and the clock moves without force. In the next test only the
    // transaction window is empty, and there it stays.
    _NT_LatencyStatsReset(&stats);
    EXPECT_TRUE(Moves(-500));
}

TEST_F(ClockSeedTest, SlowAnswersKeepTheClock) {
    // The peer's clock differs by about 5000 ms in both calls, enough to move ours, so it is the
    // round trip or the empty window that keeps it.
    const uint32_t before = base;
    // A round trip of 400 ms against samples of 20-30 ms.
    _NT_LatencyTimerSeed(&base, &stats, 0, 0, now - 400, now, now + 5000);
    EXPECT_EQ(base, before);
    _NT_LatencyTimerSeed(&base, &stats, 1, 0, now - 20, now, now + 5000);
    EXPECT_EQ(base, before) << "an empty transaction window keeps it";
}

TEST_F(LatencyTest, SummaryCountsSecondsOfMeasurement) {
    uint32_t base;
    _NT_LatencyTimerStart(&base);
    NT_LatencyInfo info;
    _NT_LatencyStatsSummarize(base, &stats, &info);
    EXPECT_EQ(info.seconds, 1u) << "nothing counted yet";

    const uint32_t now = _NT_LatencyTimerStamp(base);
    stats.startTime = now - 30500;
    _NT_LatencyStatsSummarize(base, &stats, &info);
    // The timer goes on between the two readings, so 30.5 seconds may be reported as 30 or 31.
    EXPECT_GE(info.seconds, 30u);
    EXPECT_LE(info.seconds, 31u);
    stats.startTime = now - 200000;
    _NT_LatencyStatsSummarize(base, &stats, &info);
    // Two hundred seconds are reported as 60, the most that is given.
    EXPECT_EQ(info.seconds, 60u);
    stats.startTime = now + 5000;
    _NT_LatencyStatsSummarize(base, &stats, &info);
    EXPECT_EQ(info.seconds, 60u) << "a start in the future";
}

}  // namespace
