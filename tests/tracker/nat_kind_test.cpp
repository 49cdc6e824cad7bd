// NAT kinds, the method table, numeric addresses and the mapping list.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/sys_net.h"
#include "tessera/internal/tracker.h"
#include "tracker/nat_fixture.h"

namespace {

using nattest::Text;

class NatTables : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(_MorlixOpen(), kTSNoError);
        SysNetSetHooks(nattest::TwoNetworks, trackertest::NoRouter);
    }
    void TearDown() override { SysNetSetHooks(nullptr, trackertest::NoRouter); }
};

TEST_F(NatTables, MethodTable) {
    // Own kinds 1 to 6 in rows, peer kinds 1 to 6 in columns.
    const uint32_t table[6][6] = {{0, 0, 0, 0, 0, 0}, {0, 4, 4, 1, 0, 0}, {0, 4, 1, 1, 0, 0},
                                  {0, 2, 2, 1, 0, 0}, {0, 2, 2, 1, 0, 0}, {0, 2, 2, 1, 0, 0}};
    for (int own = 1; own <= 6; ++own)
        for (uint32_t peer = 1; peer <= 6; ++peer)
            EXPECT_EQ(MorlixProbePrejoinParam(own, peer), table[own - 1][peer - 1]) << own << "," << peer;
    for (uint32_t peer = 0; peer <= 7; ++peer) {
        EXPECT_EQ(MorlixProbePrejoinParam(0, peer), 0u);
        EXPECT_EQ(MorlixProbePrejoinParam(-1, peer), 0u);
        EXPECT_EQ(MorlixProbePrejoinParam(7, peer), 0u);
    }
    EXPECT_EQ(MorlixProbePrejoinParam(4, 0), 0u);
    EXPECT_EQ(MorlixProbePrejoinParam(4, 0xFFFFFFFFu), 0u);
}

TEST_F(NatTables, NetworkWords) {
    const struct {
        const char* text;
        uint32_t kind;
    } cases[] = {{nullptr, 1}, {"", 1}, {"Restrictive", 2}, {"consistent", 3}, {"PROTECTIVE", 4},
                 {"Permissive", 5}, {"direct", 6}, {"Direct ", 1}, {"Open", 1}};
    for (const auto& k : cases) EXPECT_EQ(_MorlixNetworkFromString(nullptr, k.text), k.kind) << (k.text ? k.text : "null");
    EXPECT_EQ(_MorlixNetworkWord(1), nullptr);
    EXPECT_STREQ(_MorlixNetworkWord(2), "Restrictive");
    EXPECT_STREQ(_MorlixNetworkWord(6), "Direct");
    EXPECT_EQ(_MorlixNetworkWord(7), nullptr);
    // A word of more than 255 characters is cut, never overrun.
    EXPECT_EQ(_MorlixNetworkFromString(nullptr, std::string(5000, 'D').c_str()), 1u);
}

TEST_F(NatTables, NumericAddressesOnly) {
    Address a;
    const struct {
        const char* text;
        const char* read;  // null: refused
    } cases[] = {{"10.0.0.1", "10.0.0.1"},      {"10.0.0.1:5000", "10.0.0.1:5000"}, {"10.0.0.1:65535", "10.0.0.1:65535"},
                 {"10.0.0.1:65536", nullptr},   {"10.0.0.1:", nullptr},             {"10.0.0.1:5x", nullptr},
                 {"localhost", nullptr},        {"example.com:80", nullptr},        {"10.0.0", nullptr},
                 {"", nullptr},                 {":5000", nullptr},                 {"300.1.1.1", nullptr},
                 {" 10.0.0.1", nullptr},        {"10.0.0.1 ", nullptr}};
    for (const auto& k : cases) {
        const uint8_t ok = _MorlixNumericAddress(k.text, &a);
        EXPECT_EQ(ok != 0, k.read != nullptr) << k.text;
        if (k.read) EXPECT_EQ(Text(a), k.read);
        else EXPECT_TRUE(AddressIsEmpty(&a));
    }
    EXPECT_FALSE(_MorlixNumericAddress(nullptr, &a));
}

TEST_F(NatTables, LocalHostsAndMappings) {
    uint32_t hosts[kMorlixLocalHosts];
    ASSERT_EQ(_MorlixLocalHosts(hosts), 3u);
    EXPECT_EQ(hosts[0], inet_addr("192.168.1.20"));
    EXPECT_EQ(hosts[2], inet_addr("127.0.0.1"));

    const uint16_t local = htons(41001), outside = htons(52001);
    const uint32_t pub = inet_addr("203.0.113.9");
    EXPECT_EQ(_MorlixFindMapping(local, 0), nullptr);
    MorlixMapping* m = _MorlixAddMapping(local, outside, pub, 3, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(gMappingList, m);
    EXPECT_EQ(m->publicPort, outside);
    EXPECT_EQ(m->natKind, 3u);
    // Found by the local port (no host, or one of this machine's), else by the public side.
    EXPECT_EQ(_MorlixFindMapping(local, 0), m);
    EXPECT_EQ(_MorlixFindMapping(local, inet_addr("10.20.0.5")), m);
    EXPECT_EQ(_MorlixFindMapping(outside, pub), m);
    EXPECT_EQ(_MorlixFindMapping(local, pub), nullptr);
    EXPECT_EQ(_MorlixFindMapping(outside, inet_addr("203.0.113.10")), nullptr);

    // A weaker kind keeps what was learnt; the TCP flag and time follow the last record.
    EXPECT_EQ(_MorlixAddMapping(local, htons(9), inet_addr("203.0.113.77"), 2, 1), m);
    EXPECT_EQ(m->natKind, 3u);
    EXPECT_EQ(m->publicHost, pub);
    EXPECT_EQ(m->tcp, 1);
    // A stronger kind without a public address maps the port to itself.
    EXPECT_EQ(_MorlixAddMapping(local, 0, 0, 6, 0), m);
    EXPECT_EQ(m->natKind, 6u);
    EXPECT_EQ(m->publicPort, local);
    EXPECT_EQ(m->publicHost, pub);

    // Another local port seen at the same public port and address takes the entry over.
    const uint16_t other = htons(41002);
    EXPECT_EQ(_MorlixAddMapping(other, local, pub, 6, 0), m);
    EXPECT_EQ(m->localPort, other);
    // A new port makes a new entry at the head.
    MorlixMapping* n = _MorlixAddMapping(htons(41003), htons(52003), pub, 2, 0);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(gMappingList, n);
    EXPECT_EQ(n->link, m);
}

}  // namespace
