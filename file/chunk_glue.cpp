// Where the rest of the file tool reaches the chunk layer: the cached chunk file of a
// registered path, the chunk-file test, and closing the chunk and buffer layers of an object.
#include "file/chunk_layer.h"

namespace ftfile {

TSError ChunkOpenCached(FT_Path path, FT_File* out) {
    return _FT_ChunkOpenPath(path, 0, 0, 1, out, nullptr);
}

bool FileIsChunky(FT_Path path, uint32_t* count) { return _FT_FileIsChunky(path, count); }

TSError ChunkLayerClose(FT_File file) { return _FT_ChunkClose(file); }

TSError BufferClose(FT_File file) { return _FT_BufferClose(file); }

}  // namespace ftfile
