// Folder snapshots: read once, sorted on the Mac Roman names, kept while the
// folder's identity and change times stay the same.
#include "platform/sys_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/sys_file_internal.h"

namespace {

// Folder times come from a coarse clock: a snapshot read within this long of
// the folder's last change might have missed a second change in the same tick,
// so it is read again once that window has passed.
constexpr int64_t kRacyNanoseconds = 20 * 1000 * 1000;
constexpr size_t kSnapshots = 8;

struct Entry {
    std::string mac;
    std::string disk;
    bool sidecar;
};

struct Snapshot {
    std::string path;
    dev_t device;
    ino_t inode;
    timespec mtime;
    timespec ctime;
    bool racy;
    uint64_t lastUse;
    std::vector<Entry> entries;
};

std::mutex gMutex;
std::vector<std::unique_ptr<Snapshot>> gSnapshots;
uint64_t gUseCounter = 0;

int64_t Nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

int64_t NowNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool IsSidecar(const char* name) { return name[0] == '.' && name[1] == '_'; }

// Reads the folder's listable names. With entries null only counts them.
int32_t ReadFolder(const char* path, std::vector<Entry>* entries, uint32_t* count) {
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return SysFileLastError();
    DIR* dir = fdopendir(fd);
    if (!dir) {
        int32_t error = SysFileLastError();
        close(fd);
        return error;
    }
    std::unordered_set<std::string> sidecars;
    uint32_t n = 0;
    while (dirent* d = readdir(dir)) {
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        if (IsSidecar(name)) {
            if (entries) sidecars.insert(name + 2);
            continue;
        }
        uint8_t mac[256];
        size_t macLength;
        if (SysNameFromDisk(name, std::strlen(name), mac, &macLength) != 0) continue;
        if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) {
            struct stat s;
            if (fstatat(dirfd(dir), name, &s, 0) != 0) continue;  // a link that leads nowhere
        }
        ++n;
        if (entries)
            entries->push_back({std::string(reinterpret_cast<char*>(mac), macLength), name, false});
    }
    closedir(dir);
    if (entries) {
        for (Entry& e : *entries) e.sidecar = sidecars.count(e.disk) != 0;
        std::sort(entries->begin(), entries->end(),
                  [](const Entry& a, const Entry& b) { return a.mac < b.mac; });
    }
    if (count) *count = n;
    return 0;
}

// The fresh snapshot of a folder, read again when it changed. Holds gMutex.
int32_t SnapshotOf(const char* path, Snapshot** out) {
    struct stat s;
    if (stat(path, &s) != 0) return SysFileLastError();
    if (!S_ISDIR(s.st_mode)) return -120;
    Snapshot* found = nullptr;
    for (auto& snap : gSnapshots)
        if (snap->path == path) found = snap.get();
    if (found && found->device == s.st_dev && found->inode == s.st_ino &&
        SameTime(found->mtime, s.st_mtim) && SameTime(found->ctime, s.st_ctim) && !found->racy) {
        found->lastUse = ++gUseCounter;
        *out = found;
        return 0;
    }
    int64_t start = NowNanoseconds();
    std::vector<Entry> entries;
    int32_t error = ReadFolder(path, &entries, nullptr);
    if (error != 0) return error;
    if (!found) {
        if (gSnapshots.size() >= kSnapshots) {
            auto oldest = std::min_element(gSnapshots.begin(), gSnapshots.end(),
                                           [](const auto& a, const auto& b) {
                                               return a->lastUse < b->lastUse;
                                           });
            gSnapshots.erase(oldest);
        }
        gSnapshots.push_back(std::make_unique<Snapshot>());
        found = gSnapshots.back().get();
        found->path = path;
    }
    found->device = s.st_dev;
    found->inode = s.st_ino;
    found->mtime = s.st_mtim;
    found->ctime = s.st_ctim;
    found->racy = start - std::max(Nanoseconds(s.st_mtim), Nanoseconds(s.st_ctim)) <
                  kRacyNanoseconds;
    found->entries = std::move(entries);
    found->lastUse = ++gUseCounter;
    *out = found;
    return 0;
}

}  // namespace

int32_t SysListingCount(const SysFileSpec& folder, uint32_t* count) {
    *count = 0;
    char path[kSysPathMax];
    int32_t error = SysSpecPath(folder, path, sizeof path);
    if (error != 0) return error;
    std::lock_guard<std::mutex> hold(gMutex);
    Snapshot* snap;
    error = SnapshotOf(path, &snap);
    if (error != 0) return error;
    *count = uint32_t(snap->entries.size());
    return 0;
}

uint32_t SysListingCountPath(const char* folderPath) {
    {
        std::lock_guard<std::mutex> hold(gMutex);
        for (auto& snap : gSnapshots) {
            if (snap->path != folderPath) continue;
            Snapshot* fresh;
            if (SnapshotOf(folderPath, &fresh) != 0) return 0;
            return uint32_t(fresh->entries.size());
        }
    }
    // Counting a folder nobody lists keeps no snapshot of it.
    uint32_t count = 0;
    if (ReadFolder(folderPath, nullptr, &count) != 0) return 0;
    return count;
}

int32_t SysListingItem(const SysFileSpec& folder, uint32_t index, SysFileSpec* item,
                       uint8_t* macName, size_t* length, SysFileStat* st) {
    char path[kSysPathMax];
    int32_t error = SysSpecPath(folder, path, sizeof path);
    if (error != 0) return error;
    SysFileSpec result;
    bool sidecar;
    {
        std::lock_guard<std::mutex> hold(gMutex);
        Snapshot* snap;
        error = SnapshotOf(path, &snap);
        if (error != 0) return error;
        if (index >= snap->entries.size()) return -43;
        const Entry& e = snap->entries[index];
        std::memset(&result, 0, sizeof result);
        result.volume = folder.volume;
        std::memcpy(result.folder, path, std::strlen(path) + 1);
        std::memcpy(result.name, e.disk.c_str(), e.disk.size() + 1);
        if (macName) {
            std::memcpy(macName, e.mac.data(), e.mac.size());
            macName[e.mac.size()] = 0;
            if (length) *length = e.mac.size();
        }
        sidecar = e.sidecar;
    }
    if (st) {
        char absolute[kSysPathMax];
        if (!SysJoinPath(result.folder, result.name, absolute, sizeof absolute)) return -37;
        error = SysFileDescribeAt(AT_FDCWD, absolute, absolute, result.volume, sidecar ? 1 : 0,
                                  false, true, st);
        if (error != 0) return error;
    }
    *item = result;
    return 0;
}

int32_t SysListingFindFolded(const char* folderPath, const uint8_t* macName, size_t length,
                             char* diskName) {
    std::lock_guard<std::mutex> hold(gMutex);
    Snapshot* snap;
    int32_t error = SnapshotOf(folderPath, &snap);
    if (error != 0) return error;
    for (const Entry& e : snap->entries) {
        if (SysNameEqualFolded(reinterpret_cast<const uint8_t*>(e.mac.data()), e.mac.size(),
                               macName, length)) {
            std::memcpy(diskName, e.disk.c_str(), e.disk.size() + 1);
            return 0;
        }
    }
    return -43;
}

bool SysListingHasFolded(const char* folderPath, const uint8_t* macName, size_t length,
                         const char* skip) {
    std::lock_guard<std::mutex> hold(gMutex);
    Snapshot* snap;
    if (SnapshotOf(folderPath, &snap) != 0) return false;
    for (const Entry& e : snap->entries) {
        if (skip && e.disk == skip) continue;
        if (SysNameEqualFolded(reinterpret_cast<const uint8_t*>(e.mac.data()), e.mac.size(),
                               macName, length))
            return true;
    }
    return false;
}

void SysListingForget(const char* folderPath) {
    std::lock_guard<std::mutex> hold(gMutex);
    for (auto it = gSnapshots.begin(); it != gSnapshots.end(); ++it) {
        if ((*it)->path == folderPath) {
            gSnapshots.erase(it);
            return;
        }
    }
}

void SysListingForgetAll() {
    std::lock_guard<std::mutex> hold(gMutex);
    gSnapshots.clear();
}
