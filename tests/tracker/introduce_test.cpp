// Introductions: the server's MATCH and INVITE, this client's own requests, the way to a
// search record's host, and the procedure the session code calls before a rejoin.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tessera/internal/session.h"
#include "tracker/nat_fixture.h"

namespace {

using nattest::At;
using nattest::Event;
using nattest::Text;
using trackertest::Message;
using trackertest::TrackerDouble;

// Fixture for a connection that may also carry hand-made search channels. The test creates them
// itself through Records, so it keeps their pointers in searches and closes them itself, and each
// test starts with none.
class Introduce : public nattest::NatConnection {
protected:
    // The search channels are closed while the connection still exists, because the base TearDown
    // disposes it. The address hook is cleared last, so the networks one test sets do not reach
    // the next.
    void TearDown() override {
        for (MorlixChannel* ch : searches) {
            if (MorlixChannel* found = _MorlixChannelFind(c, ch->id)) _MorlixChannelClose(c, found, 0);
        }
        NatConnection::TearDown();
        SysNetSetHooks(nullptr, trackertest::NoRouter);
    }
    // A search channel holding records as if a LOOKUP had brought them.
    void Records(std::initializer_list<const char*> texts) {
        MorlixChannel* ch = _MorlixChannelMake(c, kMorlixChannelSearch, _MorlixChannelNextId(c));
        // The array has exactly one slot for each text, so the loop that fills it by total cannot
        // run past its end.
        ch->slots = static_cast<MorlixSearchSlot*>(MemoryAllocateClear(uint32_t(texts.size() * sizeof(MorlixSearchSlot))));
        for (const char* text : texts) ch->slots[ch->total++] = {HashInitialize(HASH_EXTENDED, text), 0};
        // All three counters agree, which makes the list look complete, with nothing still to
        // arrive.
        ch->count = ch->received = ch->total;
        searches.push_back(ch);
    }
    // The last text the server got that starts with the command (after "MORLIX").
    std::string Last(TrackerDouble& t, const std::string& command) {
        // Later matches overwrite earlier ones, and an empty string means none was found. The test
        // is on the start of the text, so MATCH finds "MORLIX MATCH=REQUEST" but not "MORLIX
        // RESULT MATCH". Nothing here waits for the server.
        std::string found;
        for (const std::string& text : t.Received())
            if (text.rfind("MORLIX " + command, 0) == 0 || text.rfind(command, 0) == 0) found = text;
        return found;
    }
    // Whether any match or invite channel is left.
    bool Introductions() {
        for (MorlixChannel* ch = c->channels; ch; ch = ch->link)
            if (ch->kind == kMorlixChannelMatch || ch->kind == kMorlixChannelInvite) return true;
        return false;
    }
    std::vector<MorlixChannel*> searches;
};

// The two matches share a target and differ in sender, so the peer's address tells which one was
// taken.
TEST_F(Introduce, ServerMatchesTakenNewestFirst) {
    TrackerDouble t;
    Make(t);
    ASSERT_TRUE(Connected());
    t.PushMatch("203.0.113.1:5000", "198.51.100.2:6000");
    t.PushMatch("203.0.113.3:5001", "198.51.100.2:6000");
    ASSERT_TRUE(TickleUntil(c, [&] { return Count(10) == 2; }));
    // The event carries channel 0, not the id of a channel the program began.
    EXPECT_EQ(events.back(), (Event{0, 10}));
    // Each was answered with itself behind an empty RESULT.
    ASSERT_TRUE(t.WaitFor(3));
    // Text 0 came from connecting, so the answers to the two matches are texts 1 and 2.
    EXPECT_EQ(t.Received()[1], "MORLIX RESULT MATCH $SENDER=\"203.0.113.1:5000\" $TARGET=\"198.51.100.2:6000\" ");
    Address own, peer;
    // The server's $TARGET is this client's own side and its $SENDER is the peer.
    ASSERT_TRUE(MorlixMatchCheck(c, &own, &peer));
    EXPECT_EQ(Text(own), "198.51.100.2:6000");
    EXPECT_EQ(Text(peer), "203.0.113.3:5001");
    EXPECT_FALSE(MorlixMatchCheck(c, &own, &peer));  // the older one went with it
    EXPECT_TRUE(AddressIsEmpty(&own));
    EXPECT_FALSE(Introductions());
}

// The first invitation names TCP and the second has no $METHOD, which counts as UDP.
TEST_F(Introduce, ServerInvitesOverTcp) {
    TrackerDouble t;
    Make(t);
    ASSERT_TRUE(Connected());
    t.Push({{"MORLIX", "", ""}, {"INVITE", "", ""}, {"$SENDER", "=", "203.0.113.1:5000"},
            {"$TARGET", "=", "198.51.100.2:6000"}, {"$METHOD", "=", "TCP"}});
    ASSERT_TRUE(TickleUntil(c, [&] { return Count(11) == 1; }));
    uint8_t tcp = 0;
    Address own, peer;
    EXPECT_FALSE(MorlixMatchCheck(c, &own, &peer));  // an invitation is not a match
    // The failed match check before this has left the invitation in place to be taken here.
    ASSERT_TRUE(MorlixInviteCheck(c, &tcp, &own, &peer));
    EXPECT_EQ(tcp, 1);
    EXPECT_EQ(Text(peer), "203.0.113.1:5000");
    t.PushInvite("203.0.113.1:5000", "198.51.100.2:6000");
    ASSERT_TRUE(TickleUntil(c, [&] { return Count(11) == 2; }));
    // Both addresses may be null when only the method is wanted. Since tcp is still 1 from the
    // first invitation, the 0 below shows that it was written.
    ASSERT_TRUE(MorlixInviteCheck(c, &tcp, nullptr, nullptr));
    EXPECT_EQ(tcp, 0);
}

// An address has to be a numeric host with a port of at most 65535. The cases break this with a
// host name, a missing port, an empty text and port 99999, and the error names the field at fault.
TEST_F(Introduce, BadAddressesAnsweredWithoutIntroduction) {
    TrackerDouble t;
    Make(t);
    ASSERT_TRUE(Connected());
    const struct {
        bool match;
        const char* sender;
        const char* target;
        const char* result;
    } cases[] = {
        {true, "example.com:5000", "198.51.100.2:6000", "Invalid $SENDER in MATCH packet"},
        {true, "203.0.113.1:5000", "localhost", "Invalid $TARGET in MATCH packet"},
        {false, "", "198.51.100.2:6000", "Invalid $SENDER in INVITE packet"},
        {false, "203.0.113.1:5000", "198.51.100.2:99999", "Invalid $TARGET in INVITE packet"},
    };
    for (const auto& k : cases) {
        // The count is taken before the push, so index n is the first text that arrives after it.
        const size_t n = t.Received().size();
        if (k.match) t.PushMatch(k.sender, k.target);
        else t.PushInvite(k.sender, k.target);
        ASSERT_TRUE(TickleUntil(c, [&] { return t.Received().size() > n; })) << k.result;
        const trackertest::Message m = trackertest::Parse(t.Received()[n]);
        ASSERT_GE(m.size(), 2u);
        // A refusal puts its reason in the value of RESULT, which is empty when an introduction is
        // accepted.
        EXPECT_EQ(m[1].key, "RESULT");
        EXPECT_EQ(m[1].value, k.result);
    }
    // A MATCH without either address is answered too.
    const size_t n = t.Received().size();
    t.Push({{"MORLIX", "", ""}, {"MATCH", "", ""}});
    ASSERT_TRUE(TickleUntil(c, [&] { return t.Received().size() > n; }));
    // The program heard of none of the five bad packets.
    EXPECT_EQ(Count(10) + Count(11), 0u);
    EXPECT_FALSE(Introductions());
}

// Follows one MATCH and one INVITE request from sending to answer. Text 1 at the server came from
// connecting, so the requests are texts 2 and 3.
TEST_F(Introduce, OwnRequests) {
    TrackerDouble t;
    Make(t);
    ASSERT_TRUE(Connected());
    const Address own = At("203.0.113.1", 5000), peer = At("198.51.100.2", 6000);
    EXPECT_EQ(MorlixMatchBegin(c, nullptr, &peer), kTSErrParam);  // only a shared endpoint has its own
    ASSERT_EQ(MorlixMatchBegin(c, &own, &peer), kTSNoError);
    // A new channel goes to the head of the list, so this is the match until the invite is made.
    MorlixChannel* match = c->channels;
    // A CXID is the channel's id and the number of the request within it: id 1000 gives 1000/1 for
    // the first.
    const std::string cxid = std::to_string(match->id) + "/1";
    EXPECT_EQ(Nth(t, 2), "MORLIX MATCH=REQUEST CXID=\"" + cxid +
                             "\" HOSTID=77 $SENDER=\"203.0.113.1:5000\" $TARGET=\"198.51.100.2:6000\" $METHOD=UDP ");
    ASSERT_EQ(MorlixInviteBegin(c, 0, &own, &peer), kTSNoError);
    MorlixChannel* invite = c->channels;
    EXPECT_EQ(Nth(t, 3), "MORLIX INVITE=REQUEST CXID=\"" + std::to_string(invite->id) +
                             "/1\" HOSTID=77 $SENDER=\"203.0.113.1:5000\" $TARGET=\"198.51.100.2:6000\" ");
    // Our own requests are not introductions to take.
    EXPECT_FALSE(MorlixMatchCheck(c, nullptr, nullptr));
    // An answer for the wrong kind or an old CXID leaves the request; the right one ends it.
    t.Push({{"MORLIX", "", ""}, {"RESULT", "", ""}, {"INVITE", "", ""}, {"CXID", "=", cxid}});
    t.Push({{"MORLIX", "", ""}, {"RESULT", "", ""}, {"MATCH", "", ""}, {"CXID", "=", std::to_string(match->id) + "/0"}});
    t.Push({{"MORLIX", "", ""}, {"RESULT", "", ""}, {"MATCH", "", ""}, {"CXID", "=", cxid}});
    // The id is copied because the channel is gone once its answer has been handled, and match may
    // not be read after that.
    const uint32_t matchId = match->id;
    ASSERT_TRUE(TickleUntil(c, [&] { return _MorlixChannelFind(c, matchId) == nullptr; }));
    // The invite is untouched, although one answer named its command with the match's CXID.
    EXPECT_EQ(c->channels, invite);
}

TEST_F(Introduce, SearchAddressPrefersOurNetworks) {
    SysNetSetHooks(nattest::TwoNetworks, trackertest::NoRouter);
    TrackerDouble t;
    Make(t);
    ASSERT_TRUE(Connected());
    const std::string self = "127.0.0.1:" + std::to_string(nattest::FreePort());
    auto record = [&](const std::string& text) { return HashInitialize(HASH_EXTENDED, text.c_str()); };
    const struct {
        std::string text;
        uint8_t result;
        const char* address;
        uint32_t kind;
    } cases[] = {
        {"$KIND=G", 0, "", 1},
        {"$KIND=G $NETWORK=Permissive", 1, "", 5},
        {"$KIND=G $ADDRESS='203.0.113.5:7000' $NETWORK=protective", 1, "203.0.113.5:7000", 4},
        {"$KIND=G $ADDRESS='game.example:7000' $NETWORK=Direct", 1, "", 6},
        // Behind our router: the /24 pass wins over an earlier /16 entry.
        {"$KIND=G $ADDRESS='" + self + "' $PRIVATE='10.20.9.9:1, 192.168.1.7:2'", 1, "192.168.1.7:2", 6},
        {"$KIND=G $ADDRESS='" + self + "' $PRIVATE='172.16.0.1:1,\t10.20.9.9:3'", 1, "10.20.9.9:3", 6},
        {"$KIND=G $ADDRESS='" + self + "' $PRIVATE='172.16.0.1:1, lan.example:2'", 1, self.c_str(), 1},
        // Another router: its private addresses are no use to us.
        {"$KIND=G $ADDRESS='203.0.113.5:7000' $PRIVATE='192.168.1.7:2'", 1, "203.0.113.5:7000", 1},
    };
    for (const auto& k : cases) {
        Hash* r = record(k.text);
        Address a;
        uint32_t kind = 0;
        // Both outputs are filled even when the result is 0: the first row still expects an empty
        // address and kind 1.
        EXPECT_EQ(MorlixSearchAddress(c, 0, r, &a, &kind), k.result) << k.text;
        EXPECT_EQ(Text(a), k.address) << k.text;
        EXPECT_EQ(kind, k.kind) << k.text;
        HashDispose(r);
    }
    Hash* r = record("$KIND=G $ADDRESS='203.0.113.5:7000'");
    // With no output asked for the result is 0, though this record has a good address.
    EXPECT_EQ(MorlixSearchAddress(c, 0, r, nullptr, nullptr), 0);
    HashDispose(r);
    (void)t;
}

// The method depends on two kinds: ours, from the mapping of the local port, and the peer's, from
// the $NETWORK of the search record that matches its address.
TEST_F(Introduce, PrejoinFindsThePeersRecord) {
    TrackerDouble t;
    Make(t);
    const Address own = At("0.0.0.0", nattest::FreePort());
    const Address peer = At("203.0.113.5", 7000);
    EXPECT_EQ(MorlixProbePrejoin(c, 0, &own, &peer), 0u);  // offline
    ASSERT_TRUE(Connected());
    // The third record has no port, for the search by host alone, and the fourth lists a private
    // address that is asked for below.
    Records({"$KIND=G $ADDRESS='198.51.100.1:1' $NETWORK=Restrictive", "$KIND=G $ADDRESS='203.0.113.5:7000' $NETWORK=Consistent",
             "$KIND=G $ADDRESS=203.0.113.6 $NETWORK=Consistent", "$KIND=G $ADDRESS='198.51.100.9:9' $PRIVATE='10.1.1.1:5'"});
    uint16_t port = 0;
    uint32_t host = 0;
    AddressDecomposeTCPIP(&own, &port, &host);
    // This gives our port kind 3, the same as a peer whose record says Consistent.
    _MorlixAddMapping(port, port, inet_addr("198.51.100.77"), 3, 0);
    EXPECT_EQ(MorlixProbePrejoin(c, 0, &own, &peer), kMorlixMethodMatch);  // 3 with 3
    // Found by the host part alone when no record has the whole address.
    const Address other = At("203.0.113.6", 1234);
    EXPECT_EQ(MorlixProbePrejoin(c, 0, &own, &other), kMorlixMethodMatch);
    // A peer on our network needs nothing; one nobody published gets nothing.
    const Address near = At("10.1.1.1", 5), unknown = At("192.0.2.1", 1);
    EXPECT_EQ(MorlixProbePrejoin(c, 0, &own, &near), kMorlixMethodNone);
    EXPECT_EQ(MorlixProbePrejoin(c, 0, &own, &unknown), kMorlixMethodNone);
    const Address restricted = At("198.51.100.1", 1);
    // From here our port counts as kind 4, so the same search gives another method for a
    // restrictive peer.
    _MorlixAddMapping(port, 0, 0, 4, 0);
    EXPECT_EQ(MorlixProbePrejoin(c, 0, &own, &restricted), kMorlixMethodInvite);  // 4 with 2
}

TEST_F(Introduce, PrejoinAsksForAMatchAndJoins) {
    TrackerDouble t;
    Make(t);
    ASSERT_TRUE(Connected());
    const Address peer = At("203.0.113.5", 7000);
    Records({"$KIND=G $ADDRESS='203.0.113.5:7000' $NETWORK=Protective"});
    Address local;
    DatagramGetAddress(c->endpoint, &local);
    // Restrictive (HELLO's evidence) with protective: the server matches us, then we join.
    EXPECT_FALSE(_MorlixProbePrejoin(c->endpoint, &local, &peer));
    // Last does not wait, so the request must have reached the server before the procedure
    // returned.
    const std::string match = Last(t, "MATCH");
    EXPECT_NE(match.find("MATCH=REQUEST"), std::string::npos) << match;
    // No mapping was added for the port, so the request names the public address the connection
    // already knows.
    EXPECT_NE(match.find("$SENDER=\"" + Text(c->publicAddress) + "\""), std::string::npos) << match;
    EXPECT_NE(match.find("$METHOD=UDP"), std::string::npos) << match;
    // A peer needing nothing gets nothing from the server.
    const size_t before = t.Received().size();
    Records({"$KIND=G $ADDRESS='203.0.113.6:7000' $NETWORK=Direct"});
    const Address direct = At("203.0.113.6", 7000);
    EXPECT_FALSE(_MorlixProbePrejoin(c->endpoint, &local, &direct));
    // About 100 ms of ticking gives a request time to go out if one had been queued by mistake.
    for (int i = 0; i < 20; ++i) MorlixTickle(c), SysSleepMicroseconds(5000);
    EXPECT_EQ(t.Received().size(), before);
}

// A peer that needs an invitation gets it through the tracker. The procedure also sends a datagram
// straight to the peer and returns true, where the match case returns false.
TEST_F(Introduce, PrejoinInvitesThroughTheTracker) {
    TrackerDouble t;
    Make(t);
    ASSERT_TRUE(Connected());
    // The peer: a socket of ours that the short-lived datagram reaches on the loopback.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = trackertest::Loopback("127.0.0.1", 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    // Binding to port 0 lets the system choose, so the real port has to be read back before the
    // record can name it.
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    const Address peer = At("127.0.0.1", ntohs(a.sin_port));
    const std::string peerText = Text(peer);
    // The joined string is a temporary that lives until the call ends, which is enough because
    // Records parses the text before it returns.
    Records({("$KIND=G $ADDRESS='" + peerText + "' $NETWORK=Restrictive").c_str()});
    Address local;
    DatagramGetAddress(c->endpoint, &local);
    uint16_t port = 0;
    uint32_t host = 0;
    AddressDecomposeTCPIP(&local, &port, &host);
    // The mapped port 40000 differs from the local one, so the $SENDER below shows which of them
    // was used.
    _MorlixAddMapping(port, htons(40000), inet_addr("198.51.100.77"), 5, 0);
    uint32_t ttl = 0;
    // The setting is read before the procedure runs, to be compared with its value afterwards.
    ASSERT_EQ(DatagramControl(c->endpoint, &ttl, 0x16000, 0), kTSNoError);
    // The session code reaches the procedure through this pointer.
    EXPECT_EQ(gMorlixPrejoinProc, &_MorlixProbePrejoin);
    EXPECT_TRUE(_MorlixProbePrejoin(c->endpoint, &local, &peer));
    char buffer[64] = {};
    pollfd p = {fd, POLLIN, 0};
    // The wait is bounded, so a datagram that never comes fails the test instead of blocking in
    // recv.
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    // "MORLIX RESULT PING" is 6 + 1 + 6 + 1 + 4 = 18 bytes, with no zero sent. The comparison
    // below relies on the cleared buffer for its end.
    EXPECT_EQ(recv(fd, buffer, sizeof buffer - 1, 0), 18);
    EXPECT_STREQ(buffer, "MORLIX RESULT PING");
    uint32_t after = 0;
    DatagramControl(c->endpoint, &after, 0x16000, 0);
    EXPECT_EQ(after, ttl);  // restored
    const std::string invite = Nth(t, 2);
    EXPECT_NE(invite.find("INVITE=REQUEST"), std::string::npos) << invite;
    // This client as the mapping of its port has it.
    EXPECT_NE(invite.find("$SENDER=\"198.51.100.77:40000\""), std::string::npos) << invite;
    EXPECT_NE(invite.find("$TARGET=\"" + peerText + "\""), std::string::npos) << invite;
    // An endpoint no connection has is none of the tracker's business.
    EXPECT_FALSE(_MorlixProbePrejoin(reinterpret_cast<Endpoint*>(&ttl), &local, &peer));
    close(fd);
}

}  // namespace
