// Ours against a reference on the same work, side by side in one benchmark.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <type_traits>

namespace tsbench {

// Seconds over all timed iterations.
struct PairedTimes {
    double ours = 0;
    double reference = 0;
};

namespace detail {

// A side that returns a double has timed itself (its setup left out); any other is timed
// whole.
template <class Side>
double Run(Side& side) {
    if constexpr (std::is_same_v<std::invoke_result_t<Side&>, double>) {
        return side();
    } else {
        const auto start = std::chrono::steady_clock::now();
        side();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
}

}  // namespace detail

// Runs ours and then the reference once per iteration and sets the counter "ratio" to ours'
// time over the reference's (below 1: ours is faster). Each side runs once untimed first:
// whichever ran first would otherwise pay alone for cold caches and for fresh memory that
// the other then reuses. The iteration time is ours', for benchmarks with UseManualTime.
template <class Ours, class Reference>
PairedTimes Paired(benchmark::State& state, Ours&& ours, Reference&& reference) {
    detail::Run(ours);
    detail::Run(reference);
    PairedTimes total;
    for (auto _ : state) {
        const double o = detail::Run(ours);
        total.ours += o;
        total.reference += detail::Run(reference);
        state.SetIterationTime(o);
    }
    state.counters["ratio"] = total.reference > 0 ? total.ours / total.reference : 0;
    return total;
}

}  // namespace tsbench
