// A tracker connection on a session's endpoint finds its router: the router's answers
// reach the session's endpoint, and the session hands them to the tracker.
#include <gtest/gtest.h>

#include "tracker/portmap_router.h"
#include "support/core_fixtures.h"
#include "tessera/internal/session.h"
#include "tessera/internal/tracker.h"
#include "tessera/session.h"
#include "tracker/tracker_double.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);

// The network hooks are plain functions without a context argument, so the router's address
// reaches them through this global. Network order.
uint32_t gRouterHost = 0;
bool Gateway(uint32_t* gateway) {
    *gateway = gRouterHost;
    return true;
}
// Reports the router's own address as the machine's only one, and writes it only if the caller has
// room.
int List(uint32_t* hosts, int max) {
    if (max > 0) hosts[0] = gRouterHost;
    return 1;
}

// Builds a session on the loopback and points gateway lookup and search at the double. Each test
// sets the router's switches, starts it and then calls Share() to create the connection.
class SharedPortmap : public ::testing::Test {
protected:
    tstest::RouterDouble router;
    NT_Session* s = nullptr;
    MorlixConnection* c = nullptr;

    void SetUp() override {
        if (!router.ok()) GTEST_SKIP() << "no loopback host for the double";
        ASSERT_EQ(NetworkStackLoad(kNetworkStackMaskTCPIP), kTSNoError);
        // Must come before the hooks are installed, as they hand out this value.
        gRouterHost = router.host;
        SysNetSetHooks(List, Gateway);
        Address target;
        AddressComposeTCPIP(&target, htons(router.searchPort), router.host);
        // Sends the search straight to the double's own port, which differs from run to run, in
        // place of the multicast group.
        _MorlixPortmapSetSearchTarget(&target);
        ASSERT_EQ(_NT_SessionCreate(&s, 0, nullptr, nullptr), kTSNoError);
        ASSERT_EQ(_NT_SessionCreateMembers(s, 32), kTSNoError);
        Address local;
        AddressComposeTCPIP(&local, 0, htonl(0x7F000001));
        ASSERT_EQ(_NT_SessionCreateNetwork(s, "loop", &local), kTSNoError);
    }
    // Also runs after a skipped or failed SetUp, hence the null checks. The connection goes first
    // because it uses the session's endpoint, and the hooks and search target are process-wide, so
    // they are reset for the tests that follow.
    void TearDown() override {
        if (c) MorlixDispose(c, 0);
        if (s) {
            _NT_SessionDisposeNetwork(s, 0);
            _NT_SessionDisposeMembers(s);
            _NT_SessionDispose(s);
        }
        _MorlixPortmapSetSearchTarget(nullptr);
        SysNetSetHooks(nullptr, trackertest::NoRouter);
    }
    // Creates the connection on the session's endpoint, so router answers arrive there. A failed
    // assertion leaves only this helper, not the calling test.
    void Share(trackertest::TrackerDouble& t) {
        Address where = t.Where();
        ASSERT_EQ(MorlixCreateShared(&c, 0, nullptr, NT_GetSessionEndpoint(s), &where, "LOOP", nullptr, nullptr),
                  kTSNoError);
    }
    // Gives the system up to 1500 turns, 20 ms apart, so about 30 s. The condition is checked
    // after each turn, and false means that time ran out.
    template <class F> bool IdleUntil(F done) {
        for (int i = 0; i < 1500; ++i) {
            SystemYield();
            if (done()) return true;
            usleep(20000);
        }
        return false;
    }
};

TEST_F(SharedPortmap, NatPmpAnswersReachTheConnection) {
    router.natpmp = true;
    router.Start();
    trackertest::TrackerDouble t;
    Share(t);
    Address external;
    // Nonzero also covers a failed discovery; the next assertion tells the two apart.
    ASSERT_TRUE(IdleUntil([&] { return MorlixPortmapStatus(c, nullptr, nullptr, &external) != 0; }));
    ASSERT_EQ(MorlixPortmapStatus(c, nullptr, nullptr, &external), kMorlixPortmapNATPMP);
    char text[256];
    AddressTranscribe(&external, text);
    EXPECT_STREQ(text, "203.0.113.7");
    // The mapping answers come the same way: the router's mapped port is reported.
    uint32_t id = 0;
    ASSERT_EQ(MorlixChannelOpen(c, &id), kTSNoError);
    ASSERT_EQ(MorlixPortmapBegin(c, id, 0, 0x1234, 0, nullptr), kTSNoError);
    uint16_t internal = 0, mapped = 0;
    // Check gives 1 once the mapping is settled; the port it reports then is the double's fixed
    // 40000, not the requested 0x1234.
    ASSERT_TRUE(IdleUntil([&] { return MorlixPortmapCheck(c, id, &internal, &mapped) == 1; }));
    EXPECT_EQ(mapped, 40000);
}

// Port mappings are channels of the connection: their ids are taken, another kind's
// calls refuse them, and closing one deletes its mapping.
TEST_F(SharedPortmap, MappingsAreChannelsOfTheConnection) {
    router.natpmp = true;
    router.Start();
    trackertest::TrackerDouble t;
    Share(t);
    ASSERT_TRUE(IdleUntil([&] { return MorlixPortmapStatus(c, nullptr, nullptr, nullptr) != 0; }));
    uint32_t first = 0, second = 0, third = 0;
    ASSERT_EQ(MorlixChannelOpen(c, &first), kTSNoError);
    ASSERT_EQ(MorlixPortmapBegin(c, first, 1, 0x1234, 0, nullptr), kTSNoError);
    // Uses the next id without opening it first; beginning a mapping is enough to occupy it.
    ASSERT_EQ(MorlixPortmapBegin(c, first + 1, 0, 0x2345, 0, nullptr), kTSNoError);
    ASSERT_EQ(MorlixChannelOpen(c, &second), kTSNoError);
    EXPECT_EQ(second, first + 2);  // both mapping ids are in use
    uint16_t mapped = 0;
    ASSERT_TRUE(IdleUntil([&] { return MorlixPortmapCheck(c, first, nullptr, &mapped) == 1; }));
    EXPECT_EQ(mapped, 40000);

    // A deletion is a 12-byte mapping request whose last four bytes, the lifetime, are 0. The
    // lambda takes the router's lock itself, so it must not be called while that lock is held.
    const auto deletions = [&] {
        std::lock_guard<std::mutex> g(router.lock);
        size_t n = 0;
        for (const std::string& r : router.natRequests) n += r.size() == 12 && r.compare(8, 4, std::string(4, '\0')) == 0;
        return n;
    };
    ASSERT_EQ(MorlixChannelClose(c, first), kTSNoError);
    // The id is free at once, before the deletion has reached the router.
    EXPECT_EQ(MorlixPortmapCheck(c, first, nullptr, nullptr), 0);
    ASSERT_TRUE(IdleUntil([&] { return deletions() == 1; }));
    {
        std::lock_guard<std::mutex> g(router.lock);
        // TCP (2), internal port 0x1234 and the mapped port 40000 (0x9C40), with lifetime 0. It
        // names the port the router gave, not one the test asked for.
        const uint8_t deletion[12] = {0, 2, 0, 0, 0x12, 0x34, 0x9C, 0x40, 0, 0, 0, 0};
        EXPECT_EQ(router.natRequests.back(), std::string(reinterpret_cast<const char*>(deletion), 12));
    }
    EXPECT_EQ(MorlixChannelClose(c, first), kTSErrNotFound);

    // An insert on a mapping's id closes the mapping; a mapping on an insert's id is refused.
    Hash* record = HashInitialize(HASH_EXTENDED, "NAME=x");
    // The call reports an error and still ends the mapping, as the next check shows.
    EXPECT_EQ(MorlixInsertBegin(c, first + 1, kMorlixRecordHost, record), kTSErrState);
    EXPECT_EQ(MorlixPortmapCheck(c, first + 1, nullptr, nullptr), 0);
    ASSERT_EQ(MorlixChannelOpen(c, &third), kTSNoError);
    ASSERT_EQ(MorlixInsertBegin(c, third, kMorlixRecordHost, record), kTSNoError);
    EXPECT_EQ(MorlixPortmapBegin(c, third, 0, 0x3456, 0, nullptr), kTSErrState);
    HashDispose(record);

    // A graceful dispose deletes what is still mapped.
    ASSERT_EQ(MorlixPortmapBegin(c, second, 0, 0x4567, 0, nullptr), kTSNoError);
    ASSERT_TRUE(IdleUntil([&] { return MorlixPortmapCheck(c, second, nullptr, &mapped) == 1; }));
    // Earlier closings have already added deletions, so the test compares with the count at this
    // point.
    const size_t before = deletions();
    MorlixDispose(c, 1);
    // Keeps TearDown from disposing the connection a second time.
    c = nullptr;
    EXPECT_TRUE(IdleUntil([&] { return deletions() == before + 1; }));
}

TEST_F(SharedPortmap, SearchAnswersReachTheConnection) {
    // NAT-PMP stays unanswered here, so discovery can only succeed through the search and the HTTP
    // description.
    router.upnp = true;
    router.Start();
    trackertest::TrackerDouble t;
    Share(t);
    ASSERT_TRUE(IdleUntil([&] { return MorlixPortmapStatus(c, nullptr, nullptr, nullptr) != 0; }));
    char name[256];
    EXPECT_EQ(MorlixPortmapStatus(c, name, nullptr, nullptr), kMorlixPortmapUPnP);
    // The description carries the name with an escaped ampersand; it is reported decoded.
    EXPECT_STREQ(name, "Double & Router");
}

}  // namespace
