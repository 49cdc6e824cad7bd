// Opening the chain of chunk files that a path designates, from its real file or volume down.
#include "file/chunk_layer.h"

namespace {

// Write access for a chunk that others hold read-only: its entry must allow it.
TSError Upgrade(FT_File chunkFile, FT_File chunk) {
    if (!chunkFile->writable) return kFTErrLocked;
    ftchunk::FileDirectory d(chunkFile);
    if (!(d.dir.Get(chunk->entry).flags & ftchunk::kFlagWritable)) return kFTErrLocked;
    chunk->writable = 1;
    return kTSNoError;
}

// One step down: the open chunk of that name in current, or a new one. On success the walk's
// reference on current has passed to the chunk, and *out holds the walk's reference.
TSError Step(FT_File current, const uint8_t* name, uint8_t writable, FT_File* out) {
    *out = nullptr;
    if (FT_File open = _FT_IsChunkOpen(current, name)) {
        if (writable && !open->writable) {
            TSError e = Upgrade(current, open);
            if (e != kTSNoError) return e;
        }
        _FT_FileUpdateRefCount(open, 1);
        FT_FileClose(current);  // the open chunk holds its own reference
        *out = open;
        return kTSNoError;
    }
    uint8_t raw[ftchunk::kEntrySize];
    uint32_t index;
    if (!_FT_ChunkLookup(current, name, &index, raw)) return kFTErrNotFound;
    auto record = static_cast<FT_File>(MemoryAllocateClear(sizeof(FT_FileRecord)));
    if (!record) return kTSErrMemory;
    uint8_t folder = (ftchunk::GetBE32(raw + ftchunk::kEntryFlags) & ftchunk::kFlagFolder) != 0;
    TSError e = _FT_ChunkOpen(current, record, name, writable, folder);
    if (e != kTSNoError) {
        _FT_ChunkClose(record);
        MemoryDeallocate(record);
        return e;
    }
    record->referenceCount = 1;
    record->next = gFT_FileList;
    gFT_FileList = record;
    *out = record;
    return kTSNoError;
}

}  // namespace

TSError _FT_ChunkOpenPath(FT_Path path, uint8_t writable, uint8_t stopBeforeLast,
                          uint8_t requireChunkFile, FT_File* out, char* lastName) {
    if (!out) return kTSErrParam;
    *out = nullptr;
    if (lastName) lastName[0] = 0;
    if (!path) return kFTErrBadPath;
    FT_File root = nullptr;
    TSError e = _FT_FileOpenWrapper(path, writable, &root);
    if (e != kTSNoError) return e;
    if (!root->chunkHeader) {
        if (requireChunkFile && !ftfile::Rec(path)->container && !_FT_FileIsChunky(path, nullptr)) {
            e = kFTErrNotChunkFile;
        } else {
            e = _FT_ChunkLoad(root);
        }
    }
    if (e == kTSNoError && writable && !root->writable) e = kFTErrLocked;
    if (e != kTSNoError) {
        FT_FileClose(root);
        return e;
    }
    FT_ChunkFileMark saved;
    e = _FT_ChunkFilePreflight(root, &saved);
    FT_File current = root;
    for (uint32_t at = _FT_PathWalk(path, 0); at && e == kTSNoError;) {
        uint32_t next = _FT_PathWalk(path, at);
        const uint8_t* name = ftfile::PathChunkAt(path, at);
        if (next == 0 && stopBeforeLast) {
            if (lastName) e = _FT_PathNameOutput(lastName, name);
            break;
        }
        FT_File child = nullptr;
        e = Step(current, name, writable, &child);
        if (e == kTSNoError) {
            current = child;
            // Only a folder leads further down.
            if (next != 0 && !current->chunkHeader) e = kFTErrBadPath;
        } else if (next != 0 && e != kFTErrNotFound) {
            e = kFTErrBadPath;
        }
        at = next;
    }
    e = ftchunk::Finish(e, &saved);
    if (e != kTSNoError) {
        FT_FileClose(current);
        if (lastName) lastName[0] = 0;
        return e;
    }
    *out = current;
    return kTSNoError;
}
