/*
 * Checks the admin messages as bytes: packing writes a message's fixed part, and unpacking accepts
 * a whole message only if its length and its packed Addresses fit the layout for its code. The
 * tail after the fixed part, such as Addresses or relayed data, is not packed here; unpacking
 * reports where it starts and how long it is. The tests build whole messages by joining a packed
 * fixed part and prepared tails, then cut, extend or alter them. _NT_AdminExamineAddress, which
 * measures a run of packed Addresses, is tested first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "session/admin_message.h"
#include "session/byte_order.h"
#include "tessera/internal/session.h"

namespace {

using namespace session;
using Bytes = std::vector<uint8_t>;

// Packed TCP/IP Address 10.0.0.7 port 33333, AppleTalk net 0x1234 node 5 socket 133, empty.
const Bytes kPackedTCP = {0, 0, 0, 16, 0x02, 0x00, 0x82, 0x35, 10, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0};
// Eight bytes of body after the length, so 12 in all, against 20 for TCP/IP and 4 for an empty
// Address.
const Bytes kPackedATalk = {0, 0, 0, 8, 0x00, 0x01, 0x12, 0x34, 5, 133, 0, 0};
const Bytes kPackedEmpty = {0, 0, 0, 0};

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Pack(const AdminMessage& m) {
    // Larger than the longest fixed part, 264 bytes. A code that cannot be packed gives length 0
    // and so an empty vector.
    Bytes out(300, 0xEE);
    out.resize(AdminPack(m, out.data(), uint32_t(out.size())));
    return out;
}

bool Unpack(const Bytes& bytes, AdminMessage* m) {
    return AdminUnpack(bytes.data(), uint32_t(bytes.size()), m);
}

TEST(ExamineAddressTest, WalksPackedAddressesWithinRoom) {
    const Bytes three = Cat({kPackedTCP, kPackedEmpty, kPackedATalk});
    // The room counts 4 bytes more than the Addresses take: 20 + 4 + 12 = 36 passes with 40 and
    // fails with 39. With no Addresses at all the same rule asks for 4.
    EXPECT_EQ(_NT_AdminExamineAddress(three.data(), 3, 40), 36u);
    EXPECT_EQ(_NT_AdminExamineAddress(three.data(), 3, 39), 0xFFFFFFFFu);
    EXPECT_EQ(_NT_AdminExamineAddress(three.data(), 0, 4), 0u);
    EXPECT_EQ(_NT_AdminExamineAddress(three.data(), 0, 3), 0xFFFFFFFFu);
}

TEST(ExamineAddressTest, RefusesLengthsThatAreNotTheFamilys) {
    struct Case {
        uint32_t length;
        uint8_t type0, type1;
    } cases[] = {
        {257, 0x02, 0x00},        // longer than an Address body
        {0xFFFFFFF8u, 0x02, 0x00},  // would wrap the offset
        {8, 0x02, 0x00},          // TCP/IP is 16
        {16, 0x00, 0x01},         // AppleTalk is 8
        {16, 0x07, 0x00},         // unknown family
        {16, 0x00, 0x02},         // the type in record order
    };
    for (const Case& c : cases) {
        // All 300 bytes exist and the room is 300 + 4, so only the length or the family can be the
        // reason for a refusal.
        Bytes b(300, 0);
        Put32(b.data(), c.length);
        b[4] = c.type0;
        b[5] = c.type1;
        EXPECT_EQ(_NT_AdminExamineAddress(b.data(), 1, 304), 0xFFFFFFFFu) << c.length;
    }
    // One byte of body cannot hold the two bytes of a family. The room is 5 + 4, so the check has
    // to stop at the length.
    const Bytes tooShortForAFamily = {0, 0, 0, 1, 2};  // exactly sized: nothing past it is read
    EXPECT_EQ(_NT_AdminExamineAddress(tooShortForAFamily.data(), 1, 9), 0xFFFFFFFFu);
}

TEST(AdminMessageTest, PingVector) {
    AdminMessage m;
    m.code = kAdminPing;
    m.stamp = 0x01020304;
    // The code takes the first two bytes and is followed by two zeros; the stamp and the clock
    // come next, high byte first.
    EXPECT_EQ(Pack(m), (Bytes{0, 8, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0}));
}

TEST(AdminMessageTest, EveryMessageRoundTrips) {
    // One message with all its fields set serves every code, and packing picks the fields that
    // belong to the code.
    AdminMessage m;
    m.result = -8105;
    m.stamp = 0x11223344;
    m.clock = 0x55667788;
    m.passStamp = 0x99AABBCC;
    m.mask = 0x8000000B;
    m.base = 0xCAFE0001;
    m.member = 3;
    m.joiner = 4;
    // An accepted HelloResp carries one Address per slot, so with one slot the single TCP/IP tail
    // below is complete.
    m.slots = 1;
    m.count = 3;
    m.kind = 2;
    m.id = 0xBEEF;
    m.lastRelayed = 0x1234;
    m.flag = 1;
    for (int i = 0; i < 10; ++i) m.tolerance[i] = 0x01000000u * uint32_t(i) + uint32_t(i);
    for (int i = 0; i < 16; ++i) m.uniqueID[i] = uint8_t(0xF0 + i);
    std::strcpy(m.text, "kind");
    std::strcpy(m.password, "secret");
    struct Case {
        uint16_t code;
        int32_t result;
        uint32_t size;
        Bytes tail;
    } cases[] = {
        {kAdminHello, 0, 72, {}},        {kAdminHelloResp, 0, 88, kPackedTCP},
        {kAdminHelloResp, 1, 88, kPackedATalk}, {kAdminHelloResp, -8110, 264, {}},
        {kAdminHelloResp, -8108, 88, {}}, {kAdminReady, 0, 8, {}},
        {kAdminReadyResp, -8105, 8, {}}, {kAdminLeave, 0, 8, {}},
        {kAdminLeaveResp, 0, 8, {}},     {kAdminChange, 0, 12, kPackedEmpty},
        {kAdminChangeResp, 0, 12, {}},   {kAdminPing, 0, 12, {}},
        {kAdminPingResp, 0, 12, {}},     {kAdminPass, 0, 40, {}},
        {kAdminPassResp, 0, 8, {}},      {kAdminBan, 0, 4, {0x80}},
        {kAdminBanResp, 0, 8, {}},       {kAdminLock, 0, 12, {}},
        {kAdminLockResp, 0, 8, {}},      {kAdminHint, 0, 16, {}},
        {kAdminRelay, 0, 12, Bytes(16, 9)}, {kAdminRelayResp, 0, 16, {}},
        {kAdminAlias, 0, 12, kPackedTCP}, {kAdminAliasResp, 0, 12, kPackedATalk},
    };
    for (const Case& c : cases) {
        m.code = c.code;
        // Only for HelloResp does the layout depend on the result: -8110 carries a text and makes
        // it 264 bytes instead of 88. The other codes keep one fixed result.
        m.result = c.code == kAdminHelloResp ? c.result : -8105;
        const Bytes fixed = Pack(m);
        ASSERT_EQ(fixed.size(), c.size) << c.code;
        EXPECT_EQ(Get16(fixed.data()), c.code);
        const Bytes whole = Cat({fixed, c.tail});
        AdminMessage back;
        ASSERT_TRUE(Unpack(whole, &back)) << c.code << " " << c.result;
        EXPECT_EQ(back.tailOffset, c.size);
        EXPECT_EQ(back.tailLength, c.tail.size());
        // Packs the unpacked message again instead of comparing fields, because fields the code
        // does not carry are lost on the way.
        EXPECT_EQ(Pack(back), fixed) << c.code << " " << c.result;
    }
    // 17 lies among the codes but names no message.
    m.code = 17;
    EXPECT_TRUE(Pack(m).empty());
}

TEST(AdminMessageTest, HelloRespAcceptedLayout) {
    AdminMessage m;
    m.code = kAdminHelloResp;
    // 0x0B has bits 0, 1 and 3 set: three valid slots, as count says.
    m.mask = 0x0B;
    m.slots = 4;
    m.count = 3;
    m.tolerance[0] = 8;
    m.tolerance[9] = 1000;
    const Bytes fixed = Pack(m);
    EXPECT_EQ(Get32(fixed.data() + 8), 0x0Bu);
    EXPECT_EQ(Get16(fixed.data() + 12), 4);
    EXPECT_EQ(Get32(fixed.data() + 20), 8u);
    // The ten tolerance words start at byte 20, so the last one is at 20 + 9 * 4 = 56.
    EXPECT_EQ(Get32(fixed.data() + 56), 1000u);
    // Slots 0, 1 and 3 valid, slot 2 empty: 88 + 20 + 20 + 4 + 20 bytes.
    const Bytes whole = Cat({fixed, kPackedTCP, kPackedTCP, kPackedEmpty, kPackedTCP});
    EXPECT_EQ(whole.size(), 152u);
    AdminMessage back;
    EXPECT_TRUE(Unpack(whole, &back));
    // Slot 2 needs its four zero bytes even though it is empty, and slot 3 may not be left out:
    // the number of Addresses follows slots, not count.
    EXPECT_FALSE(Unpack(Cat({fixed, kPackedTCP, kPackedTCP, kPackedEmpty}), &back));
    EXPECT_FALSE(Unpack(Cat({whole, Bytes{0}}), &back)) << "the Addresses fill it exactly";
}

TEST(AdminMessageTest, LengthsFollowTheLayout) {
    AdminMessage m;
    for (uint16_t code : {kAdminReady, kAdminPing, kAdminPass, kAdminHint, kAdminRelayResp}) {
        m.code = code;
        Bytes bytes = Pack(m);
        bytes.push_back(0);
        EXPECT_FALSE(Unpack(bytes, &m)) << code << " one byte long";
        // Takes away the added byte and one more, which leaves the message one byte short.
        bytes.resize(bytes.size() - 2);
        EXPECT_FALSE(Unpack(bytes, &m)) << code << " one byte short";
    }
    // The message was the output of the unpacks above, so it starts afresh here.
    m = AdminMessage{};
    m.code = kAdminHelloResp;
    m.result = -8104;  // not among the answers a joiner takes
    EXPECT_FALSE(Unpack(Pack(m), &m));
    m.code = kAdminHelloResp;
    m.result = 1;
    EXPECT_FALSE(Unpack(Pack(m), &m)) << "a redirection needs the leader's Address";
    EXPECT_FALSE(Unpack(Bytes{0, 17, 0, 0}, &m));
    // Three bytes do not even hold the four that begin every message.
    EXPECT_FALSE(Unpack(Bytes{0, 2, 0}, &m));
    EXPECT_FALSE(Unpack(Bytes{0, 18, 0, 0, 0, 0}, &m)) << "a Relay needs its head";
}

TEST(AdminMessageTest, TextsEndWithinTheirFields) {
    // No byte in either text field is a NUL, so the unpacker must end the strings itself: 31
    // characters in a field of 32.
    Bytes hello(72, 'x');
    Put32(hello.data(), 0);
    AdminMessage m;
    ASSERT_TRUE(Unpack(hello, &m));
    EXPECT_EQ(std::strlen(m.text), 31u);
    EXPECT_EQ(std::strlen(m.password), 31u);

    Bytes banned(264, 'r');
    // Written as one word, this sets code 1, HelloResp, and the two zero bytes after it. The
    // result -8110 then selects the layout with a 256-byte text.
    Put32(banned.data(), 0x00010000);
    Put32(banned.data() + 4, uint32_t(-8110));
    ASSERT_TRUE(Unpack(banned, &m));
    EXPECT_EQ(std::strlen(m.text), 255u);

    m = AdminMessage{};
    m.code = kAdminPass;
    // Longer than the field in a Pass, which is 40 - 8 = 32 bytes. The text is cut, and its last
    // byte stays NUL.
    std::memset(m.text, 'p', 200);
    const Bytes pass = Pack(m);
    EXPECT_EQ(pass[8 + 30], 'p');
    EXPECT_EQ(pass[8 + 31], 0) << "at most 31 characters";
}

}  // namespace
