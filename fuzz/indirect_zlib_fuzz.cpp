// Expands untrusted bytes as a zlib stream, then round-trips them through zlib.
#include <cstdlib>
#include <cstring>

#include "tessera/core.h"

namespace {

bool Holds(Indirect h, const uint8_t* data, size_t size) {
    return IndirectGetSize(h) == size && (size == 0 || std::memcmp(*h, data, size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gIndirectExpandLimit = uint64_t(16) << 20;
    Indirect h = IndirectInitialize(data, uint32_t(size));
    if (!h) return 0;

    TSError err = IndirectDecompress(h, kCompressZlib, nullptr);
    if (err != kTSNoError && !Holds(h, data, size)) abort();  // a failure leaves the input
    if (err == kTSNoError && size && IndirectGetSize(h) > gIndirectExpandLimit) abort();

    if (IndirectReplaceData(h, data, uint32_t(size)) != kTSNoError) abort();
    if (IndirectCompress(h, kCompressZlib, nullptr) != kTSNoError) abort();
    if (IndirectDecompress(h, kCompressZlib, nullptr) != kTSNoError) abort();
    if (!Holds(h, data, size)) abort();
    IndirectDeallocate(h);
    return 0;
}
