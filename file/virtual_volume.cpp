// In-memory volumes: a buffer file holding a chunk file, as the root of a registered path.
#include "file/chunk_layer.h"

TSError FT_VirtualPathMount(Indirect data, uint8_t writable, FT_Path* out) {
    if (!out) return kTSErrParam;
    *out = nullptr;
    FT_File volume = nullptr;
    TSError e = _FT_BufferOpenWrapper(data, writable, &volume);
    if (e != kTSNoError) return e;
    if (IndirectGetSize(data) == 0) e = _FT_ChunkFormat(volume, ftchunk::kDefaultCount);
    FT_Path path = e == kTSNoError ? ftfile::PathNew() : nullptr;
    if (e == kTSNoError && !path) e = kTSErrMemory;
    if (e != kTSNoError) {
        FT_FileClose(volume);
        return e;
    }
    ftfile::Rec(path)->container = volume;  // the path's reference from now on
    e = _FT_PathInsert(path);
    if (e != kTSNoError) {
        ftfile::PathFree(path);
        return e;
    }
    *out = path;
    return kTSNoError;
}
