// Expands untrusted bytes as a zlib stream under an expansion limit, then round-trips them
// through zlib. Input: one byte that picks the limit (1 KiB to 16 MiB, so that small streams
// reach it too), then the stream.
#include <cstdlib>
#include <cstring>

#include "tessera/core.h"

namespace {

constexpr uint64_t kLargestLimit = uint64_t(16) << 20;

bool Holds(Indirect h, const uint8_t* data, size_t size) {
    return IndirectGetSize(h) == size && (size == 0 || std::memcmp(*h, data, size) == 0);
}

// The stream expanded under a limit: the error, and the result in *out (the input when it
// failed).
TSError Expand(const uint8_t* data, size_t size, uint64_t limit, Indirect* out) {
    gIndirectExpandLimit = limit;
    *out = IndirectInitialize(data, uint32_t(size));
    if (!*out) return kTSErrMemory;
    TSError err = IndirectDecompress(*out, kCompressZlib, nullptr);
    if (err != kTSNoError && !Holds(*out, data, size)) abort();  // a failure leaves the input
    if (err == kTSNoError && size && IndirectGetSize(*out) > limit) abort();
    return err;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint64_t limit = uint64_t(1024) << (data[0] % 15);
    ++data;
    --size;
    Indirect small = nullptr, large = nullptr;
    TSError capped = Expand(data, size, limit, &small);
    TSError full = small ? Expand(data, size, kLargestLimit, &large) : kTSErrMemory;
    if (small && large) {
        // The limit changes only whether the stream fits: a stream that expands under it
        // expands alike under a larger one, and one refused for its size is larger than it.
        if (capped == kTSNoError && (full != kTSNoError || IndirectGetSize(small) != IndirectGetSize(large) ||
                                     std::memcmp(*small, *large, IndirectGetSize(small)) != 0)) {
            abort();
        }
        if (capped == kTSErrMemory && full == kTSNoError && size && IndirectGetSize(large) <= limit)
            abort();
    }
    IndirectDeallocate(small);
    IndirectDeallocate(large);

    gIndirectExpandLimit = kLargestLimit;
    Indirect h = IndirectInitialize(data, uint32_t(size));
    if (!h) return 0;
    if (IndirectCompress(h, kCompressZlib, nullptr) != kTSNoError) abort();
    if (IndirectDecompress(h, kCompressZlib, nullptr) != kTSNoError) abort();
    if (!Holds(h, data, size)) abort();
    IndirectDeallocate(h);
    return 0;
}
