// The path record: its specification and its list of chunk names.
#include <cstring>

#include "file/file_internal.h"

namespace ftfile {
namespace {

// The header is followed in the same block by the parent folder text and its zero, the name and
// its zero, then the chunk names, each behind a length byte, and a zero that ends the list.
// Nothing stores where these parts start, so the two lengths in the header must match the bytes.
constexpr uint32_t kHeader = sizeof(FT_PathRecord);

char* Bytes(FT_Path path);

uint32_t ChunksOffset(FT_Path path) {
    const FT_PathRecord* r = Rec(path);
    // The two ones are the text terminators: with a parent of 4 bytes and a name of 3, the chunk
    // list starts at kHeader + 9.
    return kHeader + r->parentLength + 1 + r->nameLength + 1;
}

// Bytes of the chunk-name list, its ending zero included.
uint32_t ChunksSize(FT_Path path) {
    const uint8_t* chunks = PathChunks(path);
    // Names of 3 and 5 bytes move at to 4 and then to 10, where the ending zero lies, so the size
    // is 11.
    uint32_t at = 0;
    while (chunks[at] != 0) at += 1u + chunks[at];
    return at + 1;
}

char* Bytes(FT_Path path) { return reinterpret_cast<char*>(*path); }

}  // namespace

const char* PathParent(FT_Path path) { return Bytes(path) + kHeader; }

const char* PathName(FT_Path path) { return Bytes(path) + kHeader + Rec(path)->parentLength + 1; }

uint8_t* PathChunks(FT_Path path) {
    return reinterpret_cast<uint8_t*>(Bytes(path) + ChunksOffset(path));
}

bool PathHasChunks(FT_Path path) { return PathChunks(path)[0] != 0; }

void PathGetSpec(FT_Path path, SysFileSpec* out) {
    const FT_PathRecord* r = Rec(path);
    out->volume = r->vRefNum;
    std::memcpy(out->folder, PathParent(path), r->parentLength + 1u);
    std::memcpy(out->name, PathName(path), r->nameLength + 1u);
}

FT_Path PathNew() {
    // The three extra zero bytes are the empty parent's terminator, the empty name's terminator
    // and the end of an empty chunk list.
    Indirect h = IndirectAllocateClear(kHeader + 3);
    return reinterpret_cast<FT_Path>(h);
}

TSError PathCopy(FT_Path path, FT_Path* out) {
    *out = nullptr;
    Indirect copy = IndirectDuplicate(AsIndirect(path));
    if (!copy) return kTSErrMemory;
    FT_Path result = reinterpret_cast<FT_Path>(copy);
    FT_PathRecord* r = Rec(result);
    // The duplicate carries the source's link and cached file along. It is in no list yet and owns
    // no reference on that file, so keeping the pointer would make PathFree close it once too
    // often.
    r->next = nullptr;
    r->cachedChunkFile = nullptr;
    // The container stays shared, and PathFree closes it once for each record, so the copy needs
    // its own reference.
    if (r->container) _FT_FileUpdateRefCount(r->container, 1);
    *out = result;
    return kTSNoError;
}

void PathFree(FT_Path path) {
    if (!path) return;
    FT_PathRecord* r = Rec(path);
    FT_File container = r->container;
    FT_File cached = r->cachedChunkFile;
    r->container = nullptr;
    r->cachedChunkFile = nullptr;
    if (container) FT_FileClose(container);
    if (cached) FT_FileClose(cached);
    IndirectDeallocate(AsIndirect(path));
}

TSError PathSetSpec(FT_Path path, const SysFileSpec& spec, uint32_t volumeDate) {
    size_t parentLength = strnlen(spec.folder, sizeof spec.folder);
    size_t nameLength = strnlen(spec.name, sizeof spec.name);
    // strnlen gives the full array size when there is no terminator, so unterminated text is
    // refused here, before the record is touched.
    if (parentLength >= sizeof spec.folder || nameLength >= sizeof spec.name) return kFTErrBadName;
    // The last byte is an empty chunk list: setting a place drops the chunk names. A parent of 3
    // bytes and a name of 5 need kHeader + 11.
    uint32_t size = kHeader + uint32_t(parentLength) + 1 + uint32_t(nameLength) + 1 + 1;
    if (IndirectSetSize(AsIndirect(path), size) != kTSNoError) return kTSErrMemory;
    // The record is looked up only after the resize, which may move the block.
    FT_PathRecord* r = Rec(path);
    FT_File container = r->container;
    r->container = nullptr;
    r->vRefNum = spec.volume;
    r->volumeDate = volumeDate;
    r->hasSpec = 1;
    r->parentLength = uint16_t(parentLength);
    r->nameLength = uint16_t(nameLength);
    char* p = Bytes(path) + kHeader;
    std::memcpy(p, spec.folder, parentLength + 1);
    std::memcpy(p + parentLength + 1, spec.name, nameLength + 1);
    p[parentLength + nameLength + 2] = 0;
    // A real place is no part of an in-memory volume.
    if (container) FT_FileClose(container);
    return kTSNoError;
}

// Consumes source whether it succeeds or fails, so the caller must not use it afterwards. The
// handle in path stays the same, and so does its link to the next record.
TSError PathTakeOver(FT_Path path, FT_Path source) {
    uint32_t size = IndirectGetSize(AsIndirect(source));
    if (IndirectSetSize(AsIndirect(path), size) != kTSNoError) {
        PathFree(source);
        return kTSErrMemory;
    }
    FT_PathRecord* old = Rec(path);
    // The copy below overwrites the whole header, so the link and the old references are saved
    // first.
    FT_Path next = old->next;
    FT_File container = old->container;
    FT_File cached = old->cachedChunkFile;
    std::memcpy(Bytes(path), Bytes(source), size);
    FT_PathRecord* r = Rec(path);
    r->next = next;
    r->cachedChunkFile = nullptr;
    Rec(source)->container = nullptr;
    // Only the block is released; PathFree would close the container that path now holds.
    IndirectDeallocate(AsIndirect(source));
    // The source's reference on its container is now path's; the old ones go last.
    if (container) FT_FileClose(container);
    if (cached) FT_FileClose(cached);
    return kTSNoError;
}

const uint8_t* PathChunkAt(FT_Path path, uint32_t position) {
    // Positions start at 1, so a position of 0 must not be passed in.
    return PathChunks(path) + position - 1;
}

TSError PathAppendChunk(FT_Path path, const uint8_t* name, uint32_t* end) {
    if (!path || !name || name[0] == 0) return kFTErrBadName;
    // An *end of 0 asks for a search. The result is the block offset of the list's ending zero, so
    // the splice pushes that zero behind the new name. A caller adding several names can pass the
    // same end again and skip the search, as long as nothing else resizes the path.
    if (*end == 0) *end = ChunksOffset(path) + ChunksSize(path) - 1;
    TSError e = IndirectSpliceData(AsIndirect(path), *end, 0, name, 1u + name[0]);
    if (e == kTSNoError) *end += 1u + name[0];
    return e;
}

}  // namespace ftfile

TSError _FT_PathAppend(FT_Path path, const uint8_t* name) {
    uint32_t end = 0;
    return ftfile::PathAppendChunk(path, name, &end);
}

void _FT_PathReset(FT_Path path) {
    if (!path) return;
    uint32_t offset = ftfile::ChunksOffset(path);
    // The one byte kept past the offset is for the ending zero; the parent and name are untouched.
    IndirectSetSize(ftfile::AsIndirect(path), offset + 1);  // shrinking cannot fail
    ftfile::PathChunks(path)[0] = 0;
}

// Positions count from the start of the chunk-name list, plus one, so that 0 can start a walk.
uint32_t _FT_PathWalk(FT_Path path, uint32_t position) {
    if (!path) return 0;
    const uint8_t* chunks = ftfile::PathChunks(path);
    // With names of 3 and 5 bytes the walk from 0 gives 1, then 5, then 0 for the end.
    uint32_t at = position == 0 ? 0 : position - 1 + 1u + chunks[position - 1];
    return chunks[at] == 0 ? 0 : at + 1;
}

// Removes the last chunk name and, when name is given, writes its escaped form there. A path
// without chunk names is an error.
TSError _FT_PathShorten(FT_Path path, char* name) {
    if (name) name[0] = 0;
    if (!path) return kFTErrBadPath;
    uint32_t last = 0;
    for (uint32_t p = _FT_PathWalk(path, 0); p != 0; p = _FT_PathWalk(path, p)) last = p;
    if (last == 0) return kFTErrBadPath;
    const uint8_t* chunks = ftfile::PathChunks(path);
    if (name) {
        // The name is written out before the cut, so a failure here leaves the path whole.
        TSError e = _FT_PathNameOutput(name, chunks + last - 1);
        if (e != kTSNoError) return e;
    }
    uint32_t offset = ftfile::ChunksOffset(path) + last - 1;
    IndirectSetSize(ftfile::AsIndirect(path), offset + 1);  // shrinking cannot fail
    // The removed name's length byte becomes the new end of the list.
    ftfile::PathChunks(path)[last - 1] = 0;
    return kTSNoError;
}
