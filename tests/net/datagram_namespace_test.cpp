// Datagram loss made by the kernel: in a network namespace of the test's own (as root, in a
// child), an nftables rule drops about half the datagrams to one port. Skipped elsewhere.
#include <gtest/gtest.h>
#include <sched.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "support/net_namespace.h"
#include "tessera/net.h"

namespace {

constexpr int kSkip = tstest::kNamespaceSkip;
constexpr uint32_t kLoopback = 0x0100007F;

// Checks for nft and ip inside the child before the body runs. A missing tool returns the skip
// code, so the body may call both freely.
void RunInNamespace(const std::function<int()>& body) {
    tstest::RunInNamespace([&] {
        if (std::system("command -v nft >/dev/null && command -v ip >/dev/null") != 0) return kSkip;
        return body();
    });
}

TEST(DatagramEndpointNamespace, RandomLossFromTheFirewall) {
    RunInNamespace([] {
        // A new network namespace starts with its loopback interface down, so this must come
        // before an endpoint can use 127.0.0.1.
        TS_CHILD_CHECK(std::system("ip link set lo up") == 0);
        TS_CHILD_CHECK(PlatformOpen() == kTSNoError);
        TS_CHILD_CHECK(NetworkStackLoad(kNetworkStackMaskTCPIP) == kTSNoError);
        Queue sent, free, received, expedited, sinkFree, sinkReceived;
        for (Queue* q : {&sent, &free, &received, &expedited, &sinkFree, &sinkReceived}) QueueCreate(q);
        // 200 elements for the loop and one for the closing datagram. The sink gets as many, so it
        // has room even if nothing is lost.
        TS_CHILD_CHECK(NetworkQueueFill(&free, kEndpointDatagram, 201, 64) == kTSNoError);
        TS_CHILD_CHECK(NetworkQueueFill(&sinkFree, kEndpointDatagram, 201, 64) == kTSNoError);
        Endpoint* sender = DatagramCreate(kNetworkStackTCPIP, 0, nullptr, &sent, &free, &received, &expedited);
        // Both endpoints share the sent queue, so its count is checked before the sink sends. The
        // sink also uses one queue for received and expedited.
        Endpoint* sink = DatagramCreate(kNetworkStackTCPIP, 0, nullptr, &sent, &sinkFree,
                                        &sinkReceived, &sinkReceived);
        Address local, at;
        AddressComposeTCPIP(&local, 0, kLoopback);
        TS_CHILD_CHECK(DatagramOpen(sender, &local) == kTSNoError);
        AddressComposeTCPIP(&at, 0, kLoopback);
        TS_CHILD_CHECK(DatagramOpen(sink, &at) == kTSNoError);
        uint16_t senderPort = 0;
        uint32_t host = 0;
        AddressDecomposeTCPIP(&local, &senderPort, &host);
        // The port comes back in network order, hence ntohs for the rule text. Matching on the
        // source port hits the sender alone; numgen gives 0 or 1, and 0 is dropped.
        const std::string rule = "nft add table inet t && nft add chain inet t out '{ type filter hook output "
                                 "priority 0; }' && nft add rule inet t out udp sport " +
                                 std::to_string(ntohs(senderPort)) + " numgen random mod 2 == 0 drop";
        TS_CHILD_CHECK(std::system(rule.c_str()) == 0);

        for (int i = 0; i < 200; ++i) {
            auto* element = reinterpret_cast<DatagramElement*>(NetworkQueuePoll(&free));
            TS_CHILD_CHECK(element);
            element->peer = at;
            element->length = 8;
            // A datagram the firewall drops must still be reported as sent, so no error is
            // accepted for any of the 200.
            TS_CHILD_CHECK(DatagramSend(sender, element) == kTSNoError);
        }
        TS_CHILD_CHECK(QueueGetCount(&sent) == 200);
        // A last datagram from a port the rule spares: once it is in, all before it are.
        auto* last = reinterpret_cast<DatagramElement*>(NetworkQueuePoll(&free));
        last->peer = at;
        last->length = 9;
        TS_CHILD_CHECK(DatagramSend(sink, last) == kTSNoError);
        bool done = false;
        uint32_t arrived = 0;
        for (int i = 0; i < 5000 && !done; ++i) {
            while (auto* element = reinterpret_cast<DatagramElement*>(NetworkQueuePoll(&sinkReceived))) {
                // Length tells the two kinds apart: 8 for the counted datagrams, 9 for the closing
                // one.
                if (element->length == 9) done = true; else ++arrived;
                QueueInsert(&sinkFree, &element->element.header);
            }
            if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        TS_CHILD_CHECK(done);
        const uint32_t lost = 200 - arrived;
        // About 100 losses are expected with a standard deviation near 7, so these wide bounds
        // practically never fail by chance.
        TS_CHILD_CHECK(lost > 20 && lost < 180);
        DatagramDispose(sender);
        DatagramDispose(sink);
        for (Queue* q : {&sent, &free, &received, &expedited, &sinkFree, &sinkReceived}) NetworkQueueEmpty(q);
        return 0;
    });
}

}  // namespace
