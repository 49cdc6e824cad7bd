// StringFormatSafe against snprintf on formats whose output the two agree on.
// Each case times both over the same batch; "ratio" is ours / snprintf's time
// (below 1 means the library's formatter is faster).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "support/paired.h"
#include "tessera/core.h"

namespace {

// Register pairs two lambdas for each format, Compare wraps each of them in Batch, and
// tsbench::Paired times the two batches of this many calls in turn. Both lambdas write into gOut,
// so the sides share one output buffer.
constexpr int kBatch = 256;
char gOut[256];

// Read through a volatile so neither compiler folds a constant format into a copy.
const char* Opaque(const char* format) {
    const char* volatile p = format;
    return p;
}

template <class Format>
void Batch(Format format) {
    for (int i = 0; i < kBatch; ++i) {
        // The product wraps modulo 2^32 and, the factor being odd, never repeats within a batch: i
        // = 0, 1, 2 give 0, 2654435761 and 1013904226.
        format(uint32_t(i) * 2654435761u);
        benchmark::DoNotOptimize(gOut);
    }
}

template <class Ours, class Theirs>
void Compare(benchmark::State& state, Ours ours, Theirs theirs) {
    tsbench::Paired(state, [&] { Batch(ours); }, [&] { Batch(theirs); });
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void Register() {
    auto add = [](const char* name, auto ours, auto theirs) {
        // The lambdas are captured by value because the benchmark runs after Register has
        // returned.
        benchmark::RegisterBenchmark(name, [=](benchmark::State& s) { Compare(s, ours, theirs); })
            ->UseManualTime()
            ->MinTime(0.05);
    };
    add("decimal/%u",
        [](uint32_t v) { StringFormatSafe(gOut, sizeof gOut, Opaque("%u"), v); },
        [](uint32_t v) { std::snprintf(gOut, sizeof gOut, Opaque("%u"), v); });
    add("hex/%08X",
        [](uint32_t v) { StringFormatSafe(gOut, sizeof gOut, Opaque("%08X"), v); },
        [](uint32_t v) { std::snprintf(gOut, sizeof gOut, Opaque("%08X"), v); });
    // The product wraps modulo 2^64, alike on both sides. snprintf's argument is cast because
    // uint64_t need not be unsigned long long, which %llu demands.
    add("wide/%llu",
        [](uint32_t v) { StringFormatSafe(gOut, sizeof gOut, Opaque("%llu"), uint64_t(v) * v * 977); },
        [](uint32_t v) { std::snprintf(gOut, sizeof gOut, Opaque("%llu"), (unsigned long long)(uint64_t(v) * v * 977)); });
    // The low bit of v is that of i, so "tile" (8 spaces of padding) and "tessera" (5) alternate.
    add("string/%-12s",
        [](uint32_t v) { StringFormatSafe(gOut, sizeof gOut, Opaque("%-12s|"), (v & 1) ? "tessera" : "tile"); },
        [](uint32_t v) { std::snprintf(gOut, sizeof gOut, Opaque("%-12s|"), (v & 1) ? "tessera" : "tile"); });
    add("mixed/line",
        [](uint32_t v) {
            // For i = 1, v is 0x9E3779B1: id=31153, score=   761, flags=9E3779B1.
            StringFormatSafe(gOut, sizeof gOut, Opaque("player %s id=%u score=%6.3u flags=%08X"), "anna", v & 0xFFFF,
                             v % 1000, v);
        },
        [](uint32_t v) {
            std::snprintf(gOut, sizeof gOut, Opaque("player %s id=%u score=%6.3u flags=%08X"), "anna", v & 0xFFFF,
                          v % 1000, v);
        });
    add("plain/text",
        [](uint32_t) { StringFormatSafe(gOut, sizeof gOut, Opaque("a plain line of text without conversions")); },
        [](uint32_t) { std::snprintf(gOut, sizeof gOut, Opaque("a plain line of text without conversions")); });
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
