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

// The sidecar is read as every sidecar is (never through a link, within the sidecar size
// limit); its answers become the resource codes.
int32_t SysResReadSidecarFork(const char* path, std::vector<uint8_t>* out) {
    out->clear();
    SysFileSpec item;
    if (!path || SysSpecFromPath(path, &item) != 0) return kSysResErrNoFile;
    int32_t error;
    try {
        error = SysSidecarResourceFork(item, out);
    } catch (const std::bad_alloc&) {
        out->clear();
        return kSysResErrMemory;
    }
    if (error == 0 && out->empty()) return kSysResErrNoFile;
    switch (error) {
        case 0: return 0;
        case -43: case -120: case -7201: return kSysResErrNoFile;
        case kSysResErrDamaged: return kSysResErrDamaged;
        case -108: return kSysResErrMemory;
        default: return kSysResErrIO;
    }
}
