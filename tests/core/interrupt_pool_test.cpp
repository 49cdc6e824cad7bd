/*
 * Checks the interrupt pool both through its calls and by reading its queues and counters
 * directly. Free blocks sit in the small and large queues and handed-out ones in used;
 * InterruptValidate is called throughout to confirm that the bookkeeping still agrees. The fixture
 * installs the global lock before a test body makes its pool, and takes them down in the opposite
 * order. One test damages the pool on purpose, and the last runs two threads over one pool.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "core/interrupt_pool.h"
#include "core/lock.h"
#include "platform/sys_memory.h"
#include "tessera/core.h"
#include "tessera/internal/core.h"

namespace {

class InterruptPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        MyCriticalRegion* lock = nullptr;
        ASSERT_EQ(MyCreateCriticalRegion(&lock), 0);
        SetGlobalLock(lock);
    }
    void TearDown() override {
        // pool may be null here, because a test can stop before creating one or release it itself.
        // The lock is deleted before SetGlobalLock clears the pointer, since GlobalLock() is the
        // way to reach it.
        InterruptPostflight(pool);
        EXPECT_EQ(MyDeleteCriticalRegion(GlobalLock()), 0);
        SetGlobalLock(nullptr);
    }

    // Lists block sizes from head to tail, so the expected vectors depend on queue order. A size
    // counts data bytes only, without the block's header.
    static std::vector<uint32_t> Sizes(const Queue& q) {
        std::vector<uint32_t> sizes;
        for (QueueElement* e = q.head; e; e = e->next) sizes.push_back(BlockOf(e)->size);
        return sizes;
    }

    uint32_t LargestFree() const {
        uint32_t largest = 0;
        for (const Queue* q : {&pool->small, &pool->large})
            for (uint32_t s : Sizes(*q)) largest = std::max(largest, s);
        return largest;
    }

    InterruptPool* pool = nullptr;
};

TEST_F(InterruptPoolTest, NewPoolIsCutIntoPiecesOfTwoChunks) {
    pool = InterruptPreflight(65536, 100);  // the chunk is at least 4096
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->chunk, 4096u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pool) % 16, 0u);
    const uint32_t piece = 2 * 4096 - kBlockSpan;
    // Six pieces take 6 x 8192 = 49152 bytes. The remaining 16384 less the pool head stay together
    // as one bigger last piece, from which its own header is subtracted.
    const uint32_t last = 65536 - kPoolHeadSpan - 6 * 2 * 4096 - kBlockSpan;
    EXPECT_EQ(Sizes(pool->large), (std::vector<uint32_t>{piece, piece, piece, piece, piece, piece, last}));
    EXPECT_TRUE(Sizes(pool->small).empty());
    // With nothing in use, free bytes and overhead add up to the total: the pool head and seven
    // block headers are the overhead.
    EXPECT_EQ(InterruptFreeMemory(pool), 65536 - kPoolHeadSpan - 7 * kBlockSpan);
    EXPECT_EQ(InterruptUsedMemory(pool), 0u);
    EXPECT_EQ(pool->overhead, kPoolHeadSpan + 7 * kBlockSpan);
    EXPECT_EQ(pool->total, 65536u);
    EXPECT_EQ(InterruptValidate(pool), 0);
}

TEST_F(InterruptPoolTest, SmallRequestSplitsOffTheRestOfItsBlock) {
    pool = InterruptPreflight(65536, 4096);
    ASSERT_NE(pool, nullptr);
    const uint32_t freeBefore = InterruptFreeMemory(pool);
    auto* p = static_cast<char*>(InterruptAllocate(pool, 100));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    InterruptBlock* b = _InterruptLookup(p);
    ASSERT_NE(b, nullptr);
    // 100 is rounded up to the next multiple of 16, which is 112, so the header that follows stays
    // aligned; requested keeps the 100.
    EXPECT_EQ(b->size, 112u);
    EXPECT_EQ(b->requested, 100u);
    EXPECT_EQ(b->pool, pool);
    // The rest, less one header, is a free block right after the data.
    const uint32_t rest = 2 * 4096 - kBlockSpan - 112 - kBlockSpan;
    EXPECT_EQ(Sizes(pool->large).back(), rest);
    EXPECT_EQ(reinterpret_cast<char*>(pool->large.tail), p + 112);
    EXPECT_EQ(InterruptUsedMemory(pool), 112u);
    // Free memory loses more than the 112 data bytes, because the split turns part of the free
    // space into a new header.
    EXPECT_EQ(InterruptFreeMemory(pool), freeBefore - 112 - kBlockSpan);
    EXPECT_EQ(InterruptValidate(pool), 0);
    std::memset(p, 0xA5, 100);

    InterruptDeallocate(p);
    EXPECT_EQ(InterruptUsedMemory(pool), 0u);
    EXPECT_EQ(InterruptValidate(pool), 0);
}

TEST_F(InterruptPoolTest, TooSmallSizesAreRefused) {
    // The least that works is a pool head and one block header, which leaves a block of size 0.
    // That block can serve a request for 0 bytes but not for 1.
    const uint32_t smallest = kPoolHeadSpan + kBlockSpan;
    for (uint32_t size : {0u, 1u, 96u + 32u, smallest - 16, smallest - 1}) {
        EXPECT_EQ(InterruptPreflight(size, 4096), nullptr) << size;
    }
    pool = InterruptPreflight(smallest, 4096);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(Sizes(pool->small), std::vector<uint32_t>{0});
    EXPECT_EQ(InterruptValidate(pool), 0);
    void* empty = InterruptAllocate(pool, 0);
    ASSERT_NE(empty, nullptr);  // the data address is the end of the memory block
    EXPECT_EQ(InterruptAllocate(pool, 1), nullptr);
    InterruptDeallocate(empty);
    EXPECT_EQ(InterruptValidate(pool), 0);
    EXPECT_EQ(pool->small.count, 1u);

    const uint32_t total = pool->total;
    for (uint32_t size : {0u, 96u + 32u, smallest - 1})
        EXPECT_EQ(InterruptReplenish(pool, size), kTSErrParam) << size;
    EXPECT_EQ(pool->total, total);
    EXPECT_EQ(InterruptValidate(pool), 0);
}

TEST_F(InterruptPoolTest, FailingSystemMemoryIsReported) {
    SysMemoryFailAfter(1);
    EXPECT_EQ(InterruptPreflight(8192, 4096), nullptr);
    SysMemoryFailAfter(0);
    pool = InterruptPreflight(8192, 4096);
    ASSERT_NE(pool, nullptr);
    // A failed extension must leave the pool as it was: total still 8192 and no extension linked.
    SysMemoryFailAfter(1);
    EXPECT_EQ(InterruptReplenish(pool, 8192), kTSErrMemory);
    SysMemoryFailAfter(0);
    EXPECT_EQ(pool->total, 8192u);
    EXPECT_EQ(pool->extension, nullptr);
    EXPECT_EQ(InterruptValidate(pool), 0);
}

TEST_F(InterruptPoolTest, ForeignPointersAreIgnored) {
    pool = InterruptPreflight(65536, 4096);
    ASSERT_NE(pool, nullptr);
    auto* p = static_cast<char*>(InterruptAllocate(pool, 200));
    ASSERT_NE(p, nullptr);
    const uint32_t used = InterruptUsedMemory(pool), freeBytes = InterruptFreeMemory(pool);

    // A memory block whose bytes before the pointer imitate a header: never read.
    auto* fake = static_cast<char*>(MemoryAllocateClear(256));
    // The forged header has the right magic and the right pool, so a test of those two fields
    // alone would accept it. The address has to be matched against the blocks in use to tell it
    // apart.
    InterruptBlock forged{};
    forged.pool = pool;
    forged.magic = kInterruptMagic;
    std::memcpy(fake, &forged, sizeof forged);
    int onStack = 0;
    // Inside the pool: an interior pointer with a forged header in the data.
    std::memcpy(p + 16, &forged, sizeof forged);
    // Beyond null and outside memory, this covers data inside a live block, a pointer one byte
    // off, the pool itself and the address just past the pool head, where a block's header starts
    // and not its data.
    for (void* foreign : {static_cast<void*>(nullptr), static_cast<void*>(fake + kBlockSpan),
                          static_cast<void*>(&onStack), static_cast<void*>(p + 16 + kBlockSpan),
                          static_cast<void*>(p + 1), static_cast<void*>(pool),
                          static_cast<void*>(reinterpret_cast<char*>(pool) + kPoolHeadSpan)}) {
        InterruptDeallocate(foreign);
        EXPECT_EQ(InterruptUsedMemory(pool), used);
        EXPECT_EQ(InterruptFreeMemory(pool), freeBytes);
    }
    EXPECT_EQ(_InterruptLookup(fake + kBlockSpan), nullptr);
    EXPECT_EQ(_InterruptLookup(&onStack), nullptr);
    EXPECT_EQ(_InterruptLookup(nullptr), nullptr);
    EXPECT_EQ(InterruptValidate(pool), 0);
    MemoryDeallocate(fake);

    InterruptDeallocate(p);
    InterruptDeallocate(p);  // twice: not in the used queue any more
    EXPECT_EQ(InterruptUsedMemory(pool), 0u);
    EXPECT_EQ(InterruptValidate(pool), 0);

    // After the pool is gone its pointers are not read (the address checker would see it).
    void* q = InterruptAllocate(pool, 64);
    InterruptPostflight(pool);
    // Cleared so that TearDown does not release the pool a second time.
    pool = nullptr;
    InterruptDeallocate(q);
    EXPECT_EQ(_InterruptLookup(q), nullptr);
}

TEST_F(InterruptPoolTest, RandomAllocationKeepsTheValidatorAtZero) {
    pool = InterruptPreflight(1 << 20, 4096);
    ASSERT_NE(pool, nullptr);
    std::mt19937 rng(1234);
    struct Live {
        uint8_t* p;
        uint32_t size;
        uint8_t fill;
    };
    std::vector<Live> live;
    // Checks each byte before freeing, so a block overwritten by a neighbour or by the pool's
    // bookkeeping is caught. The last entry then fills the gap, which is cheap but does not keep
    // the order.
    auto release = [&](size_t i) {
        for (uint32_t k = 0; k < live[i].size; ++k) ASSERT_EQ(live[i].p[k], live[i].fill);
        InterruptDeallocate(live[i].p);
        live[i] = live.back();
        live.pop_back();
    };
    uint32_t refused = 0;
    for (int step = 0; step < 6000; ++step) {
        if (live.empty() || rng() % 100 < 55) {
            const uint32_t size = rng() % 4 == 0 ? rng() % 20000 : rng() % 600;
            auto* p = static_cast<uint8_t*>(InterruptAllocate(pool, size));
            // A refusal is a normal answer when no block fits, so it is counted and not treated as
            // a failure.
            if (!p) {
                ++refused;
                continue;
            }
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
            ASSERT_GE(_InterruptLookup(p)->size, size);
            const auto fill = uint8_t(step);
            std::memset(p, fill, size);
            live.push_back({p, size, fill});
        } else {
            release(rng() % live.size());
        }
        if (step % 7 == 0) ASSERT_EQ(InterruptValidate(pool), 0) << "step " << step;
        if (step == 3000) ASSERT_EQ(InterruptReplenish(pool, 300000), 0);
    }
    EXPECT_LT(refused, 6000u);
    while (!live.empty()) release(live.size() - 1);
    EXPECT_EQ(InterruptUsedMemory(pool), 0u);
    EXPECT_EQ(InterruptValidate(pool), 0);
    // The sum is taken in 64 bits so that it cannot wrap and match by accident. With all blocks
    // free, total consists of free bytes and overhead alone.
    EXPECT_EQ(uint64_t(pool->freeBytes) + pool->overhead, pool->total);
}

TEST_F(InterruptPoolTest, RecombiningFindsRoomForARequestNoBlockHolds) {
    pool = InterruptPreflight(16384, 4096);  // one piece below chunk x 4 + 64
    ASSERT_NE(pool, nullptr);
    ASSERT_EQ(pool->large.count, 1u);
    std::vector<void*> blocks;
    while (void* p = InterruptAllocate(pool, 1000)) blocks.push_back(p);
    ASSERT_GE(blocks.size(), 4u);
    for (void* p : blocks) InterruptDeallocate(p);  // each one's neighbour is still in use
    // These two checks set the stage: no free block holds 3000 bytes, yet 6000 is less than the
    // free total, so the next request can succeed only by joining neighbours.
    ASSERT_LT(LargestFree(), 3000u);
    ASSERT_LT(2u * 3000, InterruptFreeMemory(pool));
    void* big = InterruptAllocate(pool, 3000);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(InterruptValidate(pool), 0);
    // At least half the free bytes and no block holds it: null without recombining.
    EXPECT_EQ(InterruptAllocate(pool, InterruptFreeMemory(pool) / 2 + 1), nullptr);
    InterruptDeallocate(big);
    EXPECT_EQ(InterruptValidate(pool), 0);
}

TEST_F(InterruptPoolTest, ExtensionsJoinThePoolAndLeaveWithIt) {
    pool = InterruptPreflight(4096, 4096);
    ASSERT_NE(pool, nullptr);
    // Uses up the pool with 500-byte requests, so that the later allocation of the same size has
    // to come from an extension.
    std::vector<void*> blocks;
    while (void* p = InterruptAllocate(pool, 500)) blocks.push_back(p);
    ASSERT_EQ(InterruptReplenish(pool, 50000), 0);
    ASSERT_EQ(InterruptReplenish(pool, 4096), 0);
    EXPECT_EQ(pool->total, 4096u + 50000 + 4096);
    InterruptPool* first = pool->extension;
    ASSERT_NE(first, nullptr);
    // Both extensions name the pool as their parent, not the extension before them on the chain.
    EXPECT_EQ(first->parent, pool);
    ASSERT_NE(first->extension, nullptr);  // the earlier one stays on the chain
    EXPECT_EQ(first->extension->parent, pool);
    EXPECT_EQ(InterruptValidate(pool), 0);

    void* p = InterruptAllocate(pool, 500);
    ASSERT_NE(p, nullptr);
    InterruptBlock* b = _InterruptLookup(p);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->pool, pool);  // blocks of an extension belong to the pool
    blocks.push_back(p);
    for (void* q : blocks) InterruptDeallocate(q);
    EXPECT_EQ(InterruptUsedMemory(pool), 0u);
    EXPECT_EQ(InterruptValidate(pool), 0);

    // The total is 58192 by now, and adding UINT32_MAX - 4096 would go 54096 beyond the largest
    // 32-bit value.
    EXPECT_EQ(InterruptReplenish(pool, UINT32_MAX - 4096), kTSErrParam);  // the total would not fit
    EXPECT_EQ(InterruptReplenish(first, 8192), kTSErrParam);            // not a pool
    EXPECT_EQ(InterruptReplenish(nullptr, 8192), kTSErrParam);
    // Postflight in TearDown frees all three blocks (the leak checker sees it).
}

TEST_F(InterruptPoolTest, ValidatorReportsDamageAndLeavesTheListsInPlace) {
    pool = InterruptPreflight(65536, 4096);
    ASSERT_NE(pool, nullptr);
    void* a = InterruptAllocate(pool, 300);
    void* b = InterruptAllocate(pool, 3000);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const uint32_t smallCount = pool->small.count, largeCount = pool->large.count;
    InterruptBlock* header = _InterruptLookup(b);

    // Damage is put in one spot at a time, so each kTSErrFailed has a single cause. After the
    // magic is put back the used queue still counts two, so the validator did not drop the block
    // it objected to.
    header->magic = 0;
    EXPECT_EQ(InterruptValidate(pool), kTSErrFailed);
    header->magic = kInterruptMagic;
    EXPECT_EQ(pool->used.count, 2u);
    EXPECT_EQ(InterruptValidate(pool), 0);

    header->requested = header->size + 1;
    EXPECT_EQ(InterruptValidate(pool), kTSErrFailed);
    header->requested = 3000;

    // A link into freed memory is not followed (the address checker would see it).
    auto* freed = static_cast<QueueElement*>(MemoryAllocate(256));
    MemoryDeallocate(freed);
    QueueElement* firstFree = pool->large.head;
    QueueElement* saved = firstFree->next;
    firstFree->next = freed;
    EXPECT_EQ(InterruptValidate(pool), kTSErrFailed);
    // The head now points to itself, so a walk without a limit would never end.
    firstFree->next = firstFree;  // a cycle
    EXPECT_EQ(InterruptValidate(pool), kTSErrFailed);
    firstFree->next = saved;

    pool->freeBytes += 16;
    EXPECT_EQ(InterruptValidate(pool), kTSErrFailed);
    pool->freeBytes -= 16;
    pool->extension = reinterpret_cast<InterruptPool*>(freed);
    EXPECT_EQ(InterruptValidate(pool), kTSErrFailed);
    // Has to be null again before TearDown, whose postflight frees the extension chain.
    pool->extension = nullptr;

    EXPECT_EQ(pool->small.count, smallCount);
    EXPECT_EQ(pool->large.count, largeCount);
    EXPECT_EQ(pool->scratch.count, 0u);
    EXPECT_EQ(InterruptValidate(pool), 0);
    EXPECT_EQ(InterruptValidate(nullptr), kTSErrParam);
    InterruptDeallocate(a);
    InterruptDeallocate(b);
    EXPECT_EQ(InterruptValidate(pool), 0);
}

// A callback context and the game's thread use one pool at once.
TEST_F(InterruptPoolTest, TwoThreadsShareOnePool) {
    pool = InterruptPreflight(1 << 19, 4096);
    ASSERT_NE(pool, nullptr);
    auto churn = [&](uint32_t seed) {
        std::mt19937 rng(seed);
        std::vector<uint8_t*> mine;
        for (int i = 0; i < 4000; ++i) {
            // Each thread holds at most 40 blocks and otherwise frees its newest one, when the
            // draw is even or the limit is reached. Sizes run from 1 to 700, so there is a first
            // byte to mark.
            if (mine.size() < 40 && rng() % 2) {
                if (auto* p = static_cast<uint8_t*>(InterruptAllocate(pool, 1 + rng() % 700))) {
                    *p = uint8_t(seed);
                    mine.push_back(p);
                }
            } else if (!mine.empty()) {
                // The first byte holds the thread's seed, 7 or 8. If the pool gave one block to
                // both threads at once, the later mark would overwrite the earlier and show up
                // here.
                EXPECT_EQ(*mine.back(), uint8_t(seed));
                InterruptDeallocate(mine.back());
                mine.pop_back();
            }
        }
        for (auto* p : mine) InterruptDeallocate(p);
    };
    std::thread other(churn, 7);
    // This thread churns while the other runs; the counters are read only after join, when nothing
    // changes them any more.
    churn(8);
    other.join();
    EXPECT_EQ(InterruptUsedMemory(pool), 0u);
    EXPECT_EQ(InterruptValidate(pool), 0);
}

}  // namespace
