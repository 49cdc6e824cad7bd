// Unpacks untrusted bytes as "pack" or "PACK" data (the first byte picks which),
// then round-trips the rest through the same method.
#include <cstdlib>
#include <cstring>

#include "tessera/core.h"

namespace {

bool Holds(Indirect h, const uint8_t* data, size_t size) {
    return IndirectGetSize(h) == size && (size == 0 || std::memcmp(*h, data, size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    gIndirectExpandLimit = uint64_t(16) << 20;
    uint32_t method = data[0] & 1 ? kCompressPackWords : kCompressPack;
    ++data;
    --size;
    Indirect h = IndirectInitialize(data, uint32_t(size));
    if (!h) return 0;

    TSError err = IndirectDecompress(h, method, nullptr);
    if (err != kTSNoError && !Holds(h, data, size)) abort();  // a failure leaves the input
    if (err == kTSNoError && size && IndirectGetSize(h) > gIndirectExpandLimit) abort();

    if (method == kCompressPackWords) size &= ~size_t(1);
    if (IndirectReplaceData(h, data, uint32_t(size)) != kTSNoError) abort();
    if (IndirectCompress(h, method, nullptr) != kTSNoError) abort();
    if (IndirectDecompress(h, method, nullptr) != kTSNoError) abort();
    if (!Holds(h, data, size)) abort();
    IndirectDeallocate(h);
    return 0;
}
