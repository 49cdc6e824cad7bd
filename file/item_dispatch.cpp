// The calls that name an item: resolve base and rel, then hand plain paths to the real-file
// layer and chunk paths or in-memory volumes to the chunk layer.
#include <cstring>

#include "file/chunk_layer.h"
#include "file/file_internal.h"

namespace {

enum class Kind { VirtualRoot, Chunk, Plain };

Kind KindOf(FT_Path path) {
    if (ftfile::Rec(path)->container && !ftfile::PathHasChunks(path)) return Kind::VirtualRoot;
    if (ftfile::Rec(path)->container || ftfile::PathHasChunks(path)) return Kind::Chunk;
    return Kind::Plain;
}

// Runs call on the resolved path and disposes it.
template <typename Call>
TSError WithPath(FT_PathID base, FT_PathID rel, Call call) {
    FT_Path path = nullptr;
    TSError e = ftfile::PathResolve(base, rel, &path);
    if (e != kTSNoError) return e;
    e = call(path);
    _FT_PathDispose(path);
    return e;
}

}  // namespace

namespace ftfile {

void ReleaseCachedChunkFiles(FT_File file) {
    for (FT_Path p = gFT_PathList; p; p = ftfile::Rec(p)->next) {
        FT_PathRecord* r = ftfile::Rec(p);
        if (r->cachedChunkFile == file) {
            r->cachedChunkFile = nullptr;
            FT_FileClose(file);
        }
    }
}

}  // namespace ftfile

TSError FT_FileGetFlags(FT_PathID base, FT_PathID rel, FT_FileInfo* info, uint8_t detect) {
    if (info) std::memset(info, 0, sizeof *info);
    return WithPath(base, rel, [&](FT_Path path) {
        switch (KindOf(path)) {
            case Kind::VirtualRoot:
            case Kind::Chunk:
                return ftchunk::PathGetFlags(path, info);
            case Kind::Plain:
                break;
        }
        return _FT_FileGetFlags(path, info, detect);
    });
}

TSError FT_FileSetFlags(FT_PathID base, FT_PathID rel, const FT_FileInfo* info) {
    if (!info) return kTSErrParam;
    return WithPath(base, rel, [&](FT_Path path) {
        switch (KindOf(path)) {
            case Kind::VirtualRoot: return TSError(kFTErrVirtualRoot);
            case Kind::Chunk: return ftchunk::PathSetFlags(path, info);
            case Kind::Plain: break;
        }
        return _FT_FileSetFlags(path, info);
    });
}

TSError FT_FileCreate(FT_PathID folder, const FT_FileInfo* request) {
    if (!request) return kTSErrParam;
    return WithPath(folder, 0, [&](FT_Path path) {
        if (KindOf(path) != Kind::Plain) return ftchunk::PathCreate(path, request);
        // A plain file as the folder is entered as a chunk file.
        if (_FT_IsPathAFile(path)) return ftchunk::PathCreate(path, request);
        // A new chunk file is formatted by the chunk layer.
        if (request->chunkFile) return ftchunk::PathCreateChunkFile(path, request);
        return _FT_FileCreate(path, request);
    });
}

// A file that the library holds open cannot be deleted (-7208), after registered paths that
// only cache it as their chunk file have let it go.
TSError FT_FileDelete(FT_PathID base, FT_PathID rel) {
    return WithPath(base, rel, [&](FT_Path path) {
        switch (KindOf(path)) {
            case Kind::VirtualRoot: return TSError(kFTErrVirtualRoot);
            case Kind::Chunk: return ftchunk::PathDelete(path);
            case Kind::Plain: break;
        }
        FT_File open = _FT_IsFileOpen(path);
        if (open) {
            ftfile::ReleaseCachedChunkFiles(open);
            if (_FT_IsFileOpen(path)) return TSError(kFTErrBusy);
        }
        return _FT_FileDelete(path);
    });
}

TSError FT_FileIndex(FT_PathID folder, uint32_t index, FT_FileInfo* info, uint8_t detect) {
    if (info) std::memset(info, 0, sizeof *info);
    return WithPath(folder, 0, [&](FT_Path path) {
        if (KindOf(path) != Kind::Plain) return ftchunk::PathIndex(path, index, info, nullptr);
        int32_t host = 0;
        TSError e = ftfile::IndexItem(path, index, info, nullptr, detect, &host);
        // Not a folder: a plain file is listed as the chunk file it is taken for.
        if (host == -120 && _FT_IsPathAFile(path)) {
            e = ftchunk::PathIndex(path, index, info, nullptr);
        }
        return e;
    });
}

TSError FT_FileUniqueName(FT_PathID folder, const char* prefix, const char* suffix,
                          char out[256]) {
    if (!out) return kTSErrParam;
    out[0] = 0;
    return WithPath(folder, 0, [&](FT_Path path) {
        if (KindOf(path) != Kind::Plain || _FT_IsPathAFile(path)) {
            return ftchunk::PathUniqueName(path, prefix, suffix, out);
        }
        return _FT_FileUniqueName(path, prefix, suffix, out);
    });
}
