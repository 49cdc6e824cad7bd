// Network queue elements: filling, polling and the waits.
#include <gtest/gtest.h>

#include "support/core_fixtures.h"
#include "tessera/internal/core.h"
#include "tessera/internal/net.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);

// Gives each test its own queue. TearDown empties whatever is still in it, so a test may stop at a
// failed assertion without draining the queue itself.
struct NetworkQueue : ::testing::Test {
    Queue queue;
    void SetUp() override { QueueCreate(&queue); }
    void TearDown() override { NetworkQueueEmpty(&queue); }
};

// The casts below rely on first in, first out: two datagram elements, then the stream one, then
// the resolver one. A poll takes the element off the queue and the test then owns it, so each is
// released by hand.
TEST_F(NetworkQueue, FillMakesElementsOfEachKind) {
    ASSERT_EQ(NetworkQueueFill(&queue, kEndpointDatagram, 2, 1500), kTSNoError);
    ASSERT_EQ(NetworkQueueFill(&queue, kEndpointStream, 1, 0), kTSNoError);
    ASSERT_EQ(NetworkQueueFill(&queue, kEndpointResolver, 1, 10), kTSNoError);
    EXPECT_EQ(QueueGetCount(&queue), 4u);

    auto* d = reinterpret_cast<DatagramElement*>(NetworkQueuePoll(&queue));
    EXPECT_EQ(d->capacity, 1500u);
    EXPECT_EQ(d->length, 0u);
    EXPECT_EQ(d->element.user, 0u);
    EXPECT_EQ(d->element.header.owner, nullptr);
    d->data[1499] = 1;  // the whole data space is there
    MemoryDeallocate(d);
    MemoryDeallocate(NetworkQueuePoll(&queue));
    auto* s = reinterpret_cast<StreamElement*>(NetworkQueuePoll(&queue));
    EXPECT_EQ(s->capacity, 0u);
    MemoryDeallocate(s);
    auto* r = reinterpret_cast<ResolverElement*>(NetworkQueuePoll(&queue));
    r->name[255] = 0;  // never smaller than the request layout
    MemoryDeallocate(r);
    EXPECT_EQ(NetworkQueuePoll(&queue), nullptr);
}

// A count of zero and the kinds 7 and 0 are no errors: the call succeeds and adds nothing.
TEST_F(NetworkQueue, FillWithNothingToMake) {
    EXPECT_EQ(NetworkQueueFill(&queue, kEndpointDatagram, 0, 100), kTSNoError);
    EXPECT_EQ(NetworkQueueFill(&queue, 7, 3, 100), kTSNoError);
    EXPECT_EQ(NetworkQueueFill(&queue, 0, 3, 100), kTSNoError);
    EXPECT_TRUE(QueueIsEmpty(&queue));
    // A data size whose element would not fit in 32 bits is refused, not wrapped.
    EXPECT_EQ(NetworkQueueFill(&queue, kEndpointDatagram, 1, 0xFFFFFFF0u), kTSErrMemory);
    // A refused fill must leave no partly made element behind.
    EXPECT_TRUE(QueueIsEmpty(&queue));
}

TEST_F(NetworkQueue, WaitReturnsTheHeadAtOnceOrTimesOut) {
    NetworkQueueFill(&queue, kEndpointStream, 1, 8);
    NetworkQueueElement* head = queue.head ? reinterpret_cast<NetworkQueueElement*>(queue.head) : nullptr;
    // The wait takes the element off the queue, not just peeks at it: the test frees it next and
    // expects the second wait to find nothing.
    EXPECT_EQ(NetworkQueueWait(&queue, 0), head);
    MemoryDeallocate(head);

    const uint64_t start = TimerGetMilliseconds();
    EXPECT_EQ(NetworkQueueWait(&queue, 0), nullptr);
    EXPECT_GT(TimerGetMilliseconds(), start) << "polls until the clock moved past the call";
}

TEST_F(NetworkQueue, WaitsWithTheGlobalLockHeldOnlyPoll) {
    Critical critical;
    CriticalCreateFromOTProvider(&critical, nullptr);
    CriticalEnter(&critical);
    // Waiting here would keep out the notifier that fills the queue: it returns at once.
    EXPECT_EQ(NetworkQueueWait(&queue, 3600), nullptr);
    Endpoint* e = DatagramCreate(kNetworkStackTCPIP, 0, nullptr, &queue, &queue, &queue, &queue);
    // The status is set by hand because a closed endpoint makes the wait return true at once,
    // which would hide the result tested here.
    e->status = kEndpointStatusOpen;
    EXPECT_FALSE(NetworkEndpointWait(e, 3600));
    CriticalLeave(&critical);
    DatagramDispose(e);
    CriticalDispose(&critical);
}

TEST_F(NetworkQueue, EndpointWaitSeesDataAndClosedEndpoints) {
    Queue other;
    QueueCreate(&other);
    // Only the third queue argument is the one watched by this test; the other three share a queue
    // that stays empty.
    Endpoint* e = DatagramCreate(kNetworkStackTCPIP, 0, nullptr, &other, &other, &queue, &other);
    EXPECT_TRUE(NetworkEndpointWait(e, 3600)) << "a closed endpoint can get nothing more";
    e->status = kEndpointStatusOpen;
    EXPECT_FALSE(NetworkEndpointWait(e, 0));
    NetworkQueueFill(&queue, kEndpointDatagram, 1, 4);
    EXPECT_TRUE(NetworkEndpointWait(e, 3600));
    DatagramDispose(e);
}

}  // namespace
