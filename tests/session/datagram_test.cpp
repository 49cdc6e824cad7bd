#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "session/byte_order.h"
#include "session/datagram.h"
#include "tessera/internal/session.h"

namespace {

using session::Get16;

TEST(ChecksumTest, KermitCheckValueAndZeroStoredAsFFFF) {
    EXPECT_EQ(_ChecksumData("123456789", 9), 0x2189);
    // A message followed by its own CRC (low byte first) has the CRC 0.
    uint8_t bytes[11] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', 0x89, 0x21};
    EXPECT_EQ(_ChecksumData(bytes, 11), 0xFFFF);
    EXPECT_EQ(_ChecksumData(nullptr, 0), 0xFFFF);
}

TEST(ExtrapolateTest, WidensAgainstTheReference) {
    struct Case {
        uint16_t id;
        uint32_t reference;
        uint32_t widened;
    } cases[] = {
        {0xFFFF, 0x10001, 0xFFFF},          // just below a multiple, reference just above
        {2, 0x10000 - 16, 0x10002},         // reference 16 below a multiple
        {16385, 0, 16385},
        {0, 16384, 0},
        {0, 16385, 65536},
        {7, 0xFFFFFFF0u, 0x00000007},       // wraps past 2^32
        {0xFFF0, 0x00000005, 0xFFFFFFF0u},  // and back
    };
    for (const Case& c : cases)
        EXPECT_EQ(_NT_SessionPacketExtrapolate(c.id, c.reference), c.widened)
            << c.id << " against " << c.reference;

    std::mt19937 rng(7);
    for (int i = 0; i < 100000; ++i) {
        const uint32_t reference = rng();
        const uint16_t id = uint16_t(rng());
        const uint32_t widened = _NT_SessionPacketExtrapolate(id, reference);
        ASSERT_EQ(uint16_t(widened), id);
        const int32_t ahead = _NT_SessionPacketCompare(widened, reference);
        ASSERT_GE(ahead, -16384);
        ASSERT_LE(ahead, 49152);
    }
}

TEST(ScrambleTest, BothOrdersInvertForEveryLength) {
    std::vector<uint8_t> original(1492);
    std::mt19937 rng(3);
    for (auto& b : original) b = uint8_t(rng());
    for (uint16_t length = 0; length <= 1492; ++length) {
        const std::vector<uint8_t> start(original.begin(), original.begin() + length);
        std::vector<uint8_t> bytes = start;
        _EncryptData(bytes.data(), length, 1);
        if (length >= 16) ASSERT_NE(bytes, start);
        _EncryptData(bytes.data(), length, 0);
        ASSERT_EQ(bytes, start) << length;
        _EncryptData(bytes.data(), length, 0);
        _EncryptData(bytes.data(), length, 1);
        ASSERT_EQ(bytes, start) << length;
    }
}

TEST(PacketKindTest, ComposesTrafficAndSender) {
    EXPECT_EQ(_NT_PacketKind(kNTKindPacket, kNTKindUser, 5, 0), 0x0101);
    EXPECT_EQ(_NT_PacketKind(kNTKindRequest, kNTKindAdmin, 5, 1), 0x2E02);
    EXPECT_EQ(_NT_PacketKind(kNTKindResponse, kNTKindUser, 31, 1), 0xFD03);
}

// A datagram in a 1492-byte data area, built scrambled as a session sends it.
class DatagramTest : public ::testing::Test {
protected:
    void SetUp() override { gNT_LeaderMask = 0; }

    uint32_t Build(uint32_t payloadLength, uint32_t stamp = 0x01020304) {
        std::vector<uint8_t> payload(payloadLength);
        for (uint32_t i = 0; i < payloadLength; ++i) payload[i] = uint8_t(i * 7 + 1);
        length = session::DatagramBuild(data, sizeof data, stamp, 0x0402, 0x12345678, 0x9ABC,
                                        0xDEF01234, payload.data(), payloadLength);
        return length;
    }
    void Unscramble() { session::Scramble(data, length, false); }
    bool Valid() const { return session::DatagramValid(data, length); }

    uint8_t data[kNTDatagramMax] = {};
    uint32_t length = 0;
};

TEST_F(DatagramTest, HeaderFieldsAreBigEndian) {
    gNT_LeaderMask = 0x15;
    ASSERT_EQ(Build(3), 19u);
    Unscramble();
    const uint8_t expected[19] = {0xA8, 0x13, 0, 0, 0x01, 0x02, 0x03, 0x04, 0x04, 0x02,
                                  0x56, 0x78, 0x9A, 0xBC, 0x12, 0x34, 1, 8, 15};
    uint8_t withoutCrc[19];
    std::memcpy(withoutCrc, data, 19);
    withoutCrc[2] = withoutCrc[3] = 0;
    EXPECT_EQ(0, std::memcmp(withoutCrc, expected, 19));
    EXPECT_EQ(Get16(data + 2), _ChecksumData(expected, 19));
    EXPECT_EQ(_NT_PacketGetKindFromBuffer(data), 0x0402);
    EXPECT_EQ(_NT_PacketGetThisFromBuffer(data), 0x5678);
    EXPECT_TRUE(Valid());
}

TEST_F(DatagramTest, ValidatesOnlyWellFormedDatagrams) {
    Build(0);
    Unscramble();
    EXPECT_TRUE(Valid()) << "an empty payload is valid";
    length = 15;
    EXPECT_FALSE(Valid());

    Build(40);
    Unscramble();
    data[20] ^= 1;
    EXPECT_FALSE(Valid()) << "a damaged byte";
    session::Put16(data + 2, 0);
    EXPECT_TRUE(Valid()) << "no checksum: nothing to compare";
    length = 55;
    EXPECT_FALSE(Valid()) << "length bits disagree with the length received";
}

TEST_F(DatagramTest, LengthFieldDisagreeingFailsEvenWithMatchingChecksum) {
    Build(40);
    Unscramble();
    session::Put16(data, uint16_t(Get16(data) + 1));
    session::Put16(data + 2, session::DatagramChecksum(data, length));
    EXPECT_FALSE(Valid());
}

TEST_F(DatagramTest, ComputedZeroChecksumTravelsAsFFFF) {
    uint32_t stamp = 0;
    for (;; ++stamp) {  // find a stamp whose datagram has the CRC 0
        Build(0, stamp);
        Unscramble();
        session::Put16(data + 2, 0);
        if (session::CrcUpdate(0, data, length) == 0) break;
    }
    Build(0, stamp);
    Unscramble();
    EXPECT_EQ(Get16(data + 2), 0xFFFF);
    EXPECT_TRUE(Valid());
}

TEST_F(DatagramTest, LongPayloadIsCutToTheElement) {
    EXPECT_EQ(Build(2000), 1492u);
    Unscramble();
    EXPECT_EQ(Get16(data) & 0x7FF, 1492);
    EXPECT_TRUE(Valid());
    uint8_t out[1500];
    EXPECT_EQ(session::DatagramPayload(data, length, out, sizeof out), 1476u);
    EXPECT_EQ(out[1475], uint8_t(1475 * 7 + 1));
    EXPECT_EQ(session::DatagramPayload(data, length, out, 10), 10u);
    EXPECT_EQ(session::DatagramPayload(data, 15, out, 10), 0u);
}

TEST_F(DatagramTest, PayloadBuiltInPlace) {
    for (int i = 0; i < 8; ++i) data[16 + i] = uint8_t(0xA0 + i);
    length = session::DatagramBuild(data, sizeof data, 0, 0, 0, 0, 0, data + 16, 8);
    Unscramble();
    EXPECT_TRUE(Valid());
    EXPECT_EQ(data[23], 0xA7);
}

TEST_F(DatagramTest, TheTagNeverAffectsValidity) {
    Build(100);
    for (uint16_t tag = 0; tag < 32; ++tag) {
        session::DatagramSetTag(data, length, tag, true);
        Unscramble();
        EXPECT_EQ(Get16(data) >> 11, tag);
        EXPECT_TRUE(Valid()) << tag;
        session::Put16(data + 2, 0);  // without checksum as well
        EXPECT_TRUE(Valid()) << tag;
        session::Put16(data + 2, session::DatagramChecksum(data, length));
        session::Scramble(data, length, true);
    }
}

TEST_F(DatagramTest, LeaderTagStepsThroughFiveBitValues) {
    uint32_t seen = 0;
    for (int i = 0; i < 32; ++i) {
        const uint16_t tag = session::LeaderTagStep();
        EXPECT_LT(tag, 32);
        EXPECT_EQ(gNT_LeaderMask, tag);
        seen |= 1u << tag;
    }
    EXPECT_NE(seen & (seen - 1), 0u) << "the tag changes";
}

TEST_F(DatagramTest, AdjustingTheDoneId) {
    Build(50);
    uint8_t before[kNTDatagramMax];
    std::memcpy(before, data, length);
    session::DatagramSetDone(data, length, 0xDEF01234, true);  // already there
    EXPECT_EQ(0, std::memcmp(before, data, length));

    session::DatagramSetDone(data, length, 0x00055AA5, true);
    Unscramble();
    EXPECT_EQ(Get16(data + 14), 0x5AA5);
    EXPECT_TRUE(Valid());
    EXPECT_EQ(Get16(data + 12), 0x9ABC);

    session::Put16(data + 2, 0);  // a datagram without checksum keeps none
    session::DatagramSetDone(data, length, 7, false);
    EXPECT_EQ(Get16(data + 2), 0);
}

}  // namespace
