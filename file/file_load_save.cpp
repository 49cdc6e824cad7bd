// Whole files in and out of memory: load into a new buffer, save, replace and append.
#include <cstring>

#include "file/file_internal.h"
#include "platform/sys_file_replace.h"

namespace {

constexpr OSType kChunkCode = 0x43484E4Bu;  // 'CHNK'
constexpr uint64_t kLargest = 0xFFFFFFFFull;

// New content for a real file no one has open, written beside it and renamed over it, so
// that a failure leaves the old file whole. *inPlace says the file has to be written in
// place instead (a symbolic link, a file with other names, a locked folder).
TSError ReplaceThroughSibling(FT_Path item, Indirect data, bool* inPlace) {
    SysFileSpec target, sibling;
    ftfile::PathGetSpec(item, &target);
    int fd = -1;
    TSError e = ftfile::HostError(SysFileReplaceBegin(target, &sibling, &fd, inPlace));
    if (e != kTSNoError || *inPlace) return e;
    uint32_t size = IndirectGetSize(data);
    e = ftfile::HostError(SysFileReserve(fd, size));
    if (e == kTSNoError && size) {
        uint8_t locked = IndirectSetLock(data, 1);
        uint32_t done = 0;
        e = ftfile::HostError(SysFileWrite(fd, 0, *data, size, &done));
        if (e == kTSNoError && done < size) e = kFTErrIO;
        IndirectSetLock(data, locked);
    }
    if (e == kTSNoError) e = ftfile::HostError(SysFileFlush(fd));
    TSError closed = ftfile::HostError(SysFileClose(fd));
    if (e == kTSNoError) e = closed;
    if (e != kTSNoError) {
        SysFileReplaceAbort(sibling);
        return e;
    }
    return ftfile::HostError(SysFileReplaceCommit(sibling, target, inPlace));
}

// True when a replace of the described existing file may go through a sibling: a real
// file that no file object holds.
bool SiblingAllowed(FT_Path item) {
    FT_PathRecord* r = ftfile::Rec(item);
    return !r->container && !ftfile::PathHasChunks(item) && !_FT_IsFileOpen(item);
}

// Writes bytes [from, to) of the buffer at that offset of the file.
TSError WriteRange(FT_File file, Indirect data, uint32_t at, uint32_t from, uint32_t to) {
    if (to <= from) return kTSNoError;
    TSError e = FT_FileSetMark(file, at);
    if (e != kTSNoError) return e;
    uint8_t locked = IndirectSetLock(data, 1);
    e = FT_FileWrite(file, to - from, *data + from);
    IndirectSetLock(data, locked);
    return e;
}

// Writes data into the open file: at its end (append) or as its whole content. The file
// grows first, by the bytes that go past its old end, so that a disk without room for them
// fails before any old byte is touched and the file keeps its earlier content. A failure
// after that cuts a replaced file to 0.
TSError WriteOpen(FT_File file, Indirect data, bool append) {
    uint32_t eof = 0, mark = 0;
    TSError e = FT_FileGetEOF(file, &eof);
    if (e == kTSNoError) e = FT_FileGetMark(file, &mark);
    if (e != kTSNoError) return e;
    uint32_t size = IndirectGetSize(data);
    uint64_t length = (append ? uint64_t(eof) : 0) + size;
    if (length > kLargest) return kFTErrPosition;
    uint32_t start = append ? eof : 0;   // where the data goes
    uint32_t kept = eof - start;         // old bytes the data writes over
    uint32_t over = size < kept ? size : kept;
    e = WriteRange(file, data, eof, over, size);
    if (e != kTSNoError) {
        FT_FileSetEOF(file, eof);
    } else {
        e = WriteRange(file, data, start, 0, over);
        if (e == kTSNoError && length < eof) e = FT_FileSetEOF(file, uint32_t(length));
        if (e != kTSNoError) FT_FileSetEOF(file, start);
    }
    // A chunk file loaded through this object describes the old content: it is read again
    // at its next use.
    if (!append && file->chunkHeader) ftfile::ChunkLayerClose(file);
    // Others who hold the file keep their mark as far as the file still reaches.
    uint32_t now = 0;
    if (FT_FileGetEOF(file, &now) == kTSNoError) FT_FileSetMark(file, mark < now ? mark : now);
    TSError flushed = FT_FileFlush(file);
    return e != kTSNoError ? e : flushed;
}

// Makes the missing item: a chunk file for a chunk-file image, else a file whose type and
// creator, where 0, come from the mapping of its name.
TSError CreateItem(FT_PathID folder, const char* name, const uint8_t* plain, OSType type,
                   OSType creator, Indirect data) {
    FT_FileInfo request;
    std::memset(&request, 0, sizeof request);
    std::strcpy(request.name, name);
    request.exists = 1;
    request.writable = 1;
    if (_FT_IndirectIsChunky(data)) {
        request.chunkFile = 1;
        request.folder = 1;
        if (!type) type = kChunkCode;
        if (!creator) creator = kChunkCode;
    } else if (!type || !creator) {
        FT_FileMapping row;
        _FT_FileTypesLookup(reinterpret_cast<const char*>(plain + 1), type, &row);
        if (!type) type = row.type;
        if (!creator) creator = row.creator;
    }
    request.type = type;
    request.creator = creator;
    return FT_FileCreate(folder, &request);
}

// The folder and the escaped name of a save target. name is a path string, split at its
// last "/" (its folder part must name an existing folder), or a registered path to an
// existing file. *where is a registered path (or a special id) the caller disposes.
TSError SaveTarget(FT_PathID folder, FT_PathID name, FT_Path* where, const char** leaf,
                   char registeredName[256]) {
    *where = nullptr;
    *leaf = nullptr;
    if (_FT_PathLookup(name)) {
        FT_FileInfo info;
        TSError e = FT_FileGetFlags(name, 0, &info, 0);
        if (e != kTSNoError) return e;
        if (info.folder) return kTSErrParam;
        std::strcpy(registeredName, info.name);
        *leaf = registeredName;
        return FT_PathCreate(name, kFTPathParent, where);
    }
    if (!ftfile::IdIsString(name)) return kTSErrParam;
    const char* string = reinterpret_cast<const char*>(name);
    const char* slash = std::strrchr(string, '/');
    TSError e;
    if (!slash) {
        *leaf = string;
        e = FT_PathCreate(folder, 0, where);
    } else {
        *leaf = slash + 1;
        size_t length = size_t(slash - string);
        if (length > 0xFFFF) return kFTErrBadPath;
        size_t slashes = std::strspn(string, "/");
        // "/name" would name a volume, not an item in a folder.
        if (slashes >= length + 1 && string[0] == '/') return kFTErrBadPath;
        char* part = static_cast<char*>(MemoryAllocate(uint32_t(length + 1)));
        if (!part) return kTSErrMemory;
        std::memcpy(part, string, length);
        part[length] = 0;
        e = FT_PathCreate(folder, reinterpret_cast<FT_PathID>(part), where);
        MemoryDeallocate(part);
    }
    if (e == kFTErrNotFound) e = kFTErrBadPath;
    return e;
}

TSError SaveThrough(FT_PathID folder, FT_PathID name, uint8_t replace, uint8_t append,
                    OSType type, OSType creator, Indirect data) {
    FT_Path where = nullptr;
    const char* leaf = nullptr;
    char registeredName[256];
    TSError e = SaveTarget(folder, name, &where, &leaf, registeredName);
    if (e == kTSNoError) {
        e = _FT_FileSaveAppend(reinterpret_cast<FT_PathID>(where), leaf, replace, append, type,
                               creator, data);
    }
    FT_PathDispose(where);
    return e;
}

}  // namespace

TSError FT_FileLoad(FT_PathID base, FT_PathID rel, uint32_t maxSize, uint8_t tempMem,
                    Indirect* out) {
    if (!out) return kTSErrParam;
    *out = nullptr;
    FT_File file = nullptr;
    TSError e = FT_FileOpen(base, rel, 0, &file);
    if (e != kTSNoError) return e;
    Indirect h = nullptr;
    uint32_t eof = 0, mark = 0;
    e = FT_FileGetEOF(file, &eof);
    if (e == kTSNoError && eof > maxSize) e = kTSErrMemory;
    if (e == kTSNoError) {
        h = tempMem ? IndirectAllocateTempMem(eof) : IndirectAllocate(eof);
        if (!h) e = kTSErrMemory;
    }
    // Read from the start; whoever else holds the file finds its mark where it was.
    if (e == kTSNoError) e = FT_FileGetMark(file, &mark);
    if (e == kTSNoError) {
        e = FT_FileSetMark(file, 0);
        if (e == kTSNoError && eof) {
            uint8_t locked = IndirectSetLock(h, 1);
            e = FT_FileRead(file, eof, *h);
            IndirectSetLock(h, locked);
        }
        TSError back = FT_FileSetMark(file, mark);
        if (e == kTSNoError) e = back;
    }
    TSError closed = FT_FileClose(file);
    if (e == kTSNoError) e = closed;
    if (e != kTSNoError) {
        if (h) IndirectDeallocate(h);
        return e;
    }
    *out = h;
    return kTSNoError;
}

TSError _FT_FileSaveAppend(FT_PathID folder, const char* name, uint8_t replace, uint8_t append,
                           OSType type, OSType creator, Indirect data) {
    if (!data) return kTSErrParam;
    if (!name || !*name) return kFTErrBadName;
    uint8_t plain[257];
    TSError e = _FT_PathNameInput(plain, name, uint32_t(std::strlen(name)));
    if (e != kTSNoError) return e;
    if (plain[0] == 0 || std::strlen(name) > ftfile::kNameMax) return kFTErrBadName;
    plain[plain[0] + 1] = 0;
    FT_PathID item = reinterpret_cast<FT_PathID>(name);
    e = FT_FileGetFlags(folder, item, nullptr, 0);
    bool exists = e == kTSNoError;
    if (!exists && e != kFTErrNotFound) return e;
    FT_FileInfo info;
    std::memset(&info, 0, sizeof info);
    if (exists) {
        if (!replace && !append) return kFTErrExists;
        e = FT_FileGetFlags(folder, item, &info, 0);
        if (e != kTSNoError) return e;
        if (info.folder) {
            // Appending never deletes a folder, and a chunk folder is never deleted with
            // its content; a real folder may go when it is empty.
            if (append || info.chunkFile) return kFTErrNotFile;
            e = FT_FileDelete(folder, item);
            if (e != kTSNoError) return e;
            exists = false;
        }
    }
    bool created = false;
    if (!exists) {
        e = CreateItem(folder, name, plain, type, creator, data);
        if (e != kTSNoError) return e;
        created = true;
    } else if (!append) {
        FT_Path path = nullptr;
        e = ftfile::PathResolve(folder, item, &path);
        if (e != kTSNoError) return e;
        // Registered paths that only cache the file as their chunk file let it go, so that
        // none keeps the old image's directory (and the file may go through a sibling).
        FT_File open = ftfile::Rec(path)->container || ftfile::PathHasChunks(path)
                           ? nullptr
                           : _FT_IsFileOpen(path);
        if (open) ftfile::ReleaseCachedChunkFiles(open);
        bool inPlace = true;
        if (SiblingAllowed(path)) {
            e = info.writable ? ReplaceThroughSibling(path, data, &inPlace)
                              : TSError(kFTErrLocked);
        }
        _FT_PathDispose(path);
        if (!inPlace || e != kTSNoError) return e;
    }
    FT_File file = nullptr;
    e = FT_FileOpen(folder, item, 1, &file);
    if (e == kTSNoError) {
        e = WriteOpen(file, data, append != 0);
        TSError closed = FT_FileClose(file);
        if (e == kTSNoError) e = closed;
    }
    if (e != kTSNoError && created) FT_FileDelete(folder, item);
    return e;
}

TSError FT_FileSave(FT_PathID folder, FT_PathID name, uint8_t replace, OSType type,
                    OSType creator, Indirect data) {
    return SaveThrough(folder, name, replace, 0, type, creator, data);
}

TSError FT_FileAppend(FT_PathID folder, FT_PathID name, OSType type, OSType creator,
                      Indirect data) {
    return SaveThrough(folder, name, 0, 1, type, creator, data);
}
