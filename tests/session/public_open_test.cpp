// Opening and closing the tool, the quit run on the signal path, and the tracker's hooks.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "support/core_fixtures.h"
#include "support/support.h"
#include "tessera/internal/session.h"

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer cannot run threads in a child forked from a threaded process.
#define SKIP_FORKED_UNDER_TSAN() GTEST_SKIP() << "no threads in a forked child under ThreadSanitizer"
#else
#define SKIP_FORKED_UNDER_TSAN() (void)0
#endif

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
    SKIP_FORKED_UNDER_TSAN();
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

double MonotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Counts the Leave packets a session receives (the sniffer sees every datagram first).
std::atomic<int> gLeaves{0};
uint8_t CountLeaves(Endpoint*, const void* data, uint32_t length, const Address*) {
    if (length < kNTHeaderSize + 2) return 0;
    uint8_t bytes[kNTDatagramMax];
    std::memcpy(bytes, data, length < sizeof bytes ? length : sizeof bytes);
    _EncryptData(bytes, uint16_t(length < sizeof bytes ? length : sizeof bytes), 0);
    const uint16_t kind = uint16_t(bytes[8] << 8 | bytes[9]);
    const uint16_t code = uint16_t(bytes[16] << 8 | bytes[17]);
    if ((kind & kNTKindMask) == kNTKindPacket && (kind & kNTKindAdmin) && code == 4) ++gLeaves;
    return 0;
}

uint32_t ActiveMask(NT_Session* s) {
    _NT_SessionEnterCallback(s);
    const uint32_t mask = s->activeMask;
    _NT_SessionLeaveCallback(s);
    return mask;
}

// A host in a process of its own on the given loopback port. It writes "ready" once up, then,
// when its one joiner has come and gone, the number of Leave packets that joiner sent.
struct HostProcess {
    pid_t pid = -1;
    int out = -1;
    explicit HostProcess(uint16_t port) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return;
        fflush(stdout);
        fflush(stderr);
        pid = fork();
        if (pid == 0) {
            close(pipeEnds[0]);
            _exit(Run(port, pipeEnds[1]));
        }
        close(pipeEnds[1]);
        out = pipeEnds[0];
    }
    static int Run(uint16_t port, int out) {
        if (NT_Open() != kTSNoError) return 1;
        NT_Session* host = nullptr;
        Address local;
        AddressComposeTCPIP(&local, htons(port), 0x0100007F);
        if (NT_SessionStartParam(&host, nullptr, nullptr, 0, &local, 2, "game", nullptr) != kTSNoError) return 2;
        gMorlixPacketProc = CountLeaves;
        if (write(out, "ready\n", 6) != 6) return 3;
        const uint64_t end = TimerGetMilliseconds() + 30000;
        // The joiner may stop this process before it sees the member arrive: a Leave shows it came.
        for (bool came = false; TimerGetMilliseconds() < end; SystemWait(5)) {
            const uint32_t mask = ActiveMask(host);
            came = came || mask == 3u;
            if ((came || gLeaves.load() > 0) && mask == 1u) break;
        }
        SystemWait(200);  // a second Leave sent at once would be in by now
        const std::string count = std::to_string(gLeaves.load()) + "\n";
        if (write(out, count.data(), count.size()) != ssize_t(count.size())) return 4;
        return ActiveMask(host) == 1u ? 0 : 5;
    }
    std::string ReadLine() {
        std::string line;
        char c;
        while (read(out, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    ~HostProcess() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
    }
};

// Whether the process has stopped (SIGSTOP reached it); waits up to about two seconds.
bool Stopped(pid_t pid) {
    for (int i = 0; i < 200; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void Fault() {
    volatile uintptr_t bad = 8;
    *reinterpret_cast<volatile int*>(bad) = 1;
}

// A process joined to two sessions whose hosts have gone silent (stopped) quits on a signal:
// the quit run sends one Leave in each and does not wait for the answers that an orderly
// leave would wait seconds for before it sends its Leave again.
class SignalQuit : public ::testing::TestWithParam<int> {};

TEST_P(SignalQuit, OneLeavePerSessionWithoutWaiting) {
    SKIP_FORKED_UNDER_TSAN();
    const int signal = GetParam();
#ifdef TESSERA_SANITIZED
    if (signal != SIGINT) GTEST_SKIP() << "sanitizer builds keep their own fault handlers";
#endif
    uint16_t ports[2] = {tstest::FreeUdpPort(), tstest::FreeUdpPort()};
    while (ports[1] == ports[0]) ports[1] = tstest::FreeUdpPort();
    HostProcess first(ports[0]), second(ports[1]);
    HostProcess* hosts[2] = {&first, &second};
    for (HostProcess* host : hosts) {
        ASSERT_GT(host->pid, 0);
        ASSERT_EQ(host->ReadLine(), "ready");
    }
    tstest::ChildResult r = tstest::RunInChild([&] {
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        alarm(30);  // a quit run that waits for ever ends here, and the test fails
        TS_CHILD_CHECK(NT_Open() == kTSNoError);
        for (uint16_t port : ports) {
            NT_Session* joiner = nullptr;
            Address local = Loopback(), at;
            AddressComposeTCPIP(&at, htons(port), 0x0100007F);
            TS_CHILD_CHECK(NT_SessionJoinParam(&joiner, nullptr, nullptr, 0, &local, &at, "game", nullptr) ==
                           kTSNoError);
        }
        for (HostProcess* host : hosts) {
            TS_CHILD_CHECK(kill(host->pid, SIGSTOP) == 0);
            TS_CHILD_CHECK(Stopped(host->pid));
        }
        std::printf("%.6f\n", MonotonicSeconds());
        std::fflush(stdout);
        if (signal == SIGSEGV) Fault();
        raise(signal);
        return 3;  // not reached
    });
    const double ended = MonotonicSeconds();
    for (HostProcess* host : hosts) kill(host->pid, SIGCONT);
    if (signal == SIGINT) {
        EXPECT_TRUE(r.exited && r.status == 0) << r.status << " " << r.signal << " " << r.err;
    } else {
        EXPECT_EQ(r.signal, signal) << r.err;
    }
    ASSERT_FALSE(r.out.empty()) << r.err;
    // An orderly leave waits at least 3 s for each silent host before it gives up.
    EXPECT_LT(ended - std::stod(r.out), 2.5);
    for (HostProcess* host : hosts) {
        EXPECT_EQ(host->ReadLine(), "1");
        int status = -1;
        waitpid(host->pid, &status, 0);
        host->pid = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

INSTANTIATE_TEST_SUITE_P(PublicOpen, SignalQuit, ::testing::Values(SIGINT, SIGSEGV),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "Sigint" : "Sigsegv");
                         });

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
