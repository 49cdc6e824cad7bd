// Loading the stacks, their queries, the address list and the gateway.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/sys_net.h"
#include "support/support.h"
#include "tessera/internal/core.h"
#include "tessera/internal/net.h"

namespace {

// Each load test runs in a child: loading registers quit and idle procedures for good.
void ExpectChildPasses(const std::function<int()>& body) {
    // A child that is killed by a signal fails as well, because it has to have exited by itself
    // with status 0. What it wrote as errors becomes the failure message.
    tstest::ChildResult r = tstest::RunInChild(body);
    EXPECT_TRUE(r.exited && r.status == 0) << r.err;
}

std::string Text(const Address& a) {
    char text[kAddressTextSize];
    AddressTranscribe(&a, text);
    return text;
}

TEST(NetworkStackLoad, MasksAndTheirResults) {
    ExpectChildPasses([] {
        // Mask bits are numbered by stack: 1 asks for TCP/IP, 3 for TCP/IP and AppleTalk, and 4
        // for a stack 2 that does not exist. A mask with nothing loadable in it fails and must
        // load nothing.
        TS_CHILD_CHECK(NetworkStackLoad(0) == kNetErrUnavailable);
        TS_CHILD_CHECK(!NetworkStackGetLoaded(kNetworkStackTCPIP));
        TS_CHILD_CHECK(NetworkStackLoad(4) == kNetErrUnavailable);
        TS_CHILD_CHECK(!NetworkStackGetLoaded(kNetworkStackTCPIP));
        TS_CHILD_CHECK(!NetworkStackGetLoaded(2));
        // AppleTalk is absent: TCP/IP loads, the call still fails.
        TS_CHILD_CHECK(NetworkStackLoad(3) == kNetErrUnavailable);
        TS_CHILD_CHECK(NetworkStackGetLoaded(kNetworkStackTCPIP));
        TS_CHILD_CHECK(!NetworkStackGetLoaded(kNetworkStackATalk));
        // TCP/IP is loaded already from the call before; asking for it alone now succeeds, since
        // no absent stack is in the mask.
        TS_CHILD_CHECK(NetworkStackLoad(1) == kTSNoError);
        TS_CHILD_CHECK(gXTILoaded && gOTInitialized);
        // A stack number far out of range must read as not loaded.
        TS_CHILD_CHECK(!NetworkStackGetLoaded(40));
        return 0;
    });
}

TEST(NetworkStackLoad, RepeatedLoadsKeepTheQuitRun) {
    ExpectChildPasses([] {
        TS_CHILD_CHECK(NetworkStackLoad(1) == kTSNoError);
        TS_CHILD_CHECK(NetworkStackLoad(1) == kTSNoError);
        // One close has to undo both loads: the second load must neither need an unload of its own
        // nor cancel the one that is due.
        PlatformClose();
        TS_CHILD_CHECK(!NetworkStackGetLoaded(kNetworkStackTCPIP));  // the unload ran
        TS_CHILD_CHECK(!gXTILoaded);
        return 0;
    });
}

TEST(NetworkStackLoad, IdleRunsTheWalkWhileTCPIPIsLoaded) {
    ExpectChildPasses([] {
        TS_CHILD_CHECK(NetworkStackLoad(1) == kTSNoError);
        Queue q;
        QueueCreate(&q);
        uint32_t bits = 0;
        // The refcon is the address of bits, where this callback sets bit n for event n. One queue
        // can stand in for all four because no data moves.
        Endpoint* e = DatagramCreate(kNetworkStackTCPIP, uintptr_t(&bits), kEndpointCallbackBits, &q, &q, &q, &q);
        // The status is set by hand, so the endpoint counts as open for the idle walk without a
        // real open.
        e->status = kEndpointStatusOpen;
        SystemIdle();
        TS_CHILD_CHECK(bits & (1u << kEndpointEventIdle));
        // Cleared so that the second idle starts from nothing: a bit set after the unload would
        // mean the walk still runs.
        bits = 0;
        NetworkStackUnload();
        SystemIdle();
        TS_CHILD_CHECK(bits == 0);
        DatagramDispose(e);
        return 0;
    });
}

TEST(NetworkStackQueries, AvailabilityAndControl) {
    ExpectChildPasses([] {
        // Before the load even the control that does nothing is refused for the state; the same
        // call succeeds once TCP/IP is loaded. Availability, in contrast, can be asked without
        // loading.
        TS_CHILD_CHECK(NetworkStackControl(kNetworkStackTCPIP, nullptr, kNetworkControlNothing, 0) == kTSErrState);
        TS_CHILD_CHECK(NetworkStackGetAvail(kNetworkStackTCPIP));
        TS_CHILD_CHECK(!NetworkStackGetAvail(kNetworkStackATalk));
        TS_CHILD_CHECK(!NetworkStackGetActive(kNetworkStackATalk));
        TS_CHILD_CHECK(NetworkStackGetAllStacks() == kNetworkStackMaskTCPIP);
        TS_CHILD_CHECK(NetworkStackLoad(1) == kTSNoError);
        TS_CHILD_CHECK(NetworkStackGetActive(kNetworkStackTCPIP));
        // Starts as a non-null pointer, its own address, so that the null found afterwards shows
        // the failing call cleared its output.
        void* zones = &zones;
        TS_CHILD_CHECK(NetworkStackControl(kNetworkStackTCPIP, &zones, kNetworkControlZones, 0) == kTSErrUnsupported);
        TS_CHILD_CHECK(zones == nullptr);
        TS_CHILD_CHECK(NetworkStackControl(kNetworkStackTCPIP, nullptr, kNetworkControlNothing, 0) == kTSNoError);
        TS_CHILD_CHECK(NetworkStackControl(kNetworkStackTCPIP, nullptr, 0x30000, 0) == kTSErrUnsupported);
        return 0;
    });
}

int HookedList(uint32_t* hosts, int max) {
    const uint32_t listed[] = {inet_addr("10.0.0.5"), inet_addr("192.168.1.2"), inet_addr("127.0.0.1")};
    for (int i = 0; i < 3 && i < max; ++i) hosts[i] = listed[i];
    return 3;
}

// False says that the host has no default gateway.
bool NoGateway(uint32_t*) { return false; }

bool HookedGateway(uint32_t* gateway) {
    *gateway = inet_addr("10.200.0.1");
    return true;
}

TEST(NetworkStackQueries, AddressListGatewayThroughHooks) {
    ExpectChildPasses([] {
        SysNetSetHooks(HookedList, NoGateway);
        Address list[4];
        // Filled with junk, so an entry that reads as empty later must have been cleared by the
        // call.
        std::memset(list, 0xEE, sizeof list);
        TS_CHILD_CHECK(NetworkStackGetAddressList(kNetworkStackTCPIP, list, 4) == 0);  // not loaded
        TS_CHILD_CHECK(AddressIsEmpty(&list[3]));
        Address gateway, local;
        // Without a loaded stack this succeeds with empty addresses. Once the stack is loaded, the
        // same lack of a gateway is reported as not found.
        TS_CHILD_CHECK(NetworkStackGetGateway(nullptr, &gateway, &local) == kTSNoError);
        TS_CHILD_CHECK(AddressIsEmpty(&gateway) && AddressIsEmpty(&local));

        TS_CHILD_CHECK(NetworkStackLoad(1) == kTSNoError);
        // The loopback that the host listed is moved to the end, once.
        TS_CHILD_CHECK(NetworkStackGetAddressList(kNetworkStackTCPIP, list, 4) == 3);
        TS_CHILD_CHECK(Text(list[0]) == "10.0.0.5");
        TS_CHILD_CHECK(Text(list[1]) == "192.168.1.2");
        TS_CHILD_CHECK(Text(list[2]) == "127.0.0.1");
        TS_CHILD_CHECK(AddressIsEmpty(&list[3]));
        Address one[1];
        // A null list with room for 0 asks for the count alone. With room for one entry the result
        // is still 3, so a caller can tell that the list was cut.
        TS_CHILD_CHECK(NetworkStackGetAddressList(kNetworkStackTCPIP, nullptr, 0) == 3);
        TS_CHILD_CHECK(NetworkStackGetAddressList(kNetworkStackTCPIP, one, 1) == 3);
        Address self;
        // The self address is the first entry of the list, here 10.0.0.5.
        TS_CHILD_CHECK(NetworkStackGetSelfAddress(kNetworkStackTCPIP, &self) == kTSNoError);
        TS_CHILD_CHECK(AddressCompare(&self, &one[0]));
        TS_CHILD_CHECK(NetworkStackGetSelfAddress(kNetworkStackATalk, &self) == kNetErrNotFound);

        TS_CHILD_CHECK(NetworkStackGetGateway(nullptr, &gateway, nullptr) == kTSErrNotFound);
        // Hooks can be changed while the stack is loaded; the next query already uses the new
        // gateway.
        SysNetSetHooks(HookedList, HookedGateway);
        TS_CHILD_CHECK(NetworkStackGetGateway(&self, &gateway, nullptr) == kTSNoError);
        TS_CHILD_CHECK(Text(gateway) == "10.200.0.1");
        Address talk;
        AddressComposeATalk(&talk, 1, 2, 3, 0);
        TS_CHILD_CHECK(NetworkStackGetGateway(&talk, &gateway, nullptr) == kTSErrUnsupported);
        TS_CHILD_CHECK(AddressIsEmpty(&gateway));
        SysNetSetHooks(nullptr, nullptr);
        return 0;
    });
}

TEST(NetworkStackNames, HostAndUniqueNames) {
    char name[256];
    ASSERT_EQ(_GetOpenTransportFlagshipName(name), kTSNoError);
    EXPECT_GT(std::strlen(name), 0u);

    char out[256];
    _GetOpenTransportATalkUniqueName("Game:Lobby", 0, out);
    // Number 0 leaves the name as it is; other numbers put a dash and four hexadecimal digits
    // before the colon, or at the end when there is no colon.
    EXPECT_STREQ(out, "Game:Lobby");
    _GetOpenTransportATalkUniqueName("Game:Lobby", 2, out);
    std::string text = out;
    ASSERT_EQ(text.size(), std::strlen("Game-0000:Lobby"));
    EXPECT_EQ(text.substr(0, 5), "Game-");
    // The digits fill positions 5 to 8, so the first character that is not one is the colon at 9.
    // Their value is left open, only their form is checked.
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF", 5), 9u);
    EXPECT_EQ(text.substr(9), ":Lobby");
    _GetOpenTransportATalkUniqueName("Plain", 1, out);
    EXPECT_EQ(std::string(out).substr(0, 6), "Plain-");
    // Six characters of "Plain-" and four digits.
    EXPECT_EQ(std::strlen(out), 10u);
    std::string long_name(300, 'x');
    // 300 characters do not fit: the result is cut to 255, which fills the 256-byte buffer
    // together with the closing zero.
    _GetOpenTransportATalkUniqueName(long_name.c_str(), 3, out);
    EXPECT_EQ(std::strlen(out), 255u);
}

}  // namespace
