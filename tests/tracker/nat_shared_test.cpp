// A connection on a session's endpoint: HELLO's probes classify the endpoint itself,
// introductions reach the session's slots, and host records carry its aliases.
#include <optional>

#include "tracker/lent_endpoint.h"
#include "tracker/nat_fixture.h"

namespace {

using nattest::At;
using nattest::Event;
using nattest::Text;
using trackertest::TrackerDouble;

struct Heard {
    Endpoint* endpoint = nullptr;
    std::string peer;
    int matched = 0, invited = 0;
};
Heard gHeard;

TSError Matched(Endpoint* e, const Address* peer) {
    gHeard.endpoint = e, gHeard.peer = Text(*peer), ++gHeard.matched;
    return kTSNoError;
}
TSError Invited(Endpoint* e, const Address* peer) {
    gHeard.endpoint = e, gHeard.peer = Text(*peer), ++gHeard.invited;
    return -7008;  // the session's error comes back from the dispatch
}
TSError Aliases(Endpoint*, Address* out, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) AddressComposeEmpty(&out[i]);
    out[0] = At("198.51.100.4", 3000);
    out[2] = At("198.51.100.5", 3001);
    return kTSNoError;
}

class NatShared : public nattest::NatConnection {
protected:
    void SetUp() override {
        NatConnection::SetUp();
        lentEndpoint.emplace();  // once the network stack is loaded
        gHeard = Heard{};
        gNT_MatchedProc = Matched;
        gNT_InvitedProc = Invited;
        gNT_AliasesProc = Aliases;
    }
    void TearDown() override {
        NatConnection::TearDown();
        lentEndpoint.reset();
        gNT_MatchedProc = nullptr;
        gNT_InvitedProc = nullptr;
        gNT_AliasesProc = nullptr;
    }
    void MakeShared(TrackerDouble& t) {
        server = t.Where();
        ASSERT_EQ(MorlixCreateShared(&c, uintptr_t(&events), nattest::Record, Lent(), &server, "game", nullptr,
                                     nullptr),
                  kTSNoError);
    }
    std::optional<LentEndpoint> lentEndpoint;
    Endpoint* Lent() { return lentEndpoint->endpoint; }
    // The last text the server got that holds part, or "".
    static std::string Sent(TrackerDouble& t, const std::string& part) {
        std::string found;
        for (const std::string& text : t.Received())
            if (text.find(part) != std::string::npos) found = text;
        return found;
    }
};

TEST_F(NatShared, HelloProbesTheEndpoint) {
    TrackerDouble t;
    MakeShared(t);
    ASSERT_TRUE(Connected());
    // The probe server sees the endpoint where the server saw it: consistent.
    ASSERT_TRUE(TickleUntil(c, [&] { return c->natKind == 3; }));
    EXPECT_EQ(Count(9), 2u);
    Address local, seen;
    DatagramGetAddress(Lent(), &local);
    EXPECT_EQ(MorlixProbeBegin(c, 0, &local), kTSNoError);  // HELLO probes it: no channel
    EXPECT_EQ(MorlixProbePacket(c, 0, &local, &server, "", 0), kTSErrState);
    EXPECT_EQ(MorlixProbeCheck(c, 0, &local, &seen), 3u);
    EXPECT_TRUE(AddressCompare(&seen, &c->publicAddress));
    for (MorlixChannel* ch = c->channels; ch; ch = ch->link) EXPECT_NE(ch->kind, uint32_t(kMorlixChannelProbe));
}

// The double reports chosen public addresses, as routers in front of the client would.
TEST_F(NatShared, ProbeServerSeesAnotherAddress) {
    const struct {
        const char* probeAddress;
        uint32_t kind;
    } cases[] = {
        {"", 2},                     // another public address than the server saw: restrictive
        {"203.0.113.50:4000", 3},    // the same one: consistent
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.probeAddress);
        TrackerDouble t;
        {
            auto lock = t.Lock();
            t.faults().address = "203.0.113.50:4000";
            t.faults().probeAddress = k.probeAddress;
        }
        events.clear();
        MakeShared(t);
        ASSERT_TRUE(Connected());
        EXPECT_EQ(Text(c->publicAddress), "203.0.113.50:4000");
        ASSERT_TRUE(t.WaitFor(3));  // HELLO and the two probes, answered as they came
        // The server's PING goes out behind the probe answers: once it is answered, they were taken.
        t.Push({{"MORLIX", "", ""}, {"PING", "", ""}});
        ASSERT_TRUE(TickleUntil(c, [&] { return !Sent(t, "RESULT PING").empty(); }));
        EXPECT_EQ(c->natKind, k.kind);
        EXPECT_EQ(Count(9), k.kind == 2 ? 1u : 2u);
        MorlixDispose(c, 0);
        c = nullptr;
    }
}

TEST_F(NatShared, IntroductionsReachTheSession) {
    TrackerDouble t;
    MakeShared(t);
    ASSERT_TRUE(Connected());
    t.PushMatch("203.0.113.1:5000", "198.51.100.2:6000");
    ASSERT_TRUE(TickleUntil(c, [&] { return gHeard.matched == 1; }));
    EXPECT_EQ(gHeard.endpoint, Lent());
    EXPECT_EQ(gHeard.peer, "203.0.113.1:5000");
    t.PushInvite("203.0.113.9:5000", "198.51.100.2:6000");
    ASSERT_TRUE(TickleUntil(c, [&] { return gHeard.invited == 1; }));
    EXPECT_EQ(gHeard.peer, "203.0.113.9:5000");
    EXPECT_EQ(Count(10), 1u);
    EXPECT_EQ(Count(11), 1u);
    // A bad introduction never reaches the session.
    t.PushMatch("somewhere.example:1", "198.51.100.2:6000");
    ASSERT_TRUE(TickleUntil(c, [&] { return !Sent(t, "Invalid $SENDER in MATCH packet").empty(); }));
    EXPECT_EQ(gHeard.matched, 1);
    // Our own request names the endpoint's public address when none is given.
    const Address peer = At("198.51.100.2", 6000);
    ASSERT_EQ(MorlixMatchBegin(c, nullptr, &peer), kTSNoError);
    ASSERT_TRUE(TickleUntil(c, [&] { return !Sent(t, "MATCH=REQUEST").empty(); }));
    const std::string request = Sent(t, "MATCH=REQUEST");
    EXPECT_NE(request.find("$SENDER=\"" + Text(c->publicAddress) + "\""), std::string::npos) << request;
}

TEST_F(NatShared, HostRecordsCarryAddressesAndAliases) {
    TrackerDouble t;
    MakeShared(t);
    ASSERT_TRUE(Connected());
    ASSERT_TRUE(TickleUntil(c, [&] { return c->natKind == 3; }));
    Hash* record = HashInitialize(HASH_EXTENDED, "NAME=x");
    ASSERT_EQ(MorlixInsertBegin(c, 1001, kMorlixRecordHost, record), kTSNoError);
    HashDispose(record);
    ASSERT_TRUE(TickleUntil(c, [&] { return t.Count("INSERT") == 1; }));
    std::string sent = Sent(t, "INSERT=HOST");
    EXPECT_NE(sent.find("$NETWORK=Consistent"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("$ADDRESS"), std::string::npos) << sent;  // the server sees where it came from
    EXPECT_EQ(sent.find("$ALIASES"), std::string::npos) << sent;
    // The session learnt its aliases: the record is published again with them.
    _MorlixAliasNotify(Lent());
    ASSERT_TRUE(TickleUntil(c, [&] { return t.Count("INSERT") == 2; }));
    sent = Sent(t, "INSERT=HOST");
    EXPECT_NE(sent.find("$ALIASES=\"198.51.100.4:3000,198.51.100.5:3001\""), std::string::npos) << sent;
    EXPECT_EQ(Text(c->aliases[0]), "198.51.100.4:3000");
}

}  // namespace
