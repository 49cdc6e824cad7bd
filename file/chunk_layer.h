// Chunk files, buffer files and in-memory volumes as file objects: what the rest of the file
// tool calls for a path that reaches into a chunk file or a volume.
#pragma once
#include <cstdint>

#include "file/chunk_format.h"
#include "file/file_internal.h"

namespace ftchunk {

// A chunk file's stream: the six hooks of its file object, each read or write placed by
// setting the mark first. Callers save and restore the object's mark around an operation.
class FileStore : public ChunkStore {
public:
    explicit FileStore(FT_File file) : file_(file) {}
    TSError Read(uint64_t offset, void* buffer, uint32_t count) override;
    TSError Write(uint64_t offset, const void* buffer, uint32_t count) override;
    TSError GetSize(uint64_t* size) override;
    TSError SetSize(uint64_t size) override;

private:
    FT_File file_;
};

// A loaded chunk file's directory over its file object (the object keeps the buffers).
struct FileDirectory {
    explicit FileDirectory(FT_File file)
        : store(file), dir(store, file->chunkHeader, file->chunkDirectory) {}
    FileStore store;
    Directory dir;
};

// Chunk files around this one (0 for one in a real file or a buffer).
uint32_t Depth(FT_File file);
// The result of an operation on a chunk file whose mark was saved: the restoring call's error
// counts only when the operation succeeded.
TSError Finish(TSError e, FT_ChunkFileMark* saved);

// Runs op() with the file's mark saved and restored around it, as every operation on a chunk
// file must.
template <typename Op>
TSError KeepingMark(FT_File file, Op op) {
    FT_ChunkFileMark saved;
    TSError e = _FT_ChunkFilePreflight(file, &saved);
    if (e != kTSNoError) return e;
    return Finish(op(), &saved);
}

// Runs op(directory) on a loaded chunk file's directory, its mark kept (-7206 when the file
// is not loaded).
template <typename Op>
TSError OnLoadedDirectory(FT_File file, Op op) {
    if (!file || !file->chunkHeader) return kFTErrNotChunkFile;
    return KeepingMark(file, [&] {
        FileDirectory d(file);
        return op(d.dir);
    });
}
// Plain names are length-prefixed; this gives the stored C string of a slot too.
bool LookupPlain(FT_File chunkFile, const uint8_t* name, uint32_t* index);

extern const FT_HookTable kChunkHooks;
extern const FT_HookTable kBufferHooks;
uint8_t IsIndirectBusy(Indirect h);

// The calls of the item dispatch, on a resolved path that reaches into a chunk file or a
// volume (or, for create, index and unique names, a plain file taken as a chunk file).
TSError PathOpen(FT_Path path, uint8_t writable, FT_File* out);
TSError PathGetFlags(FT_Path path, FT_FileInfo* info);
TSError PathSetFlags(FT_Path path, const FT_FileInfo* info);
TSError PathDelete(FT_Path path);
TSError PathCreate(FT_Path folder, const FT_FileInfo* request);
// A chunk file made as a new real file in a real folder.
TSError PathCreateChunkFile(FT_Path folder, const FT_FileInfo* request);
TSError PathIndex(FT_Path folder, uint32_t index, FT_FileInfo* info, FT_FileIdentity* identity);
TSError PathUniqueName(FT_Path folder, const char* prefix, const char* suffix, char out[256]);

}  // namespace ftchunk
