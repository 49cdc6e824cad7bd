#include <zlib.h>

#include <algorithm>

#include "core/indirect_codec.h"
#include "tessera/internal/core.h"
#include "platform/sys_memory.h"

namespace {

// zlib's working memory comes from our allocator, so running out of it (or the
// test switch) surfaces as -7004.
voidpf ZlibAlloc(voidpf, uInt items, uInt size) {
    uint64_t bytes = uint64_t(items) * size;
    return bytes > UINT32_MAX ? Z_NULL : MemoryAllocate(uint32_t(bytes));
}

void ZlibFree(voidpf, voidpf block) { MemoryDeallocate(block); }

z_stream NewStream(const char* input, uint32_t size) {
    z_stream stream{};
    stream.zalloc = ZlibAlloc;
    stream.zfree = ZlibFree;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input));
    stream.avail_in = size;
    return stream;
}

TSError InitError(int result) { return result == Z_MEM_ERROR ? kTSErrMemory : kTSErrState; }

// Grows the output toward cap (at least 4096 bytes, at most doubling) and points
// the stream's window at the new room. False when there is no room or memory.
bool GrowOutput(z_stream& stream, Indirect output, uint32_t cap) {
    uint32_t have = IndirectGetSize(output);
    if (have >= cap) return false;
    uint32_t wanted = uint32_t(std::min<uint64_t>(cap, uint64_t(have) + std::max<uint32_t>(have, 4096)));
    if (IndirectSetSize(output, wanted) != kTSNoError) return false;
    stream.next_out = reinterpret_cast<Bytef*>(*output) + stream.total_out;
    stream.avail_out = uInt(wanted - stream.total_out);
    return true;
}

TSError Finish(TSError err, Indirect output, const z_stream& stream, Indirect* result) {
    if (err != kTSNoError) {
        IndirectDeallocate(output);
        return err;
    }
    IndirectSetSize(output, uint32_t(stream.total_out));  // shrinking cannot fail
    *result = output;
    return kTSNoError;
}

}  // namespace

// One complete RFC 1950 stream at the default level.
TSError IndirectDeflate(const char* input, uint32_t size, Indirect* result) {
    *result = nullptr;
    z_stream stream = NewStream(input, size);
    int status = deflateInit(&stream, Z_DEFAULT_COMPRESSION);
    if (status != Z_OK) return InitError(status);
    // The bound fits nearly always, so deflate finishes in one call.
    uint32_t start = uint32_t(std::min<uLong>(deflateBound(&stream, size), UINT32_MAX));
    Indirect output = IndirectAllocate(start);
    TSError err = output ? kTSNoError : kTSErrMemory;
    if (output) {
        stream.next_out = reinterpret_cast<Bytef*>(*output);
        stream.avail_out = start;
    }
    while (err == kTSNoError) {
        status = deflate(&stream, Z_FINISH);
        if (status == Z_STREAM_END) break;
        if (status != Z_OK && status != Z_BUF_ERROR)
            err = kTSErrState;
        else if (stream.avail_out == 0 && !GrowOutput(stream, output, UINT32_MAX))
            err = kTSErrMemory;
    }
    if (deflateEnd(&stream) != Z_OK && err == kTSNoError) err = kTSErrState;
    if (!output) return err;
    return Finish(err, output, stream, result);
}

// Expands one complete stream. Input that ends before the stream does is an error,
// and so is output beyond the expansion cap.
TSError IndirectInflate(const char* input, uint32_t size, Indirect* result) {
    return IndirectInflateCapped(input, size, result, IndirectExpandCap(), kTSErrMemory);
}

TSError IndirectInflateCapped(const char* input, uint32_t size, Indirect* result, uint32_t cap,
                              TSError overCapError) {
    *result = nullptr;
    uint32_t start = uint32_t(std::min<uint64_t>(cap, std::max<uint64_t>(uint64_t(size) * 2, 4096)));
    Indirect output = IndirectAllocate(start);
    if (!output) return kTSErrMemory;
    z_stream stream = NewStream(input, size);
    int status = inflateInit(&stream);
    if (status != Z_OK) {
        IndirectDeallocate(output);
        return InitError(status);
    }
    stream.next_out = reinterpret_cast<Bytef*>(*output);
    stream.avail_out = start;
    // At the cap, one spare byte tells a stream with only its trailer left from
    // one that would write more.
    Bytef spare;
    bool probing = false;
    TSError err = kTSNoError;
    for (;;) {
        status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            if (probing && stream.avail_out == 0) err = overCapError;
            break;
        }
        if (status == Z_MEM_ERROR) {
            err = kTSErrMemory;
            break;
        }
        if ((status != Z_OK && status != Z_BUF_ERROR) || stream.avail_out != 0) {
            // A stream error, or room left over: inflate stops short of filling
            // the window only when the input has run out.
            err = kTSErrState;
            break;
        }
        if (probing) {
            err = overCapError;
            break;
        }
        if (IndirectGetSize(output) >= cap) {
            probing = true;
            stream.next_out = &spare;
            stream.avail_out = 1;
        } else if (!GrowOutput(stream, output, cap)) {
            err = kTSErrMemory;
            break;
        }
    }
    if (inflateEnd(&stream) != Z_OK && err == kTSNoError) err = kTSErrState;
    return Finish(err, output, stream, result);
}

// Expansion with a per-call cap, for readers of outside data whose messages
// have a size of their own (the process-wide limit is far larger).
TSError _IndirectInflateCapped(const void* data, uint32_t size, uint32_t cap, Indirect* output) {
    if (!output) return kTSErrParam;
    *output = nullptr;
    if (!data && size) return kTSErrParam;
    return IndirectInflateCapped(static_cast<const char*>(data), size, output, cap, kTSErrState);
}
