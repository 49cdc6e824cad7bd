// Pieces the file layer's own files share; nothing outside platform/ includes this.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include "platform/sys_file.h"

// UTC seconds since 1970 -> local seconds since 1970, clamped to 32 bits.
uint32_t SysFileLocalSeconds(int64_t utcSeconds);

// The last errno as an old system code.
int32_t SysFileLastError();

// True when the owner's write bit is clear.
inline bool SysModeLocked(uint32_t mode) { return (mode & S_IWUSR) == 0; }

// An open folder descriptor (O_PATH) for the *at calls; closes itself.
struct SysFolderFd {
    int fd = -1;
    explicit SysFolderFd(const char* path) {
        fd = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    ~SysFolderFd();
    SysFolderFd(const SysFolderFd&) = delete;
    SysFolderFd& operator=(const SysFolderFd&) = delete;
    bool ok() const { return fd >= 0; }
};

// Describes the item name in dirfd (or AT_FDCWD and its absolute path);
// absolute is its whole path, for its id. sidecar: 1 when the item has one, 0
// when not, -1 when not known yet. root: the item is a volume root. full: also
// count a folder's items and read the sidecar (else sidecar is ignored).
int32_t SysFileDescribeAt(int dirfd, const char* name, const char* absolute, int16_t volume,
                          int sidecar, bool root, bool full, SysFileStat* out);

// Number of items the folder (an absolute path) lists; 0 when it cannot be read.
uint32_t SysListingCountPath(const char* folderPath);

// The first name of the folder's listing that folds equal to the Mac name, into
// diskName (256 bytes). -43 when none does.
int32_t SysListingFindFolded(const char* folderPath, const uint8_t* macName, size_t length,
                             char* diskName);
// True when the folder's listing, or a link in it that leads nowhere, holds a name
// that folds equal to the Mac name, other than the on-disk name skip (may be null).
bool SysListingHasFolded(const char* folderPath, const uint8_t* macName, size_t length,
                         const char* skip);

// The sidecar's Finder information of an item (its folder's descriptor and name,
// or AT_FDCWD and its absolute path): false when it has none or it cannot be read.
struct SysFinderInfo;
bool SysSidecarReadInfoAt(int dirfd, const char* name, bool folder, SysFinderInfo* out);
// Joins folder and name into out; false when it does not fit.
bool SysJoinPath(const char* folder, const char* name, char* out, size_t capacity);
