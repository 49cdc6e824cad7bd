#include "platform/sys_resource_fork.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/sys_resource_map.h"
#include "platform/sys_sidecar.h"

namespace {

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

int32_t SysResReadFile(const char* path, std::vector<uint8_t>* out) {
    out->clear();
    Descriptor d{open(path, O_RDONLY | O_CLOEXEC)};
    if (d.fd < 0) return errno == ENOENT || errno == ENOTDIR ? kSysResErrFileMissing : kSysResErrIO;
    struct stat st;
    if (fstat(d.fd, &st) != 0) return kSysResErrIO;
    if (!S_ISREG(st.st_mode) || st.st_size == 0) return kSysResErrNoFile;
    // Offsets in a fork are 32-bit: nothing beyond 4 GiB can be addressed.
    if (uint64_t(st.st_size) > UINT32_MAX) return kSysResErrDamaged;
    try {
        out->resize(size_t(st.st_size));
    } catch (const std::bad_alloc&) {
        return kSysResErrMemory;
    }
    size_t done = 0;
    while (done < out->size()) {
        ssize_t n = pread(d.fd, out->data() + done, out->size() - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return kSysResErrIO;
        if (n == 0) break;
        done += size_t(n);
    }
    // A file that shrank while being read is read as far as it goes.
    out->resize(done);
    if (done == 0) return kSysResErrNoFile;
    return 0;
}

int32_t SysResReadSidecarFork(const char* path, std::vector<uint8_t>* out) {
    out->clear();
    char sidecar[4096];
    if (!SysSidecarPathOf(path, sidecar, sizeof sidecar)) return kSysResErrNoFile;
    std::vector<uint8_t> bytes;
    int32_t error = SysResReadFile(sidecar, &bytes);
    if (error == kSysResErrFileMissing) return kSysResErrNoFile;
    if (error) return error;
    uint32_t offset = 0, length = 0;
    if (!SysSidecarFindEntry(bytes.data(), bytes.size(), kSysEntryResourceFork, &offset, &length)) {
        // A sidecar without the entry simply has no fork; a bad one is damaged.
        std::vector<SysSidecarEntry> entries;
        return SysSidecarEntries(bytes.data(), bytes.size(), &entries) ? kSysResErrNoFile
                                                                       : kSysResErrDamaged;
    }
    if (length == 0) return kSysResErrNoFile;
    try {
        out->assign(bytes.begin() + offset, bytes.begin() + offset + length);
    } catch (const std::bad_alloc&) {
        return kSysResErrMemory;
    }
    return 0;
}
