// Streams to a second host: a namespace of its own behind a veth pair (as root, with ip and
// nsenter; skipped elsewhere). Its kernel answers a connect to a port nobody listens on with
// a reset, so the refusal travels over a real link rather than the loopback's shortcut.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/net_namespace.h"
#include "tessera/net.h"

namespace {

constexpr int kSkip = tstest::kNamespaceSkip;

// A peer host: a process sleeping in a namespace of its own, tsn1 (10.201.0.1) moved into
// it, tsn0 (10.201.0.2) on our side. Returns its pid, or 0 when it cannot be made.
pid_t MakePeerHost() {
    FILE* p = popen("unshare -n sleep 60 >/dev/null 2>&1 & echo $!", "r");
    if (!p) return 0;
    int pid = 0;
    if (std::fscanf(p, "%d", &pid) != 1) pid = 0;
    pclose(p);
    if (pid <= 0) return 0;
    // unshare makes the namespace before it runs sleep: wait until the namespace differs.
    const std::string ours = "/proc/self/ns/net", theirs = "/proc/" + std::to_string(pid) + "/ns/net";
    for (int i = 0; i < 500; ++i) {
        char a[64] = {}, b[64] = {};
        if (readlink(ours.c_str(), a, sizeof a - 1) > 0 && readlink(theirs.c_str(), b, sizeof b - 1) > 0 &&
            std::string(a) != b)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::string n = std::to_string(pid);
    const std::string setup = "ip link set lo up && ip link add tsn0 type veth peer name tsn1 && "
                              "ip link set tsn1 netns " + n + " && ip addr add 10.201.0.2/24 dev tsn0 && "
                              "ip link set tsn0 up && nsenter -t " + n + " -n sh -c 'ip link set lo up && "
                              "ip addr add 10.201.0.1/24 dev tsn1 && ip link set tsn1 up'";
    if (std::system(setup.c_str()) != 0) {
        kill(pid, SIGKILL);
        return 0;
    }
    return pid;
}

TEST(StreamEndpointNamespace, APeerHostWithoutAListenerRefusesTheConnect) {
    tstest::RunInNamespace([] {
        if (std::system("command -v ip >/dev/null && command -v nsenter >/dev/null && "
                        "command -v unshare >/dev/null") != 0)
            return kSkip;
        const pid_t peer = MakePeerHost();
        if (!peer) return kSkip;
        // Ended on every way out: it holds the namespace, and the output of this child.
        struct Reaper {
            pid_t pid;
            ~Reaper() { kill(pid, SIGKILL); }
        } reaper{peer};
        TS_CHILD_CHECK(NetworkStackLoad(kNetworkStackMaskTCPIP) == kTSNoError);
        Queue q[4];
        for (Queue& each : q) QueueCreate(&each);
        Endpoint* waiting = StreamCreate(kNetworkStackTCPIP, 0, nullptr, &q[0], &q[1], &q[2], &q[3]);
        uint32_t events = 0;
        Endpoint* notWaiting = StreamCreate(kNetworkStackTCPIP, uintptr_t(&events), kEndpointCallbackBits, &q[0],
                                            &q[1], &q[2], &q[3]);
        Address remote;
        AddressComposeTCPIP(&remote, htons(9), inet_addr("10.201.0.1"));
        // The link may need a moment before the first packet goes through.
        TSError r = kTSErrTimeout;
        for (int i = 0; i < 5 && r == kTSErrTimeout; ++i) r = StreamOpenClient(waiting, nullptr, &remote, 2000);
        TS_CHILD_CHECK(r == kNetErrRefused);
        TS_CHILD_CHECK(EndpointGetStatus(waiting) == 0);

        // Held off, the notifier cannot hear the reset before the state is read.
        CriticalEnter(EndpointGetCritical(notWaiting));
        const TSError started = StreamOpenClient(notWaiting, nullptr, &remote, 0);
        const uint16_t state = EndpointGetStatus(notWaiting);
        CriticalLeave(EndpointGetCritical(notWaiting));
        if (started == kNetErrRefused) {
            TS_CHILD_CHECK(state == 0);  // the reset came before the call returned
        } else {
            TS_CHILD_CHECK(started == kTSNoError);
            TS_CHILD_CHECK(state == 3);
            for (int i = 0; i < 5000 && EndpointGetStatus(notWaiting) == 3; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            TS_CHILD_CHECK(EndpointGetStatus(notWaiting) == 8);
            TS_CHILD_CHECK((events & (1u << kEndpointEventDisconnected)) != 0);
        }
        TS_CHILD_CHECK((events & (1u << kEndpointEventConnected)) == 0);
        StreamDispose(waiting);
        StreamDispose(notWaiting);
        return 0;
    });
}

}  // namespace
