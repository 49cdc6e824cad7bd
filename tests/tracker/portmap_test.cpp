/*
 * Checks port mapping in two layers. The first tests feed fixed bytes and texts to the request
 * builders and answer readers, with no sockets involved. The later ones run discovery, mapping,
 * renewal and deletion against a RouterDouble on the loopback, where the test itself drives each
 * step through RunUntil() and compares the client's state with the requests the double recorded.
 * The last test creates a whole connection, which has to find the router without being stepped.
 * The hooks and the search target are process-wide, so the fixture sets them before attaching and
 * clears them afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/sys_net.h"
#include "tessera/internal/net.h"
#include "tessera/internal/tracker.h"
#include "tracker/portmap_router.h"

namespace {

// Takes over the handle: its bytes are copied and it is deallocated, so the caller must not use it
// again. A null handle gives an empty string.
std::string Take(Indirect h) {
    std::string s = h ? std::string(*h, IndirectGetSize(h)) : std::string();
    IndirectDeallocate(h);
    return s;
}

TEST(PortmapRequests, NatPmpMappingBytes) {
    uint8_t b[12];
    // Protocol 1 becomes opcode 2 (TCP) and 0 becomes opcode 1 (UDP). Ports and lifetime are
    // big-endian: 360 is 0x168, so the last bytes are 1 and 0x68.
    _MorlixPortmapNatRequest(b, 1, 0x1234, 0xABCD, 360);
    const uint8_t expect[12] = {0, 2, 0, 0, 0x12, 0x34, 0xAB, 0xCD, 0, 0, 1, 0x68};
    EXPECT_EQ(0, std::memcmp(b, expect, 12));
    _MorlixPortmapNatRequest(b, 0, 7, 0, 0);
    const uint8_t udp[12] = {0, 1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(b, udp, 12));
}

TEST(PortmapRequests, SoapTexts) {
    const char* wan = "urn:schemas-upnp-org:service:WANIPConnection:1";
    // The description holds all five characters XML reserves, and each must come out as its
    // entity, or the request would no longer parse.
    EXPECT_EQ(Take(_MorlixPortmapAddBody(wan, 5000, 1, 6000, "10.0.0.2", "a<b>&\"c'", 360)),
              "<?xml version=\"1.0\"?>\r\n<SOAP-ENV:Envelope\r\n"
              " xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"\r\n"
              " SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n<SOAP-ENV:Body>\r\n"
              "<u:AddPortMapping xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">\r\n"
              "<NewRemoteHost></NewRemoteHost>\r\n<NewExternalPort>5000</NewExternalPort>\r\n"
              "<NewProtocol>TCP</NewProtocol>\r\n<NewInternalPort>6000</NewInternalPort>\r\n"
              "<NewInternalClient>10.0.0.2</NewInternalClient>\r\n<NewEnabled>1</NewEnabled>\r\n"
              "<NewPortMappingDescription>a&lt;b&gt;&amp;&quot;c&apos;</NewPortMappingDescription>\r\n"
              "<NewLeaseDuration>360</NewLeaseDuration>\r\n</u:AddPortMapping>\r\n</SOAP-ENV:Body>\r\n"
              "</SOAP-ENV:Envelope>\r\n");
    // This body is checked by parsing it and finding the action by its path, so its exact spacing
    // is left open.
    const std::string external = Take(_MorlixPortmapExternalBody(wan));
    EXPECT_EQ(external.find(';'), std::string::npos);
    XapParser parser;
    ASSERT_EQ(xap_parse(&parser, external.c_str()), kTSNoError);
    XapNode* root = xap_parse_done(&parser);
    EXPECT_NE(xap_path_search(root, nullptr, "Envelope/Body/GetExternalIPAddress"), nullptr);
    // The tree from xap_parse_done belongs to the test and is freed here.
    xap_free(root);
    Indirect body = IndirectInitialize("XY", 2);
    // CONTENT-LENGTH counts the body alone, 2 for XY. The body handle stays with the caller, which
    // deallocates it below.
    EXPECT_EQ(Take(_MorlixPortmapSoapRequest("1.2.3.4:80", "/c", wan, "DeletePortMapping", body)),
              "POST /c HTTP/1.1\r\nHOST: 1.2.3.4:80\r\nCONTENT-LENGTH: 2\r\n"
              "CONTENT-TYPE: text/xml; charset=\"utf-8\"\r\n"
              "SOAPACTION: \"urn:schemas-upnp-org:service:WANIPConnection:1#DeletePortMapping\"\r\n"
              "Connection: close\r\n\r\nXY");
    IndirectDeallocate(body);
    EXPECT_EQ(Take(_MorlixPortmapSearchRequest(wan)),
              "M-SEARCH * HTTP/1.1\r\nHost:239.255.255.250:1900\r\nST:urn:schemas-upnp-org:service:"
              "WANIPConnection:1\r\nMan:\"ssdp:discover\"\r\nMX:2\r\n\r\n\r\n");
}

// The reader returns 1 for a public address, 2 for a mapping and 0 for anything else. Each kind
// has one valid length, so an address answer of 16 bytes or a mapping answer of 12 is rejected.
TEST(PortmapAnswers, NatPmpOnlyTwelveOrSixteenBytes) {
    MorlixNatAnswer a;
    const uint8_t pub[12] = {0, 128, 0, 0, 0, 0, 0, 1, 203, 0, 113, 7};
    EXPECT_EQ(_MorlixPortmapReadNat(pub, 12, &a), 1u);
    // The address stays in network order, as inet_addr gives it.
    EXPECT_EQ(a.publicHost, inet_addr("203.0.113.7"));
    EXPECT_EQ(_MorlixPortmapReadNat(pub, 11, &a), 0u);
    EXPECT_EQ(_MorlixPortmapReadNat(pub, 16, &a), 0u);
    // Opcode 130 is 128 + 2, a TCP mapping. Its result code 3 is a refusal, yet the answer is
    // still read as a mapping; judging the code is left to the caller.
    const uint8_t map[16] = {0, 130, 0, 3, 0, 0, 0, 1, 0x12, 0x34, 0x9C, 0x40, 0, 0, 1, 0x68};
    EXPECT_EQ(_MorlixPortmapReadNat(map, 16, &a), 2u);
    EXPECT_TRUE(a.tcp);
    EXPECT_EQ(a.result, 3);
    EXPECT_EQ(a.internalPort, 0x1234);
    EXPECT_EQ(a.externalPort, 40000);
    EXPECT_EQ(_MorlixPortmapReadNat(map, 12, &a), 0u);
}

// An answer counts only if its ST names a gateway type and its Location holds the sender's address
// in numbers. A different address, a host name or no Location at all is refused, so a device can
// only announce itself.
TEST(PortmapAnswers, SearchNeedsAGatewayTypeAndTheSendersNumber) {
    const uint32_t host = inet_addr("192.168.1.1");
    struct Case {
        const char* text;
        uint8_t accepted;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\nLOCATION: http://192.168.1.1:5000/d.xml\r\n\r\n", 1},
        {"HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:service:WANPPPConnection:1\r\nLocation: "
         "http://192.168.1.1:80/\r\n\r\n", 1},
        {"HTTP/1.1 200 OK\r\nST: urn:other\r\nLocation: http://192.168.1.1:5000/d.xml\r\n\r\n", 0},
        {"HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\nLocation: http://192.168.1.2:5000/d.xml\r\n\r\n", 0},
        {"HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\nLocation: http://router.lan:5000/d.xml\r\n\r\n", 0},
        {"HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\n\r\n", 0},
    };
    for (const Case& c : cases) {
        char service[256], h[256], path[256];
        EXPECT_EQ(_MorlixPortmapReadSearch(c.text, uint32_t(std::strlen(c.text)), host, service, h, path), c.accepted)
            << c.text;
    }
    char service[256], h[256], path[256];
    const char* text = cases[0].text;
    ASSERT_TRUE(_MorlixPortmapReadSearch(text, uint32_t(std::strlen(text)), host, service, h, path));
    // The answer named only a root device, so the service falls back to WANIPConnection:1; the
    // host keeps its port for later use.
    EXPECT_STREQ(service, "urn:schemas-upnp-org:service:WANIPConnection:1");
    EXPECT_STREQ(h, "192.168.1.1:5000");
    EXPECT_STREQ(path, "/d.xml");
}

TEST(PortmapAnswers, HttpBodies) {
    struct Case {
        const char* raw;
        // Whether the peer has closed the connection. It turns a short body from unfinished into
        // failed, and a body without a length from unfinished into complete.
        uint8_t closed;
        // 0 for a complete answer, 1 for one that needs more data, an error for one that can't
        // become valid. Chunk sizes must be hex and in range: zz fails, and so does FFFFFFFFF,
        // nine digits that exceed 32 bits.
        int32_t judged;
        // The body expected after the blank line, or null where there is none to compare.
        const char* body;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nab", 0, 1, nullptr},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nab", 1, kTSErrFailed, nullptr},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", 0, 0, "abc"},
        {"HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\nabc", 0, kTSErrFailed, nullptr},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n1;e\r\nc\r\n0\r\n\r\n", 0, 0, "abc"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n", 0, 1, nullptr},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n", 1, kTSErrFailed, nullptr},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n", 0, kTSErrFailed, nullptr},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFF\r\n", 0, kTSErrFailed, nullptr},
        {"HTTP/1.1 200 OK\r\n\r\nuntil close", 0, 1, nullptr},
        {"HTTP/1.1 200 OK\r\n\r\nuntil close", 1, 0, "until close"},
        {"HTTP/1.1 200 OK\r\nHalf", 1, kTSErrFailed, nullptr},
    };
    for (const Case& c : cases) {
        Indirect h = IndirectInitialize(c.raw, uint32_t(std::strlen(c.raw)));
        EXPECT_EQ(_MorlixPortmapHttpAnswer(h, c.closed), c.judged) << c.raw;
        if (c.body && c.judged == 0) {
            // The answer is rewritten in the handle itself: the head stays, while the body after
            // it is joined from its chunks or cut to its length, so abcdef with length 3 becomes
            // abc, and is zero-terminated.
            const char* at = std::strstr(*h, "\r\n\r\n");
            ASSERT_NE(at, nullptr);
            EXPECT_STREQ(at + 4, c.body);
        }
        IndirectDeallocate(h);
    }
    // One byte over the limit fails at once, though the connection is still open, so an endless
    // answer can't keep growing.
    Indirect big = IndirectAllocateClear(kMorlixHttpLimit + 1);
    EXPECT_EQ(_MorlixPortmapHttpAnswer(big, 0), kTSErrFailed);
    IndirectDeallocate(big);
}

// ---- Discovery and mapping against the double on the loopback -------------

uint32_t gGatewayHost = 0;
// Names the double as the gateway, through a global because the hook takes no context.
bool Gateway(uint32_t* gateway) {
    *gateway = gGatewayHost;
    return true;
}
// Lists the double's address as the machine's only one and reports 1 even if there was no room to
// write it.
int List(uint32_t* hosts, int max) {
    if (max > 0) hosts[0] = gGatewayHost;
    return 1;
}

// A connection record with only its channel lists in use, and its port mapping.
struct Connection {
    MorlixConnection record{};  // first: the notify procedure gets its address
    MorlixPortmap pm{};
    int events = 0;
    // Gets back from the record to the enclosing object, which works only while record is the
    // first member. Only event 12 is counted; the tests expect it once, when a mapping first
    // settles, and not again on renewal.
    static void Notify(MorlixConnection* c, uint32_t, uint32_t event) {
        if (event == 12) ++reinterpret_cast<Connection*>(c)->events;
    }
    MorlixConnection* self() { return &record; }
};

// Attaches a bare port mapping to a bare connection record, with no tracker behind it, so nothing
// moves unless RunUntil() steps it.
class PortmapLoopback : public ::testing::Test {
protected:
    tstest::RouterDouble router;
    Connection conn;
    void SetUp() override {
        if (!router.ok()) GTEST_SKIP() << "no loopback host for the double";
        ASSERT_EQ(NetworkStackLoad(1), kTSNoError);
        gGatewayHost = router.host;
        SysNetSetHooks(List, Gateway);
        Address target;
        AddressComposeTCPIP(&target, htons(router.searchPort), router.host);
        // The search goes to the double's own port in place of the multicast group.
        _MorlixPortmapSetSearchTarget(&target);
        conn.pm.transport = 3;
        // Transport and procedure are filled in before attaching, so the port mapping never works
        // without them.
        conn.pm.notify = Connection::Notify;
        ASSERT_EQ(_MorlixPortmapAttach(conn.self(), &conn.pm), kTSNoError);
    }
    // Detaches before the target and hooks are cleared, so the port mapping no longer depends on
    // them. It also runs when SetUp skipped the test.
    void TearDown() override {
        _MorlixPortmapDetach(conn.self());
        _MorlixPortmapSetSearchTarget(nullptr);
        SysNetSetHooks(nullptr, nullptr);
    }
    // Runs the connection's step until done() or about 30 s.
    bool RunUntil(const std::function<bool()>& done) {
        // 1500 rounds of 20 ms make about 30 s. The condition is checked after each step, so at
        // least one step runs.
        for (int i = 0; i < 1500; ++i) {
            SystemIdle();
            _MorlixPortmapRun(conn.self());
            if (done()) return true;
            usleep(20000);
        }
        return false;
    }
    // Takes the router's lock, so it must not be called while a test holds it.
    size_t NatRequests() {
        std::lock_guard<std::mutex> g(router.lock);
        return router.natRequests.size();
    }
};

// The double records every request and answers none, so discovery has to run through all its
// attempts before it reports failure.
TEST_F(PortmapLoopback, NoRouterGivesUpAtTheThirdStep) {
    router.Start();
    int steps = 0;
    ASSERT_TRUE(RunUntil([&] { return conn.pm.result != 0 || ++steps < 0; }));
    EXPECT_EQ(conn.pm.result, kMorlixPortmapFailed);
    EXPECT_EQ(conn.pm.attempts, 3u);
    // Giving up also clears the gateway and the search address.
    EXPECT_TRUE(AddressIsEmpty(&conn.pm.gateway));
    EXPECT_TRUE(AddressIsEmpty(&conn.pm.discovery));
    std::lock_guard<std::mutex> g(router.lock);
    EXPECT_EQ(router.natRequests.size(), 2u);
    EXPECT_EQ(router.searches.size(), 4u);  // both service types, twice
    // The length is passed because the literal consists of zero bytes and would otherwise give an
    // empty string.
    EXPECT_EQ(router.natRequests[0], std::string("\0\0", 2));
    // After a failed discovery a mapping is refused at once, not queued.
    EXPECT_EQ(MorlixPortmapBegin(conn.self(), 1, 1, 5000, 0, nullptr), kTSErrState);
}

TEST_F(PortmapLoopback, NatPmpMapsRenewsAndDeletes) {
    router.natpmp = true;
    router.upnp = true;  // its answers lose to NAT-PMP's
    router.Start();
    ASSERT_TRUE(RunUntil([&] { return conn.pm.result != 0; }));
    char name[256];
    Address gateway, external;
    EXPECT_EQ(MorlixPortmapStatus(conn.self(), name, &gateway, &external), kMorlixPortmapNATPMP);
    // NAT-PMP answers carry no router name, so this one is a fixed text of the client.
    EXPECT_STREQ(name, "Airport Base Station");
    char text[256];
    AddressTranscribe(&external, text);
    EXPECT_STREQ(text, "203.0.113.7");

    ASSERT_EQ(MorlixPortmapBegin(conn.self(), 7, 1, 0x1234, 0, "game"), kTSNoError);
    uint16_t internal = 0, mapped = 0;
    ASSERT_TRUE(RunUntil([&] { return MorlixPortmapCheck(conn.self(), 7, &internal, &mapped) == 1; }));
    EXPECT_EQ(internal, 0x1234);
    EXPECT_EQ(mapped, 40000);
    EXPECT_EQ(conn.events, 1);
    {
        std::lock_guard<std::mutex> g(router.lock);
        ASSERT_GE(router.natRequests.size(), 2u);
        // No public port was asked for, so bytes 6 and 7 are 0. The lifetime is the default 360 s,
        // 0x168. Request 0 was the public address request, which makes this one number 1.
        const uint8_t expect[12] = {0, 2, 0, 0, 0x12, 0x34, 0, 0, 0, 0, 1, 0x68};
        EXPECT_EQ(router.natRequests[1], std::string(reinterpret_cast<const char*>(expect), 12));
    }
    // Renewal after 120 s: the schedule is moved back rather than waited for.
    MorlixPortmapChannel* channel = conn.record.channels;
    ASSERT_NE(channel, nullptr);
    const size_t before = NatRequests();
    // One second past the 120 s interval makes the renewal due on the next step.
    channel->time -= 121;
    ASSERT_TRUE(RunUntil([&] { return NatRequests() == before + 1; }));
    EXPECT_EQ(channel->state, 3u);
    // The renewal is silent: the mapping stays as it was and the owner gets no second event.
    EXPECT_EQ(conn.events, 1);
    // Closing deletes the mapping: lifetime 0 for the mapped port.
    ASSERT_EQ(_MorlixPortmapCloseChannel(conn.self(), 7, 1), kTSNoError);
    // Counts from before the renewal: one request for that and one for the deletion.
    ASSERT_TRUE(RunUntil([&] { return NatRequests() == before + 2; }));
    // Locked only after the wait, since the condition above takes the same mutex.
    std::lock_guard<std::mutex> g(router.lock);
    const uint8_t deletion[12] = {0, 2, 0, 0, 0x12, 0x34, 0x9C, 0x40, 0, 0, 0, 0};
    EXPECT_EQ(router.natRequests.back(), std::string(reinterpret_cast<const char*>(deletion), 12));
}

// The router gives its public address but stays silent on mappings. That still settles the channel
// after four tries, with mapped port 0 to show that no port is known.
TEST_F(PortmapLoopback, NatPmpSettledAfterFourTriesOrFailedOnARefusal) {
    router.natpmp = true;
    router.natMaps = false;
    router.Start();
    ASSERT_TRUE(RunUntil([&] { return conn.pm.result != 0; }));
    ASSERT_EQ(MorlixPortmapBegin(conn.self(), 3, 0, 9000, 9001, nullptr), kTSNoError);
    // Starting at 1 shows that the zeros checked below were really written.
    uint16_t internal = 1, mapped = 1;
    ASSERT_TRUE(RunUntil([&] { return MorlixPortmapCheck(conn.self(), 3, &internal, &mapped) == 1; }));
    EXPECT_EQ(conn.record.channels->tries, 4u);
    EXPECT_EQ(mapped, 0);
    EXPECT_EQ(conn.events, 1);
    // A refusal of the renewal: the failure state, 0 for both ports.
    router.natMaps = true;
    // The next mapping answer now carries a result code other than 0. Discovery is already over,
    // so only the renewal meets it.
    router.natResult = 2;
    conn.record.channels->time -= 121;
    ASSERT_TRUE(RunUntil([&] { return conn.record.channels->state == 4; }));
    // Check still returns 1, as the outcome is final; the zero ports are what mark the failure.
    EXPECT_EQ(MorlixPortmapCheck(conn.self(), 3, &internal, &mapped), 1);
    EXPECT_EQ(internal, 0);
}

// Discovery fetches the description and then the external address. Mapping asks for a lease of
// 360, is refused with error 725 and tries again with 0, which the double accepts.
TEST_F(PortmapLoopback, UpnpMapsWithThePermanentLeaseRetryAndDeletes) {
    router.upnp = true;
    router.permanentOnly = true;
    router.chunked = true;
    router.Start();
    ASSERT_TRUE(RunUntil([&] { return conn.pm.result != 0; }));
    char name[256];
    Address gateway, external;
    ASSERT_EQ(MorlixPortmapStatus(conn.self(), name, &gateway, &external), kMorlixPortmapUPnP);
    EXPECT_STREQ(name, "Double & Router");
    char text[256];
    AddressTranscribe(&external, text);
    EXPECT_STREQ(text, "198.51.100.4");
    ASSERT_EQ(MorlixPortmapBegin(conn.self(), 5, 0, 6000, 0, "it's <mine>"), kTSNoError);
    uint16_t internal = 0, mapped = 0;
    ASSERT_TRUE(RunUntil([&] { return MorlixPortmapCheck(conn.self(), 5, &internal, &mapped) == 1; }));
    // No public port was requested, so the internal port 6000 is asked for outside as well.
    EXPECT_EQ(mapped, 6000);
    // The permanent lease is remembered in the port mapping, not in the one channel.
    EXPECT_EQ(conn.pm.lease, 0u);
    EXPECT_EQ(conn.record.channels->state, 3u);
    {
        std::lock_guard<std::mutex> g(router.lock);
        // Description, external address, refused mapping, accepted mapping: four connections in
        // this order, and the indexes below rely on it.
        ASSERT_EQ(router.httpRequests.size(), 4u);
        EXPECT_EQ(router.httpRequests[0].rfind("GET /rootDesc.xml HTTP/1.1\r\nHOST: " + router.Host() + ":", 0), 0u);
        EXPECT_NE(router.httpRequests[1].find("<u:GetExternalIPAddress"), std::string::npos);
        EXPECT_NE(router.httpRequests[2].find("<NewLeaseDuration>360</NewLeaseDuration>"), std::string::npos);
        EXPECT_NE(router.httpRequests[3].find("<NewLeaseDuration>0</NewLeaseDuration>"), std::string::npos);
        // The user's description text reaches the router escaped, so its angle brackets and
        // apostrophe can't break the request.
        EXPECT_NE(router.httpRequests[3].find("it&apos;s &lt;mine&gt;"), std::string::npos);
        EXPECT_NE(router.httpRequests[3].find("POST /ctl/IPConn HTTP/1.1"), std::string::npos);
    }
    ASSERT_EQ(_MorlixPortmapCloseChannel(conn.self(), 5, 1), kTSNoError);
    // The channel leaves the active list at once and waits in the closing list until its deletion
    // request is finished.
    EXPECT_EQ(conn.record.channels, nullptr);
    ASSERT_TRUE(RunUntil([&] { return conn.record.closing == nullptr; }));
    std::lock_guard<std::mutex> g(router.lock);
    ASSERT_EQ(router.httpRequests.size(), 5u);
    EXPECT_NE(router.httpRequests[4].find("<u:DeletePortMapping"), std::string::npos);
    // The deletion names the public port, which here equals the internal one.
    EXPECT_NE(router.httpRequests[4].find("<NewExternalPort>6000</NewExternalPort>"), std::string::npos);
}

// A UDP tracker connection looks for the router itself; the answers come in
// through its own endpoint.
TEST_F(PortmapLoopback, AConnectionFindsItsRouter) {
    router.natpmp = true;
    router.Start();
    MorlixConnection* c = nullptr;
    Address server;
    // The double has no socket on port 9, so no tracker answers there; finding the router must not
    // depend on reaching the tracker.
    AddressComposeTCPIP(&server, htons(9), router.host);
    ASSERT_EQ(MorlixCreate(&c, 0, nullptr, &server, 0, "K", "U", "P"), kTSNoError);
    Address external;
    bool found = false;
    // Only asks for the status and sleeps, without stepping anything: the connection has to make
    // progress by itself.
    for (int i = 0; i < 1500 && !found; ++i) {
        found = MorlixPortmapStatus(c, nullptr, nullptr, &external) == kMorlixPortmapNATPMP;
        if (!found) usleep(20000);
    }
    EXPECT_TRUE(found);
    char text[256];
    AddressTranscribe(&external, text);
    EXPECT_STREQ(text, "203.0.113.7");
    MorlixDispose(c, 1);
    // Disposing the connection also removes its port mapping, so a lookup finds none.
    EXPECT_EQ(_MorlixPortmapOf(c), nullptr);
}

}  // namespace
