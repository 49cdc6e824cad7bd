// Stream endpoints on the loopback: connects with and without a wait, refusals by our
// listener and by the peer's stack, accepting onto another stream or the listener itself,
// partial sends, orderly release, resets, graceful and abortive closes.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/core_fixtures.h"
#include "tessera/internal/net.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);

constexpr uint32_t kLoopback = 0x0100007F;  // 127.0.0.1 in network order

// One stream endpoint, its queues and the events it saw (read under its Critical, since the
// notifier reports on the callback thread).
struct Peer {
    // Elements travel from free to the endpoint and come out on sent once written, or on received
    // once filled. Nothing here moves sent elements back to free, so a test that sends more than
    // the queue holds must refill it.
    Queue sent, free, received, expedited;
    // In order of arrival and never cleared, so tests can check the order of events and count them
    // over the whole life of the peer.
    std::vector<uint16_t> events;
    Endpoint* e = nullptr;

    // The queues have to exist before the stream that gets pointers to them. Creation already
    // reports events to Record, which needs the events vector; as a member it is constructed
    // before this body runs. With elements 0 the free queue stays empty.
    explicit Peer(uint32_t elements = 16, uint32_t size = 4096) {
        for (Queue* q : {&sent, &free, &received, &expedited}) QueueCreate(q);
        if (elements) NetworkQueueFill(&free, kEndpointStream, elements, size);
        e = StreamCreate(kNetworkStackTCPIP, uintptr_t(this), Record, &sent, &free, &received, &expedited);
    }
    // The stream goes first: until it is disposed it may still use the queues and call Record on
    // this object.
    ~Peer() {
        if (e) StreamDispose(e);
        for (Queue* q : {&sent, &free, &received, &expedited}) NetworkQueueEmpty(q);
    }
    // The refcon is the address of the Peer, so a Peer must stay where it was constructed. The
    // function takes no lock itself and relies on being called with the endpoint's Critical held.
    static void Record(Endpoint*, uintptr_t refcon, uint16_t event) {
        reinterpret_cast<Peer*>(refcon)->events.push_back(event);
    }
    // Returns a copy, so callers can walk the events without holding the Critical and holding up
    // the notifier.
    std::vector<uint16_t> Events() {
        CriticalEnter(EndpointGetCritical(e));
        std::vector<uint16_t> copy = events;
        CriticalLeave(EndpointGetCritical(e));
        return copy;
    }
    // The events past creation (0, 1), without idle ticks.
    std::vector<uint16_t> Seen() {
        std::vector<uint16_t> seen;
        std::vector<uint16_t> all = Events();
        // Idle events come with time rather than with traffic, so leaving them out makes exact
        // comparisons of the list possible. With fewer than two events the result is empty.
        for (size_t i = 2; i < all.size(); ++i)
            if (all[i] != kEndpointEventIdle) seen.push_back(all[i]);
        return seen;
    }
    // Counts from the creation of the peer on. To wait for a second event of a kind, a caller asks
    // for 2 rather than for one more.
    size_t Count(uint16_t event) {
        size_t n = 0;
        for (uint16_t seen : Events()) n += seen == event;
        return n;
    }
    // Since events are kept, one that came before the call is not missed. The count is read again
    // after the loop, so an event during the last sleep still counts.
    bool AwaitCount(uint16_t event, size_t count, int seconds = 10) {
        for (int i = 0; i < seconds * 1000 && Count(event) < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Count(event) >= count;
    }
    bool AwaitState(uint16_t state) {
        for (int i = 0; i < 10000 && EndpointGetStatus(e) != state; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return EndpointGetStatus(e) == state;
    }
    // Port 0 lets the system pick a free port, which keeps tests from colliding. The open writes
    // the chosen port into at, and clients then connect to that address.
    TSError Listen(Address* at) {
        AddressComposeTCPIP(at, 0, kLoopback);
        return StreamOpenServer(e, at);
    }
    // The text must fit into one element, 4096 bytes unless the peer was made with another size.
    // After a successful send the element belongs to the stream until it appears on the sent queue
    // or a close hands it back.
    TSError Send(const std::string& text) {
        auto* element = reinterpret_cast<StreamElement*>(NetworkQueuePoll(&free));
        if (!element) return kTSErrMemory;
        std::memcpy(element->data, text.data(), text.size());
        element->length = uint32_t(text.size());
        const TSError r = StreamSend(e, element);
        // A refused element is still ours; without this it would be on no queue and be lost.
        if (r != kTSNoError) QueueInsert(&free, &element->element.header);
        return r;
    }
    // Everything received so far, joined; the elements go back to the free queue.
    std::string Take() {
        std::string text;
        // Held across the whole loop, so the callback thread cannot add to the received queue or
        // draw from the free queue halfway through.
        CriticalEnter(EndpointGetCritical(e));
        while (auto* element = reinterpret_cast<StreamElement*>(NetworkQueuePoll(&received))) {
            text.append(reinterpret_cast<char*>(element->data), element->length);
            QueueInsert(&free, &element->element.header);
        }
        CriticalLeave(EndpointGetCritical(e));
        return text;
    }
    // Takes what arrives until size bytes came (10 s at most).
    std::string TakeAll(size_t size) {
        std::string text;
        for (int i = 0; i < 10000 && text.size() < size; ++i) {
            text += Take();
            // Take has just refilled the free queue. A stream that stopped reading for want of
            // elements needs this call to go on; without it a transfer larger than the queue, 16
            // times 4096 bytes, could stall.
            StreamTickle(e);
            if (text.size() < size) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return text;
    }
};

// The tests compare the status with plain numbers: 0 idle, 1 listening, 2 a caller waits, 3 being
// connected, 4 connected, 5 released by our side, 6 released by the peer, 8 disconnected but not
// yet closed.
class StreamEndpoint : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(NetworkStackLoad(kNetworkStackMaskTCPIP), kTSNoError); }
};

// A client connected to a listener, the call accepted onto a second stream.
struct Connection {
    // Destroyed in reverse order: the accepted stream, then the client, then the listener.
    Peer server, client, accepted;
    Address at{};
    // The ASSERT macros need a function returning void, so this cannot be done in a constructor. A
    // failure leaves only this method, and the calling test goes on.
    void Open() {
        ASSERT_EQ(server.Listen(&at), kTSNoError);
        // If the client could not be created, the made-up error fails the assertion without
        // passing a null endpoint on.
        ASSERT_EQ(client.e ? StreamOpenClient(client.e, nullptr, &at, 5000) : kTSErrParam, kTSNoError);
        ASSERT_TRUE(server.AwaitCount(kEndpointEventIncoming, 1));
        ASSERT_EQ(StreamAcceptServer(server.e, accepted.e), kTSNoError);
        // The accept only starts to set up the second stream; it can be used once its own
        // connected event is there.
        ASSERT_TRUE(accepted.AwaitCount(kEndpointEventConnected, 1));
        ASSERT_EQ(EndpointGetStatus(client.e), 4);
    }
};

// Text in which lost or misplaced bytes show. It starts "aho", steps 7 letters at a time and
// repeats after 26 bytes, but each 251 bytes it shifts by one more letter: byte 251 is 'q' where
// the plain steps would give 'p'. A gap of a multiple of 26 bytes therefore does not go unnoticed
// over a long text.
std::string Pattern(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = char('a' + (i * 7 + i / 251) % 26);
    return text;
}

TEST_F(StreamEndpoint, ConnectWithoutWaitingThenAcceptOntoASecondStream) {
    Peer server, client, accepted;
    Address at;
    ASSERT_EQ(server.Listen(&at), kTSNoError);
    uint16_t port = 0;
    AddressDecomposeTCPIP(&at, &port, nullptr);
    EXPECT_NE(port, 0) << "the chosen port is written back";
    EXPECT_EQ(EndpointGetStatus(server.e), 1);

    // Held so the callback thread cannot report the loopback connect before the state is read.
    CriticalEnter(EndpointGetCritical(client.e));
    // A timeout of 0 starts the connect and returns; the outcome comes later as an event.
    const TSError opened = StreamOpenClient(client.e, nullptr, &at, 0);
    const uint16_t connecting = EndpointGetStatus(client.e);
    CriticalLeave(EndpointGetCritical(client.e));
    ASSERT_EQ(opened, kTSNoError);
    EXPECT_EQ(connecting, 3) << "no wait: still connecting";
    ASSERT_TRUE(client.AwaitCount(kEndpointEventConnected, 1));
    EXPECT_EQ(EndpointGetStatus(client.e), 4);

    ASSERT_TRUE(server.AwaitCount(kEndpointEventIncoming, 1));
    EXPECT_EQ(EndpointGetStatus(server.e), 2);
    uint32_t count = 0, bytes = 0, incoming = 0;
    // For a listener the third value counts the callers that wait, while the first counts chunks
    // held for sending, of which a listener has none.
    EXPECT_TRUE(StreamGetBacklog(server.e, &count, &bytes, &incoming));
    EXPECT_EQ(incoming, 1u);
    EXPECT_EQ(count, 0u);
    Address clientLocal, clientRemote, callerSeen;
    ASSERT_EQ(StreamGetAddress(client.e, &clientLocal, &clientRemote), kTSNoError);
    EXPECT_TRUE(AddressCompare(&clientRemote, &at));
    // While a call waits, the listener's remote address is that of the caller, so the owner can
    // look at it before accepting or refusing.
    ASSERT_EQ(StreamGetAddress(server.e, nullptr, &callerSeen), kTSNoError);
    EXPECT_TRUE(AddressCompare(&callerSeen, &clientLocal));

    ASSERT_EQ(StreamAcceptServer(server.e, accepted.e), kTSNoError);
    EXPECT_EQ(EndpointGetStatus(server.e), 1) << "the listener listens again";
    ASSERT_TRUE(accepted.AwaitCount(kEndpointEventConnected, 1));
    Address acceptedLocal, acceptedRemote;
    ASSERT_EQ(StreamGetAddress(accepted.e, &acceptedLocal, &acceptedRemote), kTSNoError);
    EXPECT_TRUE(AddressCompare(&acceptedRemote, &clientLocal));
    // The accepted stream shares the listener's address and port; only the remote end tells the
    // connections apart.
    EXPECT_TRUE(AddressCompare(&acceptedLocal, &at));

    ASSERT_EQ(client.Send("hello, "), kTSNoError);
    ASSERT_EQ(client.Send("server"), kTSNoError);
    // 7 and 6 bytes were sent in two chunks. TakeAll joins what arrives, so the check does not
    // depend on how the stream split them.
    EXPECT_EQ(accepted.TakeAll(13), "hello, server");
    ASSERT_EQ(accepted.Send("and back"), kTSNoError);
    EXPECT_EQ(client.TakeAll(8), "and back");
    EXPECT_EQ(client.Count(kEndpointEventSent), 2u);
    EXPECT_EQ(client.Seen()[0], kEndpointEventConnected);

    // A second caller is heard once the listener listens again.
    Peer second;
    ASSERT_EQ(StreamOpenClient(second.e, nullptr, &at, 5000), kTSNoError);
    EXPECT_TRUE(server.AwaitCount(kEndpointEventIncoming, 2));
}

TEST_F(StreamEndpoint, ACallerRefusedByTheListenerSeesConnectedThenDisconnected) {
    Peer server, client;
    Address at;
    ASSERT_EQ(server.Listen(&at), kTSNoError);
    ASSERT_EQ(StreamOpenClient(client.e, nullptr, &at, 0), kTSNoError);
    ASSERT_TRUE(server.AwaitCount(kEndpointEventIncoming, 1));
    // The kernel completed the handshake before the listener refuses the call.
    ASSERT_TRUE(client.AwaitCount(kEndpointEventConnected, 1));
    // A null second endpoint refuses the waiting caller. The listener goes back to 1 and forgets
    // the caller's address, as the empty remote below shows.
    EXPECT_EQ(StreamAcceptServer(server.e, nullptr), kTSNoError);
    EXPECT_EQ(EndpointGetStatus(server.e), 1);
    Address remote;
    ASSERT_EQ(StreamGetAddress(server.e, nullptr, &remote), kTSNoError);
    EXPECT_TRUE(AddressIsEmpty(&remote));
    ASSERT_TRUE(client.AwaitCount(kEndpointEventDisconnected, 1));
    EXPECT_EQ(client.Seen(), (std::vector<uint16_t>{kEndpointEventConnected, kEndpointEventDisconnected}));
    EXPECT_EQ(EndpointGetStatus(client.e), 8);
    // Passing null for the element is possible here only because the state is checked first: a
    // disconnected stream refuses before it looks at the element.
    EXPECT_EQ(StreamSend(client.e, nullptr), kNetErrNotOpen);
    // After a disconnect the stream stays in 8 until it is closed; the close is what brings it
    // back to idle.
    EXPECT_EQ(StreamClose(client.e, 1), kTSNoError);
    EXPECT_EQ(EndpointGetStatus(client.e), 0);
}

TEST_F(StreamEndpoint, AConnectToAClosedPortIsRefused) {
    Address dead;
    {
        // Listens just long enough to learn a free port. At the end of the block the listener is
        // gone, and dead names a port where nobody listens.
        Peer gone;
        ASSERT_EQ(gone.Listen(&dead), kTSNoError);
    }
    Peer waiting, notWaiting;
    EXPECT_EQ(StreamOpenClient(waiting.e, nullptr, &dead, 5000), kNetErrRefused);
    EXPECT_EQ(EndpointGetStatus(waiting.e), 0) << "refused: idle again";
    // On the loopback the refusal can come before the call returns or after it, so both outcomes
    // are accepted. A late one must arrive as a single disconnected event with no connected event
    // before it.
    const TSError r = StreamOpenClient(notWaiting.e, nullptr, &dead, 0);
    if (r == kTSNoError) {
        EXPECT_TRUE(notWaiting.AwaitCount(kEndpointEventDisconnected, 1));
        EXPECT_EQ(notWaiting.Seen(), std::vector<uint16_t>{kEndpointEventDisconnected});
        EXPECT_EQ(EndpointGetStatus(notWaiting.e), 8);
    } else {
        EXPECT_EQ(r, kNetErrRefused);
    }
    // The stream can connect again afterwards.
    Peer server;
    Address at;
    ASSERT_EQ(server.Listen(&at), kTSNoError);
    // Closing a stream that is already idle is no error, and the same endpoint can then be used
    // for a new connect.
    ASSERT_EQ(StreamClose(waiting.e, 0), kTSNoError);
    EXPECT_EQ(StreamOpenClient(waiting.e, nullptr, &at, 5000), kTSNoError);
    EXPECT_EQ(EndpointGetStatus(waiting.e), 4);
}

TEST_F(StreamEndpoint, AConnectToAFullBacklogTimesOut) {
    // A listener that never takes its callers: one fills its queue, the next are not answered.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = kLoopback;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    // On Linux a backlog of 0 still lets one finished connection wait in the queue.
    ASSERT_EQ(listen(listener, 0), 0);
    socklen_t size = sizeof at;
    getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size);
    Address full;
    AddressCompose_sockaddr_in(&full, &at);
    std::vector<int> fillers;
    // Non-blocking, so neither connect holds up the test. The first should fill the queue; the
    // second stays unanswered, and its result is of no interest.
    for (int i = 0; i < 2; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
        fillers.push_back(fd);
    }
    // Gives the kernel time to queue the first filler, or the client below might get the free
    // place and connect.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Peer client;
    // An unanswered connect is no refusal, so the 2000 ms run out and the error is the timeout.
    // The stream must be idle afterwards, as after a refusal.
    EXPECT_EQ(StreamOpenClient(client.e, nullptr, &full, 2000), kTSErrTimeout);
    EXPECT_EQ(EndpointGetStatus(client.e), 0);
    for (int fd : fillers) close(fd);
    close(listener);
}

TEST_F(StreamEndpoint, AcceptingOntoTheListenerItselfCarriesTheConnection) {
    Peer server, client;
    Address at;
    ASSERT_EQ(server.Listen(&at), kTSNoError);
    ASSERT_EQ(StreamOpenClient(client.e, nullptr, &at, 5000), kTSNoError);
    ASSERT_TRUE(server.AwaitCount(kEndpointEventIncoming, 1));
    // Keeps the callback thread from reporting the connection before the state is read; otherwise
    // the status could already be 4 instead of 3.
    CriticalEnter(EndpointGetCritical(server.e));
    ASSERT_EQ(StreamAcceptServer(server.e, server.e), kTSNoError);
    EXPECT_EQ(EndpointGetStatus(server.e), 3) << "being set up, never back to listening";
    CriticalLeave(EndpointGetCritical(server.e));
    ASSERT_TRUE(server.AwaitCount(kEndpointEventConnected, 1));
    EXPECT_EQ(EndpointGetStatus(server.e), 4);
    ASSERT_EQ(client.Send("to the listener"), kTSNoError);
    EXPECT_EQ(server.TakeAll(15), "to the listener");
}

TEST_F(StreamEndpoint, CallsInTheWrongStateAreRefused) {
    Peer server, idle;
    Address at, local, remote;
    EXPECT_EQ(StreamAcceptServer(idle.e, nullptr), kNetErrNotOpen);
    EXPECT_EQ(StreamGetAddress(idle.e, &local, &remote), kNetErrNotOpen);
    // A refused call still clears both outputs, which nothing had set before.
    EXPECT_TRUE(AddressIsEmpty(&local) && AddressIsEmpty(&remote));
    EXPECT_EQ(StreamFlush(idle.e), kNetErrNotOpen);
    EXPECT_EQ(StreamControl(idle.e, nullptr, 0x22000, 0), kTSErrUnsupported);
    ASSERT_EQ(server.Listen(&at), kTSNoError);
    EXPECT_EQ(StreamAcceptServer(server.e, nullptr), kNetErrNotOpen) << "no caller waits";
    EXPECT_EQ(EndpointGetStatus(server.e), 1);
    EXPECT_EQ(StreamOpenServer(server.e, &at), kTSErrState) << "open already";
    Peer taken;
    // A copy of the address after the open, so it holds the actual port. With port 0 the second
    // listener would just get another port and no conflict.
    Address same = at;
    EXPECT_EQ(StreamOpenServer(taken.e, &same), kNetErrAddressInUse);
    EXPECT_EQ(EndpointGetStatus(taken.e), 0);
    EXPECT_EQ(StreamCreate(kNetworkStackATalk, 0, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(StreamEndpoint, AChunkLongerThanItsCapacityIsRefused) {
    Connection c;
    c.Open();
    auto* element = reinterpret_cast<StreamElement*>(NetworkQueuePoll(&c.client.free));
    // One byte more than fits, 4097 for the default elements. The refused chunk is not queued, so
    // the test puts it back itself.
    element->length = element->capacity + 1;
    EXPECT_EQ(StreamSend(c.client.e, element), kTSErrState);
    QueueInsert(&c.client.free, &element->element.header);
}

TEST_F(StreamEndpoint, APartialSendIsHeldAndFinishedByteExact) {
    Connection c;
    c.Open();
    // One chunk far larger than the socket buffers, while the receiver has nowhere to put it.
    const std::string big = Pattern(16u << 20);
    Queue bigQueue;
    QueueCreate(&bigQueue);
    ASSERT_EQ(NetworkQueueFill(&bigQueue, kEndpointStream, 1, uint32_t(big.size())), kTSNoError);
    auto* chunk = reinterpret_cast<StreamElement*>(NetworkQueuePoll(&bigQueue));
    std::memcpy(chunk->data, big.data(), big.size());
    chunk->length = uint32_t(big.size());
    ASSERT_EQ(StreamSend(c.client.e, chunk), kTSNoError);
    uint32_t count = 0, bytes = 0;
    ASSERT_TRUE(StreamGetBacklog(c.client.e, &count, &bytes, nullptr)) << "the socket cannot take it at once";
    EXPECT_EQ(count, 1u);
    // The bytes still to go: fewer than the whole chunk, since the socket took a part, but more
    // than 0, since the rest is held. The sent event must wait until the last byte is written.
    EXPECT_LT(bytes, big.size());
    EXPECT_GT(bytes, 0u);
    EXPECT_EQ(c.client.Count(kEndpointEventSent), 0u);

    const std::string got = c.accepted.TakeAll(big.size());
    ASSERT_EQ(got.size(), big.size());
    EXPECT_TRUE(got == big) << "every byte in order";
    ASSERT_TRUE(c.client.AwaitCount(kEndpointEventSent, 1));
    // The very element that was passed in comes back, not a copy.
    EXPECT_EQ(NetworkQueuePoll(&c.client.sent), &chunk->element);
    EXPECT_FALSE(StreamGetBacklog(c.client.e, &count, &bytes, nullptr));
    // Polled off the sent queue, the chunk is on no queue any more, so the destructors will not
    // free it.
    MemoryDeallocate(chunk);
}

TEST_F(StreamEndpoint, FlushReleasesAndThePeersReleaseEndsIt) {
    Connection c;
    c.Open();
    ASSERT_EQ(c.client.Send("last words"), kTSNoError);
    // Sends what is pending and then releases our direction only. The stream goes to 5 and can
    // still receive, which the reply further down depends on.
    EXPECT_EQ(StreamFlush(c.client.e), kTSNoError);
    EXPECT_EQ(EndpointGetStatus(c.client.e), 5);
    ASSERT_TRUE(c.accepted.AwaitCount(kEndpointEventOrderlyRelease, 1));
    // The release follows the data in the stream, so once it is heard all of the text has arrived.
    EXPECT_EQ(c.accepted.Take(), "last words");
    EXPECT_EQ(EndpointGetStatus(c.accepted.e), 6);
    EXPECT_EQ(StreamFlush(c.accepted.e), kNetErrNotOpen) << "the peer released: flush refused";
    // In state 6 only the peer has stopped sending; our own direction is still open.
    ASSERT_EQ(c.accepted.Send("still allowed"), kTSNoError);
    EXPECT_EQ(c.client.TakeAll(13), "still allowed");
    // Now both directions are released and the connection is over. The client, which released
    // first, hears this as disconnected and not as an orderly release.
    EXPECT_EQ(StreamClose(c.accepted.e, 1), kTSNoError);
    EXPECT_EQ(EndpointGetStatus(c.accepted.e), 0);
    ASSERT_TRUE(c.client.AwaitCount(kEndpointEventDisconnected, 1));
    EXPECT_EQ(EndpointGetStatus(c.client.e), 8);
    EXPECT_EQ(c.client.Count(kEndpointEventOrderlyRelease), 0u);
}

TEST_F(StreamEndpoint, APeerResetGivesItsDataThenDisconnected) {
    Connection c;
    c.Open();
    // Held off, the client hears of the data and the reset together.
    CriticalEnter(EndpointGetCritical(c.client.e));
    ASSERT_EQ(c.accepted.Send("before the reset"), kTSNoError);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    CriticalLeave(EndpointGetCritical(c.client.e));
    // The data has to be heard before the reset is caused: a reset may throw away bytes that were
    // not read yet, and the order of events checked below would not be certain.
    ASSERT_TRUE(c.client.AwaitCount(kEndpointEventReceived, 1));
    // Mode 0 closes abortively, which reaches the peer as a reset; mode 1 is the graceful close.
    EXPECT_EQ(StreamClose(c.accepted.e, 0), kTSNoError);
    ASSERT_TRUE(c.client.AwaitCount(kEndpointEventDisconnected, 1));
    EXPECT_EQ(c.client.Seen(), (std::vector<uint16_t>{kEndpointEventConnected, kEndpointEventReceived,
                                                      kEndpointEventDisconnected}));
    // Chunks received before the disconnect stay on the queue and can still be taken in state 8.
    EXPECT_EQ(c.client.Take(), "before the reset");
    EXPECT_EQ(EndpointGetStatus(c.client.e), 8);
}

TEST_F(StreamEndpoint, AGracefulCloseDeliversEverythingThenTheRelease) {
    Connection c;
    c.Open();
    std::string sent;
    for (int i = 0; i < 16; ++i) {
        // Each piece starts one byte further into the pattern, so pieces in the wrong order would
        // not compare equal. The largest offset is 15, and 15 + 3000 stays within the 4000 bytes,
        // so none is cut short.
        const std::string piece = Pattern(4000).substr(size_t(i), 3000);
        ASSERT_EQ(c.client.Send(piece), kTSNoError);
        sent += piece;
    }
    EXPECT_EQ(StreamClose(c.client.e, 1), kTSNoError);
    EXPECT_EQ(EndpointGetStatus(c.client.e), 0);
    // The peer began with 16 elements and used one for each piece. After the close each must be on
    // one of these two queues, whether or not its sent event has come.
    EXPECT_EQ(QueueGetCount(&c.client.free) + QueueGetCount(&c.client.sent), 16u) << "no chunk lost";
    // The client is idle already, yet its 48000 bytes must still reach the receiver. They fit into
    // the 65536 bytes of elements there.
    EXPECT_EQ(c.accepted.TakeAll(sent.size()), sent);
    ASSERT_TRUE(c.accepted.AwaitCount(kEndpointEventOrderlyRelease, 1));
    EXPECT_EQ(c.accepted.Count(kEndpointEventDisconnected), 0u) << "released, not reset";
}

TEST_F(StreamEndpoint, HeldAndPendingChunksComeBackOnAnAbortiveClose) {
    Connection c;
    c.Open();
    // The receiver takes nothing: the socket fills and the chunks wait.
    std::string piece = Pattern(4096);
    uint32_t queued = 0;
    uint32_t count = 0, bytes = 0;
    // Without a backlog the call returns false and count is not looked at. The loop ends when at
    // least three chunks are held, so there is one begun and others behind it.
    while (!StreamGetBacklog(c.client.e, &count, &bytes, nullptr) || count < 3) {
        if (QueueIsEmpty(&c.client.free))
            ASSERT_EQ(NetworkQueueFill(&c.client.free, kEndpointStream, 64, 4096), kTSNoError);
        ASSERT_EQ(c.client.Send(piece), kTSNoError);
        ++queued;
        // Ends the test with a failure if the socket never fills up, instead of filling memory for
        // ever.
        ASSERT_LT(queued, 100000u);
    }
    // Taken after the last send; count is from the backlog call that ended the loop. The close
    // must add exactly that many elements to the free queue, not to sent, as they were not fully
    // written.
    const size_t before = QueueGetCount(&c.client.free);
    EXPECT_EQ(StreamClose(c.client.e, 0), kTSNoError);
    EXPECT_EQ(QueueGetCount(&c.client.free), before + count) << "held and pending chunks are the caller's again";
    EXPECT_FALSE(StreamGetBacklog(c.client.e, &count, &bytes, nullptr));
    EXPECT_EQ(bytes, 0u);
}

TEST_F(StreamEndpoint, AFlushThatThePeerNeverTakesGivesUpAfterItsDeadline) {
    Connection c;
    c.Open();
    const std::string piece = Pattern(4096);
    uint32_t count = 0, bytes = 0;
    // Fills the socket as in the test before, here until two chunks are held, so the flush has
    // something it cannot get rid of.
    for (int sent = 0; !StreamGetBacklog(c.client.e, &count, &bytes, nullptr) || count < 2; ++sent) {
        if (QueueIsEmpty(&c.client.free))
            ASSERT_EQ(NetworkQueueFill(&c.client.free, kEndpointStream, 64, 4096), kTSNoError);
        ASSERT_EQ(c.client.Send(piece), kTSNoError);
        ASSERT_LT(sent, 100000);
    }
    const size_t before = QueueGetCount(&c.client.free);
    // The receiver reads nothing, so the flush waits until its own deadline and then gives the
    // connection up: the state is 8, a disconnected event is reported and the held chunks return
    // to the free queue.
    EXPECT_EQ(StreamFlush(c.client.e), kTSErrTimeout);
    EXPECT_EQ(EndpointGetStatus(c.client.e), 8);
    EXPECT_EQ(QueueGetCount(&c.client.free), before + count) << "no chunk lost";
    EXPECT_EQ(c.client.Seen().back(), kEndpointEventDisconnected);
}

TEST_F(StreamEndpoint, AStarvedReceiveStillHearsThatAHeldSendMayGoOn) {
    Connection c;
    c.Open();
    Queue kept, chunks;
    QueueCreate(&kept);
    QueueCreate(&chunks);
    // The target comes first: the accepted stream's free elements are moved to kept, and line by
    // line below it can send but not receive. They are moved back near the end.
    QueueTransfer(&kept, &c.accepted.free);  // nothing to receive into
    // Chunks until the socket holds one back: the client reads nothing meanwhile.
    const std::string piece = Pattern(65536);
    size_t sent = 0;
    // Stops at the first chunk that is held. The limit of 4096 chunks of 65536 bytes, 256 MiB,
    // ends the loop if none ever is; the assertion after it then fails.
    for (int i = 0; i < 4096 && !StreamGetBacklog(c.accepted.e, nullptr, nullptr, nullptr); ++i) {
        ASSERT_EQ(NetworkQueueFill(&chunks, kEndpointStream, 1, uint32_t(piece.size())), kTSNoError);
        auto* chunk = reinterpret_cast<StreamElement*>(NetworkQueuePoll(&chunks));
        std::memcpy(chunk->data, piece.data(), piece.size());
        chunk->length = uint32_t(piece.size());
        ASSERT_EQ(StreamSend(c.accepted.e, chunk), kTSNoError);
        ++sent;
    }
    ASSERT_TRUE(StreamGetBacklog(c.accepted.e, nullptr, nullptr, nullptr)) << "held by flow control";
    // The client's own elements are full of what arrived: the "x" has one of its own.
    ASSERT_EQ(NetworkQueueFill(&chunks, kEndpointStream, 1, 1), kTSNoError);
    auto* x = reinterpret_cast<StreamElement*>(NetworkQueuePoll(&chunks));
    x->data[0] = 'x';
    x->length = 1;
    // One byte that the accepted stream cannot take in for want of an element. It must report this
    // as free-empty while its own send is still held.
    ASSERT_EQ(StreamSend(c.client.e, x), kTSNoError);
    ASSERT_TRUE(c.accepted.AwaitCount(kEndpointEventFreeEmpty, 1));
    // Reading here makes room in the socket. The accepted stream, though it has stopped reading,
    // must still notice that it can write, or the held chunk would never finish and this would
    // come up short.
    EXPECT_EQ(c.client.TakeAll(sent * piece.size()).size(), sent * piece.size());
    EXPECT_TRUE(c.accepted.AwaitCount(kEndpointEventSent, sent)) << "the sends finished while starved";
    // With elements back in place the stream is told to read again. The "x" was not lost, it
    // waited in the socket all along.
    QueueTransfer(&c.accepted.free, &kept);
    StreamTickle(c.accepted.e);
    EXPECT_EQ(c.accepted.TakeAll(1), "x");
}

TEST_F(StreamEndpoint, AResetAfterThePeersReleaseIsHeard) {
    Connection c;
    c.Open();
    // With nothing pending, the flush just releases the client's direction, which takes the
    // accepted stream to 6.
    ASSERT_EQ(StreamFlush(c.client.e), kTSNoError);
    ASSERT_TRUE(c.accepted.AwaitCount(kEndpointEventOrderlyRelease, 1));
    EXPECT_EQ(EndpointGetStatus(c.accepted.e), 6);
    // The accepted stream has already read the end of the data, so it cannot learn of the reset by
    // reading more. It must keep watching for errors, or it would stay in 6.
    EXPECT_EQ(StreamClose(c.client.e, 0), kTSNoError);  // a reset
    ASSERT_TRUE(c.accepted.AwaitCount(kEndpointEventDisconnected, 1));
    EXPECT_EQ(EndpointGetStatus(c.accepted.e), 8);
    EXPECT_EQ(c.accepted.Seen(), (std::vector<uint16_t>{kEndpointEventConnected, kEndpointEventOrderlyRelease,
                                                        kEndpointEventDisconnected}));
}

}  // namespace
