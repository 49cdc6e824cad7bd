// A tracker connection on a real session's endpoint, on the loopback: the session's notifier
// hands the server's datagrams to the tracker, which answers through the session's elements.
#include <gtest/gtest.h>

#include "support/core_fixtures.h"
#include "tessera/internal/session.h"
#include "tessera/internal/tracker.h"
#include "tessera/session.h"
#include "tracker/tracker_double.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);

// The tracker connection borrows the session's endpoint instead of opening its own. Nothing here
// tickles it directly: SystemYield drives the session and the tracker together.
TEST(TrackerSharedSession, HelloThroughTheSessionEndpoint) {
    ASSERT_EQ(NetworkStackLoad(kNetworkStackMaskTCPIP), kTSNoError);
    NT_Session* s = nullptr;
    ASSERT_EQ(_NT_SessionCreate(&s, 0, nullptr, nullptr), kTSNoError);
    ASSERT_EQ(_NT_SessionCreateMembers(s, 32), kTSNoError);
    Address local;
    AddressComposeTCPIP(&local, 0, 0x0100007F);
    ASSERT_EQ(_NT_SessionCreateNetwork(s, "loop", &local), kTSNoError);
    Endpoint* endpoint = NT_GetSessionEndpoint(s);
    ASSERT_NE(endpoint, nullptr);
    Queue* free = nullptr;
    DatagramGetQueues(endpoint, nullptr, &free, nullptr, nullptr);
    // Taken before the tracker exists, so the check at the end shows whether it kept any of the
    // session's elements.
    const uint32_t freeBefore = QueueGetCount(free);
    {
        trackertest::TrackerDouble t;
        Address where = t.Where();
        MorlixConnection* c = nullptr;
        ASSERT_EQ(MorlixCreateShared(&c, 0, nullptr, endpoint, &where, "LOOP", nullptr, nullptr), kTSNoError);
        bool connected = false;
        for (int i = 0; i < 2000 && !connected; ++i) {
            SystemYield();
            connected = MorlixGetStatus(c, nullptr, nullptr) == 3;
        }
        EXPECT_TRUE(connected);
        EXPECT_EQ(t.Received()[0], "MORLIX HELLO PROBE=UDP $KIND=LOOP ");
        EXPECT_EQ(c->hostNumber, 77u);
        // With 1 as its second argument the disposal is followed by a GOODBYE at the server. The
        // wait comes first because Count sees only what has already arrived.
        MorlixDispose(c, 1);
        EXPECT_TRUE(t.WaitFor(4));
        EXPECT_EQ(t.Count("GOODBYE"), 1);
    }
    // Elements still in use come back while the system is yielding, so the count is given time to
    // recover before it is checked.
    for (int i = 0; i < 400 && QueueGetCount(free) < freeBefore; ++i) SystemYield();
    EXPECT_EQ(QueueGetCount(free), freeBefore);  // the session has its elements back
    // Taken down in the reverse of the order of creation: network, members, session.
    _NT_SessionDisposeNetwork(s, 0);
    _NT_SessionDisposeMembers(s);
    _NT_SessionDispose(s);
}

}  // namespace
