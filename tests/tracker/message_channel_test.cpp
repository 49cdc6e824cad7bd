/*
 * Exercises messages and the block list over a live connection to a tracker double. Requests wait
 * in a queue and go out one at a time, each held until the server answers with its exact CXID.
 * Messages from the server are answered, stored up to a cap and taken oldest first. The fixture
 * connects before each test, so text 0 at the double comes from connecting and the tests count
 * from 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys_clock.h"
#include "tessera/internal/tracker.h"
#include "tracker/tracker_double.h"
#include "tracker/tracker_steps.h"

namespace {

using trackertest::Message;
using trackertest::TrackerDouble;

// refCon is the address of the fixture's vector. The channel is dropped, since only the order and
// number of events matter here.
void Record(MorlixConnection*, uintptr_t refCon, uint32_t, uint32_t event) {
    reinterpret_cast<std::vector<uint32_t>*>(refCon)->push_back(event);
}

class TrackerMessages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(_MorlixOpen(), kTSNoError);
        Address where = t.Where();
        ASSERT_EQ(MorlixCreate(&c, uintptr_t(&events), Record, &where, 0, "game", "bob", "pw"), kTSNoError);
        ASSERT_TRUE(TickleUntil(c, [&] { return MorlixGetStatus(c, nullptr, nullptr) == 3; }));
        // Connecting raises events of its own, which would upset the counts in the tests.
        events.clear();
    }
    void TearDown() override {
        MorlixDispose(c, 0);
        SysClockSetTest(false);
    }
    // The count includes the text from connecting, so n is one more than the number of texts a
    // test expects.
    bool Arrived(size_t n) {
        return TickleUntil(c, [&] { return t.Received().size() >= n; });
    }
    void Answer(const std::string& command, const std::string& cxid) {
        t.Push({{"MORLIX", "", ""}, {"RESULT", "", ""}, {command, "", ""}, {"CXID", "=", cxid}});
    }
    TrackerDouble t;
    MorlixConnection* c = nullptr;
    std::vector<uint32_t> events;
};

// Three sends are queued at once, and only the matching answer lets the next one out.
TEST_F(TrackerMessages, SentOneAtATimeWithRisingSequence) {
    Hash* m = HashInitialize(HASH_EXTENDED, "TEXT=hi");
    Address to;
    // The address functions take network byte order, hence the swaps: 0x0A000001 is 10.0.0.1.
    AddressComposeTCPIP(&to, __builtin_bswap16(5000), __builtin_bswap32(0x0A000001));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(MorlixMessageSend(c, &to, m), kTSNoError);
    // The caller may dispose its hash at once, although two of the three messages are still
    // unsent.
    HashDispose(m);
    ASSERT_TRUE(Arrived(2));
    EXPECT_EQ(t.Received()[1], "MORLIX MESSAGE HOSTID=77 $TARGET=\"10.0.0.1:5000\" TEXT=hi CXID=\"1000/1\" ");
    // Some 60 ms of ticking shows that the second message waits for the answer to the first.
    for (int i = 0; i < 30; ++i) MorlixTickle(c), SysSleepMicroseconds(2000);
    EXPECT_EQ(t.Received().size(), 2u);
    Answer("MESSAGE", "1000/0");  // stale: nothing moves
    Answer("MESSAGE", "1000/1");
    ASSERT_TRUE(Arrived(3));
    EXPECT_NE(t.Received()[2].find("CXID=\"1000/2\""), std::string::npos);
    Answer("MESSAGE", "1000/2");
    ASSERT_TRUE(Arrived(4));
    EXPECT_NE(t.Received()[3].find("CXID=\"1000/3\""), std::string::npos);
    EXPECT_EQ(t.Count("MESSAGE"), 3);
}

// The server repeats a message when its answer is lost, so the second copy with CXID 9 must be
// answered but not stored. Messages without a CXID cannot be recognised as repeats, so both are
// kept.
TEST_F(TrackerMessages, RepeatStoredOnceAndAnsweredTwice) {
    EXPECT_EQ(MorlixMessageCheck(c), c->emptyHash);
    for (int i = 0; i < 2; ++i)
        t.Push({{"MORLIX", "", ""}, {"MESSAGE", "", ""}, {"CXID", "=", "9"}, {"$SENDER", "=", "1.2.3.4:5"}, {"TEXT", "=", "a"}});
    t.Push({{"MORLIX", "", ""}, {"MESSAGE", "", ""}, {"TEXT", "=", "b"}});
    t.Push({{"MORLIX", "", ""}, {"MESSAGE", "", ""}, {"TEXT", "=", "c"}});
    // One text from connecting and four answers make five, while only three events are raised.
    ASSERT_TRUE(Arrived(5));
    EXPECT_EQ(t.Received()[1], "MORLIX RESULT MESSAGE CXID=9 TEXT=a ");
    EXPECT_EQ(events, (std::vector<uint32_t>{7, 7, 7}));
    Hash* first = MorlixMessageCheck(c);
    EXPECT_STREQ(HashLookup(first, "TEXT", nullptr), "a");
    EXPECT_STREQ(HashLookup(first, "$SENDER", nullptr), "1.2.3.4:5");
    // The CXID belongs to the exchange with the server and is removed from what the program gets.
    // $SENDER stays, though the answer leaves it out.
    EXPECT_EQ(HashLookup(first, "CXID", nullptr), nullptr);
    EXPECT_STREQ(HashLookup(MorlixMessageCheck(c), "TEXT", nullptr), "b");
    EXPECT_STREQ(HashLookup(MorlixMessageCheck(c), "TEXT", nullptr), "c");
    // An empty queue gives the connection's shared empty hash, not null.
    EXPECT_EQ(MorlixMessageCheck(c), c->emptyHash);
}

TEST_F(TrackerMessages, IncomingCappedButAnswered) {
    // In small bursts, so that no datagram finds the receive queue full.
    for (int i = 0; i < int(kMorlixMessageCap) + 4; ++i) {
        t.Push({{"MORLIX", "", ""}, {"MESSAGE", "", ""}, {"CXID", "=", std::to_string(i)}});
        // After i = 7, eight messages have been sent, and with the text from connecting that makes
        // 9, or i + 2.
        if (i % 8 == 7) ASSERT_TRUE(Arrived(size_t(i) + 2));
    }
    ASSERT_TRUE(Arrived(1 + kMorlixMessageCap + 4));
    // The four messages over the cap were answered like the others but raised no event.
    EXPECT_EQ(events.size(), size_t(kMorlixMessageCap));
}

TEST_F(TrackerMessages, BlockListKeptAndSentAgain) {
    // The clock stands still, so a slow answer on a loaded machine is never resent.
    SysClockSetTest(true);
    Address who;
    AddressComposeTCPIP(&who, __builtin_bswap16(7), __builtin_bswap32(0x0A000002));
    ASSERT_EQ(MorlixMessageBlock(c, &who, 1), kTSNoError);
    ASSERT_TRUE(Arrived(2));
    EXPECT_EQ(t.Received()[1], "MORLIX BLOCK HOSTID=77 $TARGET=\"10.0.0.2:7\" CXID=\"1000/1\" ");
    ASSERT_EQ(MorlixMessageBlock(c, &who, 0), kTSNoError);
    // A null address means everyone, and the request then has no $TARGET.
    ASSERT_EQ(MorlixMessageBlock(c, nullptr, 1), kTSNoError);
    Answer("BLOCK", "1000/1");
    ASSERT_TRUE(Arrived(3));
    Answer("ALLOW", "1000/2");
    ASSERT_TRUE(Arrived(4));
    EXPECT_EQ(t.Received()[3], "MORLIX BLOCK HOSTID=77 CXID=\"1000/3\" ");
    Answer("BLOCK", "1000/3");
    // After a reconnection: one ALLOW for the address, one BLOCK for everyone.
    ASSERT_TRUE(TickleUntil(c, [&] { return !c->channels->pending; }));
    _MorlixServerOffline(c);
    ASSERT_TRUE(TickleUntil(c, [&] {
        // The test clock moves only when told to, so each round pushes it on until the connection
        // is made again.
        SysClockAdvanceTest(1000000000ull);
        return MorlixGetStatus(c, nullptr, nullptr) == 3;
    }));
    ASSERT_TRUE(Arrived(6));
    // Four texts came before the break and one from reconnecting, so index 5 is the first list
    // entry sent again. The earlier BLOCK for this address is not repeated, because the ALLOW
    // replaced it.
    const std::string again = t.Received()[5];
    EXPECT_EQ(again.rfind("MORLIX ALLOW HOSTID=77 $TARGET=\"10.0.0.2:7\" CXID=", 0), 0u) << again;
}

}  // namespace
