// The interrupt-time pool against malloc/free, and the object set against
// std::unordered_set<uint32_t>. Each benchmark runs both on the same work and
// reports ratio = ours / reference (below 1 means ours is faster).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <unordered_set>
#include <vector>

#include "core/lock.h"
#include "support/paired.h"
#include "tessera/core.h"

namespace {

// Pool calls take the global lock, as they do in the running library.
struct GlobalLockForBench {
    GlobalLockForBench() {
        MyCriticalRegion* lock = nullptr;
        MyCreateCriticalRegion(&lock);
        SetGlobalLock(lock);
    }
    ~GlobalLockForBench() {
        MyDeleteCriticalRegion(GlobalLock());
        SetGlobalLock(nullptr);
    }
};

// Each side's time per iteration, beside the ratio.
void Report(benchmark::State& state, const tsbench::PairedTimes& times, const char* oursName,
            const char* referenceName) {
    const double n = state.iterations() ? double(state.iterations()) : 1;
    state.counters[oursName] = benchmark::Counter(times.ours * 1e9 / n);
    state.counters[referenceName] = benchmark::Counter(times.reference * 1e9 / n);
}

// A live set of `live` blocks; each iteration frees a random one and allocates a
// new block of a random size in its place.
void BM_PoolVsMalloc(benchmark::State& state) {
    GlobalLockForBench lock;
    const size_t live = size_t(state.range(0));
    const uint32_t maxSize = uint32_t(state.range(1));
    InterruptPool* pool = InterruptPreflight(4u << 20, 4096);
    if (!pool) {
        state.SkipWithError("no pool");
        return;
    }
    std::mt19937 rng(99);
    std::vector<uint32_t> sizes(4096), slots(4096);
    for (auto& s : sizes) s = 1 + rng() % maxSize;
    for (auto& s : slots) s = rng() % live;
    std::vector<void*> ours(live), theirs(live);
    for (size_t i = 0; i < live; ++i) {
        ours[i] = InterruptAllocate(pool, sizes[i % sizes.size()]);
        theirs[i] = std::malloc(sizes[i % sizes.size()]);
    }
    // Both sides replace the same slot with a block of the same size; ours picks them.
    size_t k = 0;
    uint32_t slot = 0, size = 0;
    const tsbench::PairedTimes times = tsbench::Paired(
        state,
        [&] {
            slot = slots[k % slots.size()];
            size = sizes[k % sizes.size()];
            ++k;
            InterruptDeallocate(ours[slot]);
            ours[slot] = InterruptAllocate(pool, size);
            benchmark::DoNotOptimize(ours[slot]);
        },
        [&] {
            std::free(theirs[slot]);
            theirs[slot] = std::malloc(size);
            benchmark::DoNotOptimize(theirs[slot]);
        });
    Report(state, times, "pool_ns", "malloc_ns");
    for (size_t i = 0; i < live; ++i) {
        InterruptDeallocate(ours[i]);
        std::free(theirs[i]);
    }
    InterruptPostflight(pool);
}
BENCHMARK(BM_PoolVsMalloc)->Args({16, 256})->Args({256, 256})->Args({1024, 1500})->MinTime(0.05);

// Lookups of values half of which are present, in a set of `count` values.
void BM_ObjectSetVsUnorderedSet(benchmark::State& state) {
    const uint32_t count = uint32_t(state.range(0));
    ObjectManager set;
    std::memset(&set, 0, sizeof set);
    std::unordered_set<uint32_t> reference;
    std::mt19937 rng(7);
    std::vector<uint32_t> probes;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t v = 1 + rng() % 0x7FFFFFFE;
        ObjectManagerPreflight(&set);
        ObjectManagerInsert(&set, v);
        reference.insert(v);
        probes.push_back(v);
        probes.push_back(1 + rng() % 0x7FFFFFFE);
    }
    size_t k = 0, hits = 0, first = 0;
    constexpr size_t kBatch = 64;
    // Both sides look up the same batch; ours picks it.
    const tsbench::PairedTimes times = tsbench::Paired(
        state,
        [&] {
            first = (k * kBatch) % (probes.size() - kBatch);
            ++k;
            for (size_t i = 0; i < kBatch; ++i) hits += ObjectManagerLookup(&set, probes[first + i]);
        },
        [&] {
            for (size_t i = 0; i < kBatch; ++i) hits += reference.count(probes[first + i]);
        });
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(int64_t(state.iterations() * kBatch));
    Report(state, times, "set_ns", "unordered_ns");
    if (set.table != &set.flag) MemoryDeallocate(set.table);
}
BENCHMARK(BM_ObjectSetVsUnorderedSet)->Arg(200)->Arg(5000)->Arg(100000)->MinTime(0.05);

}  // namespace

BENCHMARK_MAIN();
