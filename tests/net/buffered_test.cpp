// Buffered streams: records cut from raw chunks in every mode (the chunks handed in as the
// stream's receive would hand them), starvation and refill, releases held behind the data,
// disposing from the caller's own procedure, and a buffered stream on a real connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/core_fixtures.h"
#include "tessera/internal/net.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);

constexpr uint32_t kLoopback = 0x0100007F;

// Gather procedure: a record is one length byte and that many bytes more.
uint32_t ByteCounted(uint32_t, uintptr_t, StreamElement* element, uint8_t) {
    // Without the length byte the size cannot be told yet, and UINT32_MAX says so. Once it is
    // there, "\2ab" gives 2 + 1 = 3 bytes.
    if (element->length == 0) return UINT32_MAX;
    return uint32_t(element->data[0]) + 1;
}

// A buffered stream fed by hand: chunks go where the stream's receive puts them, then the
// stream's event reaches the buffered stream's procedure.
struct Fed {
    // The stream works on these queues through pointers, so they must outlive it. Raw chunks and
    // finished records both draw their elements from free.
    Queue sent, free, received, expedited;
    std::vector<uint16_t> events;
    // Null when creation was refused, and again once Record has disposed of the stream.
    Endpoint* e = nullptr;
    // The callback read back from the endpoint, with its refcon in record. It belongs to the
    // buffering layer, not to the test, and calling it stands in for the network.
    EndpointCallback proc = nullptr;
    uintptr_t record = 0;
    bool disposeOnRecord = false;

    // The object's own address is handed over as the refcon, so a Fed must not be copied or moved
    // while its stream lives.
    Fed(intptr_t mode, uint32_t elements, uint32_t capacity) {
        for (Queue* q : {&sent, &free, &received, &expedited}) QueueCreate(q);
        NetworkQueueFill(&free, kEndpointStream, elements, capacity);
        e = StreamCreateBuffered(kNetworkStackTCPIP, uintptr_t(this), Record, mode, &sent, &free, &received,
                                 &expedited);
        if (e) EndpointGetCallback(e, &proc, &record);
    }
    // The stream goes before the queues are emptied, since it still refers to them and may hold
    // elements.
    ~Fed() {
        if (e) StreamDispose(e);
        for (Queue* q : {&sent, &free, &received, &expedited}) NetworkQueueEmpty(q);
    }
    static void Record(Endpoint* endpoint, uintptr_t refcon, uint16_t event) {
        auto* self = reinterpret_cast<Fed*>(refcon);
        self->events.push_back(event);
        if (event == kEndpointEventReceived && self->disposeOnRecord) {
            // Cleared before the disposal, because closing sends further events into this same
            // procedure.
            self->disposeOnRecord = false;
            StreamDispose(endpoint);
            self->e = nullptr;
        }
    }
    // Hands one raw chunk in, from the free queue; false when the free queue is empty.
    bool Feed(const std::string& bytes) {
        auto* chunk = reinterpret_cast<StreamElement*>(NetworkQueuePoll(&free));
        if (!chunk || chunk->capacity < bytes.size()) return false;
        std::memcpy(chunk->data, bytes.data(), bytes.size());
        chunk->length = uint32_t(bytes.size());
        // This is the stream's inner queue of raw data. It is not the received member, where
        // finished records arrive.
        Queue* raw = nullptr;
        StreamGetQueues(e, nullptr, nullptr, &raw, nullptr);
        // Inserting and reporting happen under one hold of the endpoint's Critical, so nothing
        // else can touch the raw queue between the two.
        CriticalEnter(EndpointGetCritical(e));
        QueueInsert(raw, &chunk->element.header);
        proc(e, record, kEndpointEventReceived);
        CriticalLeave(EndpointGetCritical(e));
        return true;
    }
    void Event(uint16_t event) { proc(e, record, event); }
    // Takes the records out and gives their elements back to free. Calling it therefore also makes
    // room for more gathering, which the starvation test relies on.
    std::vector<std::string> Records() {
        std::vector<std::string> all;
        while (auto* r = reinterpret_cast<StreamElement*>(NetworkQueuePoll(&received))) {
            all.emplace_back(reinterpret_cast<char*>(r->data), r->length);
            QueueInsert(&free, &r->element.header);
        }
        return all;
    }
    // Skips the two events logged while the stream was created, and the idle ticks, leaving those
    // that data and releases cause.
    std::vector<uint16_t> Seen() {
        std::vector<uint16_t> seen;
        for (size_t i = 2; i < events.size(); ++i)
            if (events[i] != kEndpointEventIdle) seen.push_back(events[i]);
        return seen;
    }
};

// The count is in the machine's byte order and includes its own four bytes: Prefixed(9, "abcde")
// is one complete record. Passing a shorter body makes a record that later chunks must finish.
std::string Prefixed(uint32_t count, const std::string& body) {
    std::string text(4, '\0');
    std::memcpy(text.data(), &count, 4);
    return text + body;
}

class BufferedStream : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(NetworkStackLoad(kNetworkStackMaskTCPIP), kTSNoError); }
};

TEST_F(BufferedStream, RecordsInEveryMode) {
    struct Case {
        const char* what;
        // Either one of the mode constants or the address of a gather procedure, cast to an
        // integer.
        intptr_t mode;
        // Applies to raw chunks and to records alike, so no chunk in a row may be longer than
        // this.
        uint32_t capacity;
        std::vector<std::string> chunks;
        std::vector<std::string> records;  // before the peer's release
        std::vector<std::string> rest;     // delivered at the release
    };
    // Built by count, because a string literal with a NUL in it would be cut short there.
    const std::string nul(1, '\0');
    // A CR that ends the data is delivered at once, so an LF in the next chunk becomes a record of
    // its own; when both are in hand, "b\r\n" stays whole. A count below four still yields the
    // four prefix bytes. The 20-byte record with elements of 8 comes as 8, 8 and 4 bytes, and the
    // next prefix is looked for only after those.
    const Case cases[] = {
        {"a CR ending the data so far", kBufferedModeLine, 64, {"AB\r", "\nCD\n"}, {"AB\r", "\n", "CD\n"}, {}},
        {"lines in one chunk", kBufferedModeLine, 64, {"one\ntwo\nthr"}, {"one\n", "two\n"}, {"thr"}},
        {"a CR before another byte", kBufferedModeLine, 64, {"a\rb\r\nc"}, {"a\r", "b\r\n"}, {"c"}},
        {"CR LF only", kBufferedModeCRLF, 64, {"a\rb\r\n", "c\r", "\nd"}, {"a\rb\r\n", "c\r"}, {"\nd"}},
        {"NUL ends", kBufferedModeNul, 64, {"abc" + nul + "def" + nul}, {"abc" + nul, "def" + nul}, {}},
        {"whole elements", kBufferedModeElement, 4, {"abcd", "efgh", "ij"}, {"abcd", "efgh"}, {"ij"}},
        {"whole elements, mode 0", kBufferedModeFull, 4, {"ab", "cd", "efg"}, {"abcd"}, {"efg"}},
        {"a count below four", kBufferedModePrefixed, 64, {Prefixed(2, "xy")}, {Prefixed(2, "")}, {"xy"}},
        {"prefixed across chunks", kBufferedModePrefixed, 64, {Prefixed(9, "ab"), "cde" + Prefixed(5, "z")},
         {Prefixed(9, "abcde"), Prefixed(5, "z")}, {}},
        {"an oversize record in pieces", kBufferedModePrefixed, 8, {Prefixed(20, "abcd"), "efghijkl", "mnop",
         Prefixed(6, "yz")}, {Prefixed(20, "abcd"), "efghijkl", "mnop", Prefixed(6, "yz")}, {}},
        {"the caller's procedure", reinterpret_cast<intptr_t>(&ByteCounted), 64, {std::string("\2ab\1"), "c\3d"},
         {"\2ab", "\1c"}, {"\3d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fed fed(c.mode, 32, c.capacity);
        ASSERT_NE(fed.e, nullptr);
        for (const std::string& chunk : c.chunks) ASSERT_TRUE(fed.Feed(chunk));
        EXPECT_EQ(fed.Records(), c.records);
        // The release means no more bytes will come, so an unfinished record is handed over as it
        // stands.
        fed.Event(kEndpointEventOrderlyRelease);
        EXPECT_EQ(fed.Records(), c.rest);
        EXPECT_EQ(fed.Seen().back(), kEndpointEventOrderlyRelease) << "after the data";
        // Records() has returned the record elements, so a full count shows that the raw chunks
        // were given back too.
        EXPECT_EQ(QueueGetCount(&fed.free), 32u) << "no element lost";
    }
}

TEST_F(BufferedStream, StarvationHoldsTheReleaseBehindTheDataUntilTheIdleTick) {
    // Two elements: the chunk takes one, and holds three records that need one each.
    Fed fed(kBufferedModeLine, 2, 64);
    ASSERT_TRUE(fed.Feed("a\nb\nc\n"));
    // The raw chunk holds one element and "a\n" takes the other, so "b\n" finds none. Reading the
    // record frees its element, but this alone does not restart the gathering.
    EXPECT_EQ(fed.Records(), std::vector<std::string>{"a\n"});
    EXPECT_EQ(fed.Seen(), (std::vector<uint16_t>{kEndpointEventReceived, kEndpointEventFreeEmpty}));
    EXPECT_EQ(EndpointGetStatus(fed.e), 4) << "gathering stopped for want of elements";
    // As long as gathering is stuck, 4 is reported in place of the 8 passed in.
    EXPECT_EQ(BufferedStreamStatus(fed.e, 8), 4);
    fed.Event(kEndpointEventOrderlyRelease);
    EXPECT_EQ(fed.Seen().back(), kEndpointEventFreeEmpty) << "the release waits behind the data";

    // One tick is enough to finish the chunk and then let the release through.
    fed.Event(kEndpointEventIdle);  // the element of "a" came back with Records()
    EXPECT_EQ(fed.Records(), (std::vector<std::string>{"b\n", "c\n"}));
    EXPECT_EQ(fed.Seen().back(), kEndpointEventOrderlyRelease);
    // Running short is reported once, not again at the tick.
    EXPECT_EQ(std::count(fed.events.begin(), fed.events.end(), kEndpointEventFreeEmpty), 1);
    EXPECT_EQ(EndpointGetStatus(fed.e), 0);
    EXPECT_EQ(QueueGetCount(&fed.free), 2u);
}

TEST_F(BufferedStream, APrefixedStreamNeedsElementsThatHoldThePrefix) {
    // The four-byte prefix does not fit in an element of 3, so creation fails. Line mode has no
    // such minimum.
    Fed small(kBufferedModePrefixed, 2, 3);
    EXPECT_EQ(small.e, nullptr);
    Fed fine(kBufferedModeLine, 2, 3);
    EXPECT_NE(fine.e, nullptr);
    Queue received, expedited;
    // Both outputs may be null; the call then only tells whether the stream is a buffered one.
    EXPECT_TRUE(BufferedStreamGetQueues(fine.e, nullptr, nullptr));
    Queue* r = nullptr;
    Queue* x = nullptr;
    ASSERT_TRUE(BufferedStreamGetQueues(fine.e, &r, &x));
    // The caller gets its own queues back by address, not copies and not the inner raw queue.
    EXPECT_EQ(r, &fine.received);
    EXPECT_EQ(x, &fine.expedited);
    QueueCreate(&received);
    QueueCreate(&expedited);
    // An unbuffered stream for contrast, sharing the free queue of fine. It must be disposed
    // before the local queues go out of scope.
    Endpoint* plain = StreamCreate(kNetworkStackTCPIP, 0, nullptr, nullptr, &fine.free, &received, &expedited);
    EXPECT_FALSE(BufferedStreamGetQueues(plain, &r, &x));
    StreamDispose(plain);
}

TEST_F(BufferedStream, DisposedFromItsOwnProcedure) {
    Fed fed(kBufferedModeLine, 8, 64);
    // Record disposes of the stream at the first finished line, while two more are still in the
    // chunk.
    fed.disposeOnRecord = true;
    Queue* raw = nullptr;
    StreamGetQueues(fed.e, nullptr, nullptr, &raw, nullptr);
    auto* chunk = reinterpret_cast<StreamElement*>(NetworkQueuePoll(&fed.free));
    std::memcpy(chunk->data, "a\nb\nc\n", 6);
    chunk->length = 6;
    // A copy, because fed.e turns null during the call.
    Endpoint* e = fed.e;
    AtomicEnterCritical();  // the endpoint's Critical goes with it
    QueueInsert(raw, &chunk->element.header);
    fed.proc(e, fed.record, kEndpointEventReceived);
    AtomicLeaveCritical();
    EXPECT_EQ(fed.e, nullptr);
    // No code repeats, so just one of the three lines was reported.
    EXPECT_EQ(fed.Seen(), (std::vector<uint16_t>{12, 1, 3})) << "gathering stops at the close";
    // The first line was never read, so its element is still in received and both queues have to
    // be counted.
    EXPECT_EQ(QueueGetCount(&fed.free) + QueueGetCount(&fed.received), 8u) << "every element came back";
}

TEST_F(BufferedStream, LinesFromARealConnectionThenTheRelease) {
    Queue q[8];
    for (Queue& each : q) QueueCreate(&each);
    // Client and server get separate free queues, q[1] and q[5]; the listener shares the server's.
    // Running out on one side cannot then starve the other.
    NetworkQueueFill(&q[1], kEndpointStream, 8, 64);
    NetworkQueueFill(&q[5], kEndpointStream, 8, 64);
    std::vector<uint16_t> events;
    // Captures nothing, so it converts to a plain function pointer; the vector travels as the
    // refcon.
    auto record = [](Endpoint*, uintptr_t refcon, uint16_t event) {
        reinterpret_cast<std::vector<uint16_t>*>(refcon)->push_back(event);
    };
    Endpoint* listener = StreamCreate(kNetworkStackTCPIP, 0, nullptr, &q[0], &q[5], &q[2], &q[3]);
    Endpoint* server = StreamCreate(kNetworkStackTCPIP, 0, nullptr, &q[4], &q[5], &q[6], &q[7]);
    Endpoint* client =
        StreamCreateBuffered(kNetworkStackTCPIP, uintptr_t(&events), record, kBufferedModeLine, &q[0], &q[1], &q[2], &q[3]);
    Address at;
    // Port 0 lets the system choose. The client connects through the same record, so the test
    // relies on StreamOpenServer storing the real port in it.
    AddressComposeTCPIP(&at, 0, kLoopback);
    ASSERT_EQ(StreamOpenServer(listener, &at), kTSNoError);
    ASSERT_EQ(StreamOpenClient(client, nullptr, &at, 5000), kTSNoError);
    // Waits in steps of a millisecond, and gives up after 5000 so that a lost connection fails the
    // test instead of hanging it.
    for (int i = 0; i < 5000 && EndpointGetStatus(listener) != 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(StreamAcceptServer(listener, server), kTSNoError);
    for (int i = 0; i < 5000 && EndpointGetStatus(server) != 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Eleven bytes without the terminator: two full lines and "thr", which only the release can
    // deliver.
    Indirect text = IndirectInitialize("one\ntwo\nthr", 11);
    ASSERT_EQ(SimpleSend(server, nullptr, text), kTSNoError);
    // The caller still owns the data after sending and frees it.
    IndirectDeallocate(text);
    ASSERT_EQ(StreamClose(server, 1), kTSNoError);
    std::vector<std::string> got;
    for (int i = 0; i < 5000 && EndpointGetStatus(client) != 6; ++i) {
        while (Indirect h = SimpleReceive(client, nullptr)) {
            got.emplace_back(*h, IndirectGetSize(h));
            IndirectDeallocate(h);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Records may have arrived between the last read in the loop and the change of status, so the
    // queue is drained once more.
    while (Indirect h = SimpleReceive(client, nullptr)) {
        got.emplace_back(*h, IndirectGetSize(h));
        IndirectDeallocate(h);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"one\n", "two\n", "thr"}));
    // The procedure may append from another thread, so the list is copied while the endpoint's
    // Critical keeps it out.
    CriticalEnter(EndpointGetCritical(client));
    const std::vector<uint16_t> seen = events;
    CriticalLeave(EndpointGetCritical(client));
    EXPECT_EQ(seen.back(), kEndpointEventOrderlyRelease);
    // All the streams go before the queues, which they share.
    for (Endpoint* e : {client, server, listener}) StreamDispose(e);
    for (Queue& each : q) NetworkQueueEmpty(&each);
}

}  // namespace
