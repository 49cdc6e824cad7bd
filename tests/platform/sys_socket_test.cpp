// Network providers and their watches on the callback thread.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/timer.h"
#include "platform/sys_socket.h"
#include "tessera/core.h"

namespace {

using namespace std::chrono_literals;

// Drives network providers over loopback datagrams, a socket pair and a pipe, while their
// procedures run on the callback thread. That thread is started here before the first test, since
// the watches report on it. Notify counts its calls in a Counter, and the tests poll that count
// with Eventually. A Counter is declared before its Loopback so that it outlives the provider that
// points to it.
struct Started : ::testing::Environment {
    void SetUp() override {
        ASSERT_EQ(PlatformOpen(), kTSNoError);
        ASSERT_TRUE(TimerStartCallbackThread());
    }
};
::testing::Environment* const gStarted = ::testing::AddGlobalTestEnvironment(new Started);

// Waits (a bounded while) until the condition holds.
template <typename Condition>
bool Eventually(Condition condition) {
    // Gives up after 2000 sleeps of 1 ms, so about two seconds or more. The condition is evaluated
    // again on return, so it must be harmless to repeat.
    for (int i = 0; i < 2000 && !condition(); ++i) std::this_thread::sleep_for(1ms);
    return condition();
}

uint64_t CpuNanoseconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

// A provider bound to a loopback port, and a plain socket that sends to it.
struct Loopback {
    NetworkProvider* provider = nullptr;
    sockaddr_in address{};
    int sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);

    // The port is left at 0, so the system picks a free one, and reading the local address back
    // tells Send where to aim. The checks are EXPECT because ASSERT can't be used in a
    // constructor.
    Loopback(SysSocketNotify notify, void* context) {
        int error = 0;
        provider = SysSocketOpen(SOCK_DGRAM, notify, context, &error);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(SysSocketBind(provider, &address), 0);
        EXPECT_EQ(SysSocketLocalAddress(provider, &address), 0);
    }
    ~Loopback() {
        SysSocketClose(provider);
        close(sender);
    }
    void Send() { sendto(sender, "x", 1, 0, reinterpret_cast<sockaddr*>(&address), sizeof address); }
};

struct Counter {
    std::atomic<int> calls{0};
    std::atomic<bool> drain{false};
    std::atomic<clockid_t> clock{0};
    NetworkProvider* last = nullptr;

    // Like an endpoint whose free queue ran dry: it leaves the datagram unread and pauses.
    static void Notify(NetworkProvider* provider, void* context, uint32_t ready) {
        auto* self = static_cast<Counter*>(context);
        clockid_t clock;
        // The CPU clock of the thread running this procedure, which the test thread can then read
        // from outside.
        pthread_getcpuclockid(pthread_self(), &clock);
        self->clock = clock;
        self->last = provider;
        if (ready & kSysWatchReadable) {
            if (self->drain) {
                char byte;
                sockaddr_in from;
                SysSocketReceiveFrom(provider, &byte, 1, &from);
            } else {
                // An unread datagram keeps the socket readable, so without this pause the
                // procedure would be called over and over.
                SysSocketWatch(provider, 0);
            }
        }
        // Must stay last: "last" is a plain pointer, and a test may read it only after it has seen
        // this atomic count go up.
        ++self->calls;
    }
};

TEST(SysSocketWatch, APausedReadableSocketCostsNoCpu) {
    Counter counter;
    Loopback loop(Counter::Notify, &counter);
    ASSERT_TRUE(SysSocketWatch(loop.provider, kSysWatchReadable));
    loop.Send();
    ASSERT_TRUE(Eventually([&] { return counter.calls == 1; }));
    const clockid_t clock = counter.clock;
    const uint64_t before = CpuNanoseconds(clock);
    // A thread that spins would use close to 100 ms of CPU time here, well over the 30 ms allowed
    // below.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(counter.calls, 1) << "the unread datagram does not run the procedure again";
    EXPECT_LT(CpuNanoseconds(clock) - before, 30'000'000u) << "the callback thread idles";

    // Resumed (an element came back), the waiting datagram is reported again and read.
    counter.drain = true;
    ASSERT_TRUE(SysSocketWatch(loop.provider, kSysWatchReadable));
    EXPECT_TRUE(Eventually([&] { return counter.calls == 2; }));
    // Leaves time for a wrong third call to show up.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(counter.calls, 2);
}

TEST(SysSocketWatch, ADispatchAfterCloseNeverTouchesTheProvider) {
    // Static because the bracket takes plain functions, whose lambdas can't capture locals.
    static std::mutex held;
    static std::atomic<int> entered{0}, left{0};
    SysSocketSetBracket(
        [] {
            ++entered;
            held.lock();
            return true;
        },
        [] {
            held.unlock();
            ++left;
        });
    Counter counter;
    auto* loop = new Loopback(Counter::Notify, &counter);
    // Locked before the watch starts, so the thread is sure to stop in the bracket before it can
    // call Notify.
    held.lock();
    ASSERT_TRUE(SysSocketWatch(loop->provider, kSysWatchReadable));
    loop->Send();
    ASSERT_TRUE(Eventually([] { return entered == 1; }));
    // The thread waits in the bracket, with the readiness already reported: close now.
    delete loop;
    held.unlock();
    ASSERT_TRUE(Eventually([] { return left == 1; }));
    EXPECT_EQ(counter.calls, 0);
    // The bracket applies to all providers, so it is removed for the tests that follow.
    SysSocketSetBracket(nullptr, nullptr);
}

TEST(SysSocketWatch, AnAdoptedDescriptorKeepsTheProviderAndItsWatch) {
    Counter counter;
    counter.drain = true;
    Loopback loop(Counter::Notify, &counter);
    NetworkProvider* provider = loop.provider;
    ASSERT_TRUE(SysSocketWatch(provider, kSysWatchReadable));

    const int fresh = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fresh, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(SysSocketAdopt(provider, fresh));
    EXPECT_EQ(SysSocketDescriptor(provider), fresh);
    // The adopted socket has its own port; without this, Send would still aim at the old one.
    ASSERT_EQ(SysSocketLocalAddress(provider, &loop.address), 0);
    loop.Send();
    ASSERT_TRUE(Eventually([&] { return counter.calls == 1; }));
    EXPECT_EQ(counter.last, provider);
    char byte;
    // Notify has already read the only datagram. The socket was created blocking, so this call
    // would hang had adopting not changed that.
    EXPECT_EQ(SysSocketReceiveFrom(provider, &byte, 1, nullptr), -EAGAIN) << "non-blocking";
}

TEST(SysSocketWatch, SendingToAGonePeerNeverRaisesSigpipe) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int error = 0;
    NetworkProvider* provider = SysSocketOpen(SOCK_STREAM, nullptr, nullptr, &error);
    ASSERT_NE(provider, nullptr);
    ASSERT_TRUE(SysSocketAdopt(provider, pair[0]));
    // With the other end gone, a plain write would raise SIGPIPE, which by default ends the whole
    // test program.
    close(pair[1]);
    EXPECT_EQ(SysSocketSendTo(provider, "x", 1, nullptr), -EPIPE);
    SysSocketClose(provider);
}

TEST(SysWatch, UnwatchWithoutWaitReturnsWhileTheProcedureRuns) {
    // Static also because the procedure may still be reading "release" when the test returns.
    static std::atomic<bool> inside{false}, release{false};
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ASSERT_FALSE(SysCallbackWatchChange(pipe[0], kSysWatchReadable)) << "not watched yet";
    ASSERT_TRUE(SysCallbackWatch(
        pipe[0], kSysWatchReadable,
        [](void*, uint32_t) {
            inside = true;
            while (!release) std::this_thread::yield();
        },
        nullptr));
    ASSERT_EQ(write(pipe[1], "x", 1), 1);
    ASSERT_TRUE(Eventually([] { return inside.load(); }));
    // Waiting here would never end, since the procedure leaves its loop only once "release" is set
    // below.
    SysCallbackUnwatch(pipe[0], false);  // returns although the procedure is in progress
    EXPECT_FALSE(SysCallbackWatchChange(pipe[0], kSysWatchReadable));
    release = true;
    close(pipe[0]);
    close(pipe[1]);
}

}  // namespace
