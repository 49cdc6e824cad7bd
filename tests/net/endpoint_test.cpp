// Endpoint events, the registries and the idle walk.
#include <gtest/gtest.h>

#include <vector>

#include "support/core_fixtures.h"
#include "tessera/internal/core.h"
#include "tessera/internal/net.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);

// The queues hold no elements: these tests look at events and registries and transfer no data.
struct Queues {
    Queue sent, free, received, expedited;
    Queues() {
        QueueCreate(&sent);
        QueueCreate(&free);
        QueueCreate(&received);
        QueueCreate(&expedited);
    }
};

TEST(EndpointEvents, BitModeSetsTheEventBits) {
    uint32_t bits = 0;
    Queues q;
    // With kEndpointCallbackBits in place of a procedure, the refcon is the address of a 32-bit
    // word, and each event sets the bit with its own number. The word must outlive the endpoint,
    // since disposing writes to it too.
    Endpoint* e = DatagramCreate(kNetworkStackTCPIP, uintptr_t(&bits), kEndpointCallbackBits, &q.sent, &q.free,
                                 &q.received, &q.expedited);
    ASSERT_NE(e, nullptr);
    // Events 0 and 1 set bits 0 and 1, which makes 0x3. Both must be reported before the create
    // call returns.
    EXPECT_EQ(bits, 0x3u) << "created, then closed";
    // Reports an event directly, without a real loss of the provider. Event 19 adds 0x80000, so
    // the word becomes 0x80003.
    NetworkMakeCallback(kEndpointCallbackBits, uintptr_t(&bits), e, kEndpointEventProviderLost);
    EXPECT_EQ(bits, 0x3u | (1u << 19));
    DatagramDispose(e);
    EXPECT_EQ(bits & (1u << kEndpointEventDisposing), 1u << kEndpointEventDisposing);
}

struct Recorder {
    std::vector<uint16_t> events;
    static void Proc(Endpoint*, uintptr_t refcon, uint16_t event) {
        reinterpret_cast<Recorder*>(refcon)->events.push_back(event);
    }
};

TEST(EndpointEvents, ProcedureNullAndSwap) {
    Recorder first, second;
    Queues q;
    Endpoint* e = StreamCreate(kNetworkStackTCPIP, uintptr_t(&first), Recorder::Proc, &q.sent, &q.free, &q.received,
                               &q.expedited);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(first.events, (std::vector<uint16_t>{0, 1}));
    EXPECT_EQ(EndpointGetElem(e), kEndpointStream);
    EXPECT_EQ(EndpointGetStatus(e), 0);

    EndpointCallback old = nullptr;
    uintptr_t oldRefcon = 0;
    // Both registrations use the same procedure, so only the refcon tells which recorder gets the
    // events.
    EndpointSetCallback(e, Recorder::Proc, &old, uintptr_t(&second), &oldRefcon);
    EXPECT_EQ(old, &Recorder::Proc);
    EXPECT_EQ(oldRefcon, uintptr_t(&first));
    EndpointSetCallback(e, nullptr, nullptr, 0, nullptr);
    // Both variables start non-zero, so the checks show that the call really wrote a null
    // procedure and a zero refcon.
    EndpointCallback proc = Recorder::Proc;
    uintptr_t refcon = 1;
    EndpointGetCallback(e, &proc, &refcon);
    EXPECT_EQ(proc, nullptr);
    EXPECT_EQ(refcon, 0u);
    NetworkMakeCallback(nullptr, 0, e, 12);  // no procedure: nothing happens

    Queue *sent, *free, *received, *expedited;
    StreamGetQueues(e, &sent, &free, &received, &expedited);
    EXPECT_EQ(sent, &q.sent);
    EXPECT_EQ(free, &q.free);
    EXPECT_EQ(received, &q.received);
    EXPECT_EQ(expedited, &q.expedited);
    // Each output pointer may be null when the caller does not want that queue.
    StreamGetQueues(e, nullptr, nullptr, nullptr, nullptr);

    EXPECT_EQ(StreamSend(e, nullptr), kNetErrNotOpen) << "a closed stream sends nothing";
    EXPECT_EQ(StreamFlush(e), kNetErrNotOpen);
    // Starting at 9, the three values can add up to 0 only if the call clears them even when it
    // returns false.
    uint32_t count = 9, bytes = 9, incoming = 9;
    EXPECT_FALSE(StreamGetBacklog(e, &count, &bytes, &incoming));
    EXPECT_EQ(count + bytes + incoming, 0u);
    EXPECT_EQ(StreamDispose(e), kTSNoError);
    // The second recorder was replaced by a null procedure before anything happened, so even the
    // disposal is reported to nobody.
    EXPECT_EQ(second.events.size(), 0u);
}

TEST(EndpointEvents, CriticalWorksFromCreateToDispose) {
    Queue answer, free;
    QueueCreate(&answer);
    QueueCreate(&free);
    Endpoint* e = ResolverCreate(kNetworkStackTCPIP, 0, nullptr, &answer, &free);
    ASSERT_NE(e, nullptr);
    Queue *a, *f;
    ResolverGetQueues(e, &a, &f);
    EXPECT_EQ(a, &answer);
    EXPECT_EQ(f, &free);
    Critical* critical = EndpointGetCritical(e);
    CriticalEnter(critical);
    EXPECT_TRUE(_AtomicCheckCritical()) << "an endpoint's Critical is the global lock";
    // The same thread may enter again, but each enter needs its own leave: the lock is free only
    // after the second one.
    CriticalEnter(critical);
    CriticalLeave(critical);
    CriticalLeave(critical);
    EXPECT_FALSE(_AtomicCheckCritical());
    ResolverDispose(e);
}

// A registry of test endpoints, each with a tickle action for the idle walk.
struct Walk {
    Queues q;
    std::vector<Endpoint*> endpoints;
    std::vector<int> tickled;
    int disposeOnTickle = -1;  // index of the endpoint whose tickle disposes ...
    int disposeTarget = -1;    // ... this one

    static void Proc(Endpoint* e, uintptr_t refcon, uint16_t event) {
        auto* walk = reinterpret_cast<Walk*>(refcon);
        // Creation reports events before the endpoint is in the vector, and disposal reports one
        // too. Both are ignored here, so IndexOf looks up only endpoints that are listed.
        if (event != kEndpointEventIdle) return;
        int self = walk->IndexOf(e);
        walk->tickled.push_back(self);
        // Disposes from inside the walk, which is the case under test: the walk must not depend on
        // an endpoint that its callback has just removed.
        if (self == walk->disposeOnTickle) walk->Dispose(walk->disposeTarget);
    }

    int IndexOf(Endpoint* e) const {
        for (size_t i = 0; i < endpoints.size(); ++i) {
            if (endpoints[i] == e) return int(i);
        }
        return -1;
    }

    void Dispose(int index) {
        DatagramDispose(endpoints[size_t(index)]);
        // The slot is cleared and not erased, so the other endpoints keep their indexes and the
        // destructor skips this one.
        endpoints[size_t(index)] = nullptr;
    }

    explicit Walk(int count) {
        for (int i = 0; i < count; ++i) {
            Endpoint* e = DatagramCreate(kNetworkStackTCPIP, uintptr_t(this), Proc, &q.sent, &q.free, &q.received,
                                         &q.expedited);
            // Set by hand, so no socket is opened.
            e->status = kEndpointStatusOpen;  // only open endpoints report idle ticks
            endpoints.push_back(e);
        }
    }
    ~Walk() {
        for (Endpoint* e : endpoints) {
            if (e) DatagramDispose(e);
        }
    }
};

TEST(EndpointWalk, EveryEndpointOnceWhateverATickleDisposes) {
    // Registries push at the head: endpoint 3 is tickled first, 0 last.
    struct Case {
        // A disposer of -1 matches no index, so nothing is disposed. In the case {2, 1}, 3 and 2
        // are tickled, 2 removes 1, and the walk must go on to 0.
        int disposer, target;
        std::vector<int> order;
    } cases[] = {
        {-1, -1, {3, 2, 1, 0}},
        {2, 2, {3, 2, 1, 0}},  // itself
        {2, 3, {3, 2, 1, 0}},  // one already tickled, before it in the list
        {2, 1, {3, 2, 0}},     // the next one: it is gone, never tickled
        {3, 0, {3, 2, 1}},     // the last one
    };
    for (const Case& c : cases) {
        Walk walk(4);
        walk.disposeOnTickle = c.disposer;
        walk.disposeTarget = c.target;
        _EndpointTickleAll();
        EXPECT_EQ(walk.tickled, c.order) << "tickle of " << c.disposer << " disposes " << c.target;
        walk.tickled.clear();
        // Must be reset before the second walk, or the disposer would dispose a slot that is
        // already null.
        walk.disposeOnTickle = -1;
        _EndpointTickleAll();
        EXPECT_EQ(walk.tickled.size(), c.target >= 0 ? 3u : 4u) << "the next walk sees the rest";
    }
}

TEST(EndpointWalk, UnregisterOfAnUnlistedEndpointDoesNothing) {
    Walk walk(2);
    // Zeroed and never registered, so the search must reach the end of the list without finding
    // it.
    Endpoint stranger = {};
    _EndpointUnregister(&stranger, kEndpointDatagram);
    _EndpointUnregister(walk.endpoints[0], kEndpointStream);  // listed, but under another kind
    _EndpointTickleAll();
    // Both endpoints are still tickled, so neither call removed anything from the datagram list.
    EXPECT_EQ(walk.tickled, (std::vector<int>{1, 0}));
}

TEST(EndpointWalk, DisposeAllEmptiesEveryRegistry) {
    Queues q;
    uint32_t bits = 0;
    // The returned pointers are dropped on purpose: the registries alone must be enough to find
    // and dispose all three.
    ResolverCreate(kNetworkStackTCPIP, uintptr_t(&bits), kEndpointCallbackBits, &q.received, &q.free);
    DatagramCreate(kNetworkStackTCPIP, uintptr_t(&bits), kEndpointCallbackBits, &q.sent, &q.free, &q.received,
                   &q.expedited);
    StreamCreate(kNetworkStackTCPIP, uintptr_t(&bits), kEndpointCallbackBits, &q.sent, &q.free, &q.received,
                 &q.expedited);
    // The resolver is registered but not counted, so three endpoints give 2. The exact number also
    // relies on earlier tests having disposed theirs.
    EXPECT_EQ(gXTICount, 2u) << "datagram and stream endpoints count";
    _EndpointDisposeAll();
    EXPECT_EQ(gResolverList, nullptr);
    EXPECT_EQ(gDatagramList, nullptr);
    EXPECT_EQ(gStreamList, nullptr);
    EXPECT_EQ(gXTICount, 0u);
}

}  // namespace
