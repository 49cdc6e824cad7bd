// A chunk file's stream through its file object's hooks, and the rule that every operation on
// a chunk file leaves the object's mark where it found it.
#include "file/chunk_layer.h"

namespace ftchunk {

TSError FileStore::Read(uint64_t offset, void* buffer, uint32_t count) {
    if (offset > kMaxEnd) return kFTErrPosition;
    TSError e = file_->hooks.setMark(file_, uint32_t(offset));
    return e != kTSNoError ? e : file_->hooks.read(file_, count, buffer);
}

TSError FileStore::Write(uint64_t offset, const void* buffer, uint32_t count) {
    if (offset > kMaxEnd) return kFTErrPosition;
    TSError e = file_->hooks.setMark(file_, uint32_t(offset));
    return e != kTSNoError ? e : file_->hooks.write(file_, count, buffer);
}

TSError FileStore::GetSize(uint64_t* size) {
    uint32_t eof = 0;
    TSError e = file_->hooks.getEOF(file_, &eof);
    *size = eof;
    return e;
}

TSError FileStore::SetSize(uint64_t size) {
    if (size > kMaxEnd) return kFTErrPosition;
    return file_->hooks.setEOF(file_, uint32_t(size));
}

uint32_t Depth(FT_File file) {
    uint32_t depth = 0;
    for (FT_File f = file->parent; f; f = f->parent) depth++;
    return depth;
}

TSError Finish(TSError e, FT_ChunkFileMark* saved) {
    TSError restored = _FT_ChunkFilePostflight(saved);
    return e != kTSNoError ? e : restored;
}

bool LookupPlain(FT_File chunkFile, const uint8_t* name, uint32_t* index) {
    if (!chunkFile || !chunkFile->chunkHeader || !name) return false;
    FileDirectory d(chunkFile);
    return d.dir.Lookup(name + 1, name[0], index);
}

}  // namespace ftchunk

TSError _FT_ChunkFilePreflight(FT_File file, FT_ChunkFileMark* saved) {
    if (!saved) return kTSErrParam;
    saved->file = file;
    saved->mark = 0;
    if (!file) return kTSErrParam;
    return file->hooks.getMark(file, &saved->mark);
}

// The stream may have become shorter than the saved mark (a last region given back): the
// mark then goes to the new end, as setting the end of file does.
TSError _FT_ChunkFilePostflight(FT_ChunkFileMark* saved) {
    if (!saved || !saved->file) return kTSErrParam;
    FT_File file = saved->file;
    uint32_t eof = 0;
    TSError e = file->hooks.getEOF(file, &eof);
    if (e != kTSNoError) return e;
    return file->hooks.setMark(file, saved->mark < eof ? saved->mark : eof);
}
