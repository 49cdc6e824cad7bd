/*
 * Exercises the channels of a tracker connection against a TrackerDouble server: inserting a
 * record, its acknowledgement, closing, resending and what losing the connection does to them. The
 * fixture's Make connects to the double and builds the record to insert, and Connected tickles
 * until the connection is up. Nothing moves without MorlixTickle, so the tests keep tickling while
 * they wait for an answer. Callbacks land in the events vector as channel and event pairs, and
 * what the server saw is compared as text. HELLO is the server's first message, so a test's own
 * requests start at the second.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/sys_clock.h"
#include "tessera/internal/tracker.h"
#include "tracker/tracker_double.h"
#include "tracker/tracker_steps.h"

namespace {

using trackertest::Message;
using trackertest::TrackerDouble;

struct Event {
    uint32_t channel, event;
    bool operator==(const Event& o) const { return channel == o.channel && event == o.event; }
};

// The NAT kind's event 9 (HELLO's answer raises the kind) has its own tests.
void Record(MorlixConnection*, uintptr_t refCon, uint32_t channel, uint32_t event) {
    // The refCon is the address of the fixture's vector, as Make passes it, so the vector must
    // outlive the connection.
    if (event != 9) reinterpret_cast<std::vector<Event>*>(refCon)->push_back({channel, event});
}

class TrackerChannel : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(_MorlixOpen(), kTSNoError); }
    // Runs after a failed assertion too, so either pointer may still be null. The test clock is
    // switched off so that the next test does not inherit it.
    void TearDown() override {
        if (c) MorlixDispose(c, 0);
        if (record) HashDispose(record);
        SysClockSetTest(false);
    }
    // The tcp flag must match the way the double was constructed. TearDown releases both the
    // connection and the record.
    void Make(TrackerDouble& t, bool tcp = false) {
        Address where = t.Where();
        ASSERT_EQ(MorlixCreate(&c, uintptr_t(&events), Record, &where, tcp, "game", "bob", "pw"), kTSNoError);
        record = HashInitialize(HASH_EXTENDED, "NAME=Table PLAYERS=3");
        ASSERT_NE(record, nullptr);
    }
    bool Connected() {
        return TickleUntil(c, [&] { return MorlixGetStatus(c, nullptr, nullptr) == 3; });
    }
    // Waits for the n-th text the server receives and returns it.
    std::string Nth(TrackerDouble& t, size_t n) {
        // Counts from 1, so the first insert after HELLO is Nth(t, 2). A message that does not
        // come gives an empty string, which fails the caller's comparison instead of indexing past
        // the end.
        if (!t.WaitFor(n)) return "";
        return t.Received()[n - 1];
    }
    void Answer(TrackerDouble& t, const std::string& command, const std::string& cxid, const std::string& result = "",
                bool tcp = false) {
        // An empty result sends a bare RESULT, which accepts the request; a text such as "Full"
        // refuses it. The leading MORLIX goes only into UDP answers.
        Message m = {{"RESULT", result.empty() ? "" : "=", result}, {command, "", ""}, {"CXID", "=", cxid}};
        if (!tcp) m.insert(m.begin(), {"MORLIX", "", ""});
        t.Push(m);
    }
    MorlixConnection* c = nullptr;
    Hash* record = nullptr;
    std::vector<Event> events;
};

TEST_F(TrackerChannel, IdsSkipChannelsInUse) {
    TrackerDouble t;
    Make(t);
    ASSERT_EQ(MorlixInsertBegin(c, 1000, kMorlixRecordHost, record), kTSNoError);
    ASSERT_EQ(MorlixInsertBegin(c, 1001, kMorlixRecordHost, record), kTSNoError);
    uint32_t id = 0;
    // Both 1000 and 1001 were taken by inserts that named their own ids, so the first free id is
    // 1002.
    ASSERT_EQ(MorlixChannelOpen(c, &id), kTSNoError);
    EXPECT_EQ(id, 1002u);
    ASSERT_EQ(MorlixChannelOpen(c, &id), kTSNoError);
    EXPECT_EQ(id, 1003u);
    // Opening only hands out an id. With no insert on 1003 there is no channel to close yet.
    EXPECT_EQ(MorlixChannelClose(c, 1003), kTSErrNotFound);
    EXPECT_EQ(MorlixInsertBegin(c, 1004, 3, record), kTSErrParam);
}

TEST_F(TrackerChannel, InsertAcknowledged) {
    TrackerDouble t;
    Make(t);
    ASSERT_TRUE(Connected());
    ASSERT_EQ(MorlixInsertBegin(c, 1001, kMorlixRecordHost, record), kTSNoError);
    // The CXID is the channel id and a sequence number that starts at 1. The kind "game" given to
    // Make arrives as $KIND=GAME, and 77 is the host number from the answer to HELLO.
    EXPECT_EQ(Nth(t, 2), "MORLIX INSERT=HOST CXID=\"1001/1\" HOSTID=77 $KIND=GAME NAME=Table PLAYERS=3 ");
    EXPECT_FALSE(MorlixInsertCheck(c, 1001));
    // An answer to an older request of the channel is ignored.
    Answer(t, "INSERT", "1001/0");
    Answer(t, "INSERT", "1001/1");
    ASSERT_TRUE(TickleUntil(c, [&] { return MorlixInsertCheck(c, 1001); }));
    EXPECT_EQ(events, (std::vector<Event>{{0, 1}, {1001, 2}}));
    // A repeat of the last answer finds nothing outstanding.
    Answer(t, "INSERT", "1001/1");
    Advance(0);
    // About 100 ms of tickling gives a wrongly accepted repeat time to show up as a third event.
    for (int i = 0; i < 50; ++i) MorlixTickle(c), SysSleepMicroseconds(2000);
    EXPECT_EQ(events.size(), 2u);
    // A second insert on the id replaces the record without CANCEL, with the next CXID.
    HashInsert(record, "$KIND", "other");
    ASSERT_EQ(MorlixInsertBegin(c, 1001, kMorlixRecordScore, record), kTSNoError);
    // A $KIND in the record wins over the connection's own kind.
    EXPECT_EQ(Nth(t, 3), "MORLIX INSERT=SCORE CXID=\"1001/2\" HOSTID=77 $KIND=OTHER NAME=Table PLAYERS=3 ");
    EXPECT_EQ(t.Count("CANCEL"), 0);
}

TEST_F(TrackerChannel, CloseCancelsWithTheNextSequence) {
    TrackerDouble t;
    Make(t);
    ASSERT_TRUE(Connected());
    ASSERT_EQ(MorlixInsertBegin(c, 1001, kMorlixRecordHost, record), kTSNoError);
    ASSERT_EQ(MorlixChannelClose(c, 1001), kTSNoError);
    // The third message, after HELLO and INSERT. The insert used 1001/1, so CANCEL takes 1001/2.
    EXPECT_EQ(Nth(t, 3), "MORLIX CANCEL CXID=1001/2 HOSTID=77");
    EXPECT_EQ(MorlixChannelClose(c, 1001), kTSErrNotFound);
    Answer(t, "CANCEL", "1001/2");  // finds no channel
    for (int i = 0; i < 50; ++i) MorlixTickle(c), SysSleepMicroseconds(2000);
    EXPECT_EQ(events, (std::vector<Event>{{0, 1}}));
}

TEST_F(TrackerChannel, OfflineCloseSendsNothingAndHeldRequestGoesAfterHello) {
    TrackerDouble t;
    Make(t);
    ASSERT_EQ(MorlixInsertBegin(c, 1000, kMorlixRecordData, record), kTSNoError);
    ASSERT_EQ(MorlixInsertBegin(c, 1001, kMorlixRecordData, record), kTSNoError);
    ASSERT_EQ(MorlixChannelClose(c, 1001), kTSNoError);  // not connected: no CANCEL
    // With 1001 gone, the head of the list is channel 1000, whose insert is still held back.
    EXPECT_EQ(c->channels->sendTime, kMorlixSendOnceConnected);
    ASSERT_TRUE(Connected());
    EXPECT_EQ(Nth(t, 2), "MORLIX INSERT=DATA CXID=\"1000/1\" $KIND=GAME NAME=Table PLAYERS=3 ");
    EXPECT_EQ(t.Count("CANCEL"), 0);
}

TEST_F(TrackerChannel, AnotherKindIsClosed) {
    TrackerDouble t;
    Make(t);
    ASSERT_NE(_MorlixChannelMake(c, kMorlixChannelMatch, 1000), nullptr);
    // An insert on an id held by another kind of channel fails and also removes that channel.
    EXPECT_EQ(MorlixInsertBegin(c, 1000, kMorlixRecordHost, record), kTSErrState);
    EXPECT_EQ(_MorlixChannelFind(c, 1000), nullptr);
}

TEST_F(TrackerChannel, RetryTimingOverUdp) {
    TrackerDouble t;
    SysClockSetTest(true);
    Make(t);
    ASSERT_TRUE(Connected());
    t.Lock(), t.faults().drop = 1001;
    ASSERT_EQ(MorlixInsertBegin(c, 1001, kMorlixRecordHost, record), kTSNoError);
    ASSERT_TRUE(t.WaitFor(2));
    // Resends after more than 3, 4, 5, 6, 7 s; offline after more than 8 s since the fifth.
    std::vector<uint32_t> gaps;
    uint32_t waited = 0;
    // This pointer is read after the tickle that takes the connection offline, so the channel has
    // to survive that.
    MorlixChannel* ch = c->channels;
    for (int s = 0; s < 60 && MorlixGetStatus(c, nullptr, nullptr) == 3; ++s) {
        const uint32_t sent = ch->sendTime;
        Advance(1);
        ++waited;
        c->lastReceived = TimerGetElapsedSeconds();  // keep the silence rule out of it
        MorlixTickle(c);
        // Going offline changes sendTime as well. The status check keeps that from being counted
        // as a resend, so waited still holds the final 9.
        if (ch->sendTime != sent && MorlixGetStatus(c, nullptr, nullptr) == 3) {
            gaps.push_back(waited);
            waited = 0;
        }
    }
    // Messages the double drops are still recorded: HELLO, the first INSERT and five resends make
    // 7.
    ASSERT_TRUE(t.WaitFor(7));
    EXPECT_EQ(t.Count("INSERT"), 6);
    // The clock moves in whole seconds, so "more than 3" is first true at 4. The gaps add up to 30
    // s, and 9 more end it at 39, within the loop's 60.
    EXPECT_EQ(gaps, (std::vector<uint32_t>{4, 5, 6, 7, 8}));
    EXPECT_EQ(waited, 9u);
    EXPECT_EQ(MorlixGetStatus(c, nullptr, nullptr), 0);
    // The channel keeps its request for the next connection, sent once HELLO is accepted.
    EXPECT_EQ(c->channels->sendTime, kMorlixSendOnceConnected);
    t.Lock(), t.faults().drop = 0;
    // The shortest reconnect interval is 10 s and has to be exceeded, so 11 is the first whole
    // second that will do.
    Advance(11);
    ASSERT_TRUE(Connected());
    ASSERT_TRUE(TickleUntil(c, [&] { return t.Count("INSERT") == 7; }));
    EXPECT_EQ(MorlixGetStatus(c, nullptr, nullptr), 3);  // the old retries do not end it again
}

TEST_F(TrackerChannel, TcpNeverResendsAndRefusalEmptiesTheInsert) {
    TrackerDouble t(true);
    SysClockSetTest(true);
    Make(t, true);
    ASSERT_TRUE(Connected());
    ASSERT_EQ(MorlixInsertBegin(c, 1001, kMorlixRecordHost, record), kTSNoError);
    EXPECT_EQ(Nth(t, 2), "INSERT=HOST CXID=\"1001/1\" $KIND=GAME NAME=Table PLAYERS=3 ");
    // 20 s is well past the 4 s at which UDP would first resend.
    for (int s = 0; s < 20; ++s) {
        Advance(1);
        c->lastReceived = TimerGetElapsedSeconds();
        MorlixTickle(c);
    }
    EXPECT_EQ(t.Count("INSERT"), 1);
    Answer(t, "INSERT", "1001/1", "Full", true);
    // A refusal also counts as the answer, so the check turns true, but the channel is left
    // without its record while the connection stays up.
    ASSERT_TRUE(TickleUntil(c, [&] { return MorlixInsertCheck(c, 1001); }));
    EXPECT_EQ(c->channels->record, nullptr);
    EXPECT_EQ(MorlixGetStatus(c, nullptr, nullptr), 3);
}

TEST_F(TrackerChannel, RefusedHelloClosesChannels) {
    TrackerDouble t;
    // Set before Make, so that the very first HELLO is refused.
    t.Lock(), t.faults().helloResult = "Bad password";
    Make(t);
    ASSERT_EQ(MorlixInsertBegin(c, 1000, kMorlixRecordHost, record), kTSNoError);
    ASSERT_TRUE(TickleUntil(c, [&] { return MorlixGetStatus(c, nullptr, nullptr) == 1; }));
    EXPECT_EQ(c->channels, nullptr);
}

}  // namespace
