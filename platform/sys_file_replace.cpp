// Replacing a file through a hidden sibling and one rename.
#include "platform/sys_file_replace.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/sys_file_internal.h"
#include "platform/sys_listing.h"

namespace {

// Sidecars begin "._" and are left out of listings, so a walk of the folder never meets
// the sibling while it is being written.
constexpr char kSiblingPrefix[] = "._tessera-replace-";

// The folder's permissions keep this process from adding or renaming an entry (no write
// access to it, or a sticky folder that guards another user's file). A user who may write
// the file itself still may replace its content in place.
bool RefusedToUs(int error) { return error == EACCES || error == EPERM; }

}  // namespace

int32_t SysFileReplaceBegin(const SysFileSpec& target, SysFileSpec* sibling, int* fd,
                            bool* inPlace) {
    *fd = -1;
    *inPlace = false;
    std::memset(sibling, 0, sizeof *sibling);
    if (SysSpecIsRoot(target)) return -7205;
    SysFolderFd dir(target.folder);
    if (!dir.ok()) return errno == ENOTDIR ? -43 : SysFileLastError();
    struct stat item, folder;
    if (fstatat(dir.fd, target.name, &item, AT_SYMLINK_NOFOLLOW) != 0) return SysFileLastError();
    if (fstat(dir.fd, &folder) != 0) return SysFileLastError();
    if (S_ISLNK(item.st_mode) || item.st_nlink > 1 || item.st_uid != geteuid() ||
        SysModeLocked(folder.st_mode)) {
        *inPlace = true;
        return 0;
    }
    if (!S_ISREG(item.st_mode)) return -7205;
    char name[64];
    std::snprintf(name, sizeof name, "%sXXXXXX", kSiblingPrefix);
    char path[kSysPathMax];
    if (!SysJoinPath(target.folder, name, path, sizeof path)) return -37;
    int made = mkostemp(path, O_CLOEXEC);
    if (made < 0 && RefusedToUs(errno)) {
        *inPlace = true;
        return 0;
    }
    if (made < 0) return SysFileLastError();
    // The owner first: changing it clears the set-id bits that the mode then restores.
    if (fchown(made, item.st_uid, item.st_gid) != 0) {
        // Only a privileged process may give a file away; the mode still carries over.
    }
    if (fchmod(made, item.st_mode & 07777) != 0) {
        int32_t error = SysFileLastError();
        close(made);
        unlink(path);
        return error;
    }
    sibling->volume = target.volume;
    std::memcpy(sibling->folder, target.folder, sizeof sibling->folder);
    std::strcpy(sibling->name, std::strrchr(path, '/') + 1);
    *fd = made;
    return 0;
}

int32_t SysFileReplaceCommit(const SysFileSpec& sibling, const SysFileSpec& target,
                             bool* inPlace) {
    *inPlace = false;
    SysFolderFd dir(target.folder);
    int32_t error = 0;
    if (!dir.ok()) {
        error = SysFileLastError();
    } else if (renameat(dir.fd, sibling.name, dir.fd, target.name) != 0) {
        if (RefusedToUs(errno)) *inPlace = true;
        else error = SysFileLastError();
        unlinkat(dir.fd, sibling.name, 0);
    }
    SysListingForget(target.folder);
    return error;
}

void SysFileReplaceAbort(const SysFileSpec& sibling) {
    SysFolderFd dir(sibling.folder);
    if (dir.ok()) unlinkat(dir.fd, sibling.name, 0);
    SysListingForget(sibling.folder);
}

int32_t SysSpecRealPath(const SysFileSpec& spec, char* out, size_t capacity) {
    if (capacity) out[0] = 0;
    char path[kSysPathMax];
    int32_t error = SysSpecPath(spec, path, sizeof path);
    if (error != 0) return error;
    char* resolved = realpath(path, nullptr);
    if (!resolved) return SysFileLastError();
    size_t length = std::strlen(resolved);
    if (length >= capacity) {
        free(resolved);
        return -37;
    }
    std::memcpy(out, resolved, length + 1);
    free(resolved);
    return 0;
}
