/*
 * Exercises the life of a tracker connection against a TrackerDouble server, over UDP and TCP:
 * HELLO, keep-alive, going offline, reconnecting, disposal and an endpoint shared with a session.
 * MorlixTickle drives the connection, and the tests read its progress from MorlixGetStatus: 2
 * while connecting, 3 when up, 0 when offline and 1 when refused for good. Timing tests switch to
 * the test clock and step it with Advance, checking the last second at which nothing happens and
 * then the next one. Faults set on the double make it drop messages or answer with errors.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys_clock.h"
#include "platform/sys_memory.h"
#include "tessera/internal/session.h"
#include "tessera/internal/tracker.h"
#include "tracker/lent_endpoint.h"
#include "tracker/tracker_double.h"
#include "tracker/tracker_steps.h"

namespace {

using trackertest::TrackerDouble;

struct Events {
    // Event 1 reports that the connection came up and 0 that it was lost or refused, in order of
    // arrival.
    std::vector<uint32_t> seen;
};

// The NAT kind's event 9 (HELLO's answer raises the kind) has its own tests.
void Record(MorlixConnection*, uintptr_t refCon, uint32_t, uint32_t event) {
    if (event != 9) reinterpret_cast<Events*>(refCon)->seen.push_back(event);
}

class TrackerConnection : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(_MorlixOpen(), kTSNoError); }
    void TearDown() override {
        // A test that disposes the connection itself must set c to null, or it would be disposed a
        // second time here.
        if (c) MorlixDispose(c, 0);
        SysClockSetTest(false);
    }
    // Null or empty texts are allowed for kind, user and pass; HELLO then leaves the field out.
    // The tcp flag has to agree with the double's.
    void Make(TrackerDouble& t, bool tcp = false, const char* kind = "GAME", const char* user = "bob",
              const char* pass = "s3cret x") {
        Address where = t.Where();
        ASSERT_EQ(MorlixCreate(&c, uintptr_t(&events), Record, &where, tcp, kind, user, pass), kTSNoError);
    }
    bool Connected() {
        return TickleUntil(c, [&] { return MorlixGetStatus(c, nullptr, nullptr) == 3; });
    }
    MorlixConnection* c = nullptr;
    Events events;
};

TEST_F(TrackerConnection, HelloOverUdpAndTcp) {
    for (bool tcp : {false, true}) {
        TrackerDouble t(tcp);
        Make(t, tcp);
        ASSERT_TRUE(Connected());
        ASSERT_TRUE(t.WaitFor(1));
        // The password is quoted because it contains a space; the plain words go unquoted.
        EXPECT_EQ(t.Received()[0], "MORLIX HELLO $KIND=GAME $USER=bob $PASS=\"s3cret x\" ");
        char motd[256];
        EXPECT_EQ(MorlixGetStatus(c, motd, nullptr), 3);
        EXPECT_STREQ(motd, "Welcome");
        EXPECT_EQ(c->hostNumber, 77u);
        EXPECT_EQ(events.seen, std::vector<uint32_t>{1});
        char text[kAddressTextSize];
        AddressTranscribe(&c->publicAddress, text);
        // Calling rfind with position 0 tests for a prefix. The port is whatever the system
        // picked, so only the address part is compared.
        EXPECT_EQ(std::string(text).rfind("127.0.0.1:", 0), 0u);
        // A second argument of 1 says goodbye to the server first; 0 leaves without a word.
        MorlixDispose(c, 1);
        c = nullptr;
        ASSERT_TRUE(t.WaitFor(2));
        EXPECT_EQ(t.Received()[1], "MORLIX GOODBYE HOSTID=77");
        // The TCP round expects a single event again, so those of the UDP round have to go.
        events.seen.clear();
    }
}

TEST_F(TrackerConnection, HelloLeavesOutEmptyFields) {
    TrackerDouble t;
    // Mixes null and empty on purpose: both count as not given.
    Make(t, false, nullptr, "", nullptr);
    ASSERT_TRUE(Connected());
    EXPECT_EQ(t.Received()[0], "MORLIX HELLO ");
}

TEST_F(TrackerConnection, NoServerGivesNotFound) {
    MorlixSetDefaultServer(nullptr);
    // The environment is the other source of a default server, so both must be cleared before the
    // lookup can fail.
    unsetenv("TESSERA_TRACKER_SERVER");
    EXPECT_EQ(MorlixCreate(&c, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr), kTSErrNotFound);
    EXPECT_EQ(c, nullptr);
    // An address composed as empty counts the same as passing none.
    Address empty;
    AddressComposeEmpty(&empty);
    EXPECT_EQ(MorlixCreate(&c, 0, nullptr, &empty, 1, nullptr, nullptr, nullptr), kTSErrNotFound);
}

TEST_F(TrackerConnection, DefaultServerFromSetting) {
    TrackerDouble t;
    const std::string name = "127.0.0.1:" + std::to_string(t.Port());
    MorlixSetDefaultServer(name.c_str());
    ASSERT_EQ(MorlixCreate(&c, 0, nullptr, nullptr, 0, "G", nullptr, nullptr), kTSNoError);
    // Cleared before the connection is up, yet it still connects: the server was settled at
    // creation. This also keeps the setting from reaching later tests.
    MorlixSetDefaultServer(nullptr);
    EXPECT_TRUE(Connected());
}

TEST_F(TrackerConnection, GracelessDisposeSendsNothing) {
    TrackerDouble t;
    Make(t);
    ASSERT_TRUE(Connected());
    MorlixDispose(c, 0);
    c = nullptr;
    EXPECT_FALSE(t.WaitFor(2, 1));
    // Disposal unlinks the connection, and it was the only one on the list.
    EXPECT_EQ(gMorlixList, nullptr);
}

// In seconds after the first HELLO: nothing at 5, the resend at 6, still trying at 10, offline at
// 11. Each HELLO gets more than 5 s before the connection gives up on it, the resend counting from
// second 6 exclusive of 10.
TEST_F(TrackerConnection, HelloResentThenOffline) {
    TrackerDouble t;
    t.Lock(), t.faults().drop = 100;
    SysClockSetTest(true);
    Make(t);
    MorlixTickle(c);
    ASSERT_TRUE(t.WaitFor(1));
    Advance(5);
    MorlixTickle(c);
    EXPECT_EQ(MorlixGetStatus(c, nullptr, nullptr), 2);
    EXPECT_FALSE(t.WaitFor(2, 1));  // 5 s is not more than 5 s
    Advance(1);
    MorlixTickle(c);
    EXPECT_TRUE(t.WaitFor(2));
    Advance(4);
    MorlixTickle(c);
    EXPECT_EQ(MorlixGetStatus(c, nullptr, nullptr), 2);
    Advance(1);
    MorlixTickle(c);
    EXPECT_EQ(MorlixGetStatus(c, nullptr, nullptr), 0);
    // Event 0 comes without a 1 before it, since the connection was never up.
    EXPECT_EQ(events.seen, std::vector<uint32_t>{0});
    // Never heard: the toolkit's running time is the age, and the attempt waits for more
    // than the interval that age selects.
    const uint32_t offline = TimerGetElapsedSeconds();
    // The interval is looked up afresh each second because it grows with the age. The largest is
    // 3600 s, so 4000 steps are enough to reach the next attempt.
    for (int i = 0; i < 4000 && MorlixGetStatus(c, nullptr, nullptr) == 0; ++i) {
        const uint32_t now = TimerGetElapsedSeconds();
        EXPECT_FALSE(now - offline > _MorlixReconnectInterval(now)) << now;
        Advance(1);
        MorlixTickle(c);
    }
    const uint32_t now = TimerGetElapsedSeconds();
    EXPECT_GT(now - offline, _MorlixReconnectInterval(now));
    EXPECT_EQ(MorlixGetStatus(c, nullptr, nullptr), 2);
    MorlixTickle(c);  // HELLO goes at the next tickle
    EXPECT_TRUE(t.WaitFor(3));
}

// The rows sit on both sides of each step: an age of 14 s still gives 10, while 15 already gives
// 30. The last row checks that the largest age stays on the longest interval.
TEST(ConnectionSchedule, ReconnectTable) {
    const struct {
        uint32_t age, interval;
    } rows[] = {{0, 10},     {14, 10},     {15, 30},     {59, 30},     {60, 60},    {599, 60},
                {600, 180},  {1799, 180},  {1800, 360},  {3599, 360},  {3600, 900}, {86399, 900},
                {86400, 3600}, {0xFFFFFFFF, 3600}};
    for (const auto& r : rows) EXPECT_EQ(_MorlixReconnectInterval(r.age), r.interval) << r.age;
}

TEST_F(TrackerConnection, PingAfterSilenceOfflineAt131) {
    TrackerDouble t;
    SysClockSetTest(true);
    Make(t);
    ASSERT_TRUE(Connected());
    // Exactly 30 s of silence is not enough for a PING; the 31st second triggers it.
    Advance(30);
    MorlixTickle(c);
    EXPECT_FALSE(t.WaitFor(2, 1));
    Advance(1);
    MorlixTickle(c);
    ASSERT_TRUE(t.WaitFor(2));
    EXPECT_EQ(t.Received()[1], "MORLIX PING HOSTID=77");
    // The answer refreshes the arrival; with the server gone silent, offline at 131 s.
    ASSERT_TRUE(TickleUntil(c, [&] { return c->lastReceived == TimerGetElapsedSeconds(); }));
    t.Lock(), t.faults().drop = 100;
    Advance(130);
    c->lastSent = TimerGetElapsedSeconds();  // no PING in the way
    MorlixTickle(c);
    EXPECT_EQ(MorlixGetStatus(c, nullptr, nullptr), 3);
    Advance(1);
    MorlixTickle(c);
    EXPECT_EQ(MorlixGetStatus(c, nullptr, nullptr), 0);
    EXPECT_EQ(events.seen, (std::vector<uint32_t>{1, 0}));
}

TEST_F(TrackerConnection, ResultTextTakesUdpOffline) {
    TrackerDouble t;
    t.Lock(), t.faults().pingResult = "Unknown host";
    SysClockSetTest(true);
    Make(t);
    ASSERT_TRUE(Connected());
    // Enough silence to make the connection send a PING, which the double answers with the error
    // text.
    Advance(31);
    ASSERT_TRUE(TickleUntil(c, [&] { return MorlixGetStatus(c, nullptr, nullptr) == 0; }));
}

TEST_F(TrackerConnection, ResultTextKeepsTcpUp) {
    TrackerDouble t(true);
    t.Lock(), t.faults().pingResult = "Unknown host";
    SysClockSetTest(true);
    Make(t, true);
    ASSERT_TRUE(Connected());
    Advance(31);
    MorlixTickle(c);
    ASSERT_TRUE(t.WaitFor(2));
    // Proves that the error answer has been taken in. Without this wait, status 3 could merely
    // mean that it had not arrived yet.
    ASSERT_TRUE(TickleUntil(c, [&] { return c->lastReceived == TimerGetElapsedSeconds(); }));
    EXPECT_EQ(MorlixGetStatus(c, nullptr, nullptr), 3);
}

TEST_F(TrackerConnection, RefusedHelloIsFinal) {
    TrackerDouble t;
    t.Lock(), t.faults().helloResult = "Bad password";
    Make(t);
    // Status 1 differs from the offline 0: no new attempt follows, and ticking reports the
    // refusal.
    ASSERT_TRUE(TickleUntil(c, [&] { return MorlixGetStatus(c, nullptr, nullptr) == 1; }));
    EXPECT_EQ(MorlixTickle(c), kNetErrRefused);
    EXPECT_EQ(events.seen, std::vector<uint32_t>{0});
}

TEST_F(TrackerConnection, NewInstanceReconnectsAtOnce) {
    TrackerDouble t;
    SysClockSetTest(true);
    Make(t);
    ASSERT_TRUE(Connected());
    // The next PING's answer names another instance, which tells the connection that the server it
    // greeted is gone.
    t.Lock(), t.faults().instance = "two";
    Advance(31);
    ASSERT_TRUE(TickleUntil(c, [&] { return events.seen.size() >= 2; }));
    EXPECT_EQ(events.seen, (std::vector<uint32_t>{1, 0}));
    // The clock is not advanced here, so this would fail if the usual reconnect interval applied.
    ASSERT_TRUE(Connected());  // the next tickle reconnects, HELLO is answered
    EXPECT_STREQ(c->instance, "two");
}

TEST_F(TrackerConnection, ServerRequestsAreAnswered) {
    TrackerDouble t;
    Make(t);
    ASSERT_TRUE(Connected());
    // Three requests: a PING whose extra field must be echoed, one with no command, and one with
    // an unknown command and no leading MORLIX. Their answers follow HELLO as messages 2 to 4.
    t.Push({{"MORLIX", "", ""}, {"PING", "", ""}, {"X", "=", "1"}});
    t.Push({{"MORLIX", "", ""}});
    t.Push({{"WHAT", "", ""}});
    ASSERT_TRUE(TickleUntil(c, [&] { return t.Received().size() >= 4; }));
    auto r = t.Received();
    EXPECT_EQ(r[1], "MORLIX RESULT PING X=1 ");
    EXPECT_EQ(r[2], "MORLIX RESULT=\"Unexpected or invalid request\" ");
    EXPECT_EQ(r[3], "MORLIX RESULT=\"Unexpected or invalid request\" WHAT ");
}

TEST_F(TrackerConnection, ForeignSourcesCannotInject) {
    TrackerDouble t;
    Make(t);
    ASSERT_TRUE(Connected());
    Address other;
    AddressComposeTCPIP(&other, htons(t.Port()), htonl(0x7F000003));
    // A probe result is accepted from other hosts, so this one tries to carry a fatal PING result
    // and a PING request in with it on further lines.
    const std::string probe = "MORLIX RESULT PROBE\nMORLIX RESULT='gone' PING\nMORLIX PING";
    EXPECT_EQ(MorlixRawPacket(c, probe.data(), uint32_t(probe.size()), &other), kTSNoError);
    const std::string plain = "MORLIX RESULT='gone' PING";
    EXPECT_EQ(MorlixRawPacket(c, plain.data(), uint32_t(plain.size()), &other), kTSNoError);
    EXPECT_EQ(MorlixGetStatus(c, nullptr, nullptr), 3);
    EXPECT_FALSE(t.WaitFor(2, 1));  // the PING was not answered either
    // The same from the server is heard.
    Address server = t.Where();
    // The very text that was ignored above takes the connection down when it comes from the
    // server, so it was the source that made the difference.
    EXPECT_EQ(MorlixRawPacket(c, plain.data(), uint32_t(plain.size()), &server), kTSNoError);
    EXPECT_EQ(MorlixGetStatus(c, nullptr, nullptr), 0);
}

// The strings are built with explicit lengths because they contain zero bytes, at which a plain C
// string would end. Each one gets its own server and connection, as the first ends the connection
// it is sent to.
TEST_F(TrackerConnection, BadPiecesTakeTcpOffline) {
    // A block of a reserved type, and a piece longer than a receive element.
    for (const std::string& garbage : {std::string("\x00\x05\xFF\xFF\xFF\xFF\xFF", 7),
                                       std::string("\x20\x00", 2) + std::string(5000, 'x')}) {
        TrackerDouble t(true);
        Make(t, true);
        ASSERT_TRUE(Connected());
        t.PushRaw(garbage);
        EXPECT_TRUE(TickleUntil(c, [&] { return MorlixGetStatus(c, nullptr, nullptr) == 0; }));
        MorlixDispose(c, 0);
        c = nullptr;
    }
}

TEST_F(TrackerConnection, HangupTakesTcpOffline) {
    TrackerDouble t(true);
    Make(t, true);
    ASSERT_TRUE(Connected());
    t.Hangup();
    EXPECT_TRUE(TickleUntil(c, [&] { return MorlixGetStatus(c, nullptr, nullptr) == 0; }));
}

TEST_F(TrackerConnection, TcpRefusedConnectGoesOffline) {
    Address closed;
    {
        TrackerDouble t(true);
        closed = t.Where();
    }  // the listener is gone: the connect is refused
    ASSERT_EQ(MorlixCreate(&c, uintptr_t(&events), Record, &closed, 1, nullptr, nullptr, nullptr), kTSNoError);
    EXPECT_TRUE(TickleUntil(c, [&] { return MorlixGetStatus(c, nullptr, nullptr) == 0; }));
    // A refused connect is reported as event 0, the same as a lost connection.
    EXPECT_EQ(events.seen, std::vector<uint32_t>{0});
}

TEST_F(TrackerConnection, LateHelloAnswerIsIgnored) {
    TrackerDouble t;
    Make(t);
    ASSERT_TRUE(Connected());
    Address server = t.Where();
    // A well-formed acceptance, but nothing is waiting for it any more, so neither the host number
    // nor the greeting may change.
    const std::string again = "MORLIX RESULT HELLO $HOSTID=5 $MOTD=Other";
    EXPECT_EQ(MorlixRawPacket(c, again.data(), uint32_t(again.size()), &server), kTSNoError);
    EXPECT_EQ(c->hostNumber, 77u);
    EXPECT_STREQ(c->motd, "Welcome");
}

// The refCon points to the TSError that receives the result of the nested call.
void TickleFromProc(MorlixConnection* c, uintptr_t refCon, uint32_t, uint32_t) {
    *reinterpret_cast<TSError*>(refCon) = MorlixTickle(c);
}

TEST_F(TrackerConnection, TickleInsideTheProcedureReturnsAtOnce) {
    TrackerDouble t;
    // Starts at 1 so that the final check also fails if the procedure was never called.
    TSError nested = 1;
    Address where = t.Where();
    ASSERT_EQ(MorlixCreate(&c, uintptr_t(&nested), TickleFromProc, &where, 0, nullptr, nullptr, nullptr),
              kTSNoError);
    ASSERT_TRUE(Connected());
    EXPECT_EQ(nested, kTSNoError);
}

TEST_F(TrackerConnection, ServerClockShiftsTime) {
    TrackerDouble t;
    t.Lock(), t.faults().time = TimerGetLocalSeconds() - 3600;
    Make(t);
    ASSERT_TRUE(Connected());
    // The offset is local time minus server time, so a server one hour behind gives +3600. The
    // tolerance covers seconds that pass during the exchange.
    EXPECT_NEAR(c->clockOffset, 3600, 5);
}

TEST_F(TrackerConnection, TooLongIsRefusedUnsent) {
    TrackerDouble t;
    Make(t);
    ASSERT_TRUE(Connected());
    std::string big(4000, 'A');
    // Since 7919 leaves 15 when divided by 26, the text steps through the alphabet 15 letters at a
    // time: A, P, E, T and so on, using all 26 before it repeats.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char('A' + (i * 7919) % 26);
    Indirect text = IndirectInitialize(big.data(), uint32_t(big.size()));
    EXPECT_EQ(_MorlixSendIndirect(c, text), kTSErrParam);
    // The text still belongs to the caller after a refused send.
    IndirectDeallocate(text);
    EXPECT_EQ(MorlixGetStatus(c, nullptr, nullptr), 3);
}

TEST_F(TrackerConnection, SendFailuresAndSilence) {
    TrackerDouble t;
    SysClockSetTest(true);
    Make(t);
    ASSERT_TRUE(Connected());
    Address server = t.Where();
    // Returns 1 when the address is that of a connection's server and 0 for a stranger, as the
    // call with the other address shows. Repeating the report is harmless.
    EXPECT_EQ(MorlixSendFailed(nullptr, &server), 1);
    EXPECT_EQ(MorlixSendFailed(nullptr, &server), 1);
    Address other;
    AddressComposeTCPIP(&other, 1, htonl(0x7F000001));
    EXPECT_EQ(MorlixSendFailed(nullptr, &other), 0);
    Advance(3);
    // Pretends something was just sent, to keep a PING out of the exchange.
    c->lastSent = TimerGetElapsedSeconds();
    MorlixTickle(c);
    EXPECT_EQ(MorlixGetStatus(c, nullptr, nullptr), 3);
    // After a failed send, more than 3 s of silence is enough to go offline, instead of the usual
    // 130.
    Advance(1);
    MorlixTickle(c);
    EXPECT_EQ(MorlixGetStatus(c, nullptr, nullptr), 0);
}

// Makes the first allocation fail, then the second and so on, until creation gets through. Each
// failure has to give the memory error, a null connection and an empty list, so nothing half-built
// stays linked.
TEST_F(TrackerConnection, EveryAllocationFailing) {
    TrackerDouble t;
    Address where = t.Where();
    for (bool tcp : {false, true}) {
        for (uint32_t n = 1; n < 200; ++n) {
            SysMemoryFailAfter(n);
            MorlixConnection* made = nullptr;
            TSError err = MorlixCreate(&made, 0, nullptr, &where, tcp, "K", "U", "P");
            // Turns the failure off before the result is used, so that it cannot strike during
            // disposal.
            SysMemoryFailAfter(0);
            if (err == kTSNoError) {
                MorlixDispose(made, 0);
                break;
            }
            EXPECT_EQ(err, kTSErrMemory) << n;
            EXPECT_EQ(made, nullptr);
            EXPECT_EQ(gMorlixList, nullptr);
        }
    }
}

}  // namespace

namespace {

TEST_F(TrackerConnection, SharedEndpoint) {
    TrackerDouble t;
    LentEndpoint lent;
    Address where = t.Where();
    // Sharing needs an endpoint; without one the call fails on its parameters.
    EXPECT_EQ(MorlixCreateShared(&c, 0, nullptr, nullptr, &where, "G", nullptr, nullptr), kTSErrParam);
    ASSERT_EQ(MorlixCreateShared(&c, uintptr_t(&events), Record, lent.endpoint, &where, "G", nullptr, nullptr),
              kTSNoError);
    ASSERT_TRUE(Connected());
    // On a shared endpoint HELLO also asks for a UDP probe. User and password are null and left
    // out.
    EXPECT_EQ(t.Received()[0], "MORLIX HELLO PROBE=UDP $KIND=G ");
    EXPECT_TRUE(_MorlixSharedEndpoint(lent.endpoint));
    ASSERT_NE(gMorlixSharedProc, nullptr);  // the session asks it when it leaves
    EXPECT_EQ(gMorlixSharedProc(lent.endpoint), 1);
    // Then two plain probes to the probe server, whose answers the tracker takes.
    ASSERT_TRUE(TickleUntil(c, [&] { return t.Count("PROBE") == 2; }));
    EXPECT_EQ(t.Received()[1], "MORLIX PROBE=UDP SIMPLE");
    EXPECT_EQ(MorlixGetStatus(c, nullptr, nullptr), 3);
    // The notice is taken up by the next tickle, which leaves gMorlixAliasRef null.
    _MorlixAliasNotify(lent.endpoint);
    MorlixTickle(c);
    EXPECT_EQ(gMorlixAliasRef, nullptr);
    // A datagram from another host is left to the session.
    Address other;
    AddressComposeTCPIP(&other, htons(4000), htonl(0x7F000003));
    SystemEnterInterrupt();
    // False hands the datagram back to the session and true keeps it for the tracker. A probe
    // result is kept even from a strange host; 19 is the length of its text.
    EXPECT_FALSE(gMorlixPacketProc(lent.endpoint, "hello", 5, &other));
    EXPECT_TRUE(gMorlixPacketProc(lent.endpoint, "MORLIX RESULT PROBE", 19, &other));
    SystemLeaveInterrupt();
    MorlixDispose(c, 1);
    c = nullptr;
    ASSERT_TRUE(t.WaitFor(4));
    EXPECT_EQ(t.Received()[3], "MORLIX GOODBYE HOSTID=77");
    EXPECT_FALSE(_MorlixSharedEndpoint(lent.endpoint));
    EXPECT_EQ(EndpointGetStatus(lent.endpoint), kEndpointStatusOpen);  // still the session's
    // Elements may still be on their way back after disposal, so this polls for up to 2 s until
    // all 16 lent ones are in the queue.
    for (int i = 0; i < 400 && QueueGetCount(&lent.free) < 16; ++i) SysSleepMicroseconds(5000);
    EXPECT_EQ(QueueGetCount(&lent.free), 16u);  // every element came back
}

}  // namespace

namespace {

TEST_F(TrackerConnection, RawPiecesOverTcp) {
    TrackerDouble t(true);
    Make(t, true);
    ASSERT_TRUE(Connected());
    // A piece of a stream the server never started does not decode: offline.
    const std::string piece("\x00\x03\xFF\xFF\xFF", 5);
    Address server = t.Where();
    EXPECT_EQ(MorlixRawPacket(c, piece.data(), uint32_t(piece.size()), &server), kTSErrState);
    EXPECT_EQ(MorlixGetStatus(c, nullptr, nullptr), 0);
}

}  // namespace
