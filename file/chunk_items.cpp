// The chunks of a loaded chunk file as items: describe, list, create, delete, rename, and
// unique names. Every operation keeps the chunk file's mark.
#include <cstring>

#include "file/chunk_layer.h"

using ftchunk::FileDirectory;

namespace {

// Runs op on the chunk file's directory, loaded first when it is not yet.
template <typename Op>
TSError OnDirectory(FT_File chunkFile, Op op) {
    // A null file is refused here. The load comes before OnLoadedDirectory because that call
    // answers kFTErrNotChunkFile for a file without a chunkHeader.
    if (!chunkFile) return kTSErrParam;
    TSError e = _FT_ChunkLoad(chunkFile);
    if (e != kTSNoError) return e;
    return ftchunk::OnLoadedDirectory(chunkFile, op);
}

// An escaped name as a length-prefixed one.
TSError Decode(const char* escaped, uint8_t name[256]) {
    // The empty length byte keeps name readable even when a null string is refused.
    name[0] = 0;
    if (!escaped) return kFTErrBadName;
    // At most 256 bytes are looked at: a 300-byte string is passed on with length 256, one past
    // the kNameMax limit of 255.
    return _FT_PathNameInput(name, escaped, uint32_t(strnlen(escaped, 256)));
}

// No NUL is written, and nameLength must fit the one length byte, so at most 255.
void Pascal(const ftchunk::Entry& e, uint8_t name[256]) {
    name[0] = uint8_t(e.nameLength);
    std::memcpy(name + 1, e.name, e.nameLength);
}

// Describes slot index of the chunk file; path is the one that led to it.
TSError Describe(FT_File chunkFile, ftchunk::Directory& d, uint32_t index, FT_FileInfo* info,
                 FT_Path path) {
    // Callers clear info beforehand, so the fields skipped below stay 0.
    ftchunk::Entry entry = d.Get(index);
    uint8_t name[256];
    Pascal(entry, name);
    TSError e = _FT_PathNameOutput(info->name, name);
    if (e != kTSNoError) return e;
    info->exists = (entry.flags & ftchunk::kFlagExists) != 0;
    info->writable = (entry.flags & ftchunk::kFlagWritable) != 0;
    info->folder = (entry.flags & ftchunk::kFlagFolder) != 0;
    info->invisible = (entry.flags & ftchunk::kFlagInvisible) != 0;
    // A folder inside a chunk file is itself opened as a chunk file, so both fields agree.
    info->chunkFile = info->folder;
    // Chunks take the dates of the real file that path names. With no path, or one with a
    // container, the dates stay 0.
    if (path && !ftfile::Rec(path)->container) {
        e = _FT_FileGetDates(path, &info->created, &info->modified);
        if (e != kTSNoError) return e;
    }
    // For a folder, size comes from _FT_ChunkGetCount instead of the entry's length, and type and
    // creator stay 0.
    if (info->folder) return _FT_ChunkGetCount(chunkFile, name, &info->size);
    info->size = entry.length;
    info->type = entry.type;
    // The creator is looked up from the stored name and type.
    FT_FileMapping row;
    _FT_FileTypesLookup(entry.name, entry.type, &row);
    info->creator = row.creator;
    return kTSNoError;
}

}  // namespace

// The name comes either escaped or length-prefixed; when both are given, escapedName wins.
TSError _FT_ChunkGetFlags(FT_File chunkFile, const char* escapedName, const uint8_t* name,
                          FT_FileInfo* info, FT_Path path) {
    // Cleared before any check, so that an early error also leaves zeros.
    if (info) std::memset(info, 0, sizeof *info);
    uint8_t decoded[256];
    if (escapedName) {
        TSError e = Decode(escapedName, decoded);
        if (e != kTSNoError) return e;
        name = decoded;
    }
    if (!name) return kTSErrParam;
    uint32_t index = 0;
    TSError e = OnDirectory(chunkFile, [&](ftchunk::Directory& d) {
        return d.Lookup(name + 1, name[0], &index) ? kTSNoError : TSError(kFTErrNotFound);
    });
    // With a null info the call is just a test of existence.
    if (e != kTSNoError || !info) return e;
    // The directory given to the lambda is gone by now. This one works on the same buffers, which
    // the file object keeps, so index still fits.
    FileDirectory d(chunkFile);
    e = Describe(chunkFile, d.dir, index, info, path);
    // Describe may fail halfway, for instance at the dates; a half-filled description is not
    // handed out.
    if (e != kTSNoError) std::memset(info, 0, sizeof *info);
    return e;
}

// index counts only the slots in use, so it can differ from the slot number that NthInUse finds
// and Describe needs.
TSError _FT_GetIndexedChunk(FT_File chunkFile, uint32_t index, FT_FileInfo* info, FT_Path path) {
    if (info) std::memset(info, 0, sizeof *info);
    uint32_t slot = 0;
    TSError e = OnDirectory(chunkFile, [&](ftchunk::Directory& d) {
        return d.NthInUse(index, &slot) ? kTSNoError : TSError(kFTErrNotFound);
    });
    if (e != kTSNoError || !info) return e;
    FileDirectory d(chunkFile);
    e = Describe(chunkFile, d.dir, slot, info, path);
    if (e != kTSNoError) std::memset(info, 0, sizeof *info);
    return e;
}

TSError _FT_ChunkCreate(FT_File chunkFile, const FT_FileInfo* request) {
    if (!request) return kTSErrParam;
    uint8_t name[256];
    TSError e = Decode(request->name, name);
    if (e != kTSNoError) return e;
    uint32_t flags = (request->exists ? ftchunk::kFlagExists : 0) |
                     (request->writable ? ftchunk::kFlagWritable : 0) |
                     (request->folder ? ftchunk::kFlagFolder : 0) |
                     (request->invisible ? ftchunk::kFlagInvisible : 0);
    // A folder one level deeper than a chunk file may be nested could never be opened.
    if (request->folder && chunkFile && ftchunk::Depth(chunkFile) + 1 > ftchunk::kMaxDepth) {
        // Example: a chunk file in a real file has depth 0, so a folder made in it counts as 1. A
        // null chunkFile skips this test and is refused by OnDirectory.
        return kFTErrNotChunkFile;
    }
    return OnDirectory(chunkFile, [&](ftchunk::Directory& d) {
        return d.Create(name + 1, name[0], flags, request->type, request->size, nullptr);
    });
}

// An open chunk cannot go; a folder with anything open inside it is open itself.
TSError _FT_ChunkDelete(FT_File chunkFile, const char* escapedName) {
    uint8_t name[256];
    TSError e = Decode(escapedName, name);
    if (e != kTSNoError) return e;
    return OnDirectory(chunkFile, [&](ftchunk::Directory& d) {
        uint32_t index;
        if (!d.Lookup(name + 1, name[0], &index)) return TSError(kFTErrNotFound);
        // Checked before Delete, so a busy chunk leaves the directory as it was.
        if (_FT_IsChunkOpen(chunkFile, name)) return TSError(kFTErrBusy);
        return d.Delete(index);
    });
}

TSError _FT_ChunkSetFlags(FT_File chunkFile, const char* oldName, const FT_FileInfo* request) {
    if (!request) return kTSErrParam;
    uint8_t from[256], to[257];
    TSError e = Decode(oldName, from);
    if (e == kTSNoError) e = Decode(request->name, to);
    if (e != kTSNoError) return e;
    uint32_t cut = 0;
    // A new name that CutName refuses fails here, before the directory is loaded or changed.
    e = ftchunk::CutName(to + 1, to[0], &cut);
    if (e != kTSNoError) return e;
    OSType type = request->type;
    // Type 0 asks for the type that the file mapping gives the new name. The lookup takes a C
    // string, so the cut bytes are copied and ended with a NUL; cut must be below kNameField.
    if (type == 0) {
        char plain[ftchunk::kNameField];
        std::memcpy(plain, to + 1, cut);
        plain[cut] = 0;
        FT_FileMapping row;
        _FT_FileTypesLookup(plain, 0, &row);
        type = row.type;
    }
    // These flags are built from the request alone: a field left 0 gives a cleared bit. The
    // request's folder field is not passed on.
    uint32_t flags = (request->exists ? ftchunk::kFlagExists : 0) |
                     (request->writable ? ftchunk::kFlagWritable : 0) |
                     (request->invisible ? ftchunk::kFlagInvisible : 0);
    return OnDirectory(chunkFile, [&](ftchunk::Directory& d) {
        uint32_t index;
        if (!d.Lookup(from + 1, from[0], &index)) return TSError(kFTErrNotFound);
        return d.Rename(index, to + 1, to[0], flags, type);
    });
}

TSError _FT_ChunkUniqueName(FT_File chunkFile, const char* prefix, const char* suffix,
                            char out[256]) {
    if (!out) return kTSErrParam;
    // Every later error leaves an empty string in out.
    out[0] = 0;
    uint8_t name[256];
    TSError e = OnDirectory(chunkFile, [&](ftchunk::Directory& d) {
        uint32_t length = 0;
        TSError r = d.UniqueName(prefix, suffix, name + 1, &length);
        // UniqueName writes the bare bytes after the length byte, which is filled in once the
        // length is known. After a failure name is not used.
        name[0] = uint8_t(length);
        return r;
    });
    if (e != kTSNoError) return e;
    return _FT_PathNameOutput(out, name);
}
