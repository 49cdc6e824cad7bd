// File objects: one shared, reference-counted object per open file, reached through its hooks.
#include <cstring>

#include "file/chunk_layer.h"
#include "file/file_internal.h"

namespace ftfile {

bool FileIsLive(FT_File file) {
    for (FT_File f = gFT_FileList; f; f = f->next) {
        if (f == file) return true;
    }
    return false;
}

}  // namespace ftfile

namespace {

void Unlink(FT_File file) {
    for (FT_File* link = &gFT_FileList; *link; link = &(*link)->next) {
        if (*link == file) {
            *link = file->next;
            return;
        }
    }
}

bool IsRealFile(FT_File file) { return !file->parent && !file->buffer; }

// The object of an open real file with that identity.
FT_File FindByIdentity(const SysFileIdentity& identity) {
    for (FT_File f = gFT_FileList; f; f = f->next) {
        if (IsRealFile(f) && f->fd >= 0 && f->device == identity.device &&
            f->inode == identity.inode) {
            return f;
        }
    }
    return nullptr;
}

// Write access for an object others hold read-only: the file is opened for reading and
// writing first and the descriptors swapped after, so a failure leaves the object as it was.
// The mark lives in the object (reads and writes go to explicit offsets), so it is kept.
TSError Upgrade(FT_Path path, FT_File file) {
    SysFileSpec spec;
    ftfile::PathGetSpec(path, &spec);
    int fd = -1;
    SysFileIdentity identity;
    uint64_t size = 0;
    TSError e = ftfile::HostError(SysFileOpen(spec, true, &fd, &identity, &size));
    if (e != kTSNoError) return e;
    if (identity.device != file->device || identity.inode != file->inode) {
        SysFileClose(fd);
        return kFTErrIO;
    }
    SysFileClose(file->fd);
    file->fd = fd;
    file->writable = 1;
    return kTSNoError;
}

}  // namespace

int32_t _FT_FileUpdateRefCount(FT_File file, int32_t delta) {
    if (!file) return 0;
    file->referenceCount += delta;
    return file->referenceCount;
}

// The object of the real file the path's specification names (a chunk path names its chunk
// file), by full identity.
FT_File _FT_IsFileOpen(FT_Path path) {
    if (!path || ftfile::Rec(path)->container) return nullptr;
    if (!gFT_FileList) return nullptr;
    SysFileSpec spec;
    ftfile::PathGetSpec(path, &spec);
    SysFileStat st;
    if (SysFileGetKind(spec, &st) != 0 || st.folder) return nullptr;
    return FindByIdentity(st.identity);
}

uint8_t _FT_IsFileSame(const FT_FileIdentity* a, const FT_FileIdentity* b) {
    // Ids stand for one (device, inode) each for the life of the process.
    return a && b && a->id == b->id && a->volume == b->volume;
}

TSError _FT_FileOpenWrapper(FT_Path path, uint8_t writable, FT_File* out) {
    if (!out) return kTSErrParam;
    *out = nullptr;
    if (!path) return kFTErrBadPath;
    FT_File container = ftfile::Rec(path)->container;
    if (container) {
        _FT_FileUpdateRefCount(container, 1);
        *out = container;
        return kTSNoError;
    }
    FT_File existing = _FT_IsFileOpen(path);
    if (existing) {
        if (writable && !existing->writable) {
            TSError e = Upgrade(path, existing);
            if (e != kTSNoError) return e;
        }
        _FT_FileUpdateRefCount(existing, 1);
        *out = existing;
        return kTSNoError;
    }
    FT_File file = static_cast<FT_File>(MemoryAllocateClear(sizeof(FT_FileRecord)));
    if (!file) return kTSErrMemory;
    file->fd = -1;
    // The host refuses write access to a locked item or volume (-7209) before opening.
    TSError e = _FT_FileOpen(path, writable, file);
    if (e != kTSNoError) {
        MemoryDeallocate(file);
        return e;
    }
    // Another path may have reached the same file under another name (a link).
    existing = FindByIdentity({file->device, file->inode});
    if (existing && (existing->writable || !writable)) {
        _FT_FileClose(file);
        MemoryDeallocate(file);
        _FT_FileUpdateRefCount(existing, 1);
        *out = existing;
        return kTSNoError;
    }
    if (existing) {
        // Ours is the read-write descriptor: hand it to the shared object.
        SysFileClose(existing->fd);
        existing->fd = file->fd;
        existing->writable = 1;
        MemoryDeallocate(file);
        _FT_FileUpdateRefCount(existing, 1);
        *out = existing;
        return kTSNoError;
    }
    file->referenceCount = 1;
    file->next = gFT_FileList;
    gFT_FileList = file;
    *out = file;
    return kTSNoError;
}

TSError FT_FileOpen(FT_PathID base, FT_PathID rel, uint8_t writable, FT_File* out) {
    if (!out) return kTSErrParam;
    *out = nullptr;
    FT_Path path = nullptr;
    TSError e = ftfile::PathResolve(base, rel, &path);
    if (e != kTSNoError) return e;
    FT_PathRecord* r = ftfile::Rec(path);
    if (r->container && !ftfile::PathHasChunks(path)) {
        e = kFTErrVirtualRoot;
    } else if (r->container || ftfile::PathHasChunks(path)) {
        e = ftchunk::PathOpen(path, writable, out);
    } else {
        e = _FT_FileOpenWrapper(path, writable, out);
    }
    _FT_PathDispose(path);
    return e;
}

namespace {

// A file object the game passes in: one that is on the open list. Calls on a closed (freed)
// object are refused before anything of it is read.
bool IsOpen(FT_File file) { return file && ftfile::FileIsLive(file); }

// Whether the file reaches end: the cached end first, then the live one, which the owner
// of a buffer file may have grown since.
bool Reaches(FT_File file, uint64_t end) {
    if (end <= file->eof) return true;
    uint32_t eof = 0;
    return file->hooks.getEOF(file, &eof) == kTSNoError && end <= eof;
}

}  // namespace

// A system close that fails still frees the descriptor, so the object is always freed and
// the error reported.
TSError FT_FileClose(FT_File file) {
    if (!IsOpen(file)) return kTSErrParam;
    if (_FT_FileUpdateRefCount(file, -1) > 0) return kTSNoError;
    Unlink(file);
    TSError layer = file->chunkHeader ? ftfile::ChunkLayerClose(file) : kTSNoError;
    TSError e;
    if (file->parent) {
        e = FT_FileClose(file->parent);
    } else if (file->buffer) {
        e = ftfile::BufferClose(file);
    } else {
        e = _FT_FileClose(file);
    }
    MemoryDeallocate(file);
    return e != kTSNoError ? e : layer;
}

TSError FT_FileRead(FT_File file, uint32_t count, void* buffer) {
    if (!IsOpen(file)) return kTSErrParam;
    if (!Reaches(file, uint64_t(file->mark) + count)) return kFTErrPosition;
    return file->hooks.read(file, count, buffer);
}

TSError FT_FileWrite(FT_File file, uint32_t count, const void* buffer) {
    if (!IsOpen(file)) return kTSErrParam;
    return file->hooks.write(file, count, buffer);
}

TSError FT_FileGetEOF(FT_File file, uint32_t* eof) {
    if (!IsOpen(file)) return kTSErrParam;
    return file->hooks.getEOF(file, eof);
}

TSError FT_FileSetEOF(FT_File file, uint32_t eof) {
    if (!IsOpen(file)) return kTSErrParam;
    return file->hooks.setEOF(file, eof);
}

TSError FT_FileGetMark(FT_File file, uint32_t* mark) {
    if (!IsOpen(file)) return kTSErrParam;
    return file->hooks.getMark(file, mark);
}

TSError FT_FileSetMark(FT_File file, uint32_t mark) {
    if (!IsOpen(file)) return kTSErrParam;
    if (!Reaches(file, mark)) return kFTErrPosition;
    return file->hooks.setMark(file, mark);
}

// A chunk flushes the files that hold it; a buffer file has nothing to flush.
TSError FT_FileFlush(FT_File file) {
    if (!IsOpen(file)) return kTSErrParam;
    if (file->parent) return FT_FileFlush(file->parent);
    if (file->buffer) return kTSNoError;
    return _FT_FileFlush(file);
}
