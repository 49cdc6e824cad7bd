/*
 * Checks the byte form in which an Address travels in admin messages: a big-endian body length of
 * four bytes, the family with its two bytes exchanged, then the rest of the body. Helpers compose
 * Addresses and pack them into exactly sized vectors, which the tests compare with written-out
 * bytes and unpack again. Packing and unpacking both work at an offset in a buffer and return the
 * offset after the Address, and unpacking answers 0xFFFFFFFF for a malformed one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tessera/internal/session.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Ports and hosts pass in network order: these are 33333 and 10.0.0.7 in memory.
constexpr uint16_t kPort = 0x3582;
// On a little-endian machine 0x0700000A lies in memory as 0A 00 00 07.
constexpr uint32_t kHost = 0x0700000A;

Address TCP(uint32_t host = kHost, uint16_t port = kPort) {
    Address a;
    // Filled with a pattern first, so a body byte that composing leaves unset would show up in the
    // packed vector.
    std::memset(&a, 0xCC, sizeof a);
    AddressComposeTCPIP(&a, port, host);
    return a;
}

Address ATalk() {
    Address a;
    AddressComposeATalk(&a, 0x3412, 5, 133, 2);
    return a;
}

Bytes Packed(const Address* a) {
    Bytes out(300, 0xEE);
    // Packing starts at offset 0, so the offset it returns is also the packed length.
    out.resize(_NT_AdminPackAddress(out.data(), 0, a));
    return out;
}

bool SameAddress(const Address& a, const Address& b) {
    return a.length == b.length && std::memcmp(a.body, b.body, a.length) == 0;
}

TEST(PackAddressTest, TcpVectorAndRoundTrip) {
    const Address tcp = TCP();
    EXPECT_EQ(Packed(&tcp), (Bytes{0, 0, 0, 0x10, 0x02, 0x00, 0x82, 0x35, 0x0A, 0, 0, 7,
                                   0, 0, 0, 0, 0, 0, 0, 0}));
    const Address atalk = ATalk();
    EXPECT_EQ(Packed(&atalk), (Bytes{0, 0, 0, 8, 0x00, 0x01, 0x12, 0x34, 5, 133, 2, 0}));

    for (const Address& original : {tcp, atalk}) {
        Bytes bytes = {0xAA, 0xBB};  // read at an offset
        const Bytes packed = Packed(&original);
        bytes.insert(bytes.end(), packed.begin(), packed.end());
        Address back;
        std::memset(&back, 0x55, sizeof back);
        // The result is an offset in the buffer, not a length: 2 + 20 = 22 for TCP/IP and 2 + 12 =
        // 14 for AppleTalk.
        EXPECT_EQ(_NT_AdminUnpackAddress(bytes.data(), 2, &back), uint32_t(bytes.size()));
        EXPECT_TRUE(SameAddress(back, original));
        EXPECT_EQ(back.body[original.length], 0) << "the rest of the body is cleared";
        // With no Address to fill in, unpacking only steps over the bytes, which is how a walk
        // through packed data uses it.
        EXPECT_EQ(_NT_AdminUnpackAddress(bytes.data(), 2, nullptr), uint32_t(bytes.size()));
    }
}

TEST(PackAddressTest, EmptyAndUnpackableAddressesPackAsFourZeros) {
    Address empty, longer = TCP(), wrongLength = TCP(), unknown = TCP();
    AddressComposeEmpty(&empty);
    longer.length = 300;
    wrongLength.length = 8;
    // Replaces the low byte of the family in the record, leaving the length right for TCP/IP.
    unknown.body[1] = 7;
    const Address* cases[] = {nullptr, &empty, &longer, &wrongLength, &unknown};
    for (const Address* a : cases) EXPECT_EQ(Packed(a), (Bytes{0, 0, 0, 0}));
    const Bytes zeros(4, 0);
    Address back = TCP();
    EXPECT_EQ(_NT_AdminUnpackAddress(zeros.data(), 0, &back), 4u);
    EXPECT_EQ(back.length, 0u);
}

TEST(PackAddressTest, MalformedPackedAddressesAreRefused) {
    const Bytes cases[] = {
        {0, 0, 1, 0x01, 0x02, 0x00},     // 257 bytes
        {0xFF, 0xFF, 0xFF, 0xF0, 0x02, 0x00},  // would wrap
        {0, 0, 0, 0x08, 0x02, 0x00},     // TCP/IP is 16 bytes
        {0, 0, 0, 0x10, 0x00, 0x02},     // family in record order
    };
    for (const Bytes& head : cases) {
        Bytes bytes = head;
        // Padded well past any length tried, so a refusal comes from the length or family and not
        // from missing bytes.
        bytes.resize(300, 0);
        Address back = TCP();
        EXPECT_EQ(_NT_AdminUnpackAddress(bytes.data(), 0, &back), 0xFFFFFFFFu);
        // The Address held a TCP/IP value before, so this shows that a refusal empties it and
        // leaves nothing old to be used.
        EXPECT_EQ(back.length, 0u);
    }
}

}  // namespace
