// The six hooks of an open chunk: its own end of file and mark, its data read and written
// through the chunk file that holds it, whose mark is kept.
#include "file/chunk_layer.h"

namespace {

// Runs op on the parent's directory with the parent's mark saved and restored.
template <typename Op>
TSError OnParent(FT_File chunk, Op op) {
    return ftchunk::OnLoadedDirectory(chunk->parent, op);
}

}  // namespace

namespace ftchunk {

const FT_HookTable kChunkHooks = {_FT_ChunkRead,   _FT_ChunkWrite,   _FT_ChunkGetEOF,
                                  _FT_ChunkSetEOF, _FT_ChunkGetMark, _FT_ChunkSetMark};

}  // namespace ftchunk

TSError _FT_ChunkRead(FT_File file, uint32_t count, void* buffer) {
    if (!file || !file->parent || (count && !buffer)) return kTSErrParam;
    if (uint64_t(file->mark) + count > file->eof) return kFTErrPosition;
    TSError e = OnParent(file, [&](ftchunk::Directory& d) {
        return d.ReadData(file->entry, file->mark, count, buffer);
    });
    if (e == kTSNoError) file->mark += count;
    return e;
}

TSError _FT_ChunkWrite(FT_File file, uint32_t count, const void* buffer) {
    if (!file || !file->parent || (count && !buffer)) return kTSErrParam;
    if (!file->writable) return kFTErrLocked;
    uint64_t end = uint64_t(file->mark) + count;
    if (end > ftchunk::kMaxEnd) return kFTErrPosition;
    uint32_t length = file->eof;
    TSError e = OnParent(file, [&](ftchunk::Directory& d) {
        TSError r = d.WriteData(file->entry, file->mark, count, buffer);
        length = d.Get(file->entry).length;
        return r;
    });
    file->eof = length;
    if (e == kTSNoError) file->mark = uint32_t(end);
    return e;
}

TSError _FT_ChunkGetEOF(FT_File file, uint32_t* eof) {
    if (!file || !eof) return kTSErrParam;
    *eof = file->eof;
    return kTSNoError;
}

// Refused without write access, as writing is.
TSError _FT_ChunkSetEOF(FT_File file, uint32_t eof) {
    if (!file || !file->parent) return kTSErrParam;
    if (!file->writable) return kFTErrLocked;
    TSError e =
        OnParent(file, [&](ftchunk::Directory& d) { return d.SetLength(file->entry, eof); });
    if (e != kTSNoError) return e;
    file->eof = eof;
    if (file->mark > eof) file->mark = eof;
    return kTSNoError;
}

TSError _FT_ChunkGetMark(FT_File file, uint32_t* mark) {
    if (!file || !mark) return kTSErrParam;
    *mark = file->mark;
    return kTSNoError;
}

TSError _FT_ChunkSetMark(FT_File file, uint32_t mark) {
    if (!file) return kTSErrParam;
    if (mark > file->eof) return kFTErrPosition;
    file->mark = mark;
    return kTSNoError;
}
