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

#include "core/timer.h"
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

// The library's callback thread stopped while a test forks: a child must not inherit a lock
// that the thread held at the fork (the sanitizer's allocator, say). It starts again after.
struct ForkQuietly {
    ForkQuietly() { TimerStopCallbackThread(); }
    ~ForkQuietly() { TimerStartCallbackThread(); }
};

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
    ForkQuietly quiet;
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

// A member in a process of its own: it hosts on the given loopback port, or joins the host
// there once told to go (Go). It writes "ready" once in, then, when the other member has come
// and gone, the number of Leave packets that member sent.
struct PeerProcess {
    pid_t pid = -1;
    int out = -1;
    int go = -1;
    PeerProcess(uint16_t port, bool join) {
        int outEnds[2], goEnds[2];
        if (pipe(outEnds) != 0 || pipe(goEnds) != 0) return;
        fflush(stdout);
        fflush(stderr);
        pid = fork();
        if (pid == 0) {
            close(outEnds[0]);
            close(goEnds[1]);
            _exit(Run(port, join, goEnds[0], outEnds[1]));
        }
        close(outEnds[1]);
        close(goEnds[0]);
        out = outEnds[0];
        go = goEnds[1];
    }
    static int Run(uint16_t port, bool join, int go, int out) {
        if (NT_Open() != kTSNoError) return 1;
        NT_Session* s = nullptr;
        Address local = Loopback(), at;
        AddressComposeTCPIP(&at, htons(port), 0x0100007F);
        gMorlixPacketProc = CountLeaves;  // before the join: a Leave may follow it at once
        char c = 0;
        if (join && read(go, &c, 1) != 1) return 2;
        const TSError began = join ? NT_SessionJoinParam(&s, nullptr, nullptr, 0, &local, &at, "game", nullptr)
                                   : NT_SessionStartParam(&s, nullptr, nullptr, 0, &at, 2, "game", nullptr);
        if (began != kTSNoError) return 3;
        if (write(out, "ready\n", 6) != 6) return 4;
        const uint32_t alone = 1u << s->self;
        const uint64_t end = TimerGetMilliseconds() + 30000;
        // The other may stop this process before it sees the other arrive: a Leave shows it came.
        for (bool came = false; TimerGetMilliseconds() < end; SystemWait(5)) {
            const uint32_t mask = ActiveMask(s);
            came = came || (mask & ~alone) != 0;
            if ((came || gLeaves.load() > 0) && (mask & ~alone) == 0) break;
        }
        SystemWait(200);  // a second Leave sent at once would be in by now
        const std::string count = std::to_string(gLeaves.load()) + "\n";
        if (write(out, count.data(), count.size()) != ssize_t(count.size())) return 5;
        return (ActiveMask(s) & ~alone) == 0 ? 0 : 6;
    }
    void Go() const {
        if (write(go, "g", 1) != 1) std::fprintf(stderr, "could not tell the joiner to go\n");
    }
    std::string ReadLine() {
        std::string line;
        char c;
        while (read(out, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    // The peer's exit status once it has reported; -1 when it died.
    int Wait() {
        int status = -1;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~PeerProcess() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (int fd : {out, go})
            if (fd >= 0) close(fd);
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
    ForkQuietly quiet;
    uint16_t ports[2] = {tstest::FreeUdpPort(), tstest::FreeUdpPort()};
    while (ports[1] == ports[0]) ports[1] = tstest::FreeUdpPort();
    PeerProcess first(ports[0], false), second(ports[1], false);
    PeerProcess* hosts[2] = {&first, &second};
    for (PeerProcess* host : hosts) {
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
        for (PeerProcess* host : hosts) {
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
    for (PeerProcess* host : hosts) kill(host->pid, SIGCONT);
    if (signal == SIGINT) {
        EXPECT_TRUE(r.exited && r.status == 0) << r.status << " " << r.signal << " " << r.err;
    } else {
        EXPECT_EQ(r.signal, signal) << r.err;
    }
    ASSERT_FALSE(r.out.empty()) << r.err;
    // An orderly leave waits at least 3 s for each silent host before it gives up.
    EXPECT_LT(ended - std::stod(r.out), 2.5);
    for (PeerProcess* host : hosts) {
        EXPECT_EQ(host->ReadLine(), "1");
        EXPECT_EQ(host->Wait(), 0);
    }
}

// The same for a process that leads a session whose one joiner has gone silent.
TEST_P(SignalQuit, TheLeaderToo) {
    SKIP_FORKED_UNDER_TSAN();
    const int signal = GetParam();
#ifdef TESSERA_SANITIZED
    if (signal != SIGINT) GTEST_SKIP() << "sanitizer builds keep their own fault handlers";
#endif
    ForkQuietly quiet;
    const uint16_t port = tstest::FreeUdpPort();
    PeerProcess joiner(port, true);
    ASSERT_GT(joiner.pid, 0);
    tstest::ChildResult r = tstest::RunInChild([&] {
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        alarm(30);
        TS_CHILD_CHECK(NT_Open() == kTSNoError);
        NT_Session* host = nullptr;
        Address at;
        AddressComposeTCPIP(&at, htons(port), 0x0100007F);
        TS_CHILD_CHECK(NT_SessionStartParam(&host, nullptr, nullptr, 0, &at, 2, "game", nullptr) == kTSNoError);
        joiner.Go();
        const uint64_t end = TimerGetMilliseconds() + 20000;
        while (ActiveMask(host) != 3u && TimerGetMilliseconds() < end) SystemWait(5);
        TS_CHILD_CHECK(ActiveMask(host) == 3u);
        TS_CHILD_CHECK(joiner.ReadLine() == "ready");  // its join has returned too
        TS_CHILD_CHECK(kill(joiner.pid, SIGSTOP) == 0);
        TS_CHILD_CHECK(Stopped(joiner.pid));
        std::printf("%.6f\n", MonotonicSeconds());
        std::fflush(stdout);
        if (signal == SIGSEGV) Fault();
        raise(signal);
        return 3;  // not reached
    });
    const double ended = MonotonicSeconds();
    kill(joiner.pid, SIGCONT);
    if (signal == SIGINT) {
        EXPECT_TRUE(r.exited && r.status == 0) << r.status << " " << r.signal << " " << r.err;
    } else {
        EXPECT_EQ(r.signal, signal) << r.err;
    }
    ASSERT_FALSE(r.out.empty()) << r.err;
    EXPECT_LT(ended - std::stod(r.out), 2.5);
    EXPECT_EQ(joiner.ReadLine(), "1");
    EXPECT_EQ(joiner.Wait(), 0);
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
