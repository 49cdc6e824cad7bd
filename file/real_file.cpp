// Real files: the descriptor under a file object and its six hooks. Reads and writes go to
// the mark as an explicit offset, so the system keeps no position of its own.
#include "file/file_internal.h"

namespace {

// eof and mark are 32-bit: a file may not grow to 4 GiB.
constexpr uint64_t kLimit = 0xFFFFFFFFull;

// Space for a file that grows, asked for ahead of the write; where the file system cannot
// reserve, the write itself finds the space.
TSError Reserve(FT_File file, uint64_t end) {
    return ftfile::HostError(SysFileReserve(file->fd, end));
}

}  // namespace

TSError _FT_FileOpen(FT_Path path, uint8_t writable, FT_File file) {
    if (!path || !file) return kTSErrParam;
    SysFileSpec spec;
    ftfile::PathGetSpec(path, &spec);
    int fd = -1;
    SysFileIdentity identity;
    uint64_t size = 0;
    TSError e = ftfile::HostError(SysFileOpen(spec, writable != 0, &fd, &identity, &size));
    if (e != kTSNoError) return e;
    if (size > kLimit) {
        SysFileClose(fd);
        return kFTErrPosition;
    }
    char absolute[kSysPathMax];
    e = ftfile::HostError(SysSpecPath(spec, absolute, sizeof absolute));
    if (e != kTSNoError) {
        SysFileClose(fd);
        return e;
    }
    file->fd = fd;
    file->volume = spec.volume;
    file->device = identity.device;
    file->inode = identity.inode;
    file->fileId = SysFileIdOf(identity, absolute);
    file->mark = 0;
    file->eof = uint32_t(size);
    file->writable = writable ? 1 : 0;
    file->hooks = gFT_FileHooks;
    return kTSNoError;
}

// The descriptor is gone whatever the result.
TSError _FT_FileClose(FT_File file) {
    if (!file || file->fd < 0) return kTSNoError;
    int32_t e = SysFileClose(file->fd);
    file->fd = -1;
    file->volume = 0;
    file->fileId = 0;
    return ftfile::HostError(e);
}

TSError _FT_FileFlush(FT_File file) {
    if (!file || file->fd < 0) return kFTErrIO;
    return ftfile::HostError(SysFileFlush(file->fd));
}

TSError _FT_FileRead(FT_File file, uint32_t count, void* buffer) {
    if (uint64_t(file->mark) + count > file->eof) return kFTErrPosition;
    if (count == 0) return kTSNoError;
    if (file->fd < 0) return kFTErrIO;
    uint32_t done = 0;
    TSError e = ftfile::HostError(SysFileRead(file->fd, file->mark, buffer, count, &done));
    if (e != kTSNoError) return e;
    if (done < count) return kFTErrIO;
    file->mark += count;
    return kTSNoError;
}

// The new end is worked out in 64 bits: a mark past 0xFFFFFFFF would wrap the end of file.
TSError _FT_FileWrite(FT_File file, uint32_t count, const void* buffer) {
    uint64_t end = uint64_t(file->mark) + count;
    if (end > kLimit) return kFTErrPosition;
    if (count == 0) return kTSNoError;
    if (file->fd < 0) return kFTErrIO;
    if (!file->writable) return kFTErrLocked;
    if (end > file->eof) {
        TSError e = Reserve(file, end);
        if (e != kTSNoError) return e;
    }
    uint32_t done = 0;
    TSError e = ftfile::HostError(SysFileWrite(file->fd, file->mark, buffer, count, &done));
    // Bytes that did reach the file count towards its end even when the write fell short.
    uint64_t reached = uint64_t(file->mark) + done;
    if (reached > file->eof) file->eof = uint32_t(reached);
    if (e != kTSNoError) return e;
    if (done < count) return kFTErrIO;
    file->mark = uint32_t(end);
    return kTSNoError;
}

TSError _FT_FileGetEOF(FT_File file, uint32_t* eof) {
    if (!eof) return kTSErrParam;
    *eof = file->eof;
    return kTSNoError;
}

TSError _FT_FileSetEOF(FT_File file, uint32_t eof) {
    if (eof == file->eof) return kTSNoError;
    if (file->fd < 0) return kFTErrIO;
    if (!file->writable) return kFTErrLocked;
    if (eof > file->eof) {
        TSError e = Reserve(file, eof);
        if (e != kTSNoError) return e;
    }
    TSError e = ftfile::HostError(SysFileSetSize(file->fd, eof));
    if (e != kTSNoError) return e;
    file->eof = eof;
    if (file->mark > eof) file->mark = eof;
    return kTSNoError;
}

TSError _FT_FileGetMark(FT_File file, uint32_t* mark) {
    if (!mark) return kTSErrParam;
    *mark = file->mark;
    return kTSNoError;
}

TSError _FT_FileSetMark(FT_File file, uint32_t mark) {
    if (mark > file->eof) return kFTErrPosition;
    file->mark = mark;
    return kTSNoError;
}
