// Where chunk files and buffer files plug in. Their layer is not part of the library yet: no
// file is taken for a chunk file, so paths to ordinary files work, and the operations that
// only chunk files or in-memory volumes have answer that they are not available.
#include "file/file_internal.h"

namespace {

TSError NotYetRead(FT_File, uint32_t, void*) { return kTSErrUnsupported; }
TSError NotYetWrite(FT_File, uint32_t, const void*) { return kTSErrUnsupported; }
TSError NotYetGet(FT_File, uint32_t*) { return kTSErrUnsupported; }
TSError NotYetSet(FT_File, uint32_t) { return kTSErrUnsupported; }

}  // namespace

namespace ftfile {

const FT_HookTable kPendingHooks = {NotYetRead, NotYetWrite, NotYetGet,
                                    NotYetSet,  NotYetGet,   NotYetSet};

TSError ChunkOpenCached(FT_Path, FT_File* out) {
    *out = nullptr;
    return kFTErrNotChunkFile;
}

bool FileIsChunky(FT_Path, uint32_t* count) {
    if (count) *count = 0;
    return false;
}

TSError ChunkPathCall(FT_Path path) {
    return Rec(path)->container ? TSError(kTSErrUnsupported) : TSError(kFTErrNotChunkFile);
}

TSError ChunkLayerClose(FT_File) { return kTSNoError; }

TSError BufferClose(FT_File) { return kTSNoError; }

}  // namespace ftfile
