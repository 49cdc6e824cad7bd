// Sidecar files beside their items: reading, writing (through a hidden temporary
// name, then a rename), copying.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/sys_file_internal.h"
#include "platform/sys_listing.h"
#include "platform/sys_sidecar.h"

namespace {

// Reads a whole sidecar (never through a link). -43 when there is none.
int32_t ReadAt(int dirfd, const char* sidecar, std::vector<uint8_t>* bytes) {
    bytes->clear();
    // O_NOFOLLOW makes a link fail with ELOOP, which counts as no sidecar; O_NONBLOCK keeps the
    // open from waiting when the name is a FIFO, which the S_ISREG test then turns away.
    int fd = openat(dirfd, sidecar, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return errno == ELOOP ? -43 : SysFileLastError();
    struct stat s;
    int32_t error = 0;
    if (fstat(fd, &s) != 0) {
        error = SysFileLastError();
    } else if (!S_ISREG(s.st_mode)) {
        error = -43;
    } else if (uint64_t(s.st_size) > kSysSidecarMaxBytes) {
        // Decided before the buffer is sized, so a huge file costs no memory.
        error = -7210;
    } else {
        bytes->resize(size_t(s.st_size));
        size_t done = 0;
        while (done < bytes->size()) {
            ssize_t n = pread(fd, bytes->data() + done, bytes->size() - done, off_t(done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = SysFileLastError();
                break;
            }
            // The file became shorter after fstat; the resize below then drops the part that was
            // not read.
            if (n == 0) break;
            done += size_t(n);
        }
        bytes->resize(done);
    }
    close(fd);
    return error;
}

// Together with the process id it gives each write its own temporary name, also when threads write
// at once.
std::atomic<uint32_t> gTemporaryCount{0};

// Replaces (or makes) the sidecar with bytes: written under a hidden temporary
// name, then renamed over it, so a reader never sees half of it.
int32_t WriteAt(int dirfd, const char* sidecar, const std::vector<uint8_t>& bytes) {
    char temporary[64];
    std::snprintf(temporary, sizeof temporary, "._~tessera-%d-%u", int(getpid()),
                  gTemporaryCount.fetch_add(1));
    // O_EXCL refuses a name that already exists, so another file's bytes are not overwritten.
    int fd = openat(dirfd, temporary, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW,
                    0666);
    if (fd < 0) return SysFileLastError();
    int32_t error = 0;
    size_t done = 0;
    // pwrite may take fewer bytes than asked: if 4096 of 10000 are taken, the next turn writes the
    // remaining 5904 at offset 4096.
    while (done < bytes.size()) {
        ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? SysFileLastError() : -36;
            break;
        }
        done += size_t(n);
    }
    // A close can report a write error late, so it is checked before the rename; an earlier error
    // is kept.
    if (close(fd) != 0 && error == 0 && errno != EINTR) error = SysFileLastError();
    // Only a completely written file is renamed. Both names are in the same folder, so the rename
    // stays within one file system and replaces the old sidecar in one step.
    if (error == 0 && renameat(dirfd, temporary, dirfd, sidecar) != 0) error = SysFileLastError();
    // Also reached when the rename failed, so no temporary file stays behind.
    if (error != 0) unlinkat(dirfd, temporary, 0);
    return error;
}

// The folder descriptor and name of a non-root item.
struct ItemAt {
    // Callers test dir.ok() before they use dir.fd.
    SysFolderFd dir;
    const char* name;
    explicit ItemAt(const SysFileSpec& spec) : dir(spec.folder), name(spec.name) {}
};

}  // namespace

bool SysSidecarName(const char* name, char* out) {
    size_t n = std::strlen(name);
    // The two prefix bytes count towards the limit for a name.
    if (n == 0 || n + 2 > kSysNameMaxBytes) return false;
    out[0] = '.';
    out[1] = '_';
    // n + 1 takes the terminating zero along.
    std::memcpy(out + 2, name, n + 1);
    return true;
}

bool SysSidecarPathOf(const char* hostPath, char* out, size_t capacity) {
    if (!hostPath || capacity == 0) return false;
    const char* slash = std::strrchr(hostPath, '/');
    // A path ending in a slash leaves an empty name here, which SysSidecarName refuses.
    const char* name = slash ? slash + 1 : hostPath;
    size_t folderLength = size_t(name - hostPath);
    char sidecar[256];
    if (!SysSidecarName(name, sidecar)) return false;
    size_t n = std::strlen(sidecar);
    // Keeps room for the terminating zero: "dir/name" has a folder part of 4 and a sidecar name of
    // 6, so capacity must be at least 11.
    if (folderLength + n >= capacity) return false;
    std::memcpy(out, hostPath, folderLength);
    std::memcpy(out + folderLength, sidecar, n + 1);
    return true;
}

bool SysSidecarReadInfoAt(int dirfd, const char* name, bool folder, SysFinderInfo* out) {
    char sidecar[kSysPathMax];
    // A name with a slash is taken as a path and the prefix goes before its last component. Any
    // failure, also a sidecar that is too large, ends as false.
    if (std::strchr(name, '/') ? !SysSidecarPathOf(name, sidecar, sizeof sidecar)
                               : !SysSidecarName(name, sidecar))
        return false;
    std::vector<uint8_t> bytes;
    if (ReadAt(dirfd, sidecar, &bytes) != 0) return false;
    return SysSidecarParseFinderInfo(bytes.data(), bytes.size(), folder, out);
}

int32_t SysSidecarRead(const SysFileSpec& item, std::vector<uint8_t>* bytes) {
    bytes->clear();
    char sidecar[256];
    if (SysSpecIsRoot(item) || !SysSidecarName(item.name, sidecar)) return -43;
    ItemAt at(item);
    if (!at.dir.ok()) return SysFileLastError();
    return ReadAt(at.dir.fd, sidecar, bytes);
}

int32_t SysSidecarResourceFork(const SysFileSpec& item, std::vector<uint8_t>* out) {
    out->clear();
    std::vector<uint8_t> bytes;
    int32_t error = SysSidecarRead(item, &bytes);
    // For the resource fork's callers a sidecar that is too large counts as damaged.
    if (error == -7210) return -185;
    if (error != 0) return error;
    std::vector<SysSidecarEntry> entries;
    // The list itself is not used: parsing it tells a damaged sidecar (-185) from one without a
    // fork (-43), for SysSidecarFindEntry answers false to both.
    if (!SysSidecarEntries(bytes.data(), bytes.size(), &entries)) return -185;
    uint32_t offset, length;
    if (!SysSidecarFindEntry(bytes.data(), bytes.size(), kSysEntryResourceFork, &offset, &length))
        return -43;
    // SysSidecarFindEntry has checked that offset + length lies within bytes.
    out->assign(bytes.begin() + offset, bytes.begin() + offset + length);
    return 0;
}

int32_t SysSidecarCopy(const SysFileSpec& from, const SysFileSpec& to) {
    std::vector<uint8_t> bytes;
    int32_t error = SysSidecarRead(from, &bytes);
    // A sidecar already beside the target stays as it is in this case.
    if (error == -43) return 0;
    if (error != 0) return error;
    char sidecar[256];
    if (SysSpecIsRoot(to) || !SysSidecarName(to.name, sidecar)) return -7201;
    ItemAt at(to);
    if (!at.dir.ok()) return SysFileLastError();
    struct stat s;
    if (fstat(at.dir.fd, &s) != 0) return SysFileLastError();
    // The folder's mode counts, not the old sidecar's, because the write makes and renames names
    // in the folder.
    if (SysModeLocked(s.st_mode)) return -7209;
    return WriteAt(at.dir.fd, sidecar, bytes);
}

// Stores type, creator and visibility only where they differ from what the name and the mapped
// codes already say, and removes the Finder entry otherwise. Other entries, such as the resource
// fork, are carried over.
int32_t SysFileSetFinderInfo(const SysFileSpec& spec, uint32_t type, uint32_t creator,
                             bool invisible, uint32_t mappedType, uint32_t mappedCreator) {
    SysFileStat st;
    int32_t error = SysFileGetKind(spec, &st);
    if (error != 0) return error;
    if (SysSpecIsRoot(spec)) return 0;  // a volume root keeps no sidecar
    bool folder = st.folder;
    // A leading dot already means invisible. A visible "notes.txt" with its mapped type and
    // creator needs no entry, nor does an invisible ".notes"; a visible ".notes" does. A folder's
    // type and creator are not compared.
    bool needed = invisible != (spec.name[0] == '.') ||
                  (!folder && (type != mappedType || creator != mappedCreator));
    ItemAt at(spec);
    if (!at.dir.ok()) return SysFileLastError();
    char sidecar[256];
    bool room = SysSidecarName(spec.name, sidecar);
    std::vector<uint8_t> old;
    // A name with no room for the prefix counts as having no sidecar: that is fine when nothing
    // needs storing, else it gives -7201 below.
    int32_t read = room ? ReadAt(at.dir.fd, sidecar, &old) : -43;
    // One that is there but cannot be read is left alone: replacing it would lose its fork.
    if (read == -7210) return -185;
    if (read != 0 && read != -43) return read;
    bool exists = read == 0;
    if (!needed && !exists) return 0;
    if (needed && !room) return -7201;

    std::vector<SysSidecarEntry> entries;
    std::vector<uint8_t> finder;
    if (exists && SysSidecarEntries(old.data(), old.size(), &entries)) {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].id != kSysEntryFinderInfo) continue;
            // A shorter entry is dropped and built anew, since the copying below relies on 32
            // bytes.
            if (entries[i].bytes.size() >= 32) finder = entries[i].bytes;
            entries.erase(entries.begin() + long(i));
            break;
        }
    } else {
        entries.clear();  // a damaged sidecar holds nothing worth keeping
    }
    if (needed) {
        SysFinderInfo info{type, creator, 0};
        // The old flags are the base, so only the invisible bit changes.
        if (!finder.empty()) info.flags = uint16_t(finder[8] << 8 | finder[9]);
        info.flags = invisible ? uint16_t(info.flags | kSysFinderInvisible)
                               : uint16_t(info.flags & ~kSysFinderInvisible);
        std::vector<uint8_t> fresh = SysSidecarFinderInfoBytes(info, folder);
        // For a file the first 10 bytes are replaced (type 4, creator 4, flags 2); for a folder
        // only the 2 flag bytes at 8, which leaves its window rectangle alone.
        if (!finder.empty()) {
            // Keep what else the old entry held (window position, extended flags).
            std::memcpy(finder.data() + (folder ? 8 : 0), fresh.data() + (folder ? 8 : 0),
                        folder ? 2 : 10);
            fresh = finder;
        }
        entries.insert(entries.begin(), {kSysEntryFinderInfo, fresh});
    }
    struct stat s;
    if (fstat(at.dir.fd, &s) != 0) return SysFileLastError();
    if (SysModeLocked(s.st_mode)) return -7209;
    // With the Finder entry gone and no other left, the sidecar is removed instead of written
    // empty; one that has vanished meanwhile is no error.
    if (entries.empty()) {
        if (unlinkat(at.dir.fd, sidecar, 0) != 0 && errno != ENOENT) return SysFileLastError();
        return 0;
    }
    return WriteAt(at.dir.fd, sidecar, SysSidecarBuild(entries));
}
