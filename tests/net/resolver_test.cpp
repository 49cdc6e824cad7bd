// Resolvers over a stub name service (no test here asks a real one): names with ports,
// numeric text, answer limits, an empty free queue, reverse answers, closing with requests
// pending and answers that come after the close.
#include <gtest/gtest.h>
#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys_dns.h"
#include "support/core_fixtures.h"
#include "tessera/internal/net.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);

// Gives the address in network byte order, the form both the stub and AddressComposeTCPIP work
// with.
uint32_t Host(const char* text) { return inet_addr(text); }

// While false, a lookup of "slow.example" stays inside the stub. It is atomic because the test
// thread sets it while the resolver's worker reads it.
std::atomic<bool> gGateOpen{true};
// Rises as soon as a lookup enters the stub, before the gate, so a test can tell that the worker
// is held there.
std::atomic<int> gAsked{0};
// 300 letters and a dot, longer than the 256-byte name field, to show how a long reverse answer is
// cut.
const std::string kLongName = std::string(300, 'n') + ".";

// Answers from a fixed table: one host, three hosts, or twelve, which is more than a resolver
// passes on. An unknown name gives no hosts and an empty canonical name. No more than max
// addresses are written, and the count returned is the number written.
int StubResolve(const char* name, uint32_t* hosts, int max, char* canonical, size_t capacity) {
    ++gAsked;
    if (std::strcmp(name, "slow.example") == 0)
        while (!gGateOpen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<uint32_t> found;
    if (std::strcmp(name, "one.example") == 0 || std::strcmp(name, "slow.example") == 0) found = {Host("10.1.1.1")};
    if (std::strcmp(name, "three.example") == 0) found = {Host("10.0.0.1"), Host("10.0.0.2"), Host("10.0.0.3")};
    if (std::strcmp(name, "many.example") == 0)
        for (int i = 1; i <= 12; ++i) found.push_back(Host(("10.9.0." + std::to_string(i)).c_str()));
    std::snprintf(canonical, capacity, "%s", found.empty() ? "" : name);
    int n = 0;
    for (uint32_t h : found)
        if (n < max) hosts[n++] = h;
    return n;
}

// The names end in a dot, as fully qualified DNS names do, and the resolver is expected to drop
// it. snprintf returns the length it wanted to write, so a name cut to the capacity still counts
// as found.
bool StubLookup(uint32_t host, char* name, size_t capacity) {
    if (host == Host("10.0.0.1")) return std::snprintf(name, capacity, "three.example.") > 0;
    if (host == Host("10.0.0.9")) return std::snprintf(name, capacity, "%s", kLongName.c_str()) > 0;
    return false;
}

const SysNameService kStub{StubResolve, StubLookup};

// A resolver with its two queues and a log of its events. The notifier gets the object's address
// as its refcon, so a Client must stay where it was made and must not be copied.
struct Client {
    Queue answers, free;
    std::vector<uint16_t> events;
    Endpoint* e = nullptr;
    explicit Client(uint32_t spare = 0) {
        QueueCreate(&answers);
        QueueCreate(&free);
        // Spare elements are needed just for the second and later answers; the first one uses the
        // request's own element.
        if (spare) NetworkQueueFill(&free, kEndpointResolver, spare, 0);
        e = ResolverCreate(kNetworkStackTCPIP, uintptr_t(this), Record, &answers, &free);
    }
    ~Client() {
        // The endpoint goes first, so nothing can add to the queues while they are emptied.
        ResolverDispose(e);
        NetworkQueueEmpty(&answers);
        NetworkQueueEmpty(&free);
    }
    // Takes no lock itself, while Seen copies the log under the endpoint's critical. That is sound
    // only as long as the notifier is called with this critical held.
    static void Record(Endpoint*, uintptr_t refcon, uint16_t event) {
        reinterpret_cast<Client*>(refcon)->events.push_back(event);
    }
    std::vector<uint16_t> Seen() {
        CriticalEnter(EndpointGetCritical(e));
        std::vector<uint16_t> seen;
        // Leaves out the first two events, which come before any request, and the idle ones, whose
        // number depends on timing. What remains can be compared exactly.
        for (size_t i = 2; i < events.size(); ++i)
            if (events[i] != kEndpointEventIdle) seen.push_back(events[i]);
        CriticalLeave(EndpointGetCritical(e));
        return seen;
    }
    size_t Count(uint16_t event) {
        size_t n = 0;
        for (uint16_t seen : Seen()) n += seen == event;
        return n;
    }
    // Checks about once a millisecond, up to 10000 times, so a lost event fails the test after
    // some ten seconds instead of hanging it. Count takes the lock for each check only, leaving
    // the worker free to go on between them.
    bool AwaitCount(uint16_t event, size_t count) {
        for (int i = 0; i < 10000 && Count(event) < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Count(event) >= count;
    }
    // One request element made for the call (freed by the caller).
    static ResolverElement* Request(const std::string& name) {
        // Cleared memory gives the request an empty address, so a test can tell whether an answer
        // was written to it.
        auto* element = static_cast<ResolverElement*>(MemoryAllocateClear(sizeof(ResolverElement)));
        std::snprintf(element->name, sizeof element->name, "%s", name.c_str());
        return element;
    }
    // Drains the queue under the same lock the notifier side uses. The caller then owns the
    // elements and must free them or put them in a queue.
    std::vector<ResolverElement*> Answers() {
        std::vector<ResolverElement*> all;
        CriticalEnter(EndpointGetCritical(e));
        while (auto* a = reinterpret_cast<ResolverElement*>(NetworkQueuePoll(&answers))) all.push_back(a);
        CriticalLeave(EndpointGetCritical(e));
        return all;
    }
};

class ResolverEndpoint : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(NetworkStackLoad(kNetworkStackMaskTCPIP), kTSNoError);
        SysDnsSetService(&kStub);
    }
    void TearDown() override {
        // Opened even if a test failed with the gate closed; otherwise the worker would stay in
        // the stub and hold up the tests that follow.
        gGateOpen = true;
        SysDnsSetService(nullptr);
    }
};

TEST_F(ResolverEndpoint, NamesWithTheirPorts) {
    struct Case {
        const char* name;
        const char* host;  // null: an empty answer
        uint16_t port;
    };
    // A colon, comma or space may set off the port, and no port gives 0. Port 65536 spoils the
    // whole name, so even a known host gets an empty answer. The numeric addresses are not in the
    // stub's table, so their answers come from reading the text itself.
    const Case cases[] = {
        {"one.example:80", "10.1.1.1", 80},  {"one.example,80", "10.1.1.1", 80}, {"one.example 80", "10.1.1.1", 80},
        {"one.example", "10.1.1.1", 0},      {"one.example:", "10.1.1.1", 0},    {"one.example:65535", "10.1.1.1", 65535},
        {"one.example:65536", nullptr, 0},   {"10.2.3.4:99", "10.2.3.4", 99},    {"0.0.0.0", "0.0.0.0", 0},
        {"unknown.example:80", nullptr, 0},  {":80", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Client client;
        ASSERT_EQ(ResolverOpen(client.e), kTSNoError);
        ResolverElement* request = Client::Request(c.name);
        ASSERT_EQ(ResolveName(client.e, request), kTSNoError);
        ASSERT_TRUE(client.AwaitCount(kEndpointEventRequestDone, 1));
        // The order matters: the answer is reported first and the request's end last, also when
        // the answer is empty.
        EXPECT_EQ(client.Seen(), (std::vector<uint16_t>{kEndpointEventAnswer, kEndpointEventRequestDone}));
        const std::vector<ResolverElement*> answers = client.Answers();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0], request) << "the first answer is the request's own element";
        if (!c.host) {
            EXPECT_TRUE(AddressIsEmpty(&request->address));
        } else {
            Address expected;
            AddressComposeTCPIP(&expected, htons(c.port), Host(c.host));
            EXPECT_TRUE(AddressCompare(&request->address, &expected));
        }
        MemoryDeallocate(request);
    }
}

TEST_F(ResolverEndpoint, TheAnswerLimitAndTheFreeQueueBoundTheAnswers) {
    struct Case {
        const char* name;
        uint32_t limit, spare;
        size_t answers, freeEmpty;
    };
    // With three hosts, limit 5 and one spare, the first host uses the request, the second takes
    // the spare and the third finds none: two answers and one free-empty event. With no spare, two
    // hosts are left over, yet the event still comes once.
    const Case cases[] = {
        {"three.example", 1, 5, 1, 0},   // the limit after creation
        {"three.example", 5, 5, 3, 0},   // every host
        {"three.example", 5, 0, 1, 1},   // no free element: one event 14
        {"three.example", 5, 1, 2, 1},   // one free element
        {"many.example", 20, 20, 10, 0}, // never more than ten
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " limit " + std::to_string(c.limit) + " spare " + std::to_string(c.spare));
        Client client(c.spare);
        ASSERT_EQ(ResolverOpen(client.e), kTSNoError);
        // A limit of 1 is left unset on purpose, so that case tests the value a new resolver
        // starts with.
        if (c.limit != 1) ASSERT_EQ(ResolverControl(client.e, nullptr, 0x4000, c.limit), kTSNoError);
        ResolverElement* request = Client::Request(std::string(c.name) + ":7");
        ASSERT_EQ(ResolveName(client.e, request), kTSNoError);
        ASSERT_TRUE(client.AwaitCount(kEndpointEventRequestDone, 1));
        const std::vector<ResolverElement*> answers = client.Answers();
        EXPECT_EQ(answers.size(), c.answers);
        EXPECT_EQ(client.Count(kEndpointEventAnswer), c.answers);
        EXPECT_EQ(client.Count(kEndpointEventFreeEmpty), c.freeEmpty);
        EXPECT_EQ(client.Seen().back(), kEndpointEventRequestDone);
        for (size_t i = 0; i < answers.size(); ++i) {
            uint16_t port = 0;
            AddressDecomposeTCPIP(&answers[i]->address, &port, nullptr);
            EXPECT_EQ(ntohs(port), 7);
            if (i > 0) {
                EXPECT_STREQ(answers[i]->name, c.name) << "extra answers carry the host part";
                // Handing the extra elements back to the free queue leaves them to Client's
                // destructor. The request never came from that queue and is freed separately.
                QueueInsert(&client.free, &answers[i]->element.header);
            }
        }
        MemoryDeallocate(request);
    }
}

TEST_F(ResolverEndpoint, AddressesToNames) {
    struct Case {
        const char* host;
        uint16_t port;
        std::string name;
    };
    // The port is added only when it is not 0 and a name was found, so the unknown host stays an
    // empty string without ":80". The long name fills all 255 characters and leaves no room for
    // ":65535".
    const Case cases[] = {
        {"10.0.0.1", 80, "three.example:80"},
        {"10.0.0.1", 0, "three.example"},
        {"10.0.0.7", 80, ""},
        {"10.0.0.9", 65535, std::string(255, 'n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        Client client;
        ASSERT_EQ(ResolverOpen(client.e), kTSNoError);
        ResolverElement* request = Client::Request("");
        // Fills the field to its last byte, with no terminator, so any part the call failed to
        // clear would show in the result.
        std::memset(request->name, 'x', sizeof request->name);  // cleared by the call
        AddressComposeTCPIP(&request->address, htons(c.port), Host(c.host));
        ASSERT_EQ(LookupName(client.e, request), kTSNoError);
        ASSERT_TRUE(client.AwaitCount(kEndpointEventRequestDone, 1));
        ASSERT_EQ(client.Answers().size(), 1u);
        EXPECT_EQ(std::string(request->name), c.name);
        MemoryDeallocate(request);
    }
}

// The gate holds the first request inside the stub while the other two wait behind it. This covers
// closing with one lookup under way and others not yet begun.
TEST_F(ResolverEndpoint, ClosingReturnsPendingRequestsAndDropsLateAnswers) {
    Client client;
    ASSERT_EQ(ResolverOpen(client.e), kTSNoError);
    gGateOpen = false;
    const int asked = gAsked;
    std::vector<ResolverElement*> requests;
    for (const char* name : {"slow.example:1", "one.example", "three.example"}) {
        requests.push_back(Client::Request(name));
        ASSERT_EQ(ResolveName(client.e, requests.back()), kTSNoError);
    }
    uint32_t count = 0;
    EXPECT_TRUE(ResolverGetBacklog(client.e, &count));
    EXPECT_EQ(count, 3u);
    // Waits until the stub has been entered. Closing earlier could catch the first request still
    // queued, and no late answer would arise.
    for (int i = 0; i < 5000 && gAsked == asked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The gate is still shut here, so a close that waited for the running lookup would never
    // return.
    ASSERT_EQ(ResolverClose(client.e), kTSNoError);
    EXPECT_EQ(EndpointGetStatus(client.e), kEndpointStatusClosed);
    EXPECT_FALSE(ResolverGetBacklog(client.e, &count));
    std::vector<ResolverElement*> back = client.Answers();
    EXPECT_EQ(back, requests) << "unanswered, in order";
    for (ResolverElement* r : back) EXPECT_TRUE(AddressIsEmpty(&r->address));
    EXPECT_EQ(client.Count(kEndpointEventAnswer), 0u);

    // The answer under way finds the resolver gone and is dropped.
    gGateOpen = true;
    // A second resolver's finished request shows that the worker has got past the slow lookup.
    // Without it, the checks below could run before the late answer had its chance to do harm.
    Client other;
    ASSERT_EQ(ResolverOpen(other.e), kTSNoError);
    ResolverElement* probe = Client::Request("one.example");
    ASSERT_EQ(ResolveName(other.e, probe), kTSNoError);
    ASSERT_TRUE(other.AwaitCount(kEndpointEventRequestDone, 1)) << "the worker is free again";
    EXPECT_EQ(other.Answers(), std::vector<ResolverElement*>{probe});
    EXPECT_TRUE(AddressIsEmpty(&requests[0]->address));
    EXPECT_EQ(client.Count(kEndpointEventAnswer), 0u);
    EXPECT_TRUE(client.Answers().empty());
    // The requests are freed only now, because the checks above read the first one to see that the
    // late answer left it alone.
    for (ResolverElement* r : requests) MemoryDeallocate(r);
    MemoryDeallocate(probe);
}

TEST_F(ResolverEndpoint, CallsOutsideTheirState) {
    Client client;
    ResolverElement* request = Client::Request("one.example");
    EXPECT_EQ(ResolveName(client.e, request), kNetErrNotOpen);
    EXPECT_EQ(LookupName(client.e, request), kNetErrNotOpen);
    EXPECT_EQ(ResolverControl(client.e, nullptr, 0x4001, 1), kTSErrUnsupported);
    // Starts at 7 so that the 0 expected below proves the count is written even when the call
    // returns false.
    uint32_t count = 7;
    EXPECT_FALSE(ResolverGetBacklog(client.e, &count));
    EXPECT_EQ(count, 0u);
    Queue answers, free;
    QueueCreate(&answers);
    QueueCreate(&free);
    // An AppleTalk resolver can be created without its stack; the missing provider shows up only
    // on opening.
    Endpoint* atalk = ResolverCreate(kNetworkStackATalk, 0, nullptr, &answers, &free);
    ASSERT_NE(atalk, nullptr);
    EXPECT_EQ(ResolverOpen(atalk), kNetErrNoProvider);
    ResolverDispose(atalk);
    // A refused call does not take the element over, so the test still owns it and frees it.
    MemoryDeallocate(request);
}

}  // namespace
