/*
 * Runs searches of a MorlixConnection against a TrackerDouble. The fixture connects and starts a
 * search on channel 1001; a test then pushes the count and the records as the server would, and
 * checks which LOOKUP requests follow and which events are reported. The server answers on its own
 * thread, so tests tickle the client until a condition holds. The delays between requests run on a
 * test clock that is moved by hand.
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

// The refCon is the address of the fixture's events vector. In these tests 3 reports the count, 4
// each record found, 5 the end of the search and 6 a notification.
void Record(MorlixConnection*, uintptr_t refCon, uint32_t, uint32_t event) {
    reinterpret_cast<std::vector<uint32_t>*>(refCon)->push_back(event);
}

// Tickles for a while so that what was pushed has surely been handled.
void Settle(MorlixConnection* c) {
    // 40 rounds of 2.5 ms give about a tenth of a second. It is used where the expected result is
    // that nothing happens, so there is no condition to wait for.
    for (int i = 0; i < 40; ++i) MorlixTickle(c), SysSleepMicroseconds(2500);
}

// Holds one connection, one server and one query. TearDown disposes the connection first, while
// the server and the events vector it reports to still exist; the server goes later, in the
// destructor.
class TrackerSearch : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(_MorlixOpen(), kTSNoError); }
    void TearDown() override {
        if (c) MorlixDispose(c, 0);
        HashDispose(query);
        SysClockSetTest(false);
    }
    // Returns once the server has seen two messages, HELLO and SEARCH, so Received()[1] is the
    // search. Events from connecting are cleared, which leaves only those of the search for the
    // tests to compare.
    void Start(bool tcp, const char* text = "NAME=Table", uint32_t flags = 0) {
        t = new TrackerDouble(tcp);
        this->tcp = tcp;
        // Set before MorlixCreate, so that the connection lives on the test clock from its start.
        SysClockSetTest(true);
        Address where = t->Where();
        ASSERT_EQ(MorlixCreate(&c, uintptr_t(&events), Record, &where, tcp, "game", "bob", "pw"), kTSNoError);
        ASSERT_TRUE(TickleUntil(c, [&] { return MorlixGetStatus(c, nullptr, nullptr) == 3; }));
        events.clear();
        query = HashInitialize(HASH_EXTENDED, text);
        ASSERT_EQ(MorlixSearchBegin(c, 1001, kMorlixRecordHost, flags, query), kTSNoError);
        ASSERT_TRUE(t->WaitFor(2));
    }
    // Leaves c and t null so that TearDown and the destructor skip them. The query is not released
    // here: a caller that starts again has to dispose it first, because Start overwrites the
    // pointer.
    void Stop() {
        MorlixDispose(c, 0);
        c = nullptr;
        delete t;
        t = nullptr;
    }
    ~TrackerSearch() override { delete t; }
    void Push(Message m) {
        // Messages over UDP open with MORLIX and those over TCP do not, as in the server's own
        // answers.
        if (!tcp) m.insert(m.begin(), {"MORLIX", "", ""});
        t->Push(m);
    }
    // In a CXID the part before the slash is the channel and the part after it tells its searches
    // apart: 1001/1 is the first search, 1001/2 the one after a restart.
    void Count(const std::string& count, const std::string& cxid = "1001/1") {
        Push({{"RESULT", "", ""}, {"SEARCH", "", ""}, {"CXID", "=", cxid}, {"$KIND", "=", "GAME"}, {"COUNT", "=", count}});
    }
    // The unique id is built from the record number, for example u14 for record 14, so a test can
    // tell which record landed at which index.
    void Found(uint32_t record, const std::string& cxid = "1001/1", const std::string& kind = "GAME") {
        Push({{"RESULT", "", ""}, {"LOOKUP", "", ""}, {"CXID", "=", cxid}, {"RECORD", "=", std::to_string(record)},
              {"$KIND", "=", kind}, {"$UNIQUEID", "=", "u" + std::to_string(record)}, {"NAME", "=", "x"}});
    }
    int32_t Received() {
        int32_t received = 0;
        MorlixSearchStatus(c, 1001, &received, nullptr, nullptr);
        return received;
    }
    // The records list of the last LOOKUP the server saw.
    std::string LastLookup() {
        std::string last;
        // Searching for RECORD finds both forms, RECORD=1 and RECORDS='1-6', and the result runs
        // to the end of the text. It is empty while no LOOKUP has arrived.
        for (const std::string& text : t->Received())
            if (text.find("LOOKUP") != std::string::npos) last = text.substr(text.find("RECORD"));
        return last;
    }
    // Tickles the client while waiting. WaitFor on the server does not, so it only suits messages
    // that are sent without further tickling.
    bool Answers(size_t n) {
        return TickleUntil(c, [&] { return t->Received().size() >= n; });
    }
    bool LookupIs(const std::string& list) {
        return TickleUntil(c, [&] { return LastLookup() == list; });
    }
    // A tick is a sixtieth of a second, so 16 ticks are about 267 ms and 180 are three seconds.
    // Multiplying before dividing keeps the fraction.
    void AdvanceTicks(uint32_t ticks) { SysClockAdvanceTest(uint64_t(ticks) * 1000000000ull / 60); }

    TrackerDouble* t = nullptr;
    bool tcp = false;
    MorlixConnection* c = nullptr;
    Hash* query = nullptr;
    std::vector<uint32_t> events;
};

// 14 records are asked for as 1-6, 7-12 and 13-14. The next page goes out only after the clock has
// moved on, here by 16 ticks.
TEST_F(TrackerSearch, PagesOfSixOverUdp) {
    Start(false);
    // The client adds LIMIT=100 because the query has no limit of its own; 77 is the host number
    // from the server's HELLO answer.
    EXPECT_EQ(t->Received()[1], "MORLIX SEARCH=HOST CXID=\"1001/1\" HOSTID=77 $KIND=GAME NAME=Table LIMIT=100 ");
    EXPECT_EQ(Received(), -1);
    Count("14");
    ASSERT_TRUE(LookupIs("RECORDS='1-6'"));
    EXPECT_EQ(t->Received().back(), "MORLIX LOOKUP CXID=1001/1 HOSTID=77 RECORDS='1-6'");
    EXPECT_EQ(events, std::vector<uint32_t>{3});
    for (uint32_t r = 1; r <= 6; ++r) Found(r);
    ASSERT_TRUE(TickleUntil(c, [&] { return Received() == 6; }));
    AdvanceTicks(16);
    ASSERT_TRUE(LookupIs("RECORDS='7-12'"));
    for (uint32_t r = 7; r <= 12; ++r) Found(r);
    ASSERT_TRUE(TickleUntil(c, [&] { return Received() == 12; }));
    AdvanceTicks(16);
    ASSERT_TRUE(LookupIs("RECORDS='13-14'"));
    Found(13), Found(14);
    ASSERT_TRUE(TickleUntil(c, [&] { return Received() == 14; }));
    EXPECT_EQ(events.back(), 5u);
    EXPECT_EQ(std::count(events.begin(), events.end(), 4u), 14);
    // Indexes count from 0 and records from 1, so index 13 holds record 14.
    const char* unique = HashLookup(MorlixSearchIndex(c, 1001, 13), "$UNIQUEID", nullptr);
    EXPECT_STREQ(unique, "u14");
    EXPECT_EQ(HashLookup(MorlixSearchIndex(c, 1001, 0), "RECORD", nullptr), nullptr);  // commands stripped
    // An index past the last record gives the connection's empty hash, while a channel that does
    // not exist gives null.
    EXPECT_EQ(MorlixSearchIndex(c, 1001, 14), c->emptyHash);
    EXPECT_EQ(MorlixSearchIndex(c, 1002, 0), nullptr);
}

// With 1-4 and 6 received, the next request starts at the first gap and again spans six records,
// 5-10, so record 6 is asked for twice.
TEST_F(TrackerSearch, MissingRecordIsAskedForAgain) {
    Start(false);
    Count("14");
    ASSERT_TRUE(LookupIs("RECORDS='1-6'"));
    for (uint32_t r : {1u, 2u, 3u, 4u, 6u}) Found(r);
    // Out of range, another kind, a stale CXID: all ignored.
    Found(0), Found(15), Found(5, "1001/1", "OTHER"), Found(5, "1001/0");
    ASSERT_TRUE(TickleUntil(c, [&] { return Received() == 5; }));
    // Five records may be counted before the ignored messages are handled, so the count is checked
    // again after they surely were.
    Settle(c);
    EXPECT_EQ(Received(), 5);
    const size_t sent = t->Received().size();
    AdvanceTicks(16);
    ASSERT_TRUE(LookupIs("RECORDS='5-10'"));
    // Slow answers: the next ask waits more than three seconds.
    AdvanceTicks(170);
    Settle(c);
    EXPECT_EQ(t->Received().size(), sent + 1);
    AdvanceTicks(12);
    ASSERT_TRUE(Answers(sent + 2));
}

// Over TCP the whole range goes out in one request. The count is cut to the limit: 100 by default,
// and at most 10000 even when the query asks for 20000. The count 5000000000 does not fit in 32
// bits and must still end at 100.
TEST_F(TrackerSearch, TcpAsksForAllAtOnceWithinTheLimit) {
    const struct {
        const char* count;
        const char* query;
        const char* list;
    } cases[] = {{"1", "NAME=Table", "RECORD=1"}, {"40", "NAME=Table", "RECORDS='1-40'"},
                 {"5000000000", "NAME=Table", "RECORDS='1-100'"}, {"50000", "LIMIT=20000", "RECORDS='1-10000'"}};
    for (const auto& k : cases) {
        Start(true, k.query);
        Count(k.count);
        ASSERT_TRUE(LookupIs(k.list)) << k.count;
        uint32_t total = 0;
        MorlixSearchStatus(c, 1001, nullptr, &total, nullptr);
        // The reported total has to match the end of the range requested. A single record is the
        // exception, since it is written RECORD=1 and not as a range.
        EXPECT_EQ("RECORDS='1-" + std::to_string(total) + "'" == k.list || total == 1, true) << k.count;
        HashDispose(query);
        query = nullptr;
        Stop();
    }
}

// A count-only search sends COUNT in place of LIMIT and ends right after the count, so events 3
// and 5 come with no 4 between them.
TEST_F(TrackerSearch, CountOnlyAndEmptyAnswers) {
    Start(false, "NAME=Table", kMorlixSearchCount);
    EXPECT_EQ(t->Received()[1], "MORLIX SEARCH=HOST CXID=\"1001/1\" HOSTID=77 $KIND=GAME NAME=Table COUNT ");
    Count("123456");
    ASSERT_TRUE(TickleUntil(c, [&] { return events.size() == 2; }));
    EXPECT_EQ(events, (std::vector<uint32_t>{3, 5}));
    // Starts at 9 so that the 0 checked below must have been written by the call.
    int32_t received = 9;
    uint32_t total = 0;
    EXPECT_NE(MorlixSearchStatus(c, 1001, &received, &total, nullptr), 0u);
    EXPECT_EQ(received, 0);
    EXPECT_EQ(total, 123456u);
    EXPECT_EQ(MorlixSearchIndex(c, 1001, 0), c->emptyHash);
    // A restart on the id with a LIMIT of its own gets none added; a count of 0 ends at once.
    HashDispose(query);
    query = HashInitialize(HASH_EXTENDED, "LIMIT=5");
    ASSERT_EQ(MorlixSearchBegin(c, 1001, kMorlixRecordScore, 0, query), kTSNoError);
    ASSERT_TRUE(t->WaitFor(3));
    EXPECT_EQ(t->Received()[2], "MORLIX SEARCH=SCORE CXID=\"1001/2\" HOSTID=77 $KIND=GAME LIMIT=5 ");
    events.clear();
    // The restart moved the CXID on to 1001/2; an answer still marked 1001/1 would be stale.
    Count("0", "1001/2");
    ASSERT_TRUE(TickleUntil(c, [&] { return events.size() == 2; }));
    EXPECT_EQ(events, (std::vector<uint32_t>{3, 5}));
    Settle(c);
    // Covers both searches: neither a count-only search nor a count of 0 may ask for records.
    EXPECT_EQ(t->Count("LOOKUP"), 0);
}

// A notification for an old search on an open channel is still acknowledged but raises no event.
// One for the current search does both.
TEST_F(TrackerSearch, NotifyAndCancel) {
    Start(false, "NAME=Table", kMorlixSearchNotify);
    EXPECT_EQ(t->Received()[1], "MORLIX SEARCH=HOST CXID=\"1001/1\" HOSTID=77 $KIND=GAME NAME=Table NOTIFY LIMIT=100 ");
    t->PushNotify("1001/0");
    ASSERT_TRUE(Answers(3));
    EXPECT_EQ(t->Received()[2], "MORLIX RESULT NOTIFY CXID=\"1001/0\" ");
    t->PushNotify("1001/1");
    ASSERT_TRUE(Answers(4));
    uint8_t notified = 0;
    // The comma operator calls for the status first and then yields notified, which that call has
    // just filled in.
    ASSERT_TRUE(TickleUntil(c, [&] { return MorlixSearchStatus(c, 1001, nullptr, nullptr, &notified), notified; }));
    EXPECT_EQ(events, std::vector<uint32_t>{6});
    t->PushNotify("1002/1");  // no such channel: not answered
    Settle(c);
    ASSERT_EQ(MorlixChannelClose(c, 1001), kTSNoError);
    ASSERT_TRUE(t->WaitFor(5));
    // Closing moves the number on once more, from 1 to 2. Being the fifth message, it also shows
    // that the notification for 1002 got no answer.
    EXPECT_EQ(t->Received()[4], "MORLIX CANCEL CXID=1001/2 HOSTID=77");
    Settle(c);
    EXPECT_EQ(t->Count("RESULT"), 2);
}

}  // namespace
