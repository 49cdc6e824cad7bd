/*
 * Checks how the length of a stream piece is worked out, then how messages are sent over UDP. The
 * send tests share a fixture that makes a connection but does not wait for it to be established,
 * so they set the state by hand where it matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessera/internal/tracker.h"
#include "tracker/tracker_double.h"

namespace {

// The first two bytes are a length, high byte first, and the piece is that plus 2, cut to the
// buffer's capacity. 0x0FFE is 4094 and gives 4096, while 0x0FFF would give 4097 and is cut. With
// fewer than two bytes the length is unknown and the result is 0xFFFFFFFF.
TEST(MorlixGather, PieceLengths) {
    std::vector<uint8_t> block(sizeof(StreamElement) + 4096);
    auto* e = reinterpret_cast<StreamElement*>(block.data());
    e->capacity = 4096;
    const struct {
        std::vector<uint8_t> bytes;
        uint32_t want;
    } rows[] = {{{}, 0xFFFFFFFFu},         {{0x00}, 0xFFFFFFFFu},       {{0x00, 0x00}, 2},
                {{0x00, 0x05, 1}, 7},      {{0x0F, 0xFE}, 4096},        {{0x0F, 0xFF}, 4096},
                {{0xFF, 0xFF, 1, 2}, 4096}};
    for (const auto& r : rows) {
        e->length = uint32_t(r.bytes.size());
        std::copy(r.bytes.begin(), r.bytes.end(), e->data);
        EXPECT_EQ(_MorlixBufferCallback(0, 0, e, 0), r.want) << r.bytes.size();
    }
}

// A UDP connection to a tracker double, for the send functions.
struct Sender : ::testing::Test {
    trackertest::TrackerDouble t;
    MorlixConnection* c = nullptr;
    void SetUp() override {
        Address where = t.Where();
        ASSERT_EQ(MorlixCreate(&c, 0, nullptr, &where, 0, nullptr, nullptr, nullptr), kTSNoError);
    }
    void TearDown() override { MorlixDispose(c, 0); }
};

// Outgoing times lose the clock offset: 600 - 100 = 500. With a plain = the result is rounded to
// the nearest minute, 480, but a comparison such as >= keeps 500.
TEST_F(Sender, HashIsCopiedAndShifted) {
    c->clockOffset = 100;
    Hash* m = HashInitialize(HASH_EXTENDED, "MORLIX INSERT $TIME=600 $TIME$END>=600");
    ASSERT_EQ(_MorlixSendHash(c, m), kTSNoError);
    ASSERT_TRUE(t.WaitFor(1));
    EXPECT_EQ(t.Received()[0], "MORLIX INSERT $TIME=480 $TIME$END>=500 ");
    EXPECT_STREQ(HashLookup(m, "$TIME", nullptr), "600");  // the caller's stays as it was
    HashDispose(m);
}

TEST_F(Sender, TooLongForADatagramIsRefusedUnsent) {
    c->state = kMorlixConnected;
    std::string pad(5000, 'a');
    EXPECT_EQ(_MorlixSendString(c, "MORLIX X=%s", pad.c_str()), kTSErrParam);
    // Refusing a long text is the caller's error and does not end the connection, unlike a send
    // that fails.
    EXPECT_EQ(MorlixGetStatus(c, nullptr, nullptr), 3);
    ASSERT_EQ(_MorlixSendString(c, "MORLIX X=%s", pad.substr(0, 1800).c_str()), kTSNoError);
    ASSERT_TRUE(t.WaitFor(1));
    EXPECT_EQ(t.Received().size(), 1u);
    // "MORLIX X=" is 9 bytes, and 1800 more make 1809.
    EXPECT_EQ(t.Received()[0].size(), 1809u);
}

TEST_F(Sender, FailedSendGoesOffline) {
    c->state = kMorlixConnected;
    // Closing the endpoint beneath the connection makes the next send fail.
    DatagramClose(c->endpoint, 0);
    EXPECT_NE(_MorlixSendString(c, "MORLIX PING HOSTID=%lu", 1ul), kTSNoError);
    EXPECT_EQ(MorlixGetStatus(c, nullptr, nullptr), 0);
}

}  // namespace
