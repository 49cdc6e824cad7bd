// Open files: descriptors, positioned reads and writes, lengths and flushing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/sys_file.h"
#include "platform/sys_file_internal.h"

namespace {

// Does positioned reads and writes, resizing and flushing on plain descriptors, and keeps no state
// of its own between calls. SysFileOpen does the checking: it lets through only regular files
// whose size fits in 32 bits, and hands back a descriptor with the file's identity and size. The
// other functions use the descriptor they are given without those checks and turn errno into an
// old system code. The caller owns the descriptor until it passes it to SysFileClose.
constexpr uint64_t kLargestFile = 0xFFFFFFFFull;

}  // namespace

int32_t SysFileOpen(const SysFileSpec& spec, bool writable, int* fd, SysFileIdentity* identity,
                    uint64_t* size) {
    *fd = -1;
    if (SysSpecIsRoot(spec)) return -7205;
    SysFolderFd dir(spec.folder);
    if (!dir.ok()) return errno == ENOTDIR ? -43 : SysFileLastError();
    // The lock bit is tested here because a privileged process could open the file for writing in
    // spite of it. The stat follows links, so the target's bit counts.
    if (writable) {
        struct stat s;
        if (fstatat(dir.fd, spec.name, &s, 0) != 0) return SysFileLastError();
        if (S_ISDIR(s.st_mode)) return -7205;
        if (SysModeLocked(s.st_mode)) return -7209;
        SysVolumeInfo info;
        if (SysVolumes()->ByRef(spec.volume, &info) && info.readOnly) return -7209;
    }
    // Non-blocking, so that a pipe or device is refused instead of waited on.
    int flags = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int opened = openat(dir.fd, spec.name, flags);
    // Opening a folder for writing fails with EISDIR, but opening it for reading succeeds; the
    // S_ISREG test below turns that one away.
    if (opened < 0) return errno == EISDIR ? -7205 : SysFileLastError();
    struct stat s;
    int32_t error = 0;
    if (fstat(opened, &s) != 0) {
        error = SysFileLastError();
    } else if (!S_ISREG(s.st_mode)) {
        error = -7205;
    } else if (uint64_t(s.st_size) > kLargestFile) {
        error = -7210;
    } else if (fcntl(opened, F_SETFL, fcntl(opened, F_GETFL) & ~O_NONBLOCK) != 0) {
        error = SysFileLastError();
    }
    // The code was taken before close, which may overwrite errno.
    if (error != 0) {
        close(opened);
        return error;
    }
    *fd = opened;
    *identity = {uint64_t(s.st_dev), uint64_t(s.st_ino)};
    *size = uint64_t(s.st_size);
    return 0;
}

int32_t SysFileRead(int fd, uint64_t offset, void* buffer, uint32_t count, uint32_t* done) {
    *done = 0;
    auto* bytes = static_cast<uint8_t*>(buffer);
    // Stopping at the end of the file is no error: at offset 8 of a 10-byte file, a count of 4
    // leaves *done at 2 and returns 0, so callers must look at *done.
    while (*done < count) {
        ssize_t n = pread(fd, bytes + *done, count - *done, off_t(offset + *done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return SysFileLastError();
        if (n == 0) break;
        *done += uint32_t(n);
    }
    return 0;
}

int32_t SysFileWrite(int fd, uint64_t offset, const void* buffer, uint32_t count,
                     uint32_t* done) {
    *done = 0;
    auto* bytes = static_cast<const uint8_t*>(buffer);
    while (*done < count) {
        ssize_t n = pwrite(fd, bytes + *done, count - *done, off_t(offset + *done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return SysFileLastError();
        // Without this a write that makes no progress would loop forever.
        if (n == 0) return -36;
        *done += uint32_t(n);
    }
    return 0;
}

int32_t SysFileSetSize(int fd, uint64_t size) {
    while (ftruncate(fd, off_t(size)) != 0) {
        if (errno != EINTR) return SysFileLastError();
    }
    return 0;
}

int32_t SysFileReserve(int fd, uint64_t size) {
    // Only the growth: holes below the end of a sparse file stay holes.
    struct stat s;
    if (fstat(fd, &s) != 0) return SysFileLastError();
    uint64_t end = uint64_t(s.st_size);
    if (size <= end) return 0;
    // KEEP_SIZE leaves the reported length alone: going from 100 to 150 reserves 50 bytes at
    // offset 100, and the file still measures 100.
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, off_t(end), off_t(size - end)) == 0) return 0;
    // A file system that cannot reserve counts as success; later writes may then still run out of
    // space.
    if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) return 0;
    return SysFileLastError();
}

int32_t SysFileFlush(int fd) {
    if (fdatasync(fd) == 0 || errno == EINVAL || errno == EROFS) return 0;
    return SysFileLastError();
}

int32_t SysFileClose(int fd) {
    // Linux frees the descriptor even when close reports an error, so it is never retried.
    if (close(fd) == 0 || errno == EINTR) return 0;
    return SysFileLastError();
}

int32_t SysFileStatFd(int fd, SysFileIdentity* identity, uint64_t* size) {
    struct stat s;
    if (fstat(fd, &s) != 0) return SysFileLastError();
    if (identity) *identity = {uint64_t(s.st_dev), uint64_t(s.st_ino)};
    if (size) *size = uint64_t(s.st_size);
    return 0;
}
