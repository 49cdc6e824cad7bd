// Timer latency: how late a procedure starts after the deadline it was armed for, for a
// Timer on the library's callback thread and for a plain timerfd read by a thread of its
// own. Both arm the same delay and wake a procedure on another thread; the counters give
// the median and the 99th percentile of each in microseconds; "ratio" (of the medians) and
// ratio_p99 are ours over the timerfd's (below 1 is earlier).
#include <benchmark/benchmark.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "tessera/core.h"

namespace {

constexpr int32_t kDelayMicroseconds = 200;
constexpr int kSamples = 300;

uint64_t NowNanoseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// Set by the procedure on the other thread; 0 while it has not run.
std::atomic<uint64_t> gFiredAt{0};

uint64_t WaitForFire() {
    uint64_t at;
    while ((at = gFiredAt.load(std::memory_order_acquire)) == 0) std::this_thread::yield();
    gFiredAt.store(0, std::memory_order_relaxed);
    return at;
}

void RecordFire(Timer*, uintptr_t) { gFiredAt.store(NowNanoseconds(), std::memory_order_release); }

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// The lateness of one arming in microseconds.
template <typename Arm>
double Lateness(Arm arm) {
    const uint64_t armed = NowNanoseconds();
    arm();
    const uint64_t fired = WaitForFire();
    const uint64_t deadline = armed + uint64_t(kDelayMicroseconds) * 1000u;
    return fired > deadline ? double(fired - deadline) / 1000.0 : 0.0;
}

// A thread blocked in read() on a timerfd, running the same procedure on expiry.
class TimerfdThread {
public:
    TimerfdThread() : fd_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC)), thread_([this] { Run(); }) {}
    ~TimerfdThread() {
        stop_ = true;
        Arm(1);
        thread_.join();
        close(fd_);
    }
    void Arm(uint64_t microseconds) const {
        itimerspec spec{};
        spec.it_value.tv_sec = time_t(microseconds / 1000000u);
        spec.it_value.tv_nsec = long(microseconds % 1000000u) * 1000;
        timerfd_settime(fd_, 0, &spec, nullptr);
    }
    bool ok() const { return fd_ >= 0; }

private:
    void Run() {
        uint64_t expirations;
        while (read(fd_, &expirations, sizeof expirations) == sizeof expirations && !stop_)
            RecordFire(nullptr, 0);
    }
    int fd_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void BM_TimerLatencyVsTimerfd(benchmark::State& state) {
    if (PlatformOpen() != kTSNoError) {
        state.SkipWithError("platform did not open");
        return;
    }
    Timer timer{};
    if (TimerCreate(&timer, 0, RecordFire) != kTSNoError) {
        state.SkipWithError("no timer");
        return;
    }
    TimerfdThread reference;
    if (!reference.ok()) {
        state.SkipWithError("no timerfd");
        TimerDispose(&timer);
        return;
    }
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        // Interleaved, so that both see the same load on the machine.
        ours.push_back(Lateness([&] { TimerPrime(&timer, -kDelayMicroseconds); }));
        theirs.push_back(Lateness([&] { reference.Arm(kDelayMicroseconds); }));
    }
    TimerDispose(&timer);
    const double oursMedian = Percentile(ours, 0.5), oursP99 = Percentile(ours, 0.99);
    const double theirsMedian = Percentile(theirs, 0.5), theirsP99 = Percentile(theirs, 0.99);
    state.counters["timer_median_us"] = oursMedian;
    state.counters["timer_p99_us"] = oursP99;
    state.counters["timerfd_median_us"] = theirsMedian;
    state.counters["timerfd_p99_us"] = theirsP99;
    state.counters["ratio"] = theirsMedian > 0 ? oursMedian / theirsMedian : 0;
    state.counters["ratio_p99"] = theirsP99 > 0 ? oursP99 / theirsP99 : 0;
}
BENCHMARK(BM_TimerLatencyVsTimerfd)->Iterations(kSamples)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
