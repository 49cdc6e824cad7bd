// Indirect buffers against their plain references: appending against
// std::vector<char>::insert, "zlib" against compress2/uncompress, and
// MemoryChecksum against crc32. Each pair runs in one benchmark; the counter
// "ratio" is our time over the reference's (below 1 is faster).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/paired.h"
#include "tessera/core.h"

namespace {

// The map sorts its keys as text, so the printed table lists "/1048576" above "/4096".
std::map<std::string, double>& Ratios() {
    static std::map<std::string, double> ratios;
    return ratios;
}

// Text-like data that compresses about as well as messages and markup do.
std::vector<char> SampleData(size_t size) {
    // The fixed seed yields the same bytes on every call, so ratios from separate runs compare the
    // same work.
    std::mt19937 random(1);
    std::vector<char> data;
    while (data.size() < size) {
        std::string word = "item" + std::to_string(random() % 200) + (random() % 8 ? " " : "\n");
        data.insert(data.end(), word.begin(), word.end());
    }
    // A word with its separator is at most 8 bytes, so the loop overshoots by up to 7; the cut may
    // leave the last word short.
    data.resize(size);
    return data;
}

// The pair, its ratio also kept for the table printed at the end.
template <typename Ours, typename Reference>
void Paired(benchmark::State& state, const char* name, Ours ours, Reference reference) {
    tsbench::Paired(state, ours, reference);
    // Must follow the paired run, which sets "ratio". The argument keeps sizes apart, as in
    // "MemoryChecksum vs crc32/64". The library may call a benchmark repeatedly while settling its
    // iteration count; each call overwrites the entry, so the last one is printed.
    Ratios()[std::string(name) + "/" + std::to_string(state.range(0))] = state.counters["ratio"];
}

void BM_AppendData(benchmark::State& state) {
    const uint32_t pieces = uint32_t(state.range(0));
    const char piece[13] = "twelve bytes";
    Paired(
        state, "AppendData vs vector::insert",
        [&] {
            // Both sides start empty, so the cost of growing is timed along with the appends: 1000
            // pieces make 12000 bytes.
            Indirect h = IndirectAllocate(0);
            for (uint32_t i = 0; i < pieces; ++i) IndirectAppendData(h, piece, 12);
            benchmark::DoNotOptimize(*h);
            IndirectDeallocate(h);
        },
        [&] {
            std::vector<char> v;
            for (uint32_t i = 0; i < pieces; ++i) v.insert(v.end(), piece, piece + 12);
            benchmark::DoNotOptimize(v.data());
        });
}
BENCHMARK(BM_AppendData)->Arg(1000)->Arg(100000)->MinTime(0.05);

void BM_ZlibCompress(benchmark::State& state) {
    std::vector<char> data = SampleData(size_t(state.range(0)));
    // compressBound is the worst case for this input, so compress2 cannot run out of room.
    std::vector<Bytef> out(compressBound(data.size()));
    Paired(
        state, "IndirectCompress zlib vs compress2",
        [&] {
            // Compression replaces the handle's contents, so each iteration needs a fresh copy;
            // reusing the handle would compress data already packed.
            Indirect h = IndirectInitialize(data.data(), uint32_t(data.size()));
            IndirectCompress(h, kCompressZlib, nullptr);
            IndirectDeallocate(h);
        },
        [&] {
            // The reference copies its input too, as the in-place call must.
            std::vector<char> input(data);
            // Capacity going in, compressed length coming out, so it has to be set again on every
            // iteration.
            uLongf size = out.size();
            compress2(out.data(), &size, reinterpret_cast<const Bytef*>(input.data()), input.size(),
                      Z_DEFAULT_COMPRESSION);
        });
}
BENCHMARK(BM_ZlibCompress)->Arg(4096)->Arg(1 << 20)->MinTime(0.05);

void BM_ZlibExpand(benchmark::State& state) {
    std::vector<char> data = SampleData(size_t(state.range(0)));
    std::vector<Bytef> packed(compressBound(data.size()));
    uLongf packedSize = packed.size();
    compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(data.data()), data.size(),
              Z_DEFAULT_COMPRESSION);
    // packedSize now holds the real length; without this trim both sides would be handed the
    // unused tail of the buffer too.
    packed.resize(packedSize);
    Paired(
        state, "IndirectDecompress zlib vs uncompress",
        [&] {
            Indirect h = IndirectInitialize(packed.data(), uint32_t(packed.size()));
            IndirectDecompress(h, kCompressZlib, nullptr);
            IndirectDeallocate(h);
        },
        [&] {
            // uncompress is told the size; our expansion has to find it out.
            std::vector<Bytef> out(data.size());
            uLongf size = out.size();
            uncompress(out.data(), &size, packed.data(), packed.size());
        });
}
BENCHMARK(BM_ZlibExpand)->Arg(4096)->Arg(1 << 20)->MinTime(0.05);

void BM_Checksum(benchmark::State& state) {
    std::vector<char> data = SampleData(size_t(state.range(0)));
    Paired(
        state, "MemoryChecksum vs crc32",
        [&] { benchmark::DoNotOptimize(MemoryChecksum(data.data(), uint32_t(data.size()))); },
        [&] {
            benchmark::DoNotOptimize(
                crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
        });
}
BENCHMARK(BM_Checksum)->Arg(64)->Arg(1 << 20)->MinTime(0.05);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows from argv; anything left over ends the program
    // before a benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nratio (ours / reference; below 1 is faster):\n");
    // Holds only the benchmarks that ran, so a filter shortens the table.
    for (const auto& [name, ratio] : Ratios()) std::printf("  %-48s %.3f\n", name.c_str(), ratio);
    return 0;
}
