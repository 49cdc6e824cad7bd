// The one-shot calls: resolving and looking up names through a stub name service, sending a
// buffer on datagram and stream endpoints, taking one received buffer.
#include <gtest/gtest.h>
#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/sys_dns.h"
#include "support/core_fixtures.h"
#include "tessera/internal/net.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);

constexpr uint32_t kLoopback = 0x0100007F;

// Returns the number of hosts found, so 0 means the name is unknown. The canonical name is written
// before that is decided, and so is filled in for unknown names too.
int StubResolve(const char* name, uint32_t* hosts, int, char* canonical, size_t capacity) {
    std::snprintf(canonical, capacity, "%s", name);
    if (std::strcmp(name, "one.example") != 0) return 0;
    hosts[0] = inet_addr("10.1.1.1");
    return 1;
}
// For a host it does not know, the && stops before snprintf and the name buffer stays untouched.
// The known name ends in a dot, as a fully qualified DNS name may; the lookup test expects it
// without the dot.
bool StubLookup(uint32_t host, char* name, size_t capacity) {
    return host == inet_addr("10.1.1.1") && std::snprintf(name, capacity, "one.example.") > 0;
}
const SysNameService kStub{StubResolve, StubLookup};

class SimpleCalls : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here skips the test body, so no test runs against a stack that did
        // not load.
        ASSERT_EQ(NetworkStackLoad(kNetworkStackMaskTCPIP), kTSNoError);
        SysDnsSetService(&kStub);
    }
    // The service is set for the whole process, so the stub is taken out again after each test.
    void TearDown() override { SysDnsSetService(nullptr); }
};

// The endpoints are handed pointers to these queues, so a test disposes its endpoints before this
// object goes out of scope and empties them.
struct Queues {
    Queue sent, free, received, expedited;
    Queues() {
        for (Queue* q : {&sent, &free, &received, &expedited}) QueueCreate(q);
    }
    ~Queues() {
        for (Queue* q : {&sent, &free, &received, &expedited}) NetworkQueueEmpty(q);
    }
};

// Takes over the handle: the bytes are copied out by size, since the block need not end in a zero,
// and the block is then freed. The handle must not be null and must not be used afterwards.
std::string Text(Indirect h) {
    std::string text(*h, IndirectGetSize(h));
    IndirectDeallocate(h);
    return text;
}

TEST_F(SimpleCalls, ResolveAndLookUp) {
    Address address, expected;
    EXPECT_EQ(SimpleResolve(kNetworkStackTCPIP, "one.example:80", &address), kTSNoError);
    AddressComposeTCPIP(&expected, htons(80), inet_addr("10.1.1.1"));
    EXPECT_TRUE(AddressCompare(&address, &expected));
    EXPECT_EQ(SimpleResolve(kNetworkStackTCPIP, "127.0.0.1:9", &address), kTSNoError);
    AddressComposeTCPIP(&expected, htons(9), kLoopback);
    EXPECT_TRUE(AddressCompare(&address, &expected));
    EXPECT_EQ(SimpleResolve(kNetworkStackTCPIP, "unknown.example", &address), kNetErrNotFound);
    EXPECT_TRUE(AddressIsEmpty(&address));
    EXPECT_EQ(SimpleResolve(kNetworkStackATalk, "x:y@z", &address), kNetErrNoProvider);

    char name[256];
    AddressComposeTCPIP(&address, htons(80), inet_addr("10.1.1.1"));
    EXPECT_EQ(SimpleLookup(&address, name), kTSNoError);
    EXPECT_STREQ(name, "one.example:80");
    // The stub does not know 10.1.1.2. The buffer still holds "one.example:80", so the empty
    // string below proves that it was cleared.
    AddressComposeTCPIP(&address, 0, inet_addr("10.1.1.2"));
    EXPECT_EQ(SimpleLookup(&address, name), kNetErrNotFound);
    EXPECT_STREQ(name, "");
}

TEST_F(SimpleCalls, ADatagramCarriesWhatFitsInOneElement) {
    Queues a, b;
    // The sender gets one element of 4 bytes, which makes both limits visible: a longer buffer is
    // cut, and a second send finds no element.
    ASSERT_EQ(NetworkQueueFill(&a.free, kEndpointDatagram, 1, 4), kTSNoError);
    ASSERT_EQ(NetworkQueueFill(&b.free, kEndpointDatagram, 2, 64), kTSNoError);
    Endpoint* sender = DatagramCreate(kNetworkStackTCPIP, 0, nullptr, &a.sent, &a.free, &a.received, &a.expedited);
    Endpoint* receiver = DatagramCreate(kNetworkStackTCPIP, 0, nullptr, &b.sent, &b.free, &b.received, &b.expedited);
    Address from, to;
    AddressComposeTCPIP(&from, 0, kLoopback);
    AddressComposeTCPIP(&to, 0, kLoopback);
    // Both addresses go in with port 0 and are used afterwards as the real ones, "to" as the
    // destination and "from" as the expected source, so the open has to write the chosen port
    // back.
    ASSERT_EQ(DatagramOpen(sender, &from), kTSNoError);
    ASSERT_EQ(DatagramOpen(receiver, &to), kTSNoError);

    Indirect data = IndirectInitialize("0123456789", 10);
    EXPECT_EQ(SimpleSend(sender, &to, data), kTSNoError) << "cut to the element, and still a success";
    EXPECT_EQ(SimpleSend(sender, &to, data), kTSErrMemory) << "the one element is on the sent queue";
    ASSERT_TRUE(NetworkEndpointWait(receiver, 5));
    Address source;
    EXPECT_EQ(Text(SimpleReceive(receiver, &source)), "0123");
    EXPECT_TRUE(AddressCompare(&source, &from));
    // Receiving copies the data into a new block and returns the element at once, so the count is
    // back at the 2 that were filled in.
    EXPECT_EQ(QueueGetCount(&b.free), 2u) << "the element went back";
    // With nothing queued the call returns null without waiting for data, and it clears the source
    // left from the first receive.
    EXPECT_EQ(SimpleReceive(receiver, &source), nullptr);
    EXPECT_TRUE(AddressIsEmpty(&source));

    Queue answers, spare;
    QueueCreate(&answers);
    QueueCreate(&spare);
    // A resolver endpoint carries neither datagrams nor a stream, so both one-shot calls must turn
    // it down.
    Endpoint* resolver = ResolverCreate(kNetworkStackTCPIP, 0, nullptr, &answers, &spare);
    EXPECT_EQ(SimpleSend(resolver, &to, data), kTSErrParam);
    EXPECT_EQ(SimpleReceive(resolver, nullptr), nullptr);
    ResolverDispose(resolver);
    IndirectDeallocate(data);
    DatagramDispose(sender);
    DatagramDispose(receiver);
}

TEST_F(SimpleCalls, AStreamTakesEveryElementTheBufferNeedsOrNone) {
    Queues server, client, accepted;
    ASSERT_EQ(NetworkQueueFill(&client.free, kEndpointStream, 2, 4), kTSNoError);
    ASSERT_EQ(NetworkQueueFill(&accepted.free, kEndpointStream, 8, 64), kTSNoError);
    Endpoint* s = StreamCreate(kNetworkStackTCPIP, 0, nullptr, &server.sent, &server.free, &server.received,
                               &server.expedited);
    Endpoint* c = StreamCreate(kNetworkStackTCPIP, 0, nullptr, &client.sent, &client.free, &client.received,
                               &client.expedited);
    Endpoint* a = StreamCreate(kNetworkStackTCPIP, 0, nullptr, &accepted.sent, &accepted.free, &accepted.received,
                               &accepted.expedited);
    Address at;
    AddressComposeTCPIP(&at, 0, kLoopback);
    ASSERT_EQ(StreamOpenServer(s, &at), kTSNoError);
    ASSERT_EQ(StreamOpenClient(c, nullptr, &at, 5000), kTSNoError);
    // Status 2 means a caller is waiting, 4 below that the stream is connected. Each loop gives up
    // after about 5 seconds, so a lost event cannot hang the test.
    for (int i = 0; i < 5000 && EndpointGetStatus(s) != 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(StreamAcceptServer(s, a), kTSNoError);
    for (int i = 0; i < 5000 && EndpointGetStatus(a) != 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    Indirect ten = IndirectInitialize("0123456789", 10);
    EXPECT_EQ(SimpleSend(c, nullptr, ten), kTSErrMemory) << "two elements of 4 cannot hold 10 bytes";
    EXPECT_EQ(QueueGetCount(&client.free), 2u) << "both went back";
    // A third element makes room for 12 bytes, so the 10 bytes go out as 4, 4 and 2, and three
    // elements end up on the sent queue.
    ASSERT_EQ(NetworkQueueFill(&client.free, kEndpointStream, 1, 4), kTSNoError);
    EXPECT_EQ(SimpleSend(c, nullptr, ten), kTSNoError);
    EXPECT_EQ(QueueGetCount(&client.sent), 3u);
    std::string got;
    // A stream keeps no message boundaries, so the pieces may arrive split or joined in other
    // ways; they are gathered until 10 bytes are there.
    for (int i = 0; i < 5000 && got.size() < 10; ++i) {
        if (Indirect h = SimpleReceive(a, nullptr))
            got += Text(h);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(got, "0123456789");
    IndirectDeallocate(ten);
    // Disposed while the queues they point to still exist; the Queues destructors run only after
    // this.
    for (Endpoint* e : {c, a, s}) StreamDispose(e);
}

}  // namespace
