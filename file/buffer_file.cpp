// Buffer files: a file object over the caller's Indirect. The buffer is the stream; its owner
// may resize it at any time, so every bound is checked against its live size.
#include <cstring>

#include "file/chunk_layer.h"

namespace {

// Treats the memory of an Indirect as a file with a mark and an end. Opening puts a record on
// gFT_FileList, found again by its buffer pointer, so later opens of the same Indirect share one
// record and one mark. Reads, writes and seeks test the mark against the live size first and move
// it only after they succeed. The record's eof is just a cached size, refreshed by LiveSize and
// Resize. Closing clears the buffer pointer and neither frees the Indirect nor unlinks the record.
uint32_t LiveSize(FT_File file) {
    file->eof = IndirectGetSize(file->buffer);
    return file->eof;
}

// Grows or shrinks the buffer; bytes it gains are zero, so no stale memory is ever read.
TSError Resize(FT_File file, uint32_t size) {
    // The old size has to be taken before the call below, since it marks where the zero fill
    // starts: growing from 10 to 16 clears bytes 10 to 15.
    uint32_t old = IndirectGetSize(file->buffer);
    TSError e = IndirectSetSize(file->buffer, size);
    if (e != kTSNoError) return e;
    if (size > old) std::memset(*file->buffer + old, 0, size - old);
    file->eof = size;
    return kTSNoError;
}

}  // namespace

namespace ftchunk {

// The initialisers are positional, so their order has to follow the members of FT_HookTable.
const FT_HookTable kBufferHooks = {_FT_BufferRead,   _FT_BufferWrite,   _FT_BufferGetEOF,
                                   _FT_BufferSetEOF, _FT_BufferGetMark, _FT_BufferSetMark};

uint8_t IsIndirectBusy(Indirect h) { return _FT_IsIndirectBusy(h); }

}  // namespace ftchunk

FT_File _FT_IsBufferOpen(Indirect h) {
    // _FT_BufferClose leaves a null buffer in its record, so a null handle could otherwise match a
    // closed record that is still on the list.
    if (!h) return nullptr;
    for (FT_File f = gFT_FileList; f; f = f->next) {
        if (f->buffer == h) return f;
    }
    return nullptr;
}

uint8_t _FT_IsIndirectBusy(Indirect h) { return _FT_IsBufferOpen(h) != nullptr; }

TSError _FT_BufferOpen(Indirect data, uint8_t writable, FT_File file) {
    if (!data || !file) return kTSErrParam;
    file->buffer = data;
    file->eof = IndirectGetSize(data);
    file->mark = 0;
    file->writable = writable ? 1 : 0;
    file->hooks = gFT_BufferHooks;
    file->fd = -1;
    return kTSNoError;
}

// A second open shares the object; its writable argument is not looked at (the flag governs
// only chunk files opened inside the buffer).
TSError _FT_BufferOpenWrapper(Indirect data, uint8_t writable, FT_File* out) {
    if (!out) return kTSErrParam;
    *out = nullptr;
    if (!data) return kTSErrParam;
    if (FT_File open = _FT_IsBufferOpen(data)) {
        _FT_FileUpdateRefCount(open, 1);
        *out = open;
        return kTSNoError;
    }
    auto file = static_cast<FT_File>(MemoryAllocateClear(sizeof(FT_FileRecord)));
    if (!file) return kTSErrMemory;
    // The result can be ignored: the only failure is a null argument, and both were checked above.
    _FT_BufferOpen(data, writable, file);
    file->referenceCount = 1;
    file->next = gFT_FileList;
    gFT_FileList = file;
    *out = file;
    return kTSNoError;
}

TSError _FT_BufferClose(FT_File file) {
    if (!file) return kTSErrParam;
    file->buffer = nullptr;
    return kTSNoError;
}

TSError _FT_BufferFlush(FT_File) { return kTSNoError; }

TSError FT_VirtualFileOpen(Indirect data, uint8_t writable, FT_File* out) {
    return _FT_BufferOpenWrapper(data, writable, out);
}

TSError _FT_BufferRead(FT_File file, uint32_t count, void* buffer) {
    if (!file || !file->buffer || (count && !buffer)) return kTSErrParam;
    // The sum is 64-bit because a mark of 0xFFFFFFF0 plus 0x20 would wrap to 0x10 and pass. A read
    // past the end fails whole, with no partial copy.
    if (uint64_t(file->mark) + count > LiveSize(file)) return kFTErrPosition;
    if (count) std::memcpy(buffer, *file->buffer + file->mark, count);
    file->mark += count;
    return kTSNoError;
}

TSError _FT_BufferWrite(FT_File file, uint32_t count, const void* buffer) {
    if (!file || !file->buffer || (count && !buffer)) return kTSErrParam;
    uint64_t end = uint64_t(file->mark) + count;
    if (end > ftchunk::kMaxEnd) return kFTErrPosition;
    if (end > LiveSize(file)) {
        // The bytes may come from this very buffer, which growing can move.
        const char* base = *file->buffer;
        const char* from = static_cast<const char*>(buffer);
        void* copy = nullptr;
        // eof was refreshed by the LiveSize call in the test above, so it is the buffer's size
        // before growth.
        if (count && from >= base && from < base + file->eof) {
            copy = MemoryAllocate(count);
            if (!copy) return kTSErrMemory;
            std::memcpy(copy, from, count);
            buffer = copy;
        }
        TSError e = Resize(file, uint32_t(end));
        if (e == kTSNoError && count) std::memcpy(*file->buffer + file->mark, buffer, count);
        MemoryDeallocate(copy);
        if (e != kTSNoError) return e;
    } else if (count) {
        // The source may overlap the target inside this buffer, which memcpy does not allow.
        std::memmove(*file->buffer + file->mark, buffer, count);
    }
    file->mark = uint32_t(end);
    return kTSNoError;
}

TSError _FT_BufferGetEOF(FT_File file, uint32_t* eof) {
    if (!file || !file->buffer || !eof) return kTSErrParam;
    *eof = LiveSize(file);
    return kTSNoError;
}

TSError _FT_BufferSetEOF(FT_File file, uint32_t eof) {
    if (!file || !file->buffer) return kTSErrParam;
    TSError e = Resize(file, eof);
    if (e != kTSNoError) return e;
    // Shortening pulls the mark back, so setting the end to 50 moves a mark of 80 to 50. Growing
    // leaves it alone.
    if (file->mark > eof) file->mark = eof;
    return kTSNoError;
}

TSError _FT_BufferGetMark(FT_File file, uint32_t* mark) {
    if (!file || !mark) return kTSErrParam;
    *mark = file->mark;
    return kTSNoError;
}

TSError _FT_BufferSetMark(FT_File file, uint32_t mark) {
    if (!file || !file->buffer) return kTSErrParam;
    // A mark equal to the size is accepted; that is where appending starts.
    if (mark > LiveSize(file)) return kFTErrPosition;
    file->mark = mark;
    return kTSNoError;
}
