// The host's addresses and gateway in network namespaces made for the test: as root, in a
// child that unshares its network; skipped elsewhere. Nothing is sent outside them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/net_namespace.h"
#include "tessera/net.h"

namespace {

constexpr int kSkip = tstest::kNamespaceSkip;
using tstest::RunInNamespace;

std::string Text(const Address& a) {
    char text[kAddressTextSize];
    AddressTranscribe(&a, text);
    return text;
}

// A veth pair with 10.200.0.2/24 on our side, both ends up.
bool MakeVeth() {
    return std::system("ip link add tsn0 type veth peer name tsn1 && ip addr add 10.200.0.2/24 dev tsn0 && "
                       "ip link set tsn0 up && ip link set tsn1 up && ip link set lo up") == 0;
}

TEST(NetworkStackNamespace, AFreshNamespaceListsOnlyTheLoopback) {
    RunInNamespace([] {
        TS_CHILD_CHECK(NetworkStackLoad(kNetworkStackMaskTCPIP) == kTSNoError);
        Address list[10];
        TS_CHILD_CHECK(NetworkStackGetAddressList(kNetworkStackTCPIP, list, 10) == 1);
        TS_CHILD_CHECK(Text(list[0]) == "127.0.0.1");
        TS_CHILD_CHECK(AddressIsEmpty(&list[1]));
        TS_CHILD_CHECK(!NetworkStackGetActive(kNetworkStackTCPIP) || NetworkStackGetLoaded(kNetworkStackTCPIP));
        Address gateway, local;
        TS_CHILD_CHECK(NetworkStackGetGateway(nullptr, &gateway, &local) == kTSErrNotFound);
        TS_CHILD_CHECK(AddressIsEmpty(&gateway));
        return 0;
    });
}

TEST(NetworkStackNamespace, AVethWithADefaultRouteGivesItsGateway) {
    RunInNamespace([] {
        if (std::system("command -v ip >/dev/null") != 0) return kSkip;
        TS_CHILD_CHECK(MakeVeth());
        TS_CHILD_CHECK(NetworkStackLoad(kNetworkStackMaskTCPIP) == kTSNoError);
        Address gateway, local;
        TS_CHILD_CHECK(NetworkStackGetGateway(nullptr, &gateway, &local) == kTSErrNotFound);  // no route yet
        TS_CHILD_CHECK(std::system("ip route add default via 10.200.0.1") == 0);
        TS_CHILD_CHECK(NetworkStackGetGateway(nullptr, &gateway, &local) == kTSNoError);
        TS_CHILD_CHECK(Text(gateway) == "10.200.0.1");
        TS_CHILD_CHECK(Text(local) == "10.200.0.2");

        // The default interface first (here the later one), the loopback once and last.
        TS_CHILD_CHECK(std::system("ip link add tsn2 type veth peer name tsn3 && ip addr add 10.77.0.9/24 dev tsn2 "
                                   "&& ip link set tsn2 up && ip link set tsn3 up && "
                                   "ip route replace default via 10.77.0.1") == 0);
        Address list[4];
        TS_CHILD_CHECK(NetworkStackGetAddressList(kNetworkStackTCPIP, list, 4) == 3);
        TS_CHILD_CHECK(Text(list[0]) == "10.77.0.9");
        TS_CHILD_CHECK(Text(list[1]) == "10.200.0.2");
        TS_CHILD_CHECK(Text(list[2]) == "127.0.0.1");
        TS_CHILD_CHECK(NetworkStackGetActive(kNetworkStackTCPIP));
        return 0;
    });
}

}  // namespace
