// The item calls on paths that reach into chunk files or in-memory volumes: open the chunk
// files on the way, run the chunk operation, close them again.
#include <cstring>

#include "file/chunk_layer.h"

namespace {

bool IsVirtualRoot(FT_Path path) {
    return ftfile::Rec(path)->container && !ftfile::PathHasChunks(path);
}

// Runs op on the chunk file holding the path's last name (with that name, escaped).
template <typename Op>
TSError OnParent(FT_Path path, uint8_t writable, Op op) {
    FT_File chunkFile = nullptr;
    char last[256];
    TSError e = _FT_ChunkOpenPath(path, writable, 1, 1, &chunkFile, last);
    if (e != kTSNoError) return e;
    e = op(chunkFile, last);
    TSError closed = FT_FileClose(chunkFile);
    return e != kTSNoError ? e : closed;
}

// Runs op on the chunk file the path itself designates.
template <typename Op>
TSError OnChunkFile(FT_Path path, uint8_t writable, Op op) {
    FT_File chunkFile = nullptr;
    TSError e = _FT_ChunkOpenPath(path, writable, 0, 1, &chunkFile, nullptr);
    if (e != kTSNoError) return e;
    e = chunkFile->chunkHeader ? op(chunkFile) : TSError(kFTErrNotChunkFile);
    TSError closed = FT_FileClose(chunkFile);
    return e != kTSNoError ? e : closed;
}

}  // namespace

namespace ftchunk {

TSError PathOpen(FT_Path path, uint8_t writable, FT_File* out) {
    return _FT_ChunkOpenPath(path, writable, 0, 0, out, nullptr);
}

// The root of a volume is described as a folder named "_Virtual_".
TSError PathGetFlags(FT_Path path, FT_FileInfo* info) {
    if (info) std::memset(info, 0, sizeof *info);
    if (IsVirtualRoot(path)) {
        if (!info) return kTSNoError;
        FT_File volume = ftfile::Rec(path)->container;
        uint32_t used = 0;
        TSError e = _FT_ChunkGetCount(volume, nullptr, &used);
        if (e != kTSNoError) return e;
        std::strcpy(info->name, "_Virtual_");
        info->exists = 1;
        info->writable = volume->writable;
        info->folder = 1;
        info->chunkFile = 1;
        info->size = used;
        return kTSNoError;
    }
    return OnParent(path, 0, [&](FT_File chunkFile, const char* name) {
        return _FT_ChunkGetFlags(chunkFile, name, nullptr, info, path);
    });
}

TSError PathSetFlags(FT_Path path, const FT_FileInfo* info) {
    if (IsVirtualRoot(path)) return kFTErrVirtualRoot;
    return OnParent(path, 1, [&](FT_File chunkFile, const char* name) {
        return _FT_ChunkSetFlags(chunkFile, name, info);
    });
}

TSError PathDelete(FT_Path path) {
    if (IsVirtualRoot(path)) return kFTErrVirtualRoot;
    return OnParent(path, 1, [&](FT_File chunkFile, const char* name) {
        return _FT_ChunkDelete(chunkFile, name);
    });
}

TSError PathCreate(FT_Path folder, const FT_FileInfo* request) {
    return OnChunkFile(folder, 1,
                       [&](FT_File chunkFile) { return _FT_ChunkCreate(chunkFile, request); });
}

TSError PathIndex(FT_Path folder, uint32_t index, FT_FileInfo* info, FT_FileIdentity* identity) {
    if (info) std::memset(info, 0, sizeof *info);
    if (identity) std::memset(identity, 0, sizeof *identity);
    return OnChunkFile(folder, 0, [&](FT_File chunkFile) {
        return _FT_GetIndexedChunk(chunkFile, index, info, folder);
    });
}

TSError PathUniqueName(FT_Path folder, const char* prefix, const char* suffix, char out[256]) {
    out[0] = 0;
    return OnChunkFile(folder, 0, [&](FT_File chunkFile) {
        return _FT_ChunkUniqueName(chunkFile, prefix, suffix, out);
    });
}

// A plain file formatted as an empty chunk file. It is made writable, formatted, and only
// then locked when the request asks for that, since a locked file cannot be opened to be
// formatted.
TSError PathCreateChunkFile(FT_Path folder, const FT_FileInfo* request) {
    uint32_t slots = request->folder ? request->size : 0;
    FT_FileInfo plain = *request;
    plain.chunkFile = 0;
    plain.folder = 0;
    plain.size = 0;
    plain.writable = 1;
    plain.type = TS_FOURCC('C', 'H', 'N', 'K');
    plain.creator = TS_FOURCC('C', 'H', 'N', 'K');
    TSError e = _FT_FileCreate(folder, &plain);  // the path now names the new file
    if (e != kTSNoError) return e;
    FT_File file = nullptr;
    e = _FT_FileOpenWrapper(folder, 1, &file);
    if (e == kTSNoError) {
        e = _FT_ChunkFormat(file, slots);
        if (e == kTSNoError) e = _FT_FileFlush(file);
        TSError closed = FT_FileClose(file);
        if (e == kTSNoError) e = closed;
    }
    SysFileSpec spec;
    ftfile::PathGetSpec(folder, &spec);
    if (e == kTSNoError && !request->writable) e = ftfile::HostError(SysFileSetLocked(spec, true));
    if (e != kTSNoError) _FT_FileDelete(folder);
    return e;
}

}  // namespace ftchunk
