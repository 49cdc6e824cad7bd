// Router discovery with nothing overridden, in a network namespace of its own:
// the double is the default gateway over a veth link and hears the search on
// the multicast group; Debian's NAT-PMP and UPnP clients check the double.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/net_namespace.h"
#include "tessera/internal/tracker.h"
#include "tracker/portmap_router.h"

namespace {

// Drives the port mapper against a router double inside a private network namespace, over a real
// default route. The link is built first, since the double's address exists only on it, and a link
// that cannot be built skips the test. Discovery is then polled until it yields a result, and one
// mapping is requested and polled until it settles. The last test instead points stock
// command-line clients at the same double.
bool Shell(const char* command) { return std::system(command) == 0; }

// The library's side 10.77.0.2 on l0, the double's 10.77.0.1 on r0, the default route through it.
bool MakeLink() {
    // The chain stops at the first failing command, so one false covers them all. The default
    // route comes last because its gateway must already be reachable through l0.
    return Shell("ip link set lo up && ip link add l0 type veth peer name r0 && ip addr add 10.77.0.1/24 dev r0 && "
                 "ip addr add 10.77.0.2/24 dev l0 && ip link set r0 up && ip link set l0 up && "
                 "ip route add default via 10.77.0.1 dev l0");
}

// The exit status is dropped and a failed popen gives an empty string, so callers judge by the
// text alone.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
        char b[512];
        while (size_t n = fread(b, 1, sizeof b, p)) out.append(b, n);
        pclose(p);
    }
    return out;
}

// UPnP stays on in both runs, so the NAT-PMP run also checks that NAT-PMP is the result when both
// are offered.
int Discover(bool natpmp, uint32_t expect) {
    if (!MakeLink()) return tstest::kNamespaceSkip;
    tstest::RouterDouble router(inet_addr("10.77.0.1"));
    router.natpmp = natpmp;
    router.upnp = true;
    TS_CHILD_CHECK(router.ok());
    router.Start();
    TS_CHILD_CHECK(NetworkStackLoad(1) == kTSNoError);
    MorlixPortmap pm{};
    pm.transport = 3;
    MorlixConnection record{};  // only its channel lists are used
    MorlixConnection* c = &record;
    TS_CHILD_CHECK(_MorlixPortmapAttach(c, &pm) == kTSNoError);
    // Result 0 means undecided; 1500 turns of 20 ms allow at least 30 seconds.
    for (int i = 0; i < 1500 && pm.result == 0; ++i) {
        SystemIdle();
        _MorlixPortmapRun(c);
        usleep(20000);
    }
    std::fprintf(stderr, "result %u\n", pm.result);
    TS_CHILD_CHECK(pm.result == expect);
    char text[256];
    AddressTranscribe(&pm.local, text);
    TS_CHILD_CHECK(std::string(text) == "10.77.0.2");
    TS_CHILD_CHECK(MorlixPortmapBegin(c, 1, 1, 4000, 0, nullptr) == kTSNoError);
    uint16_t internal = 0, external = 0;
    bool settled = false;
    for (int i = 0; i < 1500 && !settled; ++i) {
        settled = MorlixPortmapCheck(c, 1, &internal, &external);
        _MorlixPortmapRun(c);
        usleep(20000);
    }
    // The external port differs by protocol: 40000 through NAT-PMP, 4000 through UPnP.
    TS_CHILD_CHECK(settled && internal == 4000 && external == (natpmp ? 40000 : 4000));
    _MorlixPortmapDetach(c);
    return 0;
}

TEST(PortmapNamespace, NatPmpThroughTheDefaultGateway) {
    tstest::RunInNamespace([] { return Discover(true, kMorlixPortmapNATPMP); });
}

TEST(PortmapNamespace, UpnpFoundByMulticastSearch) {
    tstest::RunInNamespace([] { return Discover(false, kMorlixPortmapUPnP); });
}

TEST(PortmapNamespace, DebianClientsAgreeWithTheDouble) {
    tstest::RunInNamespace([] {
        if (access("/usr/bin/natpmpc", X_OK) != 0 || access("/usr/bin/upnpc", X_OK) != 0) return tstest::kNamespaceSkip;
        if (!MakeLink()) return tstest::kNamespaceSkip;
        tstest::RouterDouble router(inet_addr("10.77.0.1"));
        router.natpmp = true;
        router.upnp = true;
        TS_CHILD_CHECK(router.ok());
        router.Start();
        const std::string nat = Output("timeout 20 natpmpc -g 10.77.0.1");
        std::fprintf(stderr, "%s\n", nat.c_str());
        // Each protocol is expected to report its own public address, so a match shows which one
        // answered.
        TS_CHILD_CHECK(nat.find("203.0.113.7") != std::string::npos);
        const std::string upnp =
            Output("timeout 20 upnpc -u http://10.77.0.1:" + std::to_string(router.httpPort) + "/rootDesc.xml -s");
        std::fprintf(stderr, "%s\n", upnp.c_str());
        TS_CHILD_CHECK(upnp.find("198.51.100.4") != std::string::npos);
        return 0;
    });
}

}  // namespace
