// Opening and closing the tool, the quit run on the signal path, and the tracker's hooks.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "support/core_fixtures.h"
#include "support/support.h"
#include "tessera/internal/session.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);
// Sessions given no port take this process's own default, not the ports every test would share.
const bool gOwnPorts = (_NT_SessionSetDefaultPort(tstest::FreeUdpPort()), true);

Address Loopback() {
    Address a;
    AddressComposeTCPIP(&a, 0, 0x0100007F);
    return a;
}

// A UDP socket on the loopback that the test reads itself.
struct Socket {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    Socket() {
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
        getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
        timeval wait{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~Socket() { close(fd); }
    Address Where() const {
        Address a;
        AddressComposeTCPIP(&a, at.sin_port, 0x0100007F);
        return a;
    }
    std::string Read() {
        char buffer[256];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, size_t(n)) : std::string();
    }
};

TEST(PublicOpen, OpenTwiceThenCloseLeavesEverySession) {
    ASSERT_EQ(NT_Open(), kTSNoError);
    EXPECT_EQ(NT_IsOpen(), 1);
    EXPECT_EQ(gNT_MatchedProc, &_NT_SessionMatched);
    EXPECT_EQ(gNT_InvitedProc, &_NT_SessionInvited);
    EXPECT_EQ(gNT_AliasesProc, &_NT_SessionAliases);
    EXPECT_EQ(NT_Open(), kTSNoError);
    NT_Session* a = nullptr;
    NT_Session* b = nullptr;
    Address la = Loopback(), lb = Loopback();
    ASSERT_EQ(NT_SessionStartParam(&a, nullptr, nullptr, 0, &la, 2, "game", nullptr), kTSNoError);
    ASSERT_EQ(NT_SessionStartParam(&b, nullptr, nullptr, 0, &lb, 2, "game", nullptr), kTSNoError);
    EXPECT_EQ(NT_Close(), kTSNoError);
    EXPECT_EQ(gNT_SessionList, nullptr);
    EXPECT_EQ(NT_IsOpen(), 0);
    EXPECT_EQ(NT_Close(), kTSNoError);
}

// SIGINT in a process with a joined session: the quit run sends the Leaves without waiting
// for answers and the process ends at once.
TEST(PublicOpen, SigintQuitRunDoesNotWait) {
    const auto start = std::chrono::steady_clock::now();
    tstest::ChildResult r = tstest::RunInChild([] {
        TS_CHILD_CHECK(NT_Open() == kTSNoError);
        NT_Session* host = nullptr;
        NT_Session* joiner = nullptr;
        Address h = Loopback(), l = Loopback();
        TS_CHILD_CHECK(NT_SessionStartParam(&host, nullptr, nullptr, 0, &h, 2, "game", nullptr) == kTSNoError);
        TS_CHILD_CHECK(NT_SessionJoinParam(&joiner, nullptr, nullptr, 0, &l, &h, "game", nullptr) == kTSNoError);
        // The host goes quiet: an orderly leave would wait seconds for its answer.
        _NT_SessionEnterCallback(host);
        AtomicMaskApply(&host->flags, NT_FLAG_STOPPED);
        _NT_SessionLeaveCallback(host);
        raise(SIGINT);
        return 3;  // not reached: the SIGINT path exits with 0
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_LT(seconds, 10.0);
}

TEST(PublicOpen, TrackerHooks) {
    ASSERT_EQ(NetworkStackLoad(kNetworkStackMaskTCPIP), kTSNoError);
    NT_Session* s = nullptr;
    Address local = Loopback();
    ASSERT_EQ(NT_SessionStartParam(&s, nullptr, nullptr, 0, &local, 2, "game", nullptr), kTSNoError);
    Socket peer;
    const Address where = peer.Where();
    EXPECT_EQ(_NT_SessionMatched(NT_GetSessionEndpoint(s), &where), kTSNoError);
    EXPECT_EQ(peer.Read(), "MORLIX RESULT PING");
    EXPECT_EQ(_NT_SessionInvited(NT_GetSessionEndpoint(s), &where), kTSNoError);
    EXPECT_EQ(peer.Read(), "MORLIX RESULT PING");
    EXPECT_EQ(peer.Read(), "MORLIX RESULT PING");
    EXPECT_FALSE(AtomicMaskTest(&s->flags, NT_FLAG_REJOIN));
    // An answer under way: the second call sends nothing.
    AtomicMaskApply(&s->flags, NT_FLAG_REJOIN);
    EXPECT_EQ(_NT_SessionInvited(NT_GetSessionEndpoint(s), &where), kTSNoError);
    AtomicMaskClear(&s->flags, NT_FLAG_REJOIN);

    Address out[6];
    AddressComposeTCPIP(&s->members[0].aliases[0], 0x1111, 0x0A000001);
    AddressComposeTCPIP(&s->members[0].aliases[1], 0x2222, 0x0A000001);
    EXPECT_EQ(_NT_SessionAliases(NT_GetSessionEndpoint(s), out, 6), kTSNoError);
    EXPECT_EQ(std::memcmp(&out[1], &s->members[0].aliases[1], sizeof(Address)), 0);
    EXPECT_TRUE(AddressIsEmpty(&out[4]));  // at most four
    EXPECT_EQ(_NT_SessionAliases(nullptr, out, 6), kTSNoError);  // no session: cleared
    EXPECT_TRUE(AddressIsEmpty(&out[0]));
    EXPECT_EQ(_NT_SessionMatched(nullptr, &where), kTSNoError);
    EXPECT_EQ(NT_SessionLeave(s), kTSNoError);
}

}  // namespace
