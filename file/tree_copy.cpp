// The ready-made walk callback that copies a tree, through one 32 KB transfer block.
#include <cstring>

#include "file/file_internal.h"
#include "file/tree_walk_internal.h"
#include "platform/sys_file_replace.h"

void* gFT_CopyBuffer = nullptr;
uint32_t gFT_CopyLength = 0;

namespace {

constexpr uint32_t kCopyBlock = 32768;

// The copied folders whose source is locked, in the order they were made (each after the
// folder holding it), as resolved paths. They are made writable so that their items can go
// in, and locked when the walk ends.
Indirect gFoldersToLock = nullptr;

TSError RememberToLock(FT_PathID where, FT_PathID name) {
    if (!gFoldersToLock) {
        gFoldersToLock = IndirectAllocate(0);
        if (!gFoldersToLock) return kTSErrMemory;
    }
    FT_Path path = nullptr;
    TSError e = ftfile::PathResolve(where, name, &path);
    if (e != kTSNoError) return e;
    e = IndirectAppendData(gFoldersToLock, &path, sizeof path);
    if (e != kTSNoError) _FT_PathDispose(path);
    return e;
}

// Clears the write flag of a copied item, its other flags as they are, and disposes the
// path. It is registered for the while, so that the public calls take it as a path.
TSError LockAndDispose(FT_Path path) {
    TSError e = _FT_PathInsert(path);
    if (e != kTSNoError) {
        _FT_PathDispose(path);
        return e;
    }
    FT_PathID id = reinterpret_cast<FT_PathID>(path);
    FT_FileInfo info;
    // Described as a plain item: a chunk file keeps its own type and creator.
    e = FT_FileGetFlags(id, 0, &info, 0);
    if (e == kTSNoError && info.writable) {
        info.writable = 0;
        e = FT_FileSetFlags(id, 0, &info);
    }
    FT_PathDispose(path);
    return e;
}

// The chunk names of a path, with their ending zero byte.
size_t ChunkListLength(FT_Path path) {
    const uint8_t* p = ftfile::PathChunks(path);
    size_t n = 0;
    while (p[n]) n += 1u + p[n];
    return n + 1;
}

// Two paths at one place: the same real item (by identity, whatever names led there), or
// the same volume, and the same chunk names.
bool SamePlace(FT_Path a, FT_Path b) {
    FT_PathRecord* ra = ftfile::Rec(a);
    FT_PathRecord* rb = ftfile::Rec(b);
    if (ra->container != rb->container) return false;
    size_t la = ChunkListLength(a), lb = ChunkListLength(b);
    if (la != lb || std::memcmp(ftfile::PathChunks(a), ftfile::PathChunks(b), la) != 0) {
        return false;
    }
    if (ra->container) return true;
    SysFileSpec sa, sb;
    ftfile::PathGetSpec(a, &sa);
    ftfile::PathGetSpec(b, &sb);
    SysFileStat ta, tb;
    if (SysFileGetKind(sa, &ta) != 0 || SysFileGetKind(sb, &tb) != 0) return false;
    return ta.identity == tb.identity;
}

// A real item inside (or at) a real root, by resolved host paths.
bool RealInside(FT_Path item, FT_Path root) {
    if (ftfile::Rec(root)->container || ftfile::PathHasChunks(root)) return false;
    SysFileSpec si, sr;
    ftfile::PathGetSpec(item, &si);
    ftfile::PathGetSpec(root, &sr);
    char pi[kSysPathMax], pr[kSysPathMax];
    if (SysSpecRealPath(si, pi, sizeof pi) != 0 || SysSpecRealPath(sr, pr, sizeof pr) != 0) {
        return false;
    }
    size_t n = std::strlen(pr);
    if (n == 1) return true;  // the root folder holds everything
    return std::strncmp(pi, pr, n) == 0 && (pi[n] == 0 || pi[n] == '/');
}

// Copies the bytes of source, from its start, to target.
TSError CopyContent(FT_File source, FT_File target) {
    uint32_t length = 0, mark = 0;
    TSError e = FT_FileGetEOF(source, &length);
    if (e == kTSNoError) e = FT_FileGetMark(source, &mark);
    if (e == kTSNoError) e = FT_FileSetEOF(target, length);
    if (e == kTSNoError) e = FT_FileSetMark(source, 0);
    if (e != kTSNoError) return e;
    for (uint32_t done = 0; done < length && e == kTSNoError;) {
        uint32_t piece = length - done < gFT_CopyLength ? length - done : gFT_CopyLength;
        e = FT_FileRead(source, piece, gFT_CopyBuffer);
        if (e == kTSNoError) e = FT_FileWrite(target, piece, gFT_CopyBuffer);
        done += piece;
    }
    // Whoever else holds the source finds its mark where it was.
    TSError back = FT_FileSetMark(source, mark);
    return e != kTSNoError ? e : back;
}

}  // namespace

namespace ftfile {

bool TreeHolds(FT_Path root, FT_PathID destination) {
    FT_Path at = nullptr;
    if (PathResolve(destination, 0, &at) != kTSNoError) return false;
    bool inside = false;
    // Up through the chunk names to the real item; there the resolved host paths tell,
    // whatever links lead to either.
    for (;;) {
        if (SamePlace(at, root)) {
            inside = true;
            break;
        }
        if (!Rec(at)->container && !PathHasChunks(at)) {
            inside = RealInside(at, root);
            break;
        }
        if (_FT_PathModify(at, kFTPathParent, nullptr) != kTSNoError) break;
    }
    _FT_PathDispose(at);
    return inside;
}

// Deepest first: a locked folder refuses changes to the items in it.
TSError CopyLockFolders(bool apply) {
    if (!gFoldersToLock) return kTSNoError;
    TSError result = kTSNoError;
    uint32_t count = IndirectGetSize(gFoldersToLock) / uint32_t(sizeof(FT_Path));
    for (uint32_t i = count; i-- > 0;) {
        FT_Path path;
        std::memcpy(&path, *gFoldersToLock + i * sizeof path, sizeof path);
        if (apply && result == kTSNoError) {
            result = LockAndDispose(path);
        } else {
            _FT_PathDispose(path);
        }
    }
    IndirectDeallocate(gFoldersToLock);
    gFoldersToLock = nullptr;
    return result;
}

void CopyBufferFree() {
    if (gFT_CopyBuffer) MemoryDeallocate(gFT_CopyBuffer);
    gFT_CopyBuffer = nullptr;
    gFT_CopyLength = 0;
}

}  // namespace ftfile

TSError FT_FileCopyIterator(FT_PathID root, const char* folder, FT_FileInfo* info, uint32_t,
                            uint32_t depth, uintptr_t destination) {
    if (!folder || !info) return kTSErrParam;
    if (!gFT_CopyBuffer) {
        gFT_CopyBuffer = MemoryAllocate(kCopyBlock);
        if (!gFT_CopyBuffer) return kTSErrMemory;
        gFT_CopyLength = kCopyBlock;
    }
    FT_PathID to = FT_PathID(destination);
    FT_PathID where = reinterpret_cast<FT_PathID>(folder);
    FT_PathID name = reinterpret_cast<FT_PathID>(info->name);
    // The copy is made writable and locked once its content is in, so that a locked
    // source can be copied at all: a file below, a folder when the walk ends.
    FT_FileInfo request = *info;
    request.writable = 1;
    if (info->folder) {
        TSError e = FT_PathCurrent(to, 0);
        if (e == kTSNoError) e = FT_FileCreate(where, &request);
        if (e == kTSNoError && !info->writable) e = RememberToLock(where, name);
        return e;
    }
    if (info->size == 0) {
        TSError e = FT_PathCurrent(to, 0);
        return e != kTSNoError ? e : FT_FileCreate(where, info);
    }
    FT_File source = nullptr, target = nullptr;
    // The root's own report names the root itself, not an item inside it.
    TSError e = FT_PathCurrent(root, 0);
    if (e == kTSNoError) {
        e = depth == 0 ? FT_FileOpen(kFTPathCurrent, 0, 0, &source)
                       : FT_FileOpen(where, name, 0, &source);
    }
    if (e == kTSNoError) e = FT_PathCurrent(to, 0);
    if (e == kTSNoError) e = FT_FileCreate(where, &request);
    if (e == kTSNoError) e = FT_FileOpen(where, name, 1, &target);
    if (e == kTSNoError) e = CopyContent(source, target);
    if (source) {
        TSError closed = FT_FileClose(source);
        if (e == kTSNoError) e = closed;
    }
    if (target) {
        TSError flushed = e == kTSNoError ? FT_FileFlush(target) : kTSNoError;
        TSError closed = FT_FileClose(target);
        if (e == kTSNoError) e = flushed != kTSNoError ? flushed : closed;
    }
    if (e == kTSNoError && !info->writable) e = FT_FileSetFlags(where, name, info);
    return e;
}
