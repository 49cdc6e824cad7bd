// Datagram endpoints on the loopback: sending, receiving into free elements, refused
// datagrams, held elements, oversize datagrams, controls and the fault hook.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/sys_udp.h"
#include "support/core_fixtures.h"
#include "tessera/internal/net.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);

constexpr uint32_t kLoopback = 0x0100007F;  // 127.0.0.1 in network order

// One endpoint, its four queues and the events it saw (read under its Critical, since
// the notifier reports on the callback thread).
struct Peer {
    // The endpoint is created with the addresses of these queues and with this Peer as its refcon,
    // so a Peer must stay where it was built.
    Queue sent, free, received, expedited;
    std::vector<uint16_t> events;
    Endpoint* e = nullptr;
    Address source{};  // of the last datagram taken by Received()

    // One free queue serves both sending and receiving. With elements at 0 it starts empty, so
    // arriving datagrams have nowhere to go until a test fills it.
    explicit Peer(uint32_t elements = 8, uint32_t size = 1500) {
        QueueCreate(&sent);
        QueueCreate(&free);
        QueueCreate(&received);
        QueueCreate(&expedited);
        if (elements) NetworkQueueFill(&free, kEndpointDatagram, elements, size);
        e = DatagramCreate(kNetworkStackTCPIP, uintptr_t(this), Record, &sent, &free, &received, &expedited);
    }
    ~Peer() {
        // The endpoint goes first: disposing reports an event into the vector, which is still
        // alive here, and the queues must not be emptied while an endpoint can use them.
        DatagramDispose(e);
        for (Queue* q : {&sent, &free, &received, &expedited}) NetworkQueueEmpty(q);
    }
    static void Record(Endpoint*, uintptr_t refcon, uint16_t event) {
        reinterpret_cast<Peer*>(refcon)->events.push_back(event);
    }
    // Port 0 lets the system pick a free port. The address written back is discarded, so tests ask
    // Self() for it, and only while the endpoint is open.
    TSError Open() {
        Address local;
        AddressComposeTCPIP(&local, 0, kLoopback);
        return DatagramOpen(e, &local);
    }
    Address Self() {
        Address a;
        DatagramGetAddress(e, &a);
        return a;
    }
    size_t Count(uint16_t event) {
        CriticalEnter(EndpointGetCritical(e));
        size_t n = 0;
        for (uint16_t seen : events) n += seen == event;
        CriticalLeave(EndpointGetCritical(e));
        return n;
    }
    // Waits (5 s at most) until count events of the kind have been seen.
    bool AwaitCount(uint16_t event, size_t count) {
        // Count takes and releases the Critical on each pass, and the sleep is outside it, so the
        // callback thread can get in to record events.
        for (int i = 0; i < 5000 && Count(event) < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Count(event) >= count;
    }
    // Returns kTSErrMemory when the free queue is empty. A refused element goes back to that
    // queue. An accepted one belongs to the endpoint and ends in the sent queue, which nothing
    // here recycles, so a Peer with n elements can make about n sends unless it also receives.
    TSError Send(const Address& to, const std::string& text) {
        auto* element = reinterpret_cast<DatagramElement*>(NetworkQueuePoll(&free));
        if (!element) return kTSErrMemory;
        element->peer = to;
        std::memcpy(element->data, text.data(), text.size());
        element->length = uint32_t(text.size());
        const TSError r = DatagramSend(e, element);
        if (r != kTSNoError) QueueInsert(&free, &element->element.header);
        return r;
    }
    // Empties the received queue in arrival order and puts each element back on the free queue, so
    // the text and the source address are copied out first.
    std::vector<std::string> Received() {
        std::vector<std::string> texts;
        while (auto* element = reinterpret_cast<DatagramElement*>(NetworkQueuePoll(&received))) {
            // The data has no terminator, so the string is built from the explicit length.
            texts.emplace_back(reinterpret_cast<char*>(element->data), element->length);
            source = element->peer;
            QueueInsert(&free, &element->element.header);
        }
        return texts;
    }
};

class DatagramEndpoint : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(NetworkStackLoad(kNetworkStackMaskTCPIP), kTSNoError); }
    // The hook is global and is given the address of a test's local struct. Clearing it here
    // covers a test that an ASSERT ended early.
    void TearDown() override { SysUdpSetFaults(nullptr); }
};

TEST_F(DatagramEndpoint, SentAndReceivedWithTheirAddresses) {
    Peer a, b;
    Address local;
    AddressComposeTCPIP(&local, 0, kLoopback);
    ASSERT_EQ(DatagramOpen(a.e, &local), kTSNoError);
    uint16_t port = 0;
    uint32_t host = 0;
    AddressDecomposeTCPIP(&local, &port, &host);
    EXPECT_NE(port, 0) << "the chosen port is written back";
    EXPECT_EQ(host, kLoopback);
    Address self = a.Self();
    EXPECT_TRUE(AddressCompare(&self, &local));
    EXPECT_EQ(EndpointGetStatus(a.e), kEndpointStatusOpen);
    ASSERT_EQ(b.Open(), kTSNoError);

    for (const char* text : {"one", "two", "three"}) ASSERT_EQ(a.Send(b.Self(), text), kTSNoError);
    // There is no wait here: the sent events and the elements in the sent queue must be there as
    // soon as the sends have returned.
    EXPECT_EQ(a.Count(kEndpointEventSent), 3u);
    EXPECT_EQ(QueueGetCount(&a.sent), 3u);
    ASSERT_TRUE(b.AwaitCount(kEndpointEventReceived, 3));
    EXPECT_EQ(b.Received(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_TRUE(AddressCompare(&b.source, &local)) << "the source is the sender";
    uint32_t count = 9, bytes = 9;
    EXPECT_FALSE(DatagramGetBacklog(a.e, &count, &bytes));
}

TEST_F(DatagramEndpoint, AnEmptyFreeQueueGivesOneEventThenEverythingAfterFill) {
    Peer a, b(0);
    ASSERT_EQ(a.Open(), kTSNoError);
    ASSERT_EQ(b.Open(), kTSNoError);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(a.Send(b.Self(), std::to_string(i)), kTSNoError);
    ASSERT_TRUE(b.AwaitCount(kEndpointEventFreeEmpty, 1));
    // Loopback sends are queued at the receiver before sendto returns.
    for (int i = 5; i < 8; ++i) ASSERT_EQ(a.Send(b.Self(), std::to_string(i)), kTSNoError);
    // The free queue is still empty, so this second look must not repeat the event or deliver
    // anything.
    DatagramTickle(b.e);
    EXPECT_EQ(b.Count(kEndpointEventFreeEmpty), 1u);
    EXPECT_EQ(b.Count(kEndpointEventReceived), 0u);

    // One more element than datagrams: the last finds the socket empty.
    ASSERT_EQ(NetworkQueueFill(&b.free, kEndpointDatagram, 9, 64), kTSNoError);
    // The tickle makes the endpoint look at its free queue again. Eight datagrams are due: five
    // from before the event and three from after it.
    DatagramTickle(b.e);
    ASSERT_TRUE(b.AwaitCount(kEndpointEventReceived, 8));
    EXPECT_EQ(b.Received(), (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(b.Count(kEndpointEventFreeEmpty), 1u);
}

TEST_F(DatagramEndpoint, ADeadPortGivesOneReportAndTheNextSendStillArrives) {
    Peer a, b, gone;
    ASSERT_EQ(a.Open(), kTSNoError);
    ASSERT_EQ(b.Open(), kTSNoError);
    ASSERT_EQ(gone.Open(), kTSNoError);
    // The address is read before the close, since a closed endpoint has none to give. Afterwards
    // nobody listens on that port.
    const Address dead = gone.Self();
    ASSERT_EQ(DatagramClose(gone.e, 0), kTSNoError);
    ASSERT_EQ(DatagramControl(a.e, nullptr, 0x6000, 1), kTSNoError);

    // With the notifier held off, the second send meets the refusal of the first.
    CriticalEnter(EndpointGetCritical(a.e));
    ASSERT_EQ(a.Send(dead, "lost"), kTSNoError);
    ASSERT_EQ(a.Send(b.Self(), "arrives"), kTSNoError);
    CriticalLeave(EndpointGetCritical(a.e));

    ASSERT_TRUE(a.AwaitCount(kEndpointEventSendFailed, 1));
    ASSERT_TRUE(b.AwaitCount(kEndpointEventReceived, 1));
    EXPECT_EQ(b.Received(), std::vector<std::string>{"arrives"});
    // The refused datagram counts as sent too. Its failure is a separate event that comes later,
    // so a sender must not take a sent event as proof of arrival.
    EXPECT_EQ(a.Count(kEndpointEventSent), 2u);
    Address failed;
    EXPECT_TRUE(DatagramGetFailedAddress(a.e, &failed));
    EXPECT_TRUE(AddressCompare(&failed, &dead));
    EXPECT_FALSE(DatagramGetFailedAddress(a.e, &failed)) << "read once";
    EXPECT_TRUE(AddressIsEmpty(&failed));
    EXPECT_EQ(a.Count(kEndpointEventSendFailed), 1u);
}

TEST_F(DatagramEndpoint, HeldAndPendingElementsComeBackOnClose) {
    // Three elements for three sends leave the free queue empty, so finding three there after the
    // close shows that every one was returned.
    Peer a(3), b;
    ASSERT_EQ(a.Open(), kTSNoError);
    ASSERT_EQ(b.Open(), kTSNoError);
    SysUdpFaults full;
    full.full = true;
    // Holding the Critical keeps the callback thread from reporting or changing the backlog
    // between the sends and the checks.
    CriticalEnter(EndpointGetCritical(a.e));
    SysUdpSetFaults(&full);
    for (const char* text : {"a", "bb", "ccc"}) ASSERT_EQ(a.Send(b.Self(), text), kTSNoError);
    uint32_t count = 0, bytes = 0;
    EXPECT_TRUE(DatagramGetBacklog(a.e, &count, &bytes));
    EXPECT_EQ(count, 3u) << "two pending and the held one";
    // The texts are 1, 2 and 3 bytes long, and the held element is included: 1 + 2 + 3 = 6.
    EXPECT_EQ(bytes, 6u);
    EXPECT_EQ(DatagramClose(a.e, 1), kTSErrState) << "a draining close never waits under the lock";
    EXPECT_EQ(DatagramClose(a.e, 0), kTSNoError);
    CriticalLeave(EndpointGetCritical(a.e));
    SysUdpSetFaults(nullptr);
    // Elements that never left go back to the free queue, not the sent queue, and produce no sent
    // event.
    EXPECT_EQ(QueueGetCount(&a.free), 3u);
    EXPECT_EQ(a.Count(kEndpointEventSent), 0u);
    EXPECT_FALSE(DatagramGetBacklog(a.e, &count, &bytes));
    EXPECT_EQ(bytes, 0u);
}

TEST_F(DatagramEndpoint, ADrainingCloseSendsWhatWaits) {
    Peer a(3), b;
    ASSERT_EQ(a.Open(), kTSNoError);
    ASSERT_EQ(b.Open(), kTSNoError);
    SysUdpFaults full;
    full.full = true;
    CriticalEnter(EndpointGetCritical(a.e));
    SysUdpSetFaults(&full);
    for (const char* text : {"a", "bb", "ccc"}) ASSERT_EQ(a.Send(b.Self(), text), kTSNoError);
    // The fault is lifted before the Critical is released, so the elements are still waiting and
    // the next attempt to send them can succeed.
    SysUdpSetFaults(nullptr);
    CriticalLeave(EndpointGetCritical(a.e));
    // Called outside the Critical, since a draining close is refused under it. It returns only
    // once the backlog is sent, so the next line can count without waiting.
    EXPECT_EQ(DatagramClose(a.e, 1), kTSNoError);
    EXPECT_EQ(a.Count(kEndpointEventSent), 3u);
    ASSERT_TRUE(b.AwaitCount(kEndpointEventReceived, 3));
    EXPECT_EQ(b.Received(), (std::vector<std::string>{"a", "bb", "ccc"}));
}

TEST_F(DatagramEndpoint, AnOversizeDatagramIsDroppedNeverCut) {
    Peer a, b(4, 16);
    ASSERT_EQ(a.Open(), kTSNoError);
    ASSERT_EQ(b.Open(), kTSNoError);
    ASSERT_EQ(a.Send(b.Self(), std::string(100, 'x')), kTSNoError);
    // Sent after the oversize one on the same path, so its arrival shows that the first has
    // already been dealt with. The elements of b hold 16 bytes, and the 100-byte datagram must
    // produce neither a cut text nor a received event.
    ASSERT_EQ(a.Send(b.Self(), "fits"), kTSNoError);
    ASSERT_TRUE(b.AwaitCount(kEndpointEventReceived, 1));
    EXPECT_EQ(b.Received(), std::vector<std::string>{"fits"});
    EXPECT_EQ(b.Count(kEndpointEventReceived), 1u);
}

TEST_F(DatagramEndpoint, RefusedRequests) {
    Peer a, b;
    // Taken by hand, because Peer::Send would put a refused element back on the queue and hide who
    // owns it.
    auto* element = reinterpret_cast<DatagramElement*>(NetworkQueuePoll(&a.free));
    ASSERT_NE(element, nullptr);
    element->length = 4;
    EXPECT_EQ(DatagramSend(a.e, element), kNetErrNotOpen) << "closed";
    EXPECT_EQ(element->element.header.owner, nullptr) << "left with the caller";
    Address none;
    EXPECT_EQ(DatagramGetAddress(a.e, &none), kNetErrNotOpen);
    EXPECT_TRUE(AddressIsEmpty(&none));

    ASSERT_EQ(a.Open(), kTSNoError);
    // One byte over the capacity is the smallest length that must be refused. The endpoint is open
    // by now, so the error is about the length and not the state.
    element->length = element->capacity + 1;
    EXPECT_EQ(DatagramSend(a.e, element), kTSErrState) << "longer than the element";
    QueueInsert(&a.free, &element->element.header);
    EXPECT_EQ(a.Open(), kTSErrState) << "already open";

    Address taken = a.Self();
    EXPECT_EQ(DatagramOpen(b.e, &taken), kNetErrAddressInUse);
    EXPECT_EQ(EndpointGetStatus(b.e), kEndpointStatusClosed);
    // One closed event comes from the creation of the endpoint, the other from the failed open.
    EXPECT_EQ(b.Count(kEndpointEventClosed), 2u) << "a failed open closes again";
}

TEST_F(DatagramEndpoint, Controls) {
    Peer a;
    ASSERT_EQ(a.Open(), kTSNoError);
    EXPECT_EQ(DatagramControl(a.e, nullptr, 0x16000, 0), kTSNoError);
    uint32_t ttl = 0;
    // Each call hands back the value from before it. 300 is stored as 255, as the next call shows;
    // a value of 0 only reads, since 255 is still there one call later; 2 is then stored and read
    // back by the last call.
    EXPECT_EQ(DatagramControl(a.e, &ttl, 0x16000, 300), kTSNoError);
    EXPECT_GT(ttl, 0u) << "the old value";
    EXPECT_EQ(DatagramControl(a.e, &ttl, 0x16000, 0), kTSNoError);
    EXPECT_EQ(ttl, 255u);
    EXPECT_EQ(DatagramControl(a.e, &ttl, 0x16000, 2), kTSNoError);
    EXPECT_EQ(ttl, 255u);
    EXPECT_EQ(DatagramControl(a.e, &ttl, 0x16000, 0), kTSNoError);
    EXPECT_EQ(ttl, 2u);
    EXPECT_EQ(DatagramControl(a.e, const_cast<char*>("Lobby"), 0x22000, 1), kTSErrUnsupported);
    EXPECT_EQ(DatagramControl(a.e, nullptr, 0x1234, 0), kTSErrUnsupported);
    Address broadcast;
    // The address starts out non-empty, so finding it empty afterwards proves that the control
    // wrote to it.
    AddressComposeTCPIP(&broadcast, 1, 1);
    EXPECT_EQ(DatagramControl(a.e, &broadcast, 0x6001, 0), kTSNoError);
    EXPECT_TRUE(AddressIsEmpty(&broadcast));
}

// An event procedure may dispose its own endpoint while the receive chain still has
// datagrams to deliver: nothing is touched after it (ASan watches this).
TEST_F(DatagramEndpoint, DisposedByItsOwnEventProcedure) {
    Peer a;
    ASSERT_EQ(a.Open(), kTSNoError);
    Queue sent, free, received, expedited;
    for (Queue* q : {&sent, &free, &received, &expedited}) QueueCreate(q);
    ASSERT_EQ(NetworkQueueFill(&free, kEndpointDatagram, 4, 64), kTSNoError);
    // The event procedure runs on the callback thread while the test thread polls, so both fields
    // are atomic.
    struct State {
        std::atomic<int> received{0};
        std::atomic<bool> disposed{false};
    } state;
    auto proc = [](Endpoint* e, uintptr_t refcon, uint16_t event) {
        auto* s = reinterpret_cast<State*>(refcon);
        if (event == kEndpointEventDisposing) s->disposed = true;
        // The count rises only for received events, and only the first one disposes. A delivery
        // after the disposal would make it 2 and fail the check below.
        if (event == kEndpointEventReceived && ++s->received == 1) DatagramDispose(e);
    };
    Endpoint* b = DatagramCreate(kNetworkStackTCPIP, uintptr_t(&state), proc, &sent, &free, &received, &expedited);
    Address at;
    AddressComposeTCPIP(&at, 0, kLoopback);
    // Holding the Critical over the open and the three sends lets all three datagrams queue up
    // before the first is reported, so two are still waiting when the procedure disposes the
    // endpoint.
    CriticalEnter(EndpointGetCritical(b));
    ASSERT_EQ(DatagramOpen(b, &at), kTSNoError);
    for (const char* text : {"1", "2", "3"}) ASSERT_EQ(a.Send(at, text), kTSNoError);
    CriticalLeave(EndpointGetCritical(b));
    for (int i = 0; i < 5000 && !state.disposed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(state.disposed);
    EXPECT_EQ(state.received, 1);
    // Delivered elements sit in the received queue and unused ones in the free queue. A sum below
    // 4 would mean that the disposed endpoint kept one.
    EXPECT_EQ(QueueGetCount(&free) + QueueGetCount(&received), 4u) << "every element back with the caller";
    for (Queue* q : {&sent, &free, &received, &expedited}) NetworkQueueEmpty(q);
}

// The fault hook on real sockets: the same seed loses the same datagrams, duplicates double
// them, and held datagrams leave only after later sends.
TEST_F(DatagramEndpoint, FaultHookLosesDuplicatesAndReorders) {
    // Runs the sends under the given faults and returns the texts that arrived, in order. It uses
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    auto run = [](const SysUdpFaults& faults, uint32_t sends) {
        // Sent elements are not reused, so a needs one for each send. The receiver has room for
        // every datagram twice and the closing one: with 3 sends it has 8 elements and at most 7
        // datagrams arrive.
        Peer a(sends, 32), b(2 * sends + 2, 32);
        EXPECT_EQ(a.Open(), kTSNoError);
        EXPECT_EQ(b.Open(), kTSNoError);
        SysUdpSetFaults(&faults);
        for (uint32_t i = 0; i < sends; ++i) EXPECT_EQ(a.Send(b.Self(), std::to_string(i)), kTSNoError);
        SysUdpSetFaults(nullptr);
        // A last datagram past the hook: once it is in, everything sent before it is.
        Peer c(1, 32);
        EXPECT_EQ(c.Open(), kTSNoError);
        EXPECT_EQ(c.Send(b.Self(), "end"), kTSNoError);
        std::vector<std::string> got;
        for (int i = 0; i < 5000 && (got.empty() || got.back() != "end"); ++i) {
            for (std::string& s : b.Received()) got.push_back(s);
            if (got.empty() || got.back() != "end") std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(got.empty());
        // Removes the closing "end", so callers compare only what went through the hook.
        if (!got.empty()) got.pop_back();
        return got;
    };
    SysUdpFaults loss;
    loss.seed = 7;
    // The rate of 1000000 used below hits every send, so 300000 means about three in ten. Around
    // 70 of 100 should arrive, well inside the bounds.
    loss.drop = 300000;
    const auto lost = run(loss, 100);
    EXPECT_GT(lost.size(), 40u);
    EXPECT_LT(lost.size(), 95u);
    EXPECT_EQ(run(loss, 100), lost) << "the seed fixes which are lost";

    SysUdpFaults twice;
    twice.duplicate = 1000000;
    EXPECT_EQ(run(twice, 3), (std::vector<std::string>{"0", "0", "1", "1", "2", "2"}));

    SysUdpFaults swap;
    // Traced: send 0 is held, send 1 releases it and is held in turn, and so on. Send 3 releases 2
    // and is still held when the hook is cleared, so it never arrives. With every datagram held
    // alike, the order stays the same.
    swap.reorder = 1000000;
    swap.seed = 3;
    // Each datagram waits for the next send; the last one is still held when the hook ends.
    EXPECT_EQ(run(swap, 4), (std::vector<std::string>{"0", "1", "2"}));
    SysUdpFaults late;
    late.delay = 1000000;
    // Each datagram waits for two later sends. Send 2 releases 0, while 1 and 2 are still held
    // when the hook is cleared.
    late.delaySends = 2;
    const auto delayed = run(late, 3);
    EXPECT_EQ(delayed, (std::vector<std::string>{"0"}));
}

}  // namespace
