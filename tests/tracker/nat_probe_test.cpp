// NAT kinds learnt from probe answers, probes of other ports over UDP and TCP, and the
// insert fields that follow from what was learnt.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tracker/nat_fixture.h"

namespace {

using nattest::At;
using nattest::Event;
using nattest::Text;
using trackertest::Message;
using trackertest::TrackerDouble;

class NatProbe : public nattest::NatConnection {
protected:
    // A probe answer as the host at source sends it, reporting what it saw (none: no "$ADDRESS").
    TSError Answer(const Address& source, const std::string& reported, const std::string& cxid = "") {
        Message m = {{"MORLIX", "", ""}, {"RESULT", "", ""}, {"PROBE", "=", "UDP"}};
        if (!cxid.empty()) m.push_back({"CXID", "=", cxid});
        if (!reported.empty()) m.push_back({"$ADDRESS", "=", reported});
        return Datagram(trackertest::Write(m), source);
    }
    uint16_t OwnPort() {
        Address local;
        DatagramGetAddress(c->endpoint, &local);
        uint16_t port = 0;
        uint32_t host = 0;
        AddressDecomposeTCPIP(&local, &port, &host);
        return port;
    }
};

TEST_F(NatProbe, EvidenceOnTheConnectionsOwnEndpoint) {
    TrackerDouble t;
    const uint16_t p = t.Port();
    const Address kServer = At("127.0.0.1", p), kOtherPort = At("127.0.0.1", uint16_t(p + 1)),
                  kProbe = At("127.0.0.2", p), kThird = At("127.0.0.3", p);
    struct Step {
        const Address* source;
        const char* reported;  // "self": this client's public address; "": none
        uint32_t kind;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"probe server sees the same address", {{&kProbe, "self", 3}}},
        {"after another port of the server", {{&kOtherPort, "", 2}, {&kProbe, "self", 4}}},
        {"probe server sees another address", {{&kProbe, "203.0.113.7:4000", 2}}},
        {"probe server reports nothing", {{&kProbe, "", 2}}},
        {"a name is never looked up", {{&kProbe, "localhost", 2}}},
        {"a third address", {{&kThird, "203.0.113.7:4000", 5}}},
        {"a third address sees one of ours", {{&kThird, "127.0.0.1:9", 6}}},
        {"never down", {{&kThird, "203.0.113.7:4000", 5}, {&kProbe, "self", 5}, {&kServer, "self", 5}}},
        {"the server again", {{&kServer, "self", 2}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        events.clear();
        Make(t);
        ASSERT_TRUE(Connected());
        // HELLO's answer is the server's own evidence.
        EXPECT_EQ(c->natKind, 2u);
        EXPECT_EQ(events.front(), (Event{0, 9}));
        const std::string self = Text(c->publicAddress);
        EXPECT_EQ(self, "127.0.0.1:" + std::to_string(ntohs(OwnPort())));
        uint32_t rises = 1, kind = 2;
        for (const Step& s : k.steps) {
            ASSERT_EQ(Answer(*s.source, std::string(s.reported) == "self" ? self : s.reported), kTSNoError);
            EXPECT_EQ(c->natKind, s.kind);
            rises += s.kind > kind;
            kind = s.kind;
        }
        EXPECT_EQ(Count(9), rises);
        // What was learnt is kept for the port.
        EXPECT_EQ(MorlixProbeCheck(c, 0, &c->publicAddress, nullptr), kind);
        MorlixDispose(c, 0);
        c = nullptr;
    }
}

TEST_F(NatProbe, AnswersThatDoNotCount) {
    TrackerDouble t;
    Make(t);
    ASSERT_TRUE(Connected());
    const std::string self = Text(c->publicAddress);
    const Address kProbe = At("127.0.0.2", t.Port());
    // A CXID naming no probe, or another kind of channel, is ignored.
    ASSERT_EQ(Answer(kProbe, self, "4000/1"), kTSNoError);
    Hash* record = HashInitialize(HASH_EXTENDED, "NAME=x");
    ASSERT_EQ(MorlixInsertBegin(c, 1001, kMorlixRecordData, record), kTSNoError);
    HashDispose(record);
    ASSERT_EQ(Answer(kProbe, self, "1001/1"), kTSNoError);
    // From anyone but the server only the first message of a datagram is heard.
    ASSERT_EQ(Datagram("MORLIX RESULT PING\nMORLIX RESULT PROBE $ADDRESS='" + self + "'", kProbe), kTSNoError);
    EXPECT_EQ(c->natKind, 2u);
    // Offline, nothing is learnt.
    _MorlixServerOffline(c);
    EXPECT_EQ(c->natKind, 0u);
    ASSERT_EQ(Answer(At("127.0.0.3", 1), "203.0.113.7:1"), kTSNoError);
    EXPECT_EQ(c->natKind, 0u);
    EXPECT_EQ(Count(9), 1u);
}

TEST_F(NatProbe, UdpProbeOfAnotherPort) {
    TrackerDouble t;
    SysClockSetTest(true);
    Make(t);
    ASSERT_TRUE(Connected());
    const uint16_t port = nattest::FreePort();
    const Address local = At("0.0.0.0", port);
    ASSERT_EQ(MorlixProbeBegin(c, 0, &local), kTSNoError);
    MorlixChannel* probe = c->channels;
    ASSERT_EQ(probe->kind, uint32_t(kMorlixChannelProbe));
    EXPECT_NE(probe->probeEndpoint, nullptr);
    // One probe to the server, the same with " SIMPLE" to the probe server.
    ASSERT_TRUE(t.WaitFor(3));
    const std::string cxid = std::to_string(probe->id) + "/1";
    EXPECT_EQ(t.Received()[1], "MORLIX PROBE=UDP CXID=\"" + cxid + "\" ");
    EXPECT_EQ(t.Received()[2], "MORLIX PROBE=UDP CXID=\"" + cxid + "\"  SIMPLE");
    // The server sees the port first, the probe server the same: consistent.
    Address seen;
    ASSERT_TRUE(TickleUntil(c, [&] { return MorlixProbeCheck(c, 0, &local, &seen) == 3; }));
    EXPECT_EQ(Text(seen), "127.0.0.1:" + std::to_string(port));
    EXPECT_EQ((std::vector<Event>(events.begin() + 2, events.end())),
              (std::vector<Event>{{probe->id, 9}, {probe->id, 9}}));
    MorlixMapping* m = _MorlixFindMapping(htons(port), 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->natKind, 3u);
    EXPECT_EQ(m->publicPort, htons(port));
    // Three seconds after the probe it is over: the endpoint goes, the kind stays.
    Advance(3);
    MorlixTickle(c);
    EXPECT_EQ(probe->probeEndpoint, nullptr);
    EXPECT_EQ(probe->startTicks, 0u);
    EXPECT_EQ(events.back(), (Event{probe->id, 9}));
    EXPECT_EQ(MorlixProbeCheck(c, 0, &local, nullptr), 3u);
    // Probing again starts from 1 with a new endpoint on the same channel.
    ASSERT_EQ(MorlixProbeBegin(c, 0, &local), kTSNoError);
    EXPECT_EQ(c->channels, probe);
    EXPECT_EQ(probe->natKind, 1u);
    EXPECT_NE(probe->probeEndpoint, nullptr);
    EXPECT_EQ(MorlixChannelClose(c, probe->id), kTSNoError);
    // With the channel gone the mapping still tells.
    EXPECT_EQ(MorlixProbeCheck(c, 0, &local, &seen), 3u);
    EXPECT_EQ(Text(seen), "127.0.0.1:" + std::to_string(port));
}

// Datagrams from a third host on the loopback reach the probe endpoint itself.
TEST_F(NatProbe, ThirdAddressThroughTheProbeEndpoint) {
    TrackerDouble t;
    SysClockSetTest(true);  // the probe waits for us, however slow the machine
    Make(t);
    ASSERT_TRUE(Connected());
    t.Lock(), t.faults().drop = 2;  // neither server answers
    const uint16_t port = nattest::FreePort();
    const Address local = At("0.0.0.0", port);
    ASSERT_EQ(MorlixProbeBegin(c, 0, &local), kTSNoError);
    MorlixChannel* probe = c->channels;
    const std::string cxid = std::to_string(probe->id) + "/1";
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in from = trackertest::Loopback("127.0.0.3", 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
    const sockaddr_in to = trackertest::Loopback("127.0.0.1", port);
    auto send = [&](const std::string& text) {
        sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    };
    // Not an answer, another probe's CXID, an older request's: none of them counts. They
    // take every free element of the endpoint, which reads on once they are back.
    send("MORLIX RESULT PING");
    send("MORLIX RESULT PROBE=UDP CXID='4000/1' $ADDRESS='203.0.113.9:1'");
    send("MORLIX RESULT PROBE=UDP CXID='" + std::to_string(probe->id) + "/0' $ADDRESS='203.0.113.9:1'");
    send("MORLIX RESULT PROBE=UDP CXID='" + cxid + "' $ADDRESS='203.0.113.9:2'");
    Address seen;
    ASSERT_TRUE(TickleUntil(c, [&] { return MorlixProbeCheck(c, 0, &local, &seen) == 5; }));
    EXPECT_EQ(Text(seen), "203.0.113.9:2");
    EXPECT_EQ(Count(9), 2u);  // HELLO's and this one
    // Seen at one of this machine's own addresses: no translation at all.
    send("MORLIX RESULT PROBE=UDP $ADDRESS='127.0.0.1:" + std::to_string(port) + "'");
    ASSERT_TRUE(TickleUntil(c, [&] { return MorlixProbeCheck(c, 0, &local, nullptr) == 6; }));
    close(fd);
}

TEST_F(NatProbe, NothingAnswersWithinThreeSeconds) {
    TrackerDouble t;
    SysClockSetTest(true);
    Make(t);
    ASSERT_TRUE(Connected());
    t.Lock(), t.faults().drop = 2;  // both probes go unanswered
    const Address local = At("0.0.0.0", nattest::FreePort());
    ASSERT_EQ(MorlixProbeBegin(c, 0, &local), kTSNoError);
    ASSERT_TRUE(t.WaitFor(3));
    Advance(2);
    MorlixTickle(c);
    EXPECT_EQ(MorlixProbeCheck(c, 0, &local, nullptr), 1u);
    Advance(1);
    EXPECT_EQ(MorlixProbeCheck(c, 0, &local, nullptr), 2u);
    EXPECT_EQ(c->channels->probeEndpoint, nullptr);
}

TEST_F(NatProbe, PortsInUseAndArguments) {
    TrackerDouble t;
    Make(t);
    Address local = At("0.0.0.0", 0), empty;
    AddressComposeEmpty(&empty);
    EXPECT_EQ(MorlixProbeBegin(c, 0, &empty), kTSErrParam);
    EXPECT_EQ(MorlixProbeBegin(c, 0, &local), kTSErrState);
    EXPECT_EQ(MorlixProbePacket(c, 0, &local, &local, "", 0), kTSErrState);
    // Offline: kind 0 and the local address given back.
    Address seen;
    const Address some = At("10.1.2.3", 4567);
    EXPECT_EQ(MorlixProbeCheck(c, 0, &some, &seen), 0u);
    EXPECT_EQ(Text(seen), "10.1.2.3:4567");
    EXPECT_EQ(MorlixProbeCheck(c, 0, &empty, &seen), 1u);
    EXPECT_EQ(MorlixGetProbeServer(c, &seen), kTSErrState);
    ASSERT_TRUE(Connected());
    ASSERT_EQ(MorlixGetProbeServer(c, &seen), kTSNoError);
    EXPECT_EQ(Text(seen), "127.0.0.2:" + std::to_string(t.Port()));
    EXPECT_EQ(MorlixProbePacket(c, 0, &some, &some, "", 0), kTSErrNotFound);
    // A UDP port in use is not probed; the channel knows nothing.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = trackertest::Loopback("0.0.0.0", 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    const Address taken = At("0.0.0.0", ntohs(a.sin_port));
    const size_t sent = t.Received().size();
    EXPECT_EQ(MorlixProbeBegin(c, 0, &taken), kTSNoError);
    EXPECT_EQ(c->channels->probeEndpoint, nullptr);
    EXPECT_EQ(MorlixProbeCheck(c, 0, &taken, nullptr), 1u);
    EXPECT_EQ(t.Received().size(), sent);
    // The game hands over what it received there: a non-answer is ignored, an answer counts.
    const Address kProbe = At("127.0.0.2", t.Port());
    const std::string junk(40, 'x');
    EXPECT_EQ(MorlixProbePacket(c, 0, &taken, &kProbe, junk.data(), uint32_t(junk.size())), kTSNoError);
    const std::string answer = "MORLIX RESULT PROBE=UDP $ADDRESS='203.0.113.8:7000'";
    const Address kThird = At("127.0.0.3", t.Port());
    EXPECT_EQ(MorlixProbePacket(c, 0, &taken, &kThird, answer.data(), uint32_t(answer.size())), kTSNoError);
    EXPECT_EQ(MorlixProbeCheck(c, 0, &taken, &seen), 5u);
    EXPECT_EQ(Text(seen), "203.0.113.8:7000");
    // Five bytes are always inflated: a bad stream is the decoder's error.
    EXPECT_LT(MorlixProbePacket(c, 0, &taken, &kThird, "MORLI", 5), 0);
    close(fd);
}

TEST_F(NatProbe, TcpProbeConnectedBack) {
    TrackerDouble t;
    SysClockSetTest(true);  // the probe waits for us, however slow the machine
    Make(t);
    ASSERT_TRUE(Connected());
    const uint16_t port = nattest::FreePort(SOCK_STREAM);
    const Address local = At("0.0.0.0", port);
    ASSERT_EQ(MorlixProbeBegin(c, 1, &local), kTSNoError);
    MorlixChannel* probe = c->channels;
    ASSERT_NE(probe->probeEndpoint, nullptr);
    // The request goes through the connection, with the port to call.
    const std::string cxid = std::to_string(probe->id) + "/1";
    EXPECT_EQ(Nth(t, 2), "MORLIX PROBE=TCP CXID=\"" + cxid + "\" $PORT=" + std::to_string(port) + " ");
    EXPECT_NE(probe->pending, nullptr);
    // Its answer only ends the request.
    t.Push({{"MORLIX", "", ""}, {"RESULT", "", ""}, {"PROBE", "=", "TCP"}, {"CXID", "=", cxid}});
    ASSERT_TRUE(TickleUntil(c, [&] { return probe->pending == nullptr; }));
    EXPECT_EQ(probe->natKind, 1u);
    // The server's call reaches the listener: direct.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to = trackertest::Loopback("127.0.0.1", port);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    ASSERT_TRUE(TickleUntil(c, [&] { return probe->natKind == 6; }));
    EXPECT_EQ(probe->probeEndpoint, nullptr);
    EXPECT_EQ(events.back(), (Event{probe->id, 9}));
    MorlixMapping* m = _MorlixFindMapping(htons(port), 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->natKind, 6u);
    EXPECT_EQ(m->tcp, 1);
    EXPECT_EQ(MorlixProbeCheck(c, 1, &local, nullptr), 6u);
    EXPECT_EQ(MorlixProbeCheck(c, 0, &local, nullptr), 6u);  // the mapping answers for the port
    close(fd);
}

TEST_F(NatProbe, TcpProbeNeverCalled) {
    TrackerDouble t;
    SysClockSetTest(true);
    Make(t);
    ASSERT_TRUE(Connected());
    const uint16_t port = nattest::FreePort(SOCK_STREAM);
    const Address local = At("0.0.0.0", port);
    ASSERT_EQ(MorlixProbeBegin(c, 1, &local), kTSNoError);
    Advance(3);
    MorlixTickle(c);
    // Restrictive, seen at the connection's public host.
    Address seen;
    EXPECT_EQ(MorlixProbeCheck(c, 1, &local, &seen), 2u);
    EXPECT_EQ(Text(seen), "127.0.0.1");
    MorlixMapping* m = _MorlixFindMapping(htons(port), 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->natKind, 2u);
    EXPECT_EQ(m->tcp, 1);
    // The game reports a connect-back that it received itself.
    ASSERT_EQ(MorlixProbeBegin(c, 1, &local), kTSNoError);
    EXPECT_EQ(MorlixProbePacket(c, 1, &local, &server, nullptr, 0), kTSNoError);
    EXPECT_EQ(MorlixProbeCheck(c, 1, &local, nullptr), 6u);
}

TEST_F(NatProbe, InsertFieldsByKind) {
    TrackerDouble t;
    Make(t);
    ASSERT_TRUE(Connected());
    const uint32_t pub = inet_addr("203.0.113.20");
    struct {
        uint16_t port;
        uint32_t kind;
        uint8_t tcp;
        const char* fields;  // what the server gets after "$KIND"
    } cases[] = {
        {41101, 2, 0, "$NETWORK=Restrictive $PRIVATE=\"127.0.0.1:41101\""},
        {41102, 3, 0, "$NETWORK=Consistent $PRIVATE=\"127.0.0.1:41102\" $ADDRESS=\"203.0.113.20:51102\""},
        {41103, 5, 0, "$NETWORK=Permissive $PRIVATE=\"127.0.0.1:41103\" $ADDRESS=\"203.0.113.20:51103\""},
        {41104, 2, 1, "$NETWORK=Restrictive $PRIVATE=\"127.0.0.1:41104\" $ADDRESS=\"203.0.113.20:51104\""},
    };
    uint32_t id = 1001;
    for (const auto& k : cases) {
        _MorlixAddMapping(htons(k.port), htons(uint16_t(k.port + 10000)), pub, k.kind, k.tcp);
        const std::string text = "$ADDRESS='127.0.0.1:" + std::to_string(k.port) + "' NAME=x";
        Hash* record = HashInitialize(HASH_EXTENDED, text.c_str());
        const size_t before = t.Received().size();
        ASSERT_EQ(MorlixInsertBegin(c, id, kMorlixRecordHost, record), kTSNoError);
        HashDispose(record);
        const std::string sent = Nth(t, before + 1);
        EXPECT_EQ(sent, "MORLIX INSERT=HOST CXID=\"" + std::to_string(id) + "/1\" HOSTID=77 " + k.fields +
                            " $KIND=GAME NAME=x ")
            << k.port;
        ++id;
    }
    // The record's own fields stay; an address nobody mapped is left alone.
    Hash* record = HashInitialize(HASH_EXTENDED, "$ADDRESS='10.9.9.9:1' $NETWORK=Direct");
    const size_t before = t.Received().size();
    ASSERT_EQ(MorlixInsertBegin(c, id, kMorlixRecordHost, record), kTSNoError);
    HashDispose(record);
    EXPECT_EQ(Nth(t, before + 1), "MORLIX INSERT=HOST CXID=\"" + std::to_string(id) +
                                      "/1\" HOSTID=77 $KIND=GAME $ADDRESS=\"10.9.9.9:1\" $NETWORK=Direct ");
}

}  // namespace
