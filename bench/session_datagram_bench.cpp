// The per-datagram work of a session against the cheapest comparable work: the CRC-16
// against zlib's crc32 over the same 1492 bytes (the checksum a peer library would use),
// and the scrambler against memcpy of those bytes (the floor of touching every byte once).
// "ratio" is ours / the reference's time (below 1 means ours is faster).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "support/paired.h"
#include "tessera/internal/session.h"

namespace {

constexpr int kBatch = 256;  // datagrams per timed side

std::vector<uint8_t> Datagram() {
    std::vector<uint8_t> bytes(kNTDatagramMax);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 131 + 7);
    return bytes;
}

void BM_Checksum(benchmark::State& state) {
    const std::vector<uint8_t> bytes = Datagram();
    tsbench::Paired(
        state,
        [&] {
            for (int i = 0; i < kBatch; ++i)
                benchmark::DoNotOptimize(_ChecksumData(bytes.data(), uint16_t(bytes.size())));
        },
        [&] {
            for (int i = 0; i < kBatch; ++i)
                benchmark::DoNotOptimize(crc32(0, bytes.data(), uInt(bytes.size())));
        });
    state.SetBytesProcessed(int64_t(state.iterations()) * kBatch * int64_t(bytes.size()));
}
BENCHMARK(BM_Checksum)->UseManualTime();

void BM_Scramble(benchmark::State& state) {
    std::vector<uint8_t> bytes = Datagram();
    std::vector<uint8_t> copy(bytes.size());
    tsbench::Paired(
        state,
        [&] {
            for (int i = 0; i < kBatch; ++i) {
                _EncryptData(bytes.data(), uint16_t(bytes.size()), uint8_t(i & 1));
                benchmark::ClobberMemory();
            }
        },
        [&] {
            for (int i = 0; i < kBatch; ++i) {
                std::memcpy(copy.data(), bytes.data(), bytes.size());
                benchmark::ClobberMemory();
            }
        });
    state.SetBytesProcessed(int64_t(state.iterations()) * kBatch * int64_t(bytes.size()));
}
BENCHMARK(BM_Scramble)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
