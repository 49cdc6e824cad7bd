// Joiners that reach the leader at the same moment: each is told of the others while they
// are still joining, and every one of them must still get in, each with its own slot. The
// joiners are processes of their own, as games on one machine are; the leader is this one.
// Not in the ThreadSanitizer run (its name keeps it out): it starts processes.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "support/core_fixtures.h"
#include "support/support.h"
#include "tessera/internal/session.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);
const bool gOwnPorts = (_NT_SessionSetDefaultPort(tstest::FreeUdpPort()), true);

constexpr int kJoiners = 3;

Address Loopback(uint16_t port) {
    Address a;
    AddressComposeTCPIP(&a, uint16_t(__builtin_bswap16(port)), 0x0100007F);
    return a;
}

template <class F> bool Until(F condition) {
    const uint64_t end = TimerGetMilliseconds() + 10000;
    while (!condition()) {
        if (TimerGetMilliseconds() > end) return false;
        SystemWait(1);
    }
    return true;
}

// A joiner is a process of its own: this test program again, running only the Joiner case
// below, which the environment variable gives the leader's port and its three pipes.
constexpr const char* kJoinerVariable = "TS_SIMULTANEOUS_JOINER";

// Waits for the go, joins, writes its member number (or its error, negative) and stays in
// the session until the leave pipe closes.
int JoinAndStay(uint16_t hostPort, int go, int leave, int answer) {
    char byte;
    while (read(go, &byte, 1) < 0 && errno == EINTR) {
    }
    NT_Session* s = nullptr;
    Address self = Loopback(tstest::FreeUdpPort()), host = Loopback(hostPort);
    const TSError error = NT_SessionJoinParam(&s, nullptr, nullptr, 0, &self, &host, "race", nullptr);
    NT_MemberInfo info{};
    int32_t said = error;
    if (!error) said = NT_GetSelfMemberInfo(s, &info) ? info.member : -1;
    if (write(answer, &said, sizeof said) != ssize_t(sizeof said)) return 1;
    pollfd p{leave, POLLIN, 0};
    while (!error && poll(&p, 1, 0) == 0) SystemWait(5);
    return error || NT_SessionLeave(s) != kTSNoError ? 1 : 0;
}

struct Joiner {
    pid_t pid = -1;
    int answer = -1;  // read end of the joiner's answer pipe
};

// Starts a joiner process that holds go and leave open (the read ends) and answers on a pipe.
Joiner StartJoiner(uint16_t port, int go, int leave) {
    Joiner j;
    int answer[2];
    if (pipe2(answer, O_CLOEXEC) != 0) return j;
    const std::string variable = std::string(kJoinerVariable) + "=" + std::to_string(port) + "," +
                                 std::to_string(go) + "," + std::to_string(leave) + "," + std::to_string(answer[1]);
    std::vector<char*> environment;
    for (char** e = environ; *e; ++e) environment.push_back(*e);
    environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    char filter[] = "--gtest_filter=SimultaneousJoins.Joiner";
    char program[] = "/proc/self/exe";
    char* arguments[] = {program, filter, nullptr};
    fflush(stdout);
    fflush(stderr);
    j.pid = fork();
    if (j.pid == 0) {
        // Only the joiner's own ends stay open across the exec: a write end it held would
        // keep its reads from ever ending.
        for (int fd : {go, leave, answer[1]}) fcntl(fd, F_SETFD, 0);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        execve(program, arguments, environment.data());
        _exit(127);
    }
    close(answer[1]);
    j.answer = answer[0];
    return j;
}

// The answer of a joiner, waited for at most 30 s (a join gives up within about 10 s).
int32_t Answer(int fd) {
    pollfd p{fd, POLLIN, 0};
    int32_t value = -1;
    if (poll(&p, 1, 30000) != 1 || read(fd, &value, sizeof value) != ssize_t(sizeof value)) value = -1;
    return value;
}

// The joiners' own case; skipped when run as part of the suite.
TEST(SimultaneousJoins, Joiner) {
    const char* given = getenv(kJoinerVariable);
    if (!given) GTEST_SKIP() << "a joiner process of JoinersArrivingTogetherAllGetIn";
    unsigned port = 0;
    int go = -1, leave = -1, answer = -1;
    ASSERT_EQ(sscanf(given, "%u,%d,%d,%d", &port, &go, &leave, &answer), 4);
    ASSERT_EQ(NetworkStackLoad(kNetworkStackMaskTCPIP), kTSNoError);
    SystemSetIdleProc(NT_Idle);
    EXPECT_EQ(JoinAndStay(uint16_t(port), go, leave, answer), 0);
}

TEST(SimultaneousJoins, JoinersArrivingTogetherAllGetIn) {
    ASSERT_EQ(NetworkStackLoad(kNetworkStackMaskTCPIP), kTSNoError);
    SystemSetIdleProc(NT_Idle);
    // A few rounds, each with three fresh processes let go at once, as games started together.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        int go[2], leave[2];
        ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(leave, O_CLOEXEC), 0);
        const uint16_t port = tstest::FreeUdpPort();
        Joiner joiners[kJoiners];
        for (Joiner& j : joiners) {
            j = StartJoiner(port, go[0], leave[0]);
            ASSERT_GT(j.pid, 0);
        }
        close(go[0]);
        close(leave[0]);
        NT_Session* host = nullptr;
        Address hostAddress = Loopback(port);
        ASSERT_EQ(NT_SessionStartParam(&host, nullptr, nullptr, 0, &hostAddress, kJoiners + 1, "race", nullptr),
                  kTSNoError);
        SystemWait(500);  // the joiners are up and wait for the go
        close(go[1]);  // all three at once
        std::set<int32_t> members;
        for (Joiner& j : joiners) {
            const int32_t said = Answer(j.answer);
            EXPECT_GT(said, 0) << "a joiner failed with " << said;
            members.insert(said);
        }
        EXPECT_EQ(members, (std::set<int32_t>{1, 2, 3}));
        EXPECT_TRUE(Until([&] { return host->activeMask == 0xFu; })) << std::hex << host->activeMask;
        close(leave[1]);
        for (Joiner& j : joiners) {
            int status = -1;
            waitpid(j.pid, &status, 0);
            close(j.answer);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        EXPECT_TRUE(Until([&] { return host->activeMask == 1u; }));
        EXPECT_EQ(NT_SessionLeave(host), kTSNoError);
    }
}

}  // namespace
