// One continuous zlib stream per direction of a TCP connection: each piece is
// compressed with a sync flush, so it ends on a byte boundary and the receiver
// can expand it at once, while every piece shares the dictionary of the ones
// before it.
#include <zlib.h>

#include <cstring>

#include "tessera/tracker.h"

namespace {

constexpr uint32_t kStep = 4096;

voidpf ZlibAlloc(voidpf, uInt items, uInt size) {
    uint64_t bytes = uint64_t(items) * size;
    return bytes > UINT32_MAX ? Z_NULL : MemoryAllocate(uint32_t(bytes));
}

void ZlibFree(voidpf, voidpf block) { MemoryDeallocate(block); }

z_stream* StreamOf(ProgressiveState* state) { return static_cast<z_stream*>(state->stream); }

void EndStream(ProgressiveState* state) {
    z_stream* stream = StreamOf(state);
    if (!stream) return;
    if (state->magic == kProgressiveCompressing)
        deflateEnd(stream);
    else if (state->magic == kProgressiveDecompressing)
        inflateEnd(stream);
    MemoryDeallocate(stream);
    state->stream = nullptr;
}

TSError Fail(ProgressiveState* state, TSError err) {
    EndStream(state);
    state->magic = kProgressiveFailed;
    return err;
}

// Starts the stream of a fresh state in the given direction.
TSError Start(ProgressiveState* state, uint32_t magic) {
    std::memset(state, 0, sizeof *state);
    auto* stream = static_cast<z_stream*>(MemoryAllocateClear(sizeof(z_stream)));
    if (!stream) {
        state->magic = kProgressiveFailed;
        return kTSErrMemory;
    }
    stream->zalloc = ZlibAlloc;
    stream->zfree = ZlibFree;
    int status = magic == kProgressiveCompressing ? deflateInit(stream, Z_DEFAULT_COMPRESSION)
                                                  : inflateInit(stream);
    if (status != Z_OK) {
        MemoryDeallocate(stream);
        state->magic = kProgressiveFailed;
        return status == Z_MEM_ERROR ? kTSErrMemory : kTSErrState;
    }
    state->stream = stream;
    state->magic = magic;
    return kTSNoError;
}

// A state ready for the wanted direction, started on first use.
TSError Ready(Indirect h, ProgressiveState* state, uint32_t magic) {
    if (!h || !state) return kTSErrParam;
    if (state->magic != kProgressiveIdle && state->magic != magic) return kTSErrParam;
    if (IndirectGetLock(h)) return kTSErrState;
    return state->magic == kProgressiveIdle ? Start(state, magic) : kTSNoError;
}

// Points the stream at the free part of the output after growing it to size.
bool Room(z_stream* stream, Indirect output, uint64_t size) {
    if (size > UINT32_MAX || IndirectSetSize(output, uint32_t(size)) != kTSNoError) return false;
    stream->next_out = reinterpret_cast<Bytef*>(*output) + stream->total_out;
    stream->avail_out = uInt(size - stream->total_out);
    return true;
}

// Puts the piece's output in place of the input; shrinking cannot fail.
TSError Deliver(Indirect h, Indirect output, const z_stream* stream) {
    IndirectSetSize(output, uint32_t(stream->total_out));
    TSError err = IndirectReplace(h, output);
    IndirectDeallocate(output);
    return err;
}

}  // namespace

TSError ProgressiveCompress(Indirect text, ProgressiveState* state) {
    TSError err = Ready(text, state, kProgressiveCompressing);
    if (err != kTSNoError) return err;
    z_stream* stream = StreamOf(state);
    Indirect output = IndirectAllocate(0);
    if (!output) return Fail(state, kTSErrMemory);
    const uint32_t size = IndirectGetSize(text);
    stream->total_in = stream->total_out = 0;
    for (;;) {
        if (!Room(stream, output, uint64_t(IndirectGetSize(output)) + kStep)) {
            IndirectDeallocate(output);
            return Fail(state, kTSErrMemory);
        }
        stream->next_in = reinterpret_cast<Bytef*>(*text) + stream->total_in;
        stream->avail_in = uInt(size - stream->total_in);
        int status = deflate(stream, Z_SYNC_FLUSH);
        if (status == Z_STREAM_END) break;
        // With nothing left to flush, deflate answers Z_BUF_ERROR: the piece is whole.
        if (status == Z_BUF_ERROR && stream->avail_in == 0) break;
        if (status != Z_OK) {
            IndirectDeallocate(output);
            return Fail(state, kTSErrState);
        }
        if (stream->avail_in == 0 && stream->avail_out != 0) break;
    }
    err = Deliver(text, output, stream);
    return err == kTSNoError ? err : Fail(state, err);
}

TSError ProgressiveDecompress(Indirect data, ProgressiveState* state) {
    TSError err = Ready(data, state, kProgressiveDecompressing);
    if (err != kTSNoError) return err;
    z_stream* stream = StreamOf(state);
    const uint32_t size = IndirectGetSize(data);
    // One byte of room past the limit tells a piece of exactly the limit from a larger one.
    const uint64_t maxRoom = uint64_t(kProgressivePieceLimit) + 1;
    uint64_t room = uint64_t(size) * 2;
    if (room < kStep) room = kStep;
    if (room > maxRoom) room = maxRoom;
    Indirect output = IndirectAllocate(0);
    if (!output) return Fail(state, kTSErrMemory);
    stream->total_in = stream->total_out = 0;
    for (;;) {
        if (!Room(stream, output, room)) {
            IndirectDeallocate(output);
            return Fail(state, kTSErrMemory);
        }
        stream->next_in = reinterpret_cast<Bytef*>(*data) + stream->total_in;
        stream->avail_in = uInt(size - stream->total_in);
        int status = inflate(stream, Z_SYNC_FLUSH);
        if (stream->total_out > kProgressivePieceLimit) {
            IndirectDeallocate(output);
            return Fail(state, kTSErrState);
        }
        if (status == Z_STREAM_END) break;
        // No input left (an empty piece, or one that filled the room exactly): whole.
        if (status == Z_BUF_ERROR && stream->avail_in == 0) break;
        if (status != Z_OK) {
            IndirectDeallocate(output);
            return Fail(state, status == Z_MEM_ERROR ? kTSErrMemory : kTSErrState);
        }
        if (stream->avail_in == 0 && stream->avail_out != 0) break;
        room = stream->total_out + kStep;
        if (room > maxRoom) room = maxRoom;
    }
    err = Deliver(data, output, stream);
    return err == kTSNoError ? err : Fail(state, err);
}

void ProgressiveDispose(ProgressiveState* state) {
    if (!state) return;
    EndStream(state);
    std::memset(state, 0, sizeof *state);
}
