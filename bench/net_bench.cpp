// Network transport benchmarks, each against a reference on the same work:
//  - notifier wake-up: from a datagram's send on loopback to the start of the procedure that
//    the socket's readiness runs, for a provider watched on the library's callback thread
//    (inside its notifier bracket, taking the global lock) and for a libuv poll handle on a
//    loop thread of its own, each on a UDP socket of the same kind; counters give the median
//    and 99th percentile in microseconds, "ratio" (of the medians) and ratio_p99 are ours
//    over libuv's (below 1 is sooner);
//  - Address text form against inet_ntop over the same hosts ("ratio" below 1 is faster).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <uv.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/sys_socket.h"
#include "support/paired.h"
#include "tessera/net.h"

namespace {

constexpr int kSamples = 2000;

uint64_t NowNanoseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

std::atomic<uint64_t> gFiredAt{0};

void Fire() { gFiredAt.store(NowNanoseconds(), std::memory_order_release); }

uint64_t WaitForFire() {
    uint64_t at;
    while ((at = gFiredAt.load(std::memory_order_acquire)) == 0) std::this_thread::yield();
    gFiredAt.store(0, std::memory_order_relaxed);
    return at;
}

void Drain(int fd) {
    char buffer[64];
    while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

sockaddr_in Loopback() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

void OursNotify(NetworkProvider* provider, void*, uint32_t) {
    Fire();
    Drain(SysSocketDescriptor(provider));
}

// A libuv loop on its own thread, polling one UDP socket.
class UvPoller {
public:
    UvPoller() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        address_ = Loopback();
        socklen_t size = sizeof address_;
        bind(fd_, reinterpret_cast<sockaddr*>(&address_), sizeof address_);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &size);
        uv_loop_init(&loop_);
        uv_poll_init(&loop_, &poll_, fd_);
        poll_.data = this;
        uv_poll_start(&poll_, UV_READABLE, [](uv_poll_t* handle, int, int) {
            Fire();
            Drain(static_cast<UvPoller*>(handle->data)->fd_);
        });
        uv_async_init(&loop_, &stop_, [](uv_async_t* handle) {
            auto* self = static_cast<UvPoller*>(handle->data);
            uv_poll_stop(&self->poll_);
            uv_close(reinterpret_cast<uv_handle_t*>(&self->poll_), nullptr);
            uv_close(reinterpret_cast<uv_handle_t*>(&self->stop_), nullptr);
        });
        stop_.data = this;
        thread_ = std::thread([this] { uv_run(&loop_, UV_RUN_DEFAULT); });
    }
    ~UvPoller() {
        uv_async_send(&stop_);
        thread_.join();
        uv_loop_close(&loop_);
        close(fd_);
    }
    const sockaddr_in& address() const { return address_; }

private:
    int fd_;
    sockaddr_in address_;
    uv_loop_t loop_;
    uv_poll_t poll_;
    uv_async_t stop_;
    std::thread thread_;
};

double WakeUp(int sender, const sockaddr_in& to) {
    const uint64_t sent = NowNanoseconds();
    sendto(sender, "x", 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return double(WaitForFire() - sent) / 1000.0;
}

void BM_NotifierWakeUpVsLibuv(benchmark::State& state) {
    if (NetworkStackLoad(kNetworkStackMaskTCPIP) != kTSNoError) {
        state.SkipWithError("TCP/IP did not load");
        return;
    }
    int error = 0;
    NetworkProvider* provider = SysSocketOpen(SOCK_DGRAM, OursNotify, nullptr, &error);
    sockaddr_in ours = Loopback();
    if (!provider || SysSocketBind(provider, &ours) != 0 || SysSocketLocalAddress(provider, &ours) != 0 ||
        !SysSocketWatch(provider, kSysWatchReadable)) {
        state.SkipWithError("no provider");
        return;
    }
    UvPoller reference;
    const int sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    std::vector<double> mine, theirs;
    for (auto _ : state) {
        // Interleaved, so that both see the same load on the machine.
        mine.push_back(WakeUp(sender, ours));
        theirs.push_back(WakeUp(sender, reference.address()));
    }
    close(sender);
    AtomicEnterCritical();  // closing while no dispatch of it runs
    SysSocketClose(provider);
    AtomicLeaveCritical();
    const double oursMedian = Percentile(mine, 0.5), oursP99 = Percentile(mine, 0.99);
    const double theirsMedian = Percentile(theirs, 0.5), theirsP99 = Percentile(theirs, 0.99);
    state.counters["ours_median_us"] = oursMedian;
    state.counters["ours_p99_us"] = oursP99;
    state.counters["libuv_median_us"] = theirsMedian;
    state.counters["libuv_p99_us"] = theirsP99;
    state.counters["ratio"] = theirsMedian > 0 ? oursMedian / theirsMedian : 0;
    state.counters["ratio_p99"] = theirsP99 > 0 ? oursP99 / theirsP99 : 0;
}
BENCHMARK(BM_NotifierWakeUpVsLibuv)->Iterations(kSamples)->Unit(benchmark::kMicrosecond);

void BM_AddressTranscribeVsInetNtop(benchmark::State& state) {
    std::vector<Address> addresses(4096);
    std::vector<in_addr> hosts(addresses.size());
    uint32_t seed = 12345;
    for (size_t i = 0; i < addresses.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        hosts[i].s_addr = seed;
        AddressComposeTCPIP(&addresses[i], 0, seed);
    }
    char text[INET_ADDRSTRLEN > kAddressTextSize ? INET_ADDRSTRLEN : kAddressTextSize];
    size_t sink = 0;
    tsbench::Paired(
        state,
        [&] {
            for (const Address& a : addresses) {
                AddressTranscribe(&a, text);
                sink += size_t(text[0]);
            }
        },
        [&] {
            for (const in_addr& h : hosts) {
                inet_ntop(AF_INET, &h, text, sizeof text);
                sink += size_t(text[0]);
            }
        });
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(addresses.size()));
}
BENCHMARK(BM_AddressTranscribeVsInetNtop)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
