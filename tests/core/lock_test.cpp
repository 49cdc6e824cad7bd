/*
 * Exercises the recursive region functions, the global lock with the atomic operations built on
 * it, and the two kinds of Critical record. The plain tests create and delete their own regions,
 * or run with no global lock at all. The fixture tests install a fresh region as the global lock
 * before the body and delete it afterwards, because the atomic calls find it through GlobalLock()
 * and not through a parameter. Blocking is shown with a second thread that sets a flag once it
 * gets in, while the first thread gives up its levels one by one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/lock.h"
#include "tessera/core.h"
#include "tessera/internal/core.h"

namespace {

// Gives the process a global lock without opening the whole platform.
class GlobalLockTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs with a half-made lock.
    void SetUp() override {
        MyCriticalRegion* lock = nullptr;
        ASSERT_EQ(MyCreateCriticalRegion(&lock), 0);
        SetGlobalLock(lock);
    }
    void TearDown() override {
        // The delete has to come before the pointer is cleared, since GlobalLock() is the only
        // place that still knows the region. It returns 0 only if the test has given back its
        // levels, so a forgotten leave shows up here as well.
        EXPECT_EQ(MyDeleteCriticalRegion(GlobalLock()), 0);
        SetGlobalLock(nullptr);
    }
};

TEST(RecursiveLock, NestsOnOneThreadAndRefusesStrangers) {
    MyCriticalRegion* r = nullptr;
    ASSERT_EQ(MyCreateCriticalRegion(&r), 0);
    // The odd start value tells a count that was written from one that was left alone; the same
    // trick is used for the other thread's count.
    uint32_t count = 99;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(MyEnterCriticalRegion(r, kTSWaitForever), 0);
    EXPECT_EQ(MyCheckCriticalRegion(r, &count), 0);
    EXPECT_EQ(count, 3u);

    // Joining at once keeps the three levels held by the first thread for the whole run of this
    // lambda. The count is the caller's own depth, so it is 0 here although the region is taken;
    // leaving is refused, and the timed enter gives up.
    std::thread([&] {
        uint32_t theirs = 99;
        EXPECT_EQ(MyCheckCriticalRegion(r, &theirs), 0);
        EXPECT_EQ(theirs, 0u);
        EXPECT_EQ(MyExitCriticalRegion(r), kTSLockErrNotOwner);
        EXPECT_EQ(MyEnterCriticalRegion(r, 20), kTSLockErrTimeout);
    }).join();

    // Even the holder can't delete a region with levels open. The refusal changes nothing: the
    // three exits after it still succeed, and the fourth one fails because the thread has stopped
    // being the owner.
    EXPECT_EQ(MyDeleteCriticalRegion(r), kTSLockErrNotOwner);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(MyExitCriticalRegion(r), 0);
    EXPECT_EQ(MyExitCriticalRegion(r), kTSLockErrNotOwner);
    EXPECT_EQ(MyDeleteCriticalRegion(r), 0);
}

TEST(RecursiveLock, NullArgumentsGiveParamError) {
    uint32_t count;
    MyCriticalRegion* r = nullptr;
    EXPECT_EQ(MyCreateCriticalRegion(nullptr), kTSLockErrParam);
    EXPECT_EQ(MyDeleteCriticalRegion(nullptr), kTSLockErrParam);
    EXPECT_EQ(MyEnterCriticalRegion(nullptr, 0), kTSLockErrParam);
    EXPECT_EQ(MyExitCriticalRegion(nullptr), kTSLockErrParam);
    EXPECT_EQ(MyCheckCriticalRegion(nullptr, &count), kTSLockErrParam);
    // A real region is needed for the last case, so that the null count is the only bad argument.
    ASSERT_EQ(MyCreateCriticalRegion(&r), 0);
    EXPECT_EQ(MyCheckCriticalRegion(r, nullptr), kTSLockErrParam);
    EXPECT_EQ(MyDeleteCriticalRegion(r), 0);
}

TEST(RecursiveLock, SecondThreadBlocksUntilLastLevelIsLeft) {
    MyCriticalRegion* r = nullptr;
    ASSERT_EQ(MyCreateCriticalRegion(&r), 0);
    ASSERT_EQ(MyEnterCriticalRegion(r, kTSWaitForever), 0);
    // Two levels, so that the first exit below leaves one and must not let the other thread in.
    ASSERT_EQ(MyEnterCriticalRegion(r, kTSWaitForever), 0);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        EXPECT_EQ(MyEnterCriticalRegion(r, kTSWaitForever), 0);
        entered = true;
        EXPECT_EQ(MyExitCriticalRegion(r), 0);
    });
    // The pause gives the other thread time to reach its enter. If it starts late, the flag is
    // still false, so slow scheduling can't make this check fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(entered);
    EXPECT_EQ(MyExitCriticalRegion(r), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(entered);
    EXPECT_EQ(MyExitCriticalRegion(r), 0);
    // The flag is set after the enter returns, so it can only be relied on once the thread has
    // been joined.
    other.join();
    EXPECT_TRUE(entered);
    EXPECT_EQ(MyDeleteCriticalRegion(r), 0);
}

TEST(GlobalLockAbsent, AtomicsRunUnguardedAndReportParamError) {
    // This test needs the state the fixture restores in TearDown: a global lock left behind would
    // turn the parameter errors below into successes.
    ASSERT_EQ(GlobalLock(), nullptr);
    EXPECT_EQ(AtomicEnterCritical(), kTSLockErrParam);
    EXPECT_EQ(AtomicLeaveCritical(), kTSLockErrParam);
    EXPECT_FALSE(_AtomicCheckCritical());
    uint32_t word = 7;
    EXPECT_EQ(AtomicValueSwap(&word, 9), 7u);
    EXPECT_EQ(word, 9u);
}

TEST_F(GlobalLockTest, AtomicOperations) {
    uint32_t word = 0;
    // The result is the bit's former state, not the new word: bit 31 gives 0x80000000 and returns
    // 0, and setting it again returns 1. Bit 63 is tested as 63 - 32 = 31.
    EXPECT_EQ(AtomicMaskApply(&word, 31), 0);
    EXPECT_EQ(word, 0x80000000u);
    EXPECT_EQ(AtomicMaskApply(&word, 31), 1);
    EXPECT_EQ(AtomicMaskTest(&word, 63), 1);  // bit numbers wrap at 32
    EXPECT_EQ(AtomicMaskClear(&word, 31), 1);
    EXPECT_EQ(AtomicMaskClear(&word, 31), 0);
    EXPECT_EQ(word, 0u);

    int32_t counter = 0;
    // The value before the addition is returned. Adding -1 to 0 leaves 0xFFFFFFFF, and INT32_MAX +
    // 1 wraps round to INT32_MIN.
    EXPECT_EQ(AtomicIncrement(&counter, -1), 0);
    EXPECT_EQ(uint32_t(counter), 0xFFFFFFFFu);
    counter = INT32_MAX;
    EXPECT_EQ(AtomicIncrement(&counter, 1), INT32_MAX);
    EXPECT_EQ(counter, INT32_MIN);

    uint32_t value = 1;
    // The value is 1 and the middle argument 55, yet 2 is stored, so a mismatch there does not
    // stop the swap.
    EXPECT_EQ(AtomicValueSwapSafe(&value, 55, 2), 1u);
    EXPECT_EQ(value, 2u);
    EXPECT_FALSE(_AtomicCheckCritical());
}

TEST_F(GlobalLockTest, IncrementsFromManyThreadsAreNotLost) {
    int32_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Four threads times 5000 steps make 20000; an increment that read and wrote without
            // the lock could overwrite another's and end lower.
            for (int i = 0; i < 5000; ++i) AtomicIncrement(&counter, 1);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 20000);
}

TEST(BitwiseMask, ChangesOneBitAndReportsItsPreviousState) {
    uint32_t word = 0;
    // Bit 3 is the value 8, and bit 35 is taken as 35 - 32 = 3.
    EXPECT_EQ(BitwiseMaskApply(&word, 3), 0);
    EXPECT_EQ(BitwiseMaskApply(&word, 3), 1);
    EXPECT_EQ(word, 8u);
    EXPECT_EQ(BitwiseMaskTest(&word, 35), 1);
    EXPECT_EQ(BitwiseMaskClear(&word, 3), 1);
    EXPECT_EQ(BitwiseMaskClear(&word, 3), 0);
    EXPECT_EQ(word, 0u);
}

TEST_F(GlobalLockTest, LockKindCriticalExcludesOtherThreads) {
    Critical c;
    ASSERT_EQ(CriticalCreate(&c), 0);
    EXPECT_EQ(c.magic, kCriticalMagic);
    EXPECT_FALSE(_ThreadCheckCritical());
    CriticalEnter(&c);
    CriticalEnter(&c);
    EXPECT_TRUE(_ThreadCheckCritical());
    EXPECT_EQ(CriticalDispose(&c), kTSErrState);  // held: the record stays
    EXPECT_EQ(c.magic, kCriticalMagic);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        EXPECT_FALSE(_ThreadCheckCritical());  // the depth is per thread
        CriticalEnter(&c);
        entered = true;
        CriticalLeave(&c);
    });
    // One of two levels is gone, so the other thread must still be waiting after the pause; the
    // second leave lets it in.
    CriticalLeave(&c);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(entered);
    CriticalLeave(&c);
    other.join();
    EXPECT_TRUE(entered);
    EXPECT_FALSE(_ThreadCheckCritical());
    EXPECT_EQ(CriticalDispose(&c), 0);
    EXPECT_EQ(c.magic, 0u);
}

TEST_F(GlobalLockTest, ProviderKindCriticalHoldsTheGlobalLockUntilOutermostLeave) {
    Critical c;
    auto provider = reinterpret_cast<ProviderRef>(uintptr_t(0x1234));
    // The pointer is a made-up number that the record only has to hand back. With no region of its
    // own, this kind takes the global lock.
    ASSERT_EQ(CriticalCreateFromOTProvider(&c, provider), 0);
    EXPECT_EQ(c.region, nullptr);
    EXPECT_EQ(c.provider, provider);
    CriticalEnter(&c);
    CriticalEnter(&c);
    EXPECT_EQ(c.nesting, 2);
    EXPECT_TRUE(c.entered);
    EXPECT_TRUE(_AtomicCheckCritical());
    EXPECT_EQ(CriticalDispose(&c), kTSErrState);
    // Nesting drops from 2 to 1, so the global lock is still held; the next leave brings it to 0
    // and releases it.
    CriticalLeave(&c);
    EXPECT_TRUE(c.entered);
    EXPECT_TRUE(_AtomicCheckCritical());
    CriticalLeave(&c);
    EXPECT_FALSE(c.entered);
    EXPECT_FALSE(_AtomicCheckCritical());
    MyCriticalRegion* global = GlobalLock();
    EXPECT_EQ(CriticalDispose(&c), 0);
    EXPECT_EQ(GlobalLock(), global);  // never deletes the global lock
}

TEST_F(GlobalLockTest, ResetClearsOnlyTheCallingThreadsDepth) {
    Critical c;
    ASSERT_EQ(CriticalCreate(&c), 0);
    CriticalEnter(&c);
    // The reset forgets the thread's depth but not the region it holds. The leave must still
    // release the region, otherwise the dispose would report kTSErrState as it does for a held
    // record.
    _ThreadResetCritical();
    EXPECT_FALSE(_ThreadCheckCritical());
    CriticalLeave(&c);
    EXPECT_EQ(CriticalDispose(&c), 0);
}

}  // namespace
