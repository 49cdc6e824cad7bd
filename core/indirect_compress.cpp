/*
 * Compresses or expands the contents of an Indirect in place, so the caller's handle stays the
 * same while its bytes change. Both public calls go through Transform, which checks the handle,
 * picks a codec through Encode or Decode, fills the optional info record and swaps the result in.
 * The expanding codecs take their output limit from IndirectExpandCap, which reads
 * gIndirectExpandLimit afresh on each call.
 */
#include <cstring>

#include "core/indirect_codec.h"
#include "platform/sys_memory.h"
#include "tessera/core.h"

// Untrusted compressed data (datagrams, image files) must not be able to ask for
// unbounded memory.
uint64_t gIndirectExpandLimit = uint64_t(256) << 20;

// A limit of 0 lifts the cap to UINT32_MAX, as does one too large for 32 bits; the default passes
// through as 268435456.
uint32_t IndirectExpandCap() {
    uint64_t limit = gIndirectExpandLimit;
    return limit == 0 || limit > UINT32_MAX ? UINT32_MAX : uint32_t(limit);
}

namespace {

// An unknown method passes through unchanged, so that Encode refuses it with kTSErrUnsupported.
uint32_t CompressionMethod(uint32_t method) {
    switch (method) {
        case kCompressBest:
        case kCompressAny:
            return kCompressZlib;
        case kCompressFast:
            return kCompressPack;
        default:
            return method;
    }
}

void Describe(IndirectCompressInfo* info, uint32_t method, const char* plain, uint32_t plainSize,
              const char* packed, uint32_t packedSize) {
    if (!info) return;
    info->tag = kCompressInfoTag;
    info->method = method;
    info->plainSize = plainSize;
    info->plainChecksum = MemoryChecksum(plain, plainSize);
    info->packedSize = packedSize;
    info->packedChecksum = MemoryChecksum(packed, packedSize);
}

// Word packing fails with kTSErrState when size is odd.
TSError Encode(uint32_t method, const char* input, uint32_t size, Indirect* output) {
    switch (method) {
        case kCompressZlib:
            return IndirectDeflate(input, size, output);
        case kCompressPack:
            return IndirectPackRuns(input, size, 1, output);
        case kCompressPackWords:
            return IndirectPackRuns(input, size, 2, output);
        default:
            return kTSErrUnsupported;
    }
}

// Output beyond the expansion cap comes back as kTSErrMemory from either codec.
TSError Decode(uint32_t method, const char* input, uint32_t size, Indirect* output) {
    switch (method) {
        case kCompressZlib:
            return IndirectInflate(input, size, output);
        case kCompressPack:
            return IndirectUnpackRuns(input, size, 1, output);
        case kCompressPackWords:
            return IndirectUnpackRuns(input, size, 2, output);
        default:
            return kTSErrUnsupported;
    }
}

// The frame both directions share. The codec writes to a new buffer, which then
// trades places with the input, so a failure anywhere leaves the input as it was.
TSError Transform(Indirect h, uint32_t method, IndirectCompressInfo* info, bool compress) {
    // Cleared before any check, so a failed call leaves a zeroed record, not stale values.
    if (info) std::memset(info, 0, sizeof *info);
    if (!h) return kTSErrParam;
    if (IndirectGetLock(h)) return kTSErrState;
    uint32_t size = IndirectGetSize(h);
    // An empty buffer succeeds in both directions, even with an unknown method, because no codec
    // is reached.
    if (size == 0) {
        Describe(info, kCompressNone, *h, 0, *h, 0);
        return kTSNoError;
    }
    if (compress) method = CompressionMethod(method);
    if (method == kCompressNone) {
        Describe(info, kCompressNone, *h, size, *h, size);
        return kTSNoError;
    }
    Indirect output = nullptr;
    TSError err = compress ? Encode(method, *h, size, &output) : Decode(method, *h, size, &output);
    // Nothing to free here: a failing codec leaves output null.
    if (err != kTSNoError) return err;
    uint32_t outSize = IndirectGetSize(output);
    // Must run before the exchange, while *h is still the input that the sizes and checksums
    // describe.
    if (compress)
        Describe(info, method, *h, size, *output, outSize);
    else
        Describe(info, method, *output, outSize, *h, size);
    // After this output owns the old bytes, so disposing of it frees the input.
    SysHandleExchange(h, output);
    SysHandleDispose(output);
    return kTSNoError;
}

}  // namespace

TSError IndirectCompress(Indirect h, uint32_t method, IndirectCompressInfo* info) {
    return Transform(h, method, info, true);
}

// Takes the method names only: the aliases are choices for the compressor.
TSError IndirectDecompress(Indirect h, uint32_t method, IndirectCompressInfo* info) {
    return Transform(h, method, info, false);
}
