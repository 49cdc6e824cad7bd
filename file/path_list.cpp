// Registered paths: the list the game's FT_Path handles live on, and the calls that make,
// move and dispose of them.
#include "file/file_internal.h"

FT_Path gFT_Path = nullptr;
FT_Path gFT_PathList = nullptr;

namespace {

bool IsSpecial(FT_PathID id) { return id >= kFTPathLocalPreferences && id <= kFTPathApplication; }

bool IsEmptyString(FT_PathID id) {
    return ftfile::IdIsString(id) && *reinterpret_cast<const char*>(id) == 0;
}

}  // namespace

uint8_t _FT_PathLookup(FT_PathID id) {
    if (id >= kFTPathLocalPreferences && id <= kFTPathLastVolume) return 0;
    for (FT_Path p = gFT_PathList; p; p = ftfile::Rec(p)->next) {
        if (reinterpret_cast<FT_PathID>(p) == id) return 1;
    }
    return 0;
}

// A path that names an existing plain file keeps that file open as a chunk file while it is
// registered, when it is one.
TSError _FT_PathInsert(FT_Path path) {
    if (!path) return kTSErrParam;
    FT_PathRecord* r = ftfile::Rec(path);
    if (r->cachedChunkFile) {
        _FT_FileUpdateRefCount(r->cachedChunkFile, 1);
    } else if (!r->container && !ftfile::PathHasChunks(path) && _FT_IsPathAFile(path)) {
        FT_File chunkFile = nullptr;
        if (ftfile::ChunkOpenCached(path, &chunkFile) == kTSNoError) {
            ftfile::Rec(path)->cachedChunkFile = chunkFile;
        }
    }
    r = ftfile::Rec(path);
    r->next = gFT_PathList;
    gFT_PathList = path;
    return kTSNoError;
}

// Every special id and volume index is ignored, not only -5 to 100.
void _FT_PathDispose(FT_Path path) {
    FT_PathID id = reinterpret_cast<FT_PathID>(path);
    if (!path || (id >= kFTPathLocalPreferences && id <= kFTPathLastVolume)) return;
    for (FT_Path* link = &gFT_PathList; *link; link = &ftfile::Rec(*link)->next) {
        if (*link == path) {
            *link = ftfile::Rec(path)->next;
            break;
        }
    }
    ftfile::PathFree(path);
}

TSError FT_PathCreate(FT_PathID base, FT_PathID rel, FT_Path* out) {
    if (!out) return kTSErrParam;
    *out = nullptr;
    if (IsSpecial(base) && (rel == 0 || IsEmptyString(rel))) {
        *out = reinterpret_cast<FT_Path>(base);
        return kTSNoError;
    }
    FT_Path copy = nullptr;
    TSError e = ftfile::PathResolve(base, rel, &copy);
    if (e != kTSNoError) return e;
    e = _FT_PathInsert(copy);
    if (e != kTSNoError) {
        _FT_PathDispose(copy);
        return e;
    }
    *out = copy;
    return kTSNoError;
}

// When the second move fails, the first stays done.
TSError FT_PathCurrent(FT_PathID base, FT_PathID rel) {
    if (!gFT_Path) return kTSErrState;
    TSError e = _FT_PathModify(gFT_Path, base, nullptr);
    if (e != kTSNoError) return e;
    return _FT_PathModify(gFT_Path, rel, nullptr);
}

void FT_PathDispose(FT_Path path) {
    if (_FT_PathLookup(reinterpret_cast<FT_PathID>(path))) _FT_PathDispose(path);
}

namespace ftfile {

void PathDisposeAll() {
    if (gFT_Path) {
        PathFree(gFT_Path);
        gFT_Path = nullptr;
    }
    while (gFT_PathList) _FT_PathDispose(gFT_PathList);
}

}  // namespace ftfile
