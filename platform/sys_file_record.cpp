// File records, the 32-bit id table, errno mapping and times.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sys_clock.h"
#include "platform/sys_file.h"
#include "platform/sys_file_internal.h"
#include "platform/sys_listing.h"

namespace {

// Turns volume, folder and name records into absolute paths and back, finds children by Mac name,
// and gives items 32-bit ids that can later be resolved to a record. Ids live in a process-wide
// table guarded by gIdMutex: describing an item enters its identity and latest path, and resolving
// an id checks that the path still leads to the same identity. Entries are never removed, so an id
// keeps its meaning while the process runs. The errno mapping and the time conversion used by the
// rest of the file layer are here as well.
struct IdentityHash {
    size_t operator()(const SysFileIdentity& id) const {
        // The multiplication keeps mirrored pairs apart: with a plain XOR, device 1 with inode 2
        // and device 2 with inode 1 would both give 3.
        return std::hash<uint64_t>()(id.device * 0x9E3779B97F4A7C15ull ^ id.inode);
    }
};

// path is the last one the item was seen under. It may be out of date, or empty when no path was
// given.
struct IdEntry {
    SysFileIdentity identity;
    std::string path;
};

// Ids from 16 up, as the old system numbered its catalog; below are reserved.
constexpr uint32_t kFirstId = 16;

// Guards gIds and gIdOf together: every index in the map must have its entry in the vector.
std::mutex gIdMutex;
std::vector<IdEntry> gIds;  // id - kFirstId -> entry
std::unordered_map<SysFileIdentity, uint32_t, IdentityHash> gIdOf;

bool CopyString(char* out, size_t capacity, const char* s) {
    size_t n = std::strlen(s);
    if (n >= capacity) return false;
    std::memcpy(out, s, n + 1);
    return true;
}

// Lexical clean-up of an absolute path: no empty or "." components, no trailing "/".
// False for ".." components or a path that does not fit.
bool CleanPath(const char* in, char* out, size_t capacity) {
    size_t used = 0;
    const char* p = in;
    while (*p) {
        while (*p == '/') ++p;
        const char* start = p;
        while (*p && *p != '/') ++p;
        size_t n = size_t(p - start);
        if (n == 0 || (n == 1 && start[0] == '.')) continue;
        if (n == 2 && start[0] == '.' && start[1] == '.') return false;
        // The last byte is kept for the terminator: with a capacity of 5, "/a/bc" needs 2 + 1 + 2
        // = 5 characters plus the zero and is refused.
        if (used + 1 + n >= capacity) return false;
        out[used++] = '/';
        std::memcpy(out + used, start, n);
        used += n;
    }
    // Nothing was kept, as with "/" or "/./", so the result is the root itself.
    if (used == 0) {
        if (capacity < 2) return false;
        out[used++] = '/';
    }
    out[used] = 0;
    return true;
}

}  // namespace

SysFolderFd::~SysFolderFd() {
    if (fd >= 0) close(fd);
}

// Several errors share one code, so the errno cannot be recovered from the result. ENOTDIR maps to
// -120 here; callers that want a missing item instead test errno for it before they use this
// mapping.
int32_t SysFileErrnoToMac(int error) {
    switch (error) {
        case 0: return 0;
        case ENOENT: return -43;
        case EEXIST: return -48;
        case EACCES:
        case EPERM: return -54;
        case EROFS: return -44;
        case ENOTEMPTY:
        case EBUSY: return -47;
        case EISDIR: return -1302;
        case ENOTDIR: return -120;
        case ENAMETOOLONG: return -37;
        case EMFILE:
        case ENFILE: return -42;
        case ENOMEM: return -41;
        case ENOSPC: return -34;
        default: return -36;
    }
}

int32_t SysFileLastError() { return SysFileErrnoToMac(errno); }

uint32_t SysFileLocalSeconds(int64_t utcSeconds) {
    int32_t offset = 0;
    if (!SysClockLocalOffset(utcSeconds, &offset)) offset = 0;
    int64_t local = utcSeconds + offset;
    // Clamped, because a cast would wrap: 1000 seconds with an offset of -3600 is -2600, which
    // would turn into a date far in the future.
    if (local < 0) return 0;
    if (local > int64_t(UINT32_MAX)) return UINT32_MAX;
    return uint32_t(local);
}

bool SysJoinPath(const char* folder, const char* name, char* out, size_t capacity) {
    size_t f = std::strlen(folder), n = std::strlen(name);
    // No second slash after a folder that ends in one: "/" and "a" give "/a", while "/a" and "b"
    // give "/a/b". The length is checked before the first byte is written, so a failed join leaves
    // out untouched.
    bool slash = !(f > 0 && folder[f - 1] == '/');
    size_t total = f + (slash ? 1 : 0) + n;
    if (total >= capacity) return false;
    std::memcpy(out, folder, f);
    if (slash) out[f] = '/';
    std::memcpy(out + f + (slash ? 1 : 0), name, n + 1);
    return true;
}

int32_t SysSpecRoot(int16_t volume, SysFileSpec* out) {
    SysVolumeInfo info;
    if (!SysVolumes()->ByRef(volume, &info)) return -35;
    std::memset(out, 0, sizeof *out);
    out->volume = volume;
    // A volume name that does not convert is used as it stands if it fits. The folder field stays
    // empty from the memset.
    if (SysNameToDisk(reinterpret_cast<const uint8_t*>(info.name), std::strlen(info.name),
                      out->name) != 0)
        CopyString(out->name, sizeof out->name, info.name);
    return 0;
}

int32_t SysSpecPath(const SysFileSpec& spec, char* out, size_t capacity) {
    // Emptied first, so that out holds an empty string after a failure.
    if (capacity) out[0] = 0;
    if (SysSpecIsRoot(spec)) {
        SysVolumeInfo info;
        if (!SysVolumes()->ByRef(spec.volume, &info)) return -35;
        return CopyString(out, capacity, info.root) ? 0 : -37;
    }
    return SysJoinPath(spec.folder, spec.name, out, capacity) ? 0 : -37;
}

int32_t SysSpecFromPath(const char* absolute, SysFileSpec* out) {
    std::memset(out, 0, sizeof *out);
    if (!absolute || absolute[0] != '/') return -35;
    char clean[kSysPathMax];
    if (!CleanPath(absolute, clean, sizeof clean)) return -37;
    SysVolumeInfo info;
    if (!SysVolumeOfPath(clean, &info)) return -35;
    // A volume's root gets its own form of record instead of being split into parent and name.
    // Other paths are cut at the last slash: "/home//x/./f" is cleaned to "/home/x/f" and gives
    // folder "/home/x" and name "f".
    if (std::strcmp(clean, info.root) == 0) return SysSpecRoot(info.ref, out);
    char* slash = std::strrchr(clean, '/');
    const char* name = slash + 1;
    if (std::strlen(name) > kSysNameMaxBytes) return -37;
    out->volume = info.ref;
    CopyString(out->name, sizeof out->name, name);
    // For "/a" the only slash is the folder itself; cutting there would leave an empty folder.
    if (slash == clean) {
        std::strcpy(out->folder, "/");
    } else {
        *slash = 0;
        CopyString(out->folder, sizeof out->folder, clean);
    }
    return 0;
}

int32_t SysSpecParent(const SysFileSpec& spec, SysFileSpec* out) {
    if (SysSpecIsRoot(spec)) return -7202;
    SysVolumeInfo info;
    if (!SysVolumes()->ByRef(spec.volume, &info)) return -35;
    if (std::strcmp(spec.folder, info.root) == 0) return SysSpecRoot(spec.volume, out);
    // A local result, because SysSpecFromPath clears its output first; if out were spec, that
    // would wipe the path being read.
    SysFileSpec result;
    int32_t error = SysSpecFromPath(spec.folder, &result);
    if (error != 0) return error;
    // The parent stays on the volume of the record it came from, whatever volume the path lookup
    // picked.
    result.volume = spec.volume;
    *out = result;
    return 0;
}

int32_t SysSpecMake(const SysFileSpec& folder, const uint8_t* macName, size_t length,
                    SysFileSpec* out) {
    char disk[256];
    int32_t error = SysNameToDisk(macName, length, disk);
    if (error != 0) return error;
    SysFileSpec result;
    std::memset(&result, 0, sizeof result);
    result.volume = folder.volume;
    error = SysSpecPath(folder, result.folder, sizeof result.folder);
    if (error != 0) return error;
    // Checked here so that the record's full path, slash and terminator included, fits in
    // kSysPathMax bytes.
    if (std::strlen(result.folder) + 1 + std::strlen(disk) >= kSysPathMax) return -37;
    std::strcpy(result.name, disk);
    *out = result;
    return 0;
}

int32_t SysSpecChild(const SysFileSpec& folder, const uint8_t* macName, size_t length,
                     SysFileSpec* out, SysFileStat* st) {
    SysFileSpec child;
    int32_t error = SysSpecMake(folder, macName, length, &child);
    if (error != 0) return error;
    SysFolderFd dir(child.folder);
    if (!dir.ok()) return SysFileLastError();
    char absolute[kSysPathMax];
    SysFileStat local;
    SysFileStat* describe = st ? st : &local;
    if (!SysJoinPath(child.folder, child.name, absolute, sizeof absolute)) return -37;
    // Captures by reference, so the second call sees the name and path replaced below.
    auto describeChild = [&] {
        return SysFileDescribeAt(dir.fd, child.name, absolute, child.volume, -1, false, false,
                                 describe);
    };
    error = describeChild();
    // The exact spelling is tried first and the listing searched only when it is missing. Asking
    // for "Notes" where the disk has "notes" then returns a record with the name "notes". Errors
    // other than -43 do not start the search.
    if (error == -43) {
        char disk[256];
        if (SysListingFindFolded(child.folder, macName, length, disk) != 0) return -43;
        std::strcpy(child.name, disk);
        if (!SysJoinPath(child.folder, child.name, absolute, sizeof absolute)) return -37;
        error = describeChild();
    }
    if (error != 0) return error;
    *out = child;
    return 0;
}

int32_t SysSpecMacName(const SysFileSpec& spec, uint8_t* out, size_t* length) {
    // A root answers with the volume's name just as the volume table holds it; other names are
    // converted from their on-disk form.
    if (SysSpecIsRoot(spec)) {
        SysVolumeInfo info;
        if (!SysVolumes()->ByRef(spec.volume, &info)) return -35;
        size_t n = std::strlen(info.name);
        std::memcpy(out, info.name, n + 1);
        *length = n;
        return 0;
    }
    return SysNameFromDisk(spec.name, std::strlen(spec.name), out, length);
}

uint32_t SysFileIdOf(const SysFileIdentity& identity, const char* absolute) {
    SysVolumeInfo info;
    // The root has a fixed id and never enters the table. This lookup is done before the lock is
    // taken.
    if (absolute && SysVolumeOfPath(absolute, &info) && std::strcmp(info.root, absolute) == 0)
        return kSysRootFolderId;
    std::lock_guard<std::mutex> hold(gIdMutex);
    auto found = gIdOf.find(identity);
    if (found != gIdOf.end()) {
        IdEntry& entry = gIds[found->second - kFirstId];
        // A renamed or moved item keeps its id, and its path is brought up to date when it is next
        // seen here. A null path leaves the known one alone.
        if (absolute && entry.path != absolute) entry.path = absolute;
        return found->second;
    }
    // A full table gives 0, which is no valid id. The last id handed out is 4294967294, so the sum
    // below cannot wrap.
    if (gIds.size() >= size_t(UINT32_MAX - kFirstId)) return 0;
    uint32_t id = uint32_t(gIds.size()) + kFirstId;
    gIds.push_back({identity, absolute ? absolute : ""});
    gIdOf.emplace(identity, id);
    return id;
}

bool SysFileIdIdentity(uint32_t id, SysFileIdentity* out) {
    std::lock_guard<std::mutex> hold(gIdMutex);
    if (id < kFirstId || id - kFirstId >= gIds.size()) return false;
    *out = gIds[id - kFirstId].identity;
    return true;
}

int32_t SysFileIdResolve(int16_t volume, uint32_t id, SysFileSpec* out) {
    SysVolumeInfo info;
    if (!SysVolumes()->ByRef(volume, &info)) return -35;
    if (id == kSysRootFolderId) return SysSpecRoot(volume, out);
    std::string path;
    SysFileIdentity identity;
    {
        // Path and identity are copied so that the lock is not held during the file system calls
        // below; a reference into gIds could dangle once another thread adds an entry.
        std::lock_guard<std::mutex> hold(gIdMutex);
        if (id < kFirstId || id - kFirstId >= gIds.size()) return -43;
        path = gIds[id - kFirstId].path;
        identity = gIds[id - kFirstId].identity;
    }
    struct stat s;
    if (path.empty() || stat(path.c_str(), &s) != 0) return -43;
    // Another item may have taken over the old path, and the id must not lead to that one.
    if (SysFileIdentity{uint64_t(s.st_dev), uint64_t(s.st_ino)} != identity) return -43;
    SysFileSpec result;
    int32_t error = SysSpecFromPath(path.c_str(), &result);
    if (error != 0) return error == -7201 ? -43 : error;
    // An id is valid only together with the volume that its item lies on.
    if (result.volume != volume) return -43;
    *out = result;
    return 0;
}
