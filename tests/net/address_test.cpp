/*
 * Checks the network address record: a length and a body whose first two bytes hold the family,
 * followed by TCP/IP or AppleTalk fields. Small builders make addresses from host-order numbers,
 * and the tests pass them through conversion to text, stepping, comparison, subnet and broadcast
 * forms, copying and sockaddr_in. Expected values are mostly given as text, so many tests lean on
 * AddressTranscribe, which has a table of its own. Buffers are often filled with a marker byte
 * first, to show which bytes a call wrote and which it left alone.
 */
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tessera/net.h"

namespace {

// The port is given in host order and swapped here; inet_addr already returns network order. The
// 0xEE filling makes visible which bytes the compose call leaves unwritten.
Address Inet(const char* host, uint16_t port) {
    Address a;
    std::memset(&a, 0xEE, sizeof a);
    AddressComposeTCPIP(&a, htons(port), inet_addr(host));
    return a;
}

// Only the network number is wider than a byte, so it alone needs swapping.
Address Talk(uint16_t network, uint8_t node, uint8_t socket, uint8_t type = 0) {
    Address a;
    AddressComposeATalk(&a, htons(network), node, socket, type);
    return a;
}

Address Empty() {
    Address a;
    AddressComposeEmpty(&a);
    return a;
}

// The x filling means the text ends correctly only if AddressTranscribe writes its own terminator,
// even for an empty address.
std::string Text(const Address& a) {
    char text[kAddressTextSize];
    std::memset(text, 'x', sizeof text);
    AddressTranscribe(&a, text);
    return text;
}

// Passes null for the host, which the decompose call accepts for a field that is not wanted.
uint16_t PortOf(const Address& a) {
    uint16_t port;
    AddressDecomposeTCPIP(&a, &port, nullptr);
    return ntohs(port);
}

TEST(AddressLayout, TCPIPFieldsAreStoredInNetworkOrder) {
    Address a = Inet("10.0.0.7", 33333);
    // Family 2 comes first, high byte first, then port 33333, which is 0x8235, then the four host
    // bytes and eight zeros. The length of 16 counts these bytes and not the length field itself.
    const uint8_t expected[] = {0x00, 0x02, 0x82, 0x35, 10, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(a.length, 16u);
    EXPECT_EQ(0, std::memcmp(a.body, expected, sizeof expected));
    EXPECT_EQ(a.body[16], 0xEE) << "bytes past the TCP/IP fields stay as they were";

    uint16_t port = 1;
    uint32_t host = 1;
    AddressDecomposeTCPIP(&a, &port, &host);
    // The fields come back in network order, just as stored; swapping is left to the caller.
    EXPECT_EQ(port, htons(33333));
    EXPECT_EQ(host, inet_addr("10.0.0.7"));
    AddressDecomposeTCPIP(&a, nullptr, nullptr);
}

TEST(AddressLayout, AppleTalkFields) {
    Address a = Talk(0x1A2B, 5, 0x80, 2);
    // Here the family is 0x0100, so its mark is in the first byte, unlike TCP/IP's 0x0002.
    // Network, node, socket and type follow, and a zero byte pads the length to 8.
    const uint8_t expected[] = {0x01, 0x00, 0x1A, 0x2B, 5, 0x80, 2, 0};
    EXPECT_EQ(a.length, 8u);
    EXPECT_EQ(0, std::memcmp(a.body, expected, sizeof expected));
    uint16_t network;
    uint8_t node, socket, type;
    AddressDecomposeATalk(&a, &network, &node, &socket, &type);
    EXPECT_EQ(ntohs(network), 0x1A2B);
    EXPECT_EQ(node, 5);
    EXPECT_EQ(socket, 0x80);
    EXPECT_EQ(type, 2);
}

TEST(AddressStacks, FamiliesMapToStacks) {
    Address a;
    AddressFromNetworkStack(&a, kNetworkStackTCPIP);
    EXPECT_EQ(a.length, 16u);
    EXPECT_FALSE(AddressIsEmpty(&a));
    EXPECT_EQ(AddressToNetworkStack(&a), kNetworkStackTCPIP);
    AddressFromNetworkStack(&a, kNetworkStackATalk);
    EXPECT_EQ(a.length, 8u);
    EXPECT_EQ(AddressToNetworkStack(&a), kNetworkStackATalk);
    // An unknown stack number gives the empty address, and an empty address maps back to TCP/IP.
    // The trip is therefore not reversible for such numbers.
    AddressFromNetworkStack(&a, 5);
    EXPECT_TRUE(AddressIsEmpty(&a));
    EXPECT_EQ(AddressToNetworkStack(&a), kNetworkStackTCPIP);
    Address zero = {};
    // Compares the whole record, so the unused part of the body must be zeroed as well.
    EXPECT_EQ(0, std::memcmp(&a, &zero, sizeof a));
}

TEST(AddressStacks, EmptyMeansShortOrFamilyNone) {
    Address a = Inet("1.2.3.4", 1);
    // One byte cannot hold the two-byte family, so the address counts as empty whatever the body
    // says.
    a.length = 1;
    EXPECT_TRUE(AddressIsEmpty(&a));
    a = Inet("1.2.3.4", 1);
    a.body[1] = 0;
    EXPECT_TRUE(AddressIsEmpty(&a));
    a = Inet("1.2.3.4", 1);
    a.body[0] = 0xF0;  // high bits of the type are not part of the family
    EXPECT_FALSE(AddressIsEmpty(&a));
    EXPECT_TRUE(AddressCompare(&a, &a));
}

TEST(AddressText, Table) {
    struct Case {
        Address address;
        const char* text;
    } cases[] = {
        {Inet("192.168.1.20", 0), "192.168.1.20"},
        {Inet("10.0.0.7", 33333), "10.0.0.7:33333"},
        {Inet("127.0.0.1", 0), "127.0.0.1"},
        {Inet("255.255.255.255", 65535), "255.255.255.255:65535"},
        {Talk(0x1A2B, 5, 0), "1A2B.05"},
        {Talk(0, 0xFE, 0x80), "0.FE:80"},
        {Talk(0, 0, 0), "0.00"},
        {Talk(0x00FF, 0, 1), "00FF.00:01"},
        {Empty(), ""},
    };
    // A zero port or socket is left out of the text. An AppleTalk network has four hex digits, as
    // in 00FF, except that zero is written as a single 0; the node always has two.
    for (const Case& c : cases) EXPECT_EQ(Text(c.address), c.text);
    // The longest TCP/IP text has 21 characters; the strict comparison leaves room for the
    // terminator.
    EXPECT_LT(std::strlen("255.255.255.255:65535"), size_t{kAddressTextSize});
}

TEST(AddressStep, PortsAndSockets) {
    struct Case {
        uint16_t from, to;
    } ports[] = {{1023, 1024}, {1024, 1025}, {65535, 1024}, {0, 1024}, {5000, 5001}};
    // Stepping stays within 1024 to 65535: the top wraps to 1024, and 0 and 1023 both land there
    // too.
    for (const Case& c : ports) {
        Address a = Inet("10.0.0.1", c.from);
        AddressIncrement(&a);
        EXPECT_EQ(PortOf(a), c.to) << c.from;
    }
    struct Socket {
        uint8_t from, to;
    } sockets[] = {{255, 1}, {0, 1}, {1, 2}, {0x80, 0x81}};
    // Sockets wrap from 255 to 1, skipping 0.
    for (const Socket& c : sockets) {
        Address a = Talk(7, 1, c.from);
        AddressIncrement(&a);
        EXPECT_EQ(a.body[5], c.to) << int(c.from);
    }
    Address empty = Empty();
    AddressIncrement(&empty);
    Address zero = Empty();
    EXPECT_EQ(0, std::memcmp(&empty, &zero, sizeof zero));
}

TEST(AddressCompare, Table) {
    Address padded = Inet("10.1.2.3", 80);
    padded.body[10] = 9;  // the eight trailing bytes do not count
    Address unknown = Inet("10.1.2.3", 80);
    unknown.body[1] = 7;
    struct Case {
        Address a, b;
        bool equal;
    } cases[] = {
        {Inet("10.1.2.3", 80), padded, true},
        {Inet("10.1.2.3", 80), Inet("10.1.2.3", 81), false},
        {Inet("10.1.2.3", 80), Inet("10.1.2.4", 80), false},
        {Talk(1, 2, 3, 4), Talk(1, 2, 3, 5), true},
        {Talk(1, 2, 3), Talk(1, 2, 4), false},
        {Talk(1, 2, 3), Talk(2, 2, 3), false},
        {Empty(), Empty(), true},
        {unknown, unknown, false},
        {Inet("0.0.0.0", 0), Empty(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bool(AddressCompare(&c.a, &c.b)), c.equal) << Text(c.a) << " / " << Text(c.b);
    }
}

TEST(AddressSubnet, FormsAndMembership) {
    struct Case {
        const char* host;
        const char* subnet;
    } cases[] = {
        {"192.168.1.20", "192.168.1.255"},
        {"10.1.2.3", "10.1.255.255"},
        {"172.16.5.9", "172.16.255.255"},
        {"191.255.1.1", "191.255.255.255"},
        {"224.0.0.1", "224.0.0.255"},
    };
    for (const Case& c : cases) {
        Address a = Inet(c.host, 999);
        Address s;
        AddressToSubnet(&s, &a);
        EXPECT_EQ(Text(s), c.subnet);
        EXPECT_TRUE(AddressInSubnet(&s, &a)) << c.host;
        AddressToSubnet(&a, &a);
        EXPECT_EQ(Text(a), c.subnet) << "in place";
    }
    Address s;
    Address a = Inet("192.168.1.20", 0);
    AddressToSubnet(&s, &a);
    Address other = Inet("192.168.2.1", 0);
    EXPECT_FALSE(AddressInSubnet(&s, &other));
    a = Inet("10.1.2.3", 0);
    AddressToSubnet(&s, &a);
    // Differs in the third byte, which is not compared for a host starting with 10, and in the
    // port, which does not matter either.
    other = Inet("10.1.200.3", 5);
    EXPECT_TRUE(AddressInSubnet(&s, &other));

    Address t = Talk(0x1234, 9, 3, 2);
    AddressToSubnet(&s, &t);
    // The node becomes FF and the socket is cleared, or the text would end in ":03".
    EXPECT_EQ(Text(s), "1234.FF");
    EXPECT_TRUE(AddressInSubnet(&s, &t));
    EXPECT_FALSE(AddressInSubnet(&s, &other)) << "families differ";

    Address e = Empty();
    AddressToSubnet(&s, &e);
    EXPECT_TRUE(AddressIsEmpty(&s));
    EXPECT_TRUE(AddressInSubnet(&s, &e));
}

TEST(AddressBroadcast, MasksAndFamilies) {
    Address out;
    Address a = Inet("192.168.1.20", 4000);
    Address mask = Inet("255.255.255.0", 0);
    EXPECT_TRUE(AddressBroadcast(&out, &a, &mask));
    EXPECT_EQ(Text(out), "192.168.1.255:4000");
    // The host bits, those clear in the mask, are set to one: in the third byte 1 | 15 gives 15,
    // and the last becomes 255. The port is kept, unlike in a subnet address.
    mask = Inet("255.255.240.0", 0);
    EXPECT_TRUE(AddressBroadcast(&a, &a, &mask));
    EXPECT_EQ(Text(a), "192.168.15.255:4000") << "in place";

    Address zero = Inet("0.0.0.0", 0);
    a = Inet("192.168.1.20", 4000);
    // With no mask bits there is no broadcast address; the call returns false and out is a plain
    // copy of the input.
    EXPECT_FALSE(AddressBroadcast(&out, &a, &zero));
    EXPECT_TRUE(AddressCompare(&out, &a));

    Address t = Talk(0x1234, 9, 3, 2);
    // This mask and the later one named none differ only in the node: 1 gives a broadcast, 0 does
    // not.
    Address node = Talk(0, 1, 0);
    EXPECT_TRUE(AddressBroadcast(&out, &t, &node));
    EXPECT_EQ(Text(out), "1234.FF:03");
    // The type does not appear in the text, so its byte is checked directly.
    EXPECT_EQ(out.body[6], 2);
    Address none = Talk(0, 0, 0);
    EXPECT_FALSE(AddressBroadcast(&out, &t, &none));
    EXPECT_TRUE(AddressCompare(&out, &t));

    Address e = Empty();
    EXPECT_FALSE(AddressBroadcast(&out, &e, &mask));
    EXPECT_TRUE(AddressIsEmpty(&out));
}

TEST(AddressDuplicate, CopiesLengthBytesAndClampsToTheBody) {
    Address src = Inet("1.2.3.4", 5);
    Address dst;
    std::memset(&dst, 0x55, sizeof dst);
    AddressDuplicate(&dst, &src);
    // Four bytes of length field and the 16 body bytes it counts.
    EXPECT_EQ(0, std::memcmp(&dst, &src, 4 + 16));
    EXPECT_EQ(dst.body[16], 0x55) << "bytes past the length are untouched";

    // A length from outside that claims more than the body: the copy stops at the body.
    struct Guarded {
        Address address;
        uint8_t guard[64];
    } g;
    std::memset(&g, 0x77, sizeof g);
    std::memset(&src, 0x11, sizeof src);
    src.length = 0xFFFFFFF0u;
    AddressDuplicate(&g.address, &src);
    // The length itself is copied unchanged; only the number of body bytes copied is limited. Code
    // that reads the copy still meets the huge value.
    EXPECT_EQ(g.address.length, 0xFFFFFFF0u);
    EXPECT_EQ(g.address.body[255], 0x11);
    for (uint8_t byte : g.guard) ASSERT_EQ(byte, 0x77);
}

TEST(AddressSockaddr, RoundTripAndFamilyCheck) {
    sockaddr_in in = {};
    in.sin_family = AF_INET;
    in.sin_port = htons(33333);
    in.sin_addr.s_addr = inet_addr("10.200.0.2");
    Address a;
    std::memset(&a, 0xEE, sizeof a);
    AddressCompose_sockaddr_in(&a, &in);
    EXPECT_EQ(Text(a), "10.200.0.2:33333");
    EXPECT_EQ(a.body[16], 0) << "the whole record is cleared first";

    sockaddr_in back;
    std::memset(&back, 0xEE, sizeof back);
    AddressDecompose_sockaddr_in(&a, &back);
    // The 0xEE filling of back makes this also check that the padding at the end of sockaddr_in is
    // written as zeros.
    EXPECT_EQ(0, std::memcmp(&back, &in, sizeof in));

    // Any family but AF_INET is refused by giving an empty address, which also wipes what a held
    // before.
    in.sin_family = AF_INET6;
    AddressCompose_sockaddr_in(&a, &in);
    EXPECT_TRUE(AddressIsEmpty(&a));
    EXPECT_EQ(a.length, 0u);
}

}  // namespace
