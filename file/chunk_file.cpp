// A file object open as a chunk file: loading, formatting, lookups, and opening one chunk.
#include <cstring>

#include "file/chunk_layer.h"

using ftchunk::FileDirectory;
using ftchunk::KeepingMark;

namespace {

// A temporary object for the chunk of that name, loaded as a chunk file; it holds one
// reference on its chunk file until it is closed.
struct TemporaryChunk {
    // Zeroing gives the destructor null buffers and a null parent to find when Open fails before
    // the record is filled in.
    TemporaryChunk() { std::memset(&record, 0, sizeof record); }
    ~TemporaryChunk() {
        _FT_ChunkClose(&record);
        // Only a reference that Open took is given back. If _FT_ChunkOpen fails, holds is still
        // false and the chunk file's count stays as it was.
        if (holds) _FT_FileUpdateRefCount(record.parent, -1);
    }
    TSError Open(FT_File chunkFile, const uint8_t* name) {
        TSError e = _FT_ChunkOpen(chunkFile, &record, name, 0, 1);
        if (e != kTSNoError) return e;
        _FT_FileUpdateRefCount(chunkFile, 1);
        holds = true;
        return record.chunkHeader ? kTSNoError : TSError(kFTErrNotChunkFile);
    }
    FT_FileRecord record;
    bool holds = false;
};

}  // namespace

// A file that already has a header buffer is left alone, so callers may ask for loading freely.
// The directory object works on the file's own buffers, which therefore outlive it and stay until
// _FT_ChunkClose.
TSError _FT_ChunkLoad(FT_File file) {
    if (!file) return kTSErrParam;
    if (file->chunkHeader) return kTSNoError;
    return KeepingMark(file, [&] {
        FileDirectory d(file);
        return d.dir.Load(ftchunk::Depth(file));
    });
}

// Works on the store alone and fills no buffers, so the file still has to go through _FT_ChunkLoad
// before its chunks can be looked up.
TSError _FT_ChunkFormat(FT_File file, uint32_t count) {
    if (!file) return kTSErrParam;
    return KeepingMark(file, [&] {
        ftchunk::FileStore store(file);
        return ftchunk::Format(store, count);
    });
}

TSError _FT_ChunkClose(FT_File file) {
    if (!file) return kTSErrParam;
    IndirectDeallocate(file->chunkHeader);
    IndirectDeallocate(file->chunkDirectory);
    // Null pointers mark the file as not loaded: a later _FT_ChunkLoad reads it afresh, and a
    // second close has no old buffers to free twice.
    file->chunkHeader = nullptr;
    file->chunkDirectory = nullptr;
    return kTSNoError;
}

uint8_t _FT_ChunkLookup(FT_File chunkFile, const uint8_t* name, uint32_t* index,
                        uint8_t entry[80]) {
    // Both outputs get their not-found values first, so a failed lookup leaves UINT32_MAX and 80
    // zero bytes rather than old contents.
    if (index) *index = UINT32_MAX;
    if (entry) std::memset(entry, 0, ftchunk::kEntrySize);
    uint32_t at;
    if (!ftchunk::LookupPlain(chunkFile, name, &at)) return 0;
    if (index) *index = at;
    if (entry) {
        FileDirectory d(chunkFile);
        d.dir.Raw(at, entry);
    }
    return 1;
}

FT_File _FT_IsChunkOpen(FT_File chunkFile, const uint8_t* name) {
    uint32_t index;
    if (!ftchunk::LookupPlain(chunkFile, name, &index)) return nullptr;
    // An open chunk is recognised by its chunk file and slot number together, since the same slot
    // number can occur in several chunk files.
    for (FT_File f = gFT_FileList; f; f = f->next) {
        if (f->parent == chunkFile && f->entry == index) return f;
    }
    return nullptr;
}

// The record's writable flag is the access asked for, which the entry's writable bit and the
// chunk file's access must both allow.
TSError _FT_ChunkOpen(FT_File chunkFile, FT_File record, const uint8_t* name, uint8_t writable,
                      uint8_t loadAsChunkFile) {
    if (!chunkFile || !record || !name) return kTSErrParam;
    if (!chunkFile->chunkHeader) return kFTErrNotChunkFile;
    uint32_t index;
    if (!ftchunk::LookupPlain(chunkFile, name, &index)) return kFTErrNotFound;
    ftchunk::Entry entry{};
    uint32_t offset = 0, length = 0;
    // The slot and its checked region are fetched in one pass. The result is held back until the
    // access tests are done, so a refused access is reported ahead of a bad region.
    TSError e = KeepingMark(chunkFile, [&] {
        FileDirectory d(chunkFile);
        entry = d.dir.Get(index);
        return d.dir.Region(index, &offset, &length);
    });
    if (!(entry.flags & ftchunk::kFlagExists)) return kFTErrLocked;
    if (writable && (!chunkFile->writable || !(entry.flags & ftchunk::kFlagWritable))) {
        return kFTErrLocked;
    }
    if (e != kTSNoError) return e;
    // The record is changed only from here on, after every test has passed. Its reference count
    // starts at zero and the chunk file's own count is not raised; a caller that keeps the record
    // must do that, as TemporaryChunk does.
    record->eof = length;
    record->mark = 0;
    record->referenceCount = 0;
    record->writable = writable ? 1 : 0;
    record->hooks = gFT_ChunkHooks;
    record->fd = -1;
    record->parent = chunkFile;
    record->entry = index;
    // Loading comes last because it works on the record itself, whose hooks need the parent, slot
    // and end of file set above. If it fails, the error is returned with those fields still filled
    // in.
    if (loadAsChunkFile) e = _FT_ChunkLoad(record);
    return e;
}

// Moves or resizes the bytes only. The slot that describes the region is not updated here, so the
// caller has to record newOffset and the new length.
TSError _FT_ChunkResize(FT_File chunkFile, uint32_t offset, uint32_t oldLength, uint32_t newLength,
                        uint32_t* newOffset) {
    if (!chunkFile || !newOffset) return kTSErrParam;
    return KeepingMark(chunkFile, [&] {
        ftchunk::FileStore store(chunkFile);
        return ftchunk::Resize(store, offset, oldLength, newLength, newOffset);
    });
}

// Without a name this counts the chunks in use in chunkFile itself; with one, those in the chunk
// file nested under that name. The count is zero on failure.
TSError _FT_ChunkGetCount(FT_File chunkFile, const uint8_t* name, uint32_t* count) {
    if (!chunkFile || !count) return kTSErrParam;
    *count = 0;
    TSError e = _FT_ChunkLoad(chunkFile);
    if (e != kTSNoError) return e;
    if (!name) {
        FileDirectory d(chunkFile);
        *count = d.dir.InUseCount();
        return kTSNoError;
    }
    // Declared before the directory that uses its buffers, so on return the directory goes first
    // and the nested record is closed after it.
    TemporaryChunk nested;
    e = nested.Open(chunkFile, name);
    if (e != kTSNoError) return e;
    FileDirectory d(&nested.record);
    *count = d.dir.InUseCount();
    return kTSNoError;
}

uint8_t _FT_IndirectIsChunky(Indirect h) {
    return h && ftchunk::BytesAreChunky(reinterpret_cast<const uint8_t*>(*h), IndirectGetSize(h),
                                        nullptr);
}

// The real file the path names, opened for reading (or shared) and closed again.
uint8_t _FT_FileIsChunky(FT_Path path, uint32_t* count) {
    if (count) *count = 0;
    FT_File file = nullptr;
    if (!path || _FT_FileOpenWrapper(path, 0, &file) != kTSNoError) return 0;
    ftchunk::HeaderInfo header{};
    // Only the header is tested, without loading the directory. The count is therefore the number
    // of slots, used or free, unlike the one from _FT_ChunkGetCount.
    TSError e = KeepingMark(file, [&] {
        ftchunk::FileStore store(file);
        return ftchunk::ReadHeader(store, &header);
    });
    FT_FileClose(file);
    if (e != kTSNoError) return 0;
    if (count) *count = header.entryCount;
    return 1;
}
