/*
 * Tests the linked queues, first on one thread and then with several threads working on the same
 * queue. An element is linked through a header inside the caller's own record, and its owner field
 * names the queue that holds it. Insert appends at the tail and remove takes from the head, while
 * lookup, extract and transfer change the links elsewhere and must keep tail, count and owner in
 * step. The queue functions share the global lock, which the fixture installs before it creates
 * the queue.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/lock.h"
#include "platform/sys_memory.h"
#include "tessera/core.h"

namespace {

// The header has to stay the first member: the tests turn a QueueElement pointer straight into an
// Item pointer.
struct Item {
    QueueElement header;
    int32_t key;
};

// Lookup knows nothing of Item, so it is told how many bytes after the element's start the 32-bit
// key lies.
const uint32_t kKeyOffset = offsetof(Item, key);

// Gives the process a global lock without opening the whole platform.
class QueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        MyCriticalRegion* lock = nullptr;
        ASSERT_EQ(MyCreateCriticalRegion(&lock), 0);
        SetGlobalLock(lock);
        ASSERT_EQ(QueueCreate(&q), 0);
    }
    void TearDown() override {
        // Whatever is still queued belongs to the test's own vectors, so only the lock needs to be
        // given back.
        EXPECT_EQ(MyDeleteCriticalRegion(GlobalLock()), 0);
        SetGlobalLock(nullptr);
    }

    // Follows the links without taking the lock, so it is only for moments when no other thread
    // uses the queue. A cycle in the links would keep it from ending.
    std::vector<int32_t> Keys(Queue* queue) {
        std::vector<int32_t> keys;
        for (QueueElement* e = queue->head; e; e = e->next) keys.push_back(reinterpret_cast<Item*>(e)->key);
        return keys;
    }

    // The queue stores pointers into the vector, so the vector must not grow or be destroyed while
    // its items are still in use there.
    void InsertAll(Queue* queue, std::vector<Item>& items) {
        for (auto& item : items) QueueInsert(queue, &item.header);
    }

    Queue q;
};

TEST_F(QueueTest, KeepsInsertionOrderAndClearsLinksOnRemoval) {
    std::vector<Item> items{{{}, 1}, {{}, 2}, {{}, 3}};
    // The user words belong to the caller and have to come through insert and remove unchanged.
    items[1].header.user[0] = 0xABCD;
    items[1].header.next = &items[0].header;  // stale links are overwritten
    InsertAll(&q, items);
    EXPECT_EQ(QueueGetCount(&q), 3u);
    EXPECT_FALSE(QueueIsEmpty(&q));
    EXPECT_EQ(items[2].header.owner, &q);
    EXPECT_EQ(q.tail, &items[2].header);
    EXPECT_EQ(q.spare, 0u);

    for (int32_t want = 1; want <= 3; ++want) {
        auto* e = QueueRemove(&q);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(reinterpret_cast<Item*>(e)->key, want);
        // The links are cleared on the way out, so an element that was removed doesn't still seem
        // to belong to a queue.
        EXPECT_EQ(e->next, nullptr);
        EXPECT_EQ(e->owner, nullptr);
    }
    EXPECT_EQ(items[1].header.user[0], 0xABCDu);
    EXPECT_EQ(QueueRemove(&q), nullptr);
    EXPECT_TRUE(QueueIsEmpty(&q));
    EXPECT_EQ(q.tail, nullptr);
    // The tail is right again after the queue ran empty.
    QueueInsert(&q, &items[0].header);
    // If the removal of the last element had left an old tail behind, this second insert would be
    // linked to the wrong place and the list would lack it.
    QueueInsert(&q, &items[1].header);
    EXPECT_EQ(Keys(&q), (std::vector<int32_t>{1, 2}));
    // Two elements are still queued. They live in a vector, so dispose may only forget them and
    // not free them.
    QueueDispose(&q);
    EXPECT_EQ(q.head, nullptr);
    EXPECT_EQ(QueueGetCount(&q), 0u);
}

TEST_F(QueueTest, LookupTakesOutTheFirstMatchByMode) {
    // One lookup on the keys 50, 150, 200: the value found, and the keys that remain in order.
    struct Case {
        int32_t mode, value;
        int32_t found;  // 0: none
        std::vector<int32_t> left;
    };
    // The first match in queue order wins, not the closest one: at least 100 skips 50 and takes
    // 150, though 200 would fit too. The modes 2 and -2 are unknown and match nothing.
    const Case cases[] = {
        {kQueueLookupGreaterEqual, 100, 150, {50, 200}},
        {kQueueLookupGreaterEqual, 200, 200, {50, 150}},
        {kQueueLookupEqual, 150, 150, {50, 200}},
        {kQueueLookupEqual, 151, 0, {50, 150, 200}},
        {kQueueLookupLessEqual, 100, 50, {150, 200}},
        {kQueueLookupLessEqual, -1, 0, {50, 150, 200}},
        {kQueueLookupGreaterEqual, 201, 0, {50, 150, 200}},
        {2, 150, 0, {50, 150, 200}},
        {-2, 150, 0, {50, 150, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " value " << c.value);
        Queue queue;
        QueueCreate(&queue);
        std::vector<Item> items{{{}, 50}, {{}, 150}, {{}, 200}};
        InsertAll(&queue, items);
        QueueElement* e = QueueLookup(&queue, c.mode, c.value, kKeyOffset);
        if (c.found) {
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(reinterpret_cast<Item*>(e)->key, c.found);
            EXPECT_EQ(e->owner, nullptr);
            EXPECT_EQ(e->next, nullptr);
        } else {
            EXPECT_EQ(e, nullptr);
        }
        EXPECT_EQ(Keys(&queue), c.left);
        EXPECT_EQ(QueueGetCount(&queue), c.left.size());
        // Taking out 200 must move the tail back to 150. No case empties the queue, so there is
        // always a last key to compare.
        EXPECT_EQ(reinterpret_cast<Item*>(queue.tail)->key, c.left.back());
    }
}

TEST_F(QueueTest, ExtractFindsTheElementAnywhereAndRepairsTheTail) {
    std::vector<Item> items{{{}, 1}, {{}, 2}, {{}, 3}, {{}, 4}};
    InsertAll(&q, items);
    // Takes the tail, then an element from the middle, then the head, as each needs a different
    // link repaired. After 4 is gone, 3 becomes the tail and must end the list.
    EXPECT_EQ(QueueExtract(&q, &items[3].header), &items[3].header);
    EXPECT_EQ(q.tail, &items[2].header);
    EXPECT_EQ(items[2].header.next, nullptr);
    EXPECT_EQ(QueueExtract(&q, &items[1].header), &items[1].header);
    EXPECT_EQ(QueueExtract(&q, &items[0].header), &items[0].header);
    EXPECT_EQ(Keys(&q), std::vector<int32_t>{3});

    // Not in the queue (any more, or in another one): nothing changes.
    Queue other;
    QueueCreate(&other);
    Item stranger{{}, 9};
    QueueInsert(&other, &stranger.header);
    // The first element has no owner any more and the second has another one. Both must be refused
    // without touching the queue that really holds the stranger.
    EXPECT_EQ(QueueExtract(&q, &items[1].header), nullptr);
    EXPECT_EQ(QueueExtract(&q, &stranger.header), nullptr);
    EXPECT_EQ(stranger.header.owner, &other);
    EXPECT_EQ(QueueGetCount(&q), 1u);
    EXPECT_EQ(q.tail, &items[2].header);

    QueueInsert(&q, &items[0].header);  // after the repaired tail
    EXPECT_EQ(Keys(&q), (std::vector<int32_t>{3, 1}));
}

TEST_F(QueueTest, TransferAppendsInOrderAndEmptiesTheSource) {
    Queue source;
    QueueCreate(&source);
    std::vector<Item> mine{{{}, 1}, {{}, 2}}, theirs{{{}, 3}, {{}, 4}, {{}, 5}};
    InsertAll(&q, mine);
    InsertAll(&source, theirs);
    // Each moved element gets the new owner; otherwise a later extract from the target could not
    // tell that it is there.
    QueueTransfer(&q, &source);
    EXPECT_EQ(Keys(&q), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(QueueGetCount(&q), 5u);
    EXPECT_EQ(theirs[0].header.owner, &q);
    EXPECT_EQ(q.tail, &theirs[2].header);
    EXPECT_TRUE(QueueIsEmpty(&source));
    EXPECT_EQ(QueueGetCount(&source), 0u);
    EXPECT_EQ(source.tail, nullptr);

    QueueTransfer(&q, &source);  // empty source
    // Linking the tail to the queue's own head would make the list endless, and emptying the
    // source would lose it.
    QueueTransfer(&q, &q);       // onto itself: no cycle
    EXPECT_EQ(Keys(&q), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    QueueTransfer(&source, &q);  // onto an empty queue
    EXPECT_EQ(Keys(&source), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(mine[0].header.owner, &source);
}

TEST_F(QueueTest, FillQueuesZeroedBlocksAndEmptyFreesThem) {
    // One byte short of a header: the block could not hold the links, so nothing is allocated or
    // queued.
    EXPECT_EQ(QueueFill(&q, 4, sizeof(QueueElement) - 1), kTSErrParam);
    EXPECT_EQ(QueueGetCount(&q), 0u);
    ASSERT_EQ(QueueFill(&q, 3, 64), 0);
    ASSERT_EQ(QueueFill(&q, 1, sizeof(QueueElement)), 0);
    EXPECT_EQ(QueueGetCount(&q), 4u);
    for (QueueElement* e = q.head; e; e = e->next) {
        EXPECT_EQ(e->owner, &q);
        EXPECT_EQ(e->user[0], 0u);
        EXPECT_EQ(e->user[1], 0u);
    }
    // Blocks are appended, so the head is still one of the three 64-byte blocks from the first
    // fill.
    EXPECT_EQ(MemoryGetSize(q.head), 64u);
    // Unlike dispose, this frees the elements, so it suits only queues filled with blocks from the
    // memory functions.
    QueueEmpty(&q);  // the leak checker sees the blocks freed
    EXPECT_TRUE(QueueIsEmpty(&q));
    EXPECT_EQ(QueueGetCount(&q), 0u);

    // The third allocation fails, which leaves two of the five blocks in the queue for the caller
    // to free.
    SysMemoryFailAfter(3);
    EXPECT_EQ(QueueFill(&q, 5, 32), kTSErrMemory);
    SysMemoryFailAfter(0);
    EXPECT_EQ(QueueGetCount(&q), 2u);  // the ones made before the failure stay
    QueueEmpty(&q);
}

// One thread inserts while another removes and polls the unlocked readers.
TEST_F(QueueTest, TwoThreadsKeepOrderAndCount) {
    constexpr int32_t kItems = 20000;
    std::vector<Item> items(kItems);
    for (int32_t i = 0; i < kItems; ++i) items[i].key = i;
    std::thread producer([&] {
        for (auto& item : items) QueueInsert(&q, &item.header);
    });
    int32_t expected = 0;
    uint64_t polls = 0;
    while (expected < kItems) {
        // An empty queue may just mean that the producer is behind. Once it is not empty it stays
        // so until this thread removes something, which is why the remove below can't return null.
        if (QueueIsEmpty(&q)) {
            std::this_thread::yield();
            continue;
        }
        // Only the sum is kept, to show that the count was read while the producer was inserting.
        polls += QueueGetCount(&q);
        QueueElement* e = QueueRemove(&q);
        ASSERT_NE(e, nullptr);  // only this thread removes
        auto* item = reinterpret_cast<Item*>(e);
        ASSERT_EQ(item->key, expected);
        ASSERT_EQ(e->owner, nullptr);
        item->key = -1;  // the consumer owns it now
        ++expected;
    }
    producer.join();
    EXPECT_GT(polls, 0u);
    EXPECT_EQ(QueueGetCount(&q), 0u);
    EXPECT_EQ(QueueRemove(&q), nullptr);
}

// Two producers and a consumer that also moves elements between queues.
TEST_F(QueueTest, ConcurrentTransfersLoseNothing) {
    constexpr int32_t kPerProducer = 5000;
    // The producers write separate halves, with the keys 0 to 4999 and 5000 to 9999, so they share
    // the queue but no item.
    std::vector<Item> items(2 * kPerProducer);
    Queue staging;
    QueueCreate(&staging);
    auto produce = [&](int32_t first) {
        for (int32_t i = 0; i < kPerProducer; ++i) {
            // The key is written before the insert, because the consumer may read it as soon as
            // the element is linked.
            items[first + i].key = first + i;
            QueueInsert(&staging, &items[first + i].header);
        }
    };
    std::thread a(produce, 0), b(produce, kPerProducer);
    // -1 lies below every key, so the first one from either producer passes.
    std::vector<int32_t> lastSeen{-1, -1};
    int32_t taken = 0;
    while (taken < 2 * kPerProducer) {
        // Often moves nothing when the producers are behind; the outer loop then simply tries
        // again.
        QueueTransfer(&q, &staging);
        while (QueueElement* e = QueueRemove(&q)) {
            const int32_t key = reinterpret_cast<Item*>(e)->key;
            // 4999 / 5000 is 0 and 5000 / 5000 is 1, so the key tells who made it. The two streams
            // may mix in any way, and only the order within each is checked.
            const int producer = key / kPerProducer;
            ASSERT_GT(key, lastSeen[producer]);  // each producer's order is kept
            lastSeen[producer] = key;
            ++taken;
        }
    }
    a.join();
    b.join();
    // Both producers are joined and all 10000 items were taken, so an element left in either queue
    // would be one too many.
    EXPECT_TRUE(QueueIsEmpty(&staging));
    EXPECT_EQ(QueueGetCount(&q), 0u);
}

TEST(QueueWithoutLock, WorksBeforeThePlatformOpens) {
    // With no lock installed the queue still has to work for a single thread, so a missing global
    // lock must not make insert or remove give up.
    ASSERT_EQ(GlobalLock(), nullptr);
    Queue q;
    ASSERT_EQ(QueueCreate(&q), 0);
    QueueElement e{};
    QueueInsert(&q, &e);
    EXPECT_EQ(QueueGetCount(&q), 1u);
    EXPECT_EQ(QueueRemove(&q), &e);
    EXPECT_EQ(QueueCreate(nullptr), kTSErrParam);
    EXPECT_EQ(QueueRemove(nullptr), nullptr);
}

}  // namespace
