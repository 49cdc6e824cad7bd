/*
 * Checks the datagrams of a session from their checksum and scrambling up to whole packets built
 * in a queue element. A datagram has a header of 16 bytes: tag and length, checksum, stamp, kind
 * and the low halves of three packet IDs, followed by the payload. Constructing leaves it
 * scrambled, so the tests unscramble it before they read, change or validate bytes, and put a new
 * checksum in before they scramble it again. IDs are widened from 16 to 32 bits against a
 * reference that the reader supplies.
 */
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
    // A CRC of 0 is given out as 0xFFFF, because 0 in the checksum field means that there is no
    // checksum. No data at all has the CRC 0 as well.
    EXPECT_EQ(_ChecksumData(bytes, 11), 0xFFFF);
    EXPECT_EQ(_ChecksumData(nullptr, 0), 0xFFFF);
}

// An ID may lie up to 16384 behind the reference or about 49152 ahead of it. So 0 against 16384
// stays 0, while against 16385 it is taken from the next block, 65536.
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

    // The seed is fixed, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 100000; ++i) {
        const uint32_t reference = rng();
        const uint16_t id = uint16_t(rng());
        const uint32_t widened = _NT_SessionPacketExtrapolate(id, reference);
        ASSERT_EQ(uint16_t(widened), id);
        // The comparison gives a signed distance, which stays right when the widened ID has
        // wrapped past 2^32.
        const int32_t ahead = _NT_SessionPacketCompare(widened, reference);
        ASSERT_GE(ahead, -16384);
        ASSERT_LE(ahead, 49152);
    }
}

TEST(ScrambleTest, BothOrdersInvertForEveryLength) {
    std::vector<uint8_t> original(1492);
    std::mt19937 rng(3);
    for (auto& b : original) b = uint8_t(rng());
    // Every length is tried, since a length that does not divide evenly could go wrong only at the
    // end of the data.
    for (uint16_t length = 0; length <= 1492; ++length) {
        const std::vector<uint8_t> start(original.begin(), original.begin() + length);
        std::vector<uint8_t> bytes = start;
        _EncryptData(bytes.data(), length, 1);
        // Only from the size of a header on is the scrambled data required to differ.
        if (length >= 16) ASSERT_NE(bytes, start);
        _EncryptData(bytes.data(), length, 0);
        ASSERT_EQ(bytes, start) << length;
        // Now the other way round: unscrambling plain bytes first must be undone by scrambling
        // them.
        _EncryptData(bytes.data(), length, 0);
        _EncryptData(bytes.data(), length, 1);
        ASSERT_EQ(bytes, start) << length;
    }
}

TEST(PacketKindTest, ComposesTrafficAndSender) {
    EXPECT_EQ(_NT_PacketKind(kNTKindPacket, kNTKindUser, 5, 0), 0x0101);
    // With the last argument 1, the high byte is the sender shifted by 3, plus 4, plus the user or
    // admin kind: 40 + 4 + 2 = 0x2E. With 0, as in the case above, the sender 5 is left out. The
    // low byte tells packet, request and response apart.
    EXPECT_EQ(_NT_PacketKind(kNTKindRequest, kNTKindAdmin, 5, 1), 0x2E02);
    EXPECT_EQ(_NT_PacketKind(kNTKindResponse, kNTKindUser, 31, 1), 0xFD03);
}

// A session element: a datagram element with 1492 bytes of data, built scrambled.
class DatagramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tag of new datagrams comes from this global, which rotating changes, so each test
        // starts it at 0.
        gNT_LeaderMask = 0;
        storage.assign(sizeof(DatagramElement) + kNTDatagramMax, 0);
        // The element and data point into the vector's memory, so storage must not grow or be
        // reassigned after this.
        element = reinterpret_cast<DatagramElement*>(storage.data());
        element->capacity = kNTDatagramMax;
        data = element->data;
    }

    uint32_t Build(uint32_t payloadLength, uint32_t stamp = 0x01020304) {
        std::vector<uint8_t> payload(payloadLength);
        // A payload whose bytes can be worked out again from their place. The packet IDs passed
        // below are wider than their fields, and only the low 16 bits travel.
        for (uint32_t i = 0; i < payloadLength; ++i) payload[i] = uint8_t(i * 7 + 1);
        _NT_PacketConstruct(Element(), stamp, 0x0402, 0x12345678, 0x9ABC, 0xDEF01234,
                            payload.data(), uint16_t(payloadLength));
        return element->length;
    }
    NetworkQueueElement* Element() { return &element->element; }
    // Uses the length stored in the element, so a test that changes the length must do so after
    // this or build again.
    void Unscramble() { _EncryptData(data, uint16_t(element->length), 0); }
    void Scramble() { _EncryptData(data, uint16_t(element->length), 1); }
    bool Valid() { return _NT_PacketValidate(Element()) == 1; }
    // Only for an unscrambled datagram: the checksum is taken over the plain bytes.
    void Reseal() { session::Put16(data + 2, session::DatagramChecksum(data, element->length)); }

    std::vector<uint8_t> storage;  // zero-filled, sized and aligned for the element
    DatagramElement* element = nullptr;
    uint8_t* data = nullptr;
};

TEST_F(DatagramTest, HeaderFieldsAreBigEndian) {
    gNT_LeaderMask = 0x15;
    ASSERT_EQ(Build(3), 19u);
    Unscramble();
    // The first word is tag and length: 0x15 << 11 = 0xA800, plus 19, is 0xA813.
    const uint8_t expected[19] = {0xA8, 0x13, 0, 0, 0x01, 0x02, 0x03, 0x04, 0x04, 0x02,
                                  0x56, 0x78, 0x9A, 0xBC, 0x12, 0x34, 1, 8, 15};
    uint8_t withoutCrc[19];
    std::memcpy(withoutCrc, data, 19);
    // The checksum is computed with its own field at 0, so the expected bytes have zeros there and
    // the field is checked separately.
    withoutCrc[2] = withoutCrc[3] = 0;
    EXPECT_EQ(0, std::memcmp(withoutCrc, expected, 19));
    EXPECT_EQ(Get16(data + 2), _ChecksumData(expected, 19));
    EXPECT_TRUE(Valid());

    EXPECT_EQ(_NT_PacketGetStamp(Element()), 0x01020304u);
    // Stamp and bitmap are two readings of the same four bytes.
    EXPECT_EQ(_NT_PacketGetBitmap(Element()), 0x01020304u);
    EXPECT_EQ(_NT_PacketGetKind(Element()), 0x0402);
    EXPECT_EQ(_NT_PacketGetKindFromBuffer(data), 0x0402);
    EXPECT_EQ(_NT_PacketGetThisFromBuffer(data), 0x5678);
    EXPECT_EQ(_NT_PacketGetThisID(Element(), 0x12340000), 0x12345678u);
    EXPECT_EQ(_NT_PacketGetRecvID(Element(), 0x00019000), 0x00019ABCu);
    // 0xDEF01234 would be 0x4DCC = 19916 behind the reference, more than the 16384 allowed, so the
    // ID moves up by 65536.
    EXPECT_EQ(_NT_PacketGetDoneID(Element(), 0xDEF06000), 0xDEF11234u) << "widened past the wrap";
}

TEST_F(DatagramTest, ValidatesOnlyWellFormedDatagrams) {
    Build(0);
    Unscramble();
    EXPECT_TRUE(Valid()) << "an empty payload is valid";
    // One byte less than the header.
    element->length = 15;
    EXPECT_FALSE(Valid());
    EXPECT_EQ(_NT_PacketGetKind(Element()), 0) << "nothing is read from a short datagram";

    Build(40);
    Unscramble();
    data[20] ^= 1;
    EXPECT_FALSE(Valid()) << "a damaged byte";
    // The damaged byte is still there; with the checksum field at 0 it goes unnoticed.
    session::Put16(data + 2, 0);
    EXPECT_TRUE(Valid()) << "no checksum: nothing to compare";
    element->length = 55;
    EXPECT_FALSE(Valid()) << "length bits disagree with the length received";
}

TEST_F(DatagramTest, LengthFieldDisagreeingFailsEvenWithMatchingChecksum) {
    Build(40);
    Unscramble();
    // Claims 57 bytes where 56 came. The new checksum matches, which leaves the length as the only
    // fault.
    session::Put16(data, uint16_t(Get16(data) + 1));
    Reseal();
    EXPECT_FALSE(Valid());
}

TEST_F(DatagramTest, ComputedZeroChecksumTravelsAsFFFF) {
    uint32_t stamp = 0;
    // The search must end: stamps that differ only in their low 16 bits all give different CRCs,
    // so 0 turns up within 65536 tries.
    for (;; ++stamp) {  // find a stamp whose datagram has the CRC 0
        Build(0, stamp);
        Unscramble();
        session::Put16(data + 2, 0);
        if (session::CrcUpdate(0, data, element->length) == 0) break;
    }
    Build(0, stamp);
    Unscramble();
    EXPECT_EQ(Get16(data + 2), 0xFFFF);
    EXPECT_TRUE(Valid());
}

TEST_F(DatagramTest, LongPayloadIsCutToTheElement) {
    EXPECT_EQ(Build(2000), 1492u);
    Unscramble();
    // The length has the low 11 bits of the first word; the tag has the 5 above them.
    EXPECT_EQ(Get16(data) & 0x7FF, 1492);
    EXPECT_TRUE(Valid());
    uint8_t out[1500];
    uint16_t count = 0;
    _NT_PacketGetData(Element(), out, sizeof out, &count);
    // 1492 less the header of 16. The copy is limited by the room given as well, and a datagram
    // shorter than its header yields nothing.
    EXPECT_EQ(count, 1476);
    EXPECT_EQ(out[1475], uint8_t(1475 * 7 + 1));
    _NT_PacketGetData(Element(), out, 10, &count);
    EXPECT_EQ(count, 10);
    element->length = 15;
    _NT_PacketGetData(Element(), out, 10, &count);
    EXPECT_EQ(count, 0);
}

TEST_F(DatagramTest, SmallElementsCutThePayloadToTheirCapacity) {
    element->capacity = 20;
    // Of the 100 bytes only 20 - 16 = 4 go in, and the length and checksum describe the shortened
    // datagram.
    EXPECT_EQ(Build(100), 20u);
    Unscramble();
    EXPECT_TRUE(Valid());
    element->capacity = 15;
    EXPECT_EQ(Build(100), 0u) << "no room for the header";
}

TEST_F(DatagramTest, PayloadBuiltInPlace) {
    for (int i = 0; i < 8; ++i) data[16 + i] = uint8_t(0xA0 + i);
    // The payload already lies where it belongs, so building must leave it intact while the 16
    // bytes before it are filled in.
    _NT_PacketConstruct(Element(), 0, 0, 0, 0, 0, data + 16, 8);
    Unscramble();
    EXPECT_TRUE(Valid());
    EXPECT_EQ(data[23], 0xA7);
}

TEST_F(DatagramTest, TheTagNeverAffectsValidity) {
    Build(100);
    uint32_t seen = 0;
    for (int i = 0; i < 64; ++i) {
        // The second argument says whether the datagram is scrambled. Rotating picks a new tag,
        // keeps it in the global and writes it into the datagram.
        _NT_PacketRotate(Element(), 1);
        Unscramble();
        const uint16_t tag = Get16(data) >> 11;
        EXPECT_EQ(tag, gNT_LeaderMask);
        seen |= 1u << tag;
        EXPECT_TRUE(Valid()) << tag;
        session::Put16(data + 2, 0);  // without checksum as well
        EXPECT_TRUE(Valid()) << tag;
        // The checksum has to be restored before scrambling, so that the next round starts from a
        // complete datagram again.
        Reseal();
        Scramble();
    }
    // seen has a bit for each tag met. Clearing the lowest one leaves something only if at least
    // two different tags came up.
    EXPECT_NE(seen & (seen - 1), 0u) << "the tag changes";

    Unscramble();
    _NT_PacketRotate(Element(), 0);  // an unscrambled datagram stays unscrambled
    EXPECT_EQ(Get16(data) >> 11, gNT_LeaderMask);
    EXPECT_TRUE(Valid());
}

TEST_F(DatagramTest, AdjustingTheDoneId) {
    Build(50);
    const std::vector<uint8_t> before(data, data + element->length);
    // Only the low half, 0x1234, is in the datagram, and it is the same, so not a byte may change.
    _NT_PacketAdjust(Element(), 0xDEF01234);  // already there
    EXPECT_EQ(std::vector<uint8_t>(data, data + element->length), before);

    // Works on the scrambled datagram and leaves it scrambled, with a checksum that fits the new
    // ID 0x5AA5.
    _NT_PacketAdjust(Element(), 0x00055AA5);
    Unscramble();
    EXPECT_EQ(Get16(data + 14), 0x5AA5);
    EXPECT_TRUE(Valid());
    EXPECT_EQ(Get16(data + 12), 0x9ABC);

    session::Put16(data + 2, 0);  // a datagram without checksum keeps none
    Scramble();
    _NT_PacketAdjust(Element(), 7);
    Unscramble();
    EXPECT_EQ(Get16(data + 2), 0);
    EXPECT_EQ(Get16(data + 14), 7);
}

TEST_F(DatagramTest, CountsDatagramsInTheStatistics) {
    NT_LatencyStats stats;
    _NT_LatencyStatsReset(&stats);
    Build(84);
    _NT_LatencyStatsData(&stats, Element(), 1, 5000);
    element->length = 0;
    _NT_LatencyStatsData(&stats, Element(), 1, 5100);
    _NT_LatencyStatsData(&stats, Element(), 0, 5200);
    EXPECT_EQ(stats.startTime, 5000u);
    EXPECT_EQ(stats.packetsSent.total, 2u);
    // 84 bytes of payload and 16 of header make 100; the empty one adds 1.
    EXPECT_EQ(stats.bytesSent.total, 101u) << "an empty datagram counts one byte";
    EXPECT_EQ(stats.packetsReceived.total, 1u);
    _NT_LatencyStatsData(&stats, Element(), 0, 4000);
    // The start is set a whole minute before the new time. In 32 bits 4000 - 60000 wraps, which
    // does no harm to differences taken in the same width.
    EXPECT_EQ(stats.startTime, 4000u - 60000) << "a clock that went back restarts the minute";
}

}  // namespace
