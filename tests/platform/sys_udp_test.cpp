// The options a datagram endpoint sets on its UDP socket.
#include <gtest/gtest.h>

#include "platform/sys_udp.h"
#include "support/core_fixtures.h"
#include "tessera/internal/net.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);

TEST(SysUdpOptions, AnOpenDatagramEndpointKeepsMulticastOnTheLink) {
    ASSERT_EQ(NetworkStackLoad(kNetworkStackMaskTCPIP), kTSNoError);
    Queue free, received;
    QueueCreate(&free);
    QueueCreate(&received);
    Endpoint* e = DatagramCreate(kNetworkStackTCPIP, 0, nullptr, &free, &free, &received, &received);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(DatagramOpen(e, nullptr), kTSNoError);
    uint32_t ttl = 0;
    ASSERT_EQ(SysUdpGetMulticastTimeToLive(e->provider, &ttl), 0);
    EXPECT_EQ(ttl, 1u);
    // The option is the socket's own: a changed value reads back.
    ASSERT_EQ(SysUdpSetMulticastTimeToLive(e->provider, 4), 0);
    ASSERT_EQ(SysUdpGetMulticastTimeToLive(e->provider, &ttl), 0);
    EXPECT_EQ(ttl, 4u);
    DatagramDispose(e);
    NetworkQueueEmpty(&free);
    QueueDispose(&free);
    QueueDispose(&received);
}

}  // namespace
