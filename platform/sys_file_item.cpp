// Items: describing, creating, deleting, renaming and locking, with their sidecars.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/sys_file.h"
#include "platform/sys_file_internal.h"
#include "platform/sys_listing.h"
#include "platform/sys_sidecar.h"

namespace {

// Describes, creates, deletes, renames and locks single items, treating names that fold equal as
// the same name. Most operations open the parent folder first and work through that descriptor.
// Create, delete and rename check the folder's lock before they touch anything, then change the
// item, then bring its sidecar in line, and last drop the folder's cached listing. Describing an
// item goes through SysFileDescribeAt, where the full flag decides whether the slower folder count
// and sidecar read are done.
bool ExistsAt(int dirfd, const char* name) {
    struct stat s;
    return fstatat(dirfd, name, &s, AT_SYMLINK_NOFOLLOW) == 0;
}

// True when an entry of the folder holds the name, in any case. Links are not
// followed: one that leads nowhere still holds its name.
bool TakenAt(int dirfd, const SysFileSpec& spec, const uint8_t* macName, size_t length) {
    // The exact name costs one stat, so the folder's listing is searched only when that finds
    // nothing.
    return ExistsAt(dirfd, spec.name) ||
           SysListingHasFolded(spec.folder, macName, length, nullptr);
}

// -7209 when the folder (an open descriptor) is locked.
int32_t CheckFolderUnlocked(int dirfd) {
    struct stat s;
    if (fstat(dirfd, &s) != 0) return SysFileLastError();
    return SysModeLocked(s.st_mode) ? -7209 : 0;
}

// The volume as a whole, or the file system the item itself lies on (a read-only mount
// anywhere below the root).
bool VolumeReadOnly(int16_t volume, const char* absolute) {
    SysVolumeInfo info;
    if (SysVolumes()->ByRef(volume, &info) && info.readOnly) return true;
    struct statvfs vfs;
    // A path that statvfs cannot examine counts as writable here.
    return statvfs(absolute, &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
}

}  // namespace

int32_t SysFileDescribeAt(int dirfd, const char* name, const char* absolute, int16_t volume,
                          int sidecar, bool root, bool full, SysFileStat* out) {
    std::memset(out, 0, sizeof *out);
    const char* slash = std::strrchr(absolute, '/');
    const char* leaf = slash ? slash + 1 : absolute;
    struct statx sx;
    unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    // The first look does not follow a link, so that it can be recognised; the second follows it,
    // so identity, size, lock and times are the target's. A link that leads nowhere ends in -43,
    // like a missing item.
    if (statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &sx) != 0)
        return SysFileLastError();
    if (S_ISLNK(sx.stx_mode)) {
        out->link = true;
        if (statx(dirfd, name, AT_NO_AUTOMOUNT, mask, &sx) != 0)
            return errno == ELOOP ? -43 : SysFileLastError();
    }
    out->identity = {uint64_t(makedev(sx.stx_dev_major, sx.stx_dev_minor)), sx.stx_ino};
    out->id = SysFileIdOf(out->identity, absolute);
    out->folder = S_ISDIR(sx.stx_mode);
    out->locked = SysModeLocked(sx.stx_mode);
    out->readOnlyVolume = VolumeReadOnly(volume, absolute);
    out->modified = SysFileLocalSeconds(sx.stx_mtime.tv_sec);
    // A birth time that is missing, zero or in the same second as the modification time gives
    // created the modified value, which also saves a second conversion.
    bool born = (sx.stx_mask & STATX_BTIME) && sx.stx_btime.tv_sec != 0 &&
                sx.stx_btime.tv_sec != sx.stx_mtime.tv_sec;  // the same second: the same local time
    out->created = born ? SysFileLocalSeconds(sx.stx_btime.tv_sec) : out->modified;
    out->invisible = !root && leaf[0] == '.';
    if (!out->folder) {
        out->size = sx.stx_size;
    } else if (full) {
        out->size = SysListingCountPath(absolute);  // an unreadable folder lists nothing
    }
    if (full && !root && sidecar != 0) {
        SysFinderInfo info;
        // Finder information overrides the leading-dot rule: an item named ".x" whose flags lack
        // kSysFinderInvisible is reported visible. Without full, type and creator stay zero from
        // the memset above.
        if (SysSidecarReadInfoAt(dirfd, name, out->folder, &info)) {
            out->hasFinderInfo = true;
            out->type = info.type;
            out->creator = info.creator;
            out->invisible = (info.flags & kSysFinderInvisible) != 0;
        }
    }
    return 0;
}

namespace {

int32_t Describe(const SysFileSpec& spec, bool full, SysFileStat* out) {
    char absolute[kSysPathMax];
    int32_t error = SysSpecPath(spec, absolute, sizeof absolute);
    if (error != 0) return error;
    if (SysSpecIsRoot(spec)) {
        // A root's spec names the volume and not a folder entry, so the root is opened itself and
        // described as ".". Passing 0 for sidecar says that it has none.
        SysFolderFd dir(absolute);
        if (!dir.ok()) return SysFileLastError();
        return SysFileDescribeAt(dir.fd, ".", absolute, spec.volume, 0, true, full, out);
    }
    SysFolderFd dir(spec.folder);
    if (!dir.ok()) return errno == ENOTDIR ? -43 : SysFileLastError();
    // The sidecar state is unknown at this point, so -1 lets a full description try to read one.
    return SysFileDescribeAt(dir.fd, spec.name, absolute, spec.volume, -1, false, full, out);
}

}  // namespace

int32_t SysFileGetInfo(const SysFileSpec& spec, SysFileStat* out) {
    return Describe(spec, true, out);
}

int32_t SysFileGetKind(const SysFileSpec& spec, SysFileStat* out) {
    return Describe(spec, false, out);
}

int32_t SysFileExists(const SysFileSpec& spec) {
    char absolute[kSysPathMax];
    int32_t error = SysSpecPath(spec, absolute, sizeof absolute);
    if (error != 0) return error;
    struct stat s;
    if (stat(absolute, &s) == 0) return 0;
    // The general mapping would turn ENOTDIR into -120 and ELOOP into -36; to the caller both mean
    // that nothing is there. Since stat follows links, a link that leads nowhere also gives -43,
    // though SysFileNameFree counts its name as taken.
    return errno == ENOTDIR || errno == ELOOP ? -43 : SysFileLastError();
}

int32_t SysFileNameFree(const SysFileSpec& folder, const uint8_t* macName, size_t length) {
    SysFileSpec child;
    int32_t error = SysSpecMake(folder, macName, length, &child);
    if (error != 0) return error;
    SysFolderFd dir(child.folder);
    if (!dir.ok()) return SysFileLastError();
    // The answer holds only for this moment, which is why SysFileCreate checks again itself.
    return TakenAt(dir.fd, child, macName, length) ? -48 : 0;
}

int32_t SysFileCreate(const SysFileSpec& spec, bool folder) {
    if (SysSpecIsRoot(spec)) return -48;
    uint8_t mac[256];
    size_t macLength;
    // The folded comparison takes a Mac name, so the on-disk name has to convert back before
    // anything is created.
    if (SysNameFromDisk(spec.name, std::strlen(spec.name), mac, &macLength) != 0) return -7201;
    SysFolderFd dir(spec.folder);
    if (!dir.ok()) return SysFileLastError();
    int32_t error = CheckFolderUnlocked(dir.fd);
    if (error != 0) return error;
    if (TakenAt(dir.fd, spec, mac, macLength)) return -48;
    if (folder) {
        // mkdirat, like O_EXCL below, still fails with EEXIST when the same name appears after the
        // check above, and that also becomes -48.
        if (mkdirat(dir.fd, spec.name, 0777) != 0) return SysFileLastError();
    } else {
        int fd = openat(dir.fd, spec.name, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW,
                        0666);
        if (fd < 0) return SysFileLastError();
        close(fd);
    }
    // A sidecar left behind by an item of the same name would dress the new one.
    char sidecar[256];
    if (SysSidecarName(spec.name, sidecar)) unlinkat(dir.fd, sidecar, 0);
    SysListingForget(spec.folder);
    return 0;
}

int32_t SysFileDelete(const SysFileSpec& spec) {
    if (SysSpecIsRoot(spec)) return -54;
    SysFolderFd dir(spec.folder);
    if (!dir.ok()) return errno == ENOTDIR ? -43 : SysFileLastError();
    struct stat s;
    if (fstatat(dir.fd, spec.name, &s, AT_SYMLINK_NOFOLLOW) != 0) return SysFileLastError();
    int32_t error = CheckFolderUnlocked(dir.fd);
    if (error != 0) return error;
    bool link = S_ISLNK(s.st_mode);
    // For a link, the link itself is removed and its target stays, so a lock on the target does
    // not matter.
    if (!link && SysModeLocked(s.st_mode)) return -7209;
    bool isFolder = S_ISDIR(s.st_mode);
    // AT_REMOVEDIR removes only an empty folder; otherwise ENOTEMPTY comes back as -47 and the
    // sidecar is left in place.
    if (unlinkat(dir.fd, spec.name, isFolder ? AT_REMOVEDIR : 0) != 0) return SysFileLastError();
    char sidecar[256];
    if (SysSidecarName(spec.name, sidecar)) unlinkat(dir.fd, sidecar, 0);
    SysListingForget(spec.folder);
    if (isFolder) {
        // The deleted folder's own listing goes too, or a new folder at the same path could be
        // shown with the old contents.
        char absolute[kSysPathMax];
        if (SysSpecPath(spec, absolute, sizeof absolute) == 0) SysListingForget(absolute);
    }
    return 0;
}

int32_t SysFileRename(const SysFileSpec& spec, const uint8_t* macName, size_t length,
                      SysFileSpec* out) {
    if (SysSpecIsRoot(spec)) return -54;
    char disk[256];
    int32_t error = SysNameToDisk(macName, length, disk);
    if (error != 0) return error;
    SysFolderFd dir(spec.folder);
    if (!dir.ok()) return errno == ENOTDIR ? -43 : SysFileLastError();
    struct stat s;
    if (fstatat(dir.fd, spec.name, &s, AT_SYMLINK_NOFOLLOW) != 0) return SysFileLastError();
    error = CheckFolderUnlocked(dir.fd);
    if (error != 0) return error;
    if (!S_ISLNK(s.st_mode) && SysModeLocked(s.st_mode)) return -7209;
    // This comes after the lock checks, so giving a locked item its present name still returns
    // -7209.
    if (std::strcmp(disk, spec.name) == 0) {
        if (out != &spec) *out = spec;
        return 0;
    }
    // The item's own name is skipped, so that changing only the case, "notes" to "Notes", does not
    // collide with itself.
    if (SysListingHasFolded(spec.folder, macName, length, spec.name)) return -48;
    char oldSidecar[256], newSidecar[256];
    bool hasSidecar = SysSidecarName(spec.name, oldSidecar) && ExistsAt(dir.fd, oldSidecar);
    bool newRoom = SysSidecarName(disk, newSidecar);
    // Refused before the rename, while nothing has changed yet; otherwise the item would lose its
    // Finder information.
    if (hasSidecar && !newRoom) return -7201;
    if (renameat2(dir.fd, spec.name, dir.fd, disk, RENAME_NOREPLACE) != 0) {
        // Other errors are final: EEXIST, for one, means that the new name is taken and becomes
        // -48.
        if (errno != EINVAL && errno != ENOSYS) return SysFileLastError();
        // A file system without the no-replace rename: check, then rename.
        if (ExistsAt(dir.fd, disk)) return -48;
        if (renameat(dir.fd, spec.name, dir.fd, disk) != 0) return SysFileLastError();
    }
    if (hasSidecar) {
        renameat(dir.fd, oldSidecar, dir.fd, newSidecar);
    } else if (newRoom) {
        unlinkat(dir.fd, newSidecar, 0);  // a stale one must not dress the renamed item
    }
    SysListingForget(spec.folder);
    if (S_ISDIR(s.st_mode)) {
        // A folder's listing is kept under its path, so the old path is dropped. This must happen
        // before *out is written, because out may be spec itself.
        char absolute[kSysPathMax];
        if (SysSpecPath(spec, absolute, sizeof absolute) == 0) SysListingForget(absolute);
    }
    SysFileSpec result = spec;
    std::strcpy(result.name, disk);
    *out = result;
    return 0;
}

int32_t SysFileSetLocked(const SysFileSpec& spec, bool locked) {
    char absolute[kSysPathMax];
    int32_t error = SysSpecPath(spec, absolute, sizeof absolute);
    if (error != 0) return error;
    struct stat s;
    if (stat(absolute, &s) != 0) return SysFileLastError();
    // Only the owner's write bit changes: 0644 locks to 0444 and unlocks to 0644 again. Both stat
    // and chmod follow links, so the target is what gets locked.
    mode_t mode = s.st_mode & 07777;
    mode_t wanted = locked ? (mode & ~mode_t(S_IWUSR)) : (mode | S_IWUSR);
    if (wanted == mode) return 0;
    if (chmod(absolute, wanted) != 0) return SysFileLastError();
    return 0;
}
