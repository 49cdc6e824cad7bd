// The parsers of routing answers: netlink route replies and /proc/net/route.
#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sys_net.h"

namespace {

// One netlink message of a type with a payload, for sequence seq and port 7.
std::vector<uint8_t> Message(uint16_t type, const std::vector<uint8_t>& payload, uint32_t seq = 1) {
    nlmsghdr h{};
    // The length leaves out the padding that the buffer includes, so messages can be appended one
    // after another, as the skip case does with two and ours.
    h.nlmsg_len = uint32_t(NLMSG_LENGTH(payload.size()));
    h.nlmsg_type = type;
    h.nlmsg_seq = seq;
    h.nlmsg_pid = 7;
    std::vector<uint8_t> bytes(NLMSG_ALIGN(h.nlmsg_len));
    std::memcpy(bytes.data(), &h, sizeof h);
    std::memcpy(bytes.data() + NLMSG_HDRLEN, payload.data(), payload.size());
    return bytes;
}

// Appends one rtattr. rta_len covers header and data only, while out grows by the aligned
// RTA_SPACE, so a following attribute starts where a reader expects it.
void Attribute(std::vector<uint8_t>& out, uint16_t type, const void* data, uint16_t size) {
    rtattr a{};
    a.rta_len = uint16_t(RTA_LENGTH(size));
    a.rta_type = type;
    const size_t at = out.size();
    out.resize(at + RTA_SPACE(size));
    std::memcpy(out.data() + at, &a, sizeof a);
    std::memcpy(out.data() + at + RTA_LENGTH(0), data, size);
}

// Builds the rtmsg, then the interface index 3, then the gateway if one is given. gatewaySize may
// be at most 16, the size of host; 16 with AF_INET gives a gateway too long for IPv4.
std::vector<uint8_t> Route(uint8_t family, const char* gateway, uint16_t gatewaySize = 4) {
    rtmsg r{};
    r.rtm_family = family;
    std::vector<uint8_t> payload(sizeof r);
    std::memcpy(payload.data(), &r, sizeof r);
    const uint32_t index = 3;
    Attribute(payload, RTA_OIF, &index, 4);
    if (gateway) {
        uint8_t host[16] = {};
        inet_pton(AF_INET, gateway, host);
        Attribute(payload, RTA_GATEWAY, host, gatewaySize);
    }
    return payload;
}

// Gives 1 for an IPv4 gateway, 0 when no whole message for sequence 1 and port 7 is found, and -1
// when such a message brings no gateway.
int Parse(const std::vector<uint8_t>& bytes, uint32_t* gateway, uint32_t* index) {
    return SysNetParseRouteReply(bytes.data(), bytes.size(), 1, 7, gateway, index);
}

TEST(SysNetRoute, NetlinkReplies) {
    uint32_t gateway = 0, index = 0;
    EXPECT_EQ(Parse(Message(RTM_NEWROUTE, Route(AF_INET, "10.200.0.1")), &gateway, &index), 1);
    EXPECT_EQ(gateway, inet_addr("10.200.0.1"));
    EXPECT_EQ(index, 3u);

    // A route without a gateway still names its interface, but gives no gateway.
    index = 0;
    EXPECT_EQ(Parse(Message(RTM_NEWROUTE, Route(AF_INET, nullptr)), &gateway, &index), -1);
    EXPECT_EQ(index, 3u);
    // Only an IPv4 gateway counts.
    EXPECT_EQ(Parse(Message(RTM_NEWROUTE, Route(AF_INET6, "10.0.0.1")), &gateway, &index), -1);
    EXPECT_EQ(Parse(Message(RTM_NEWROUTE, Route(AF_INET, "10.0.0.1", 16)), &gateway, &index), -1);
    // Someone else's message is skipped; ours after it is read.
    std::vector<uint8_t> two = Message(RTM_NEWROUTE, Route(AF_INET, "1.1.1.1"), 99);
    std::vector<uint8_t> ours = Message(RTM_NEWROUTE, Route(AF_INET, "10.0.0.9"));
    two.insert(two.end(), ours.begin(), ours.end());
    EXPECT_EQ(Parse(two, &gateway, &index), 1);
    EXPECT_EQ(gateway, inet_addr("10.0.0.9"));
    EXPECT_EQ(Parse(Message(RTM_NEWROUTE, Route(AF_INET, "1.1.1.1"), 99), &gateway, &index), 0);
    // An error for our own sequence is an answer without a route, hence -1 rather than 0. The 20
    // bytes are the size of an nlmsgerr.
    EXPECT_EQ(Parse(Message(NLMSG_ERROR, std::vector<uint8_t>(20)), &gateway, &index), -1);
}

TEST(SysNetRoute, NetlinkRepliesCutShort) {
    std::vector<uint8_t> whole = Message(RTM_NEWROUTE, Route(AF_INET, "10.200.0.1"));
    uint32_t gateway = 0, index = 0;
    // Every proper prefix, the empty one included, must report no gateway; either 0 or -1 will do.
    for (size_t size = 0; size < whole.size(); ++size) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(size));
        EXPECT_LE(Parse(cut, &gateway, &index), 0) << size;
    }
    // A message that claims more than the read holds.
    whole[0] = 0xFF;
    // The true length is 16 + 12 + 8 + 8 = 44; with a low byte of 255 the message runs past the
    // buffer and is not read.
    EXPECT_EQ(Parse(whole, &gateway, &index), 0);
}

TEST(SysNetRoute, ProcRouteText) {
    const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    struct Case {
        std::string lines;
        const char* gateway;  // null: none found
    } cases[] = {
        {"veth0\t00000000\t0100C80A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", "10.200.0.1"},
        {"veth0\t0000C80A\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
         "eth1\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0", "192.168.1.1"},
        {"veth0\t00000000\t0100C80A\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", nullptr},  // down
        {"veth0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", nullptr},  // on-link
        {"veth0\t00000000\t0100C8ZZ\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", nullptr},
        {"veth0\t00000000\t0100C80A\t0003\n", nullptr},
        {"", nullptr},
    };
    // The text holds addresses as hex words in the machine's byte order: on a little-endian host
    // 0100C80A is bytes 0A C8 00 01, 10.200.0.1. Of these lines only those with destination 0 and
    // flags 3, up and gateway, count; flags 1 or 2, bad hex and a short line do not.
    for (const Case& c : cases) {
        const std::string text = header + c.lines;
        uint32_t gateway = 0;
        const bool found = SysNetParseProcRoute(text.data(), text.size(), &gateway);
        EXPECT_EQ(found, c.gateway != nullptr) << c.lines;
        if (c.gateway) EXPECT_EQ(gateway, inet_addr(c.gateway));
    }
}

}  // namespace
