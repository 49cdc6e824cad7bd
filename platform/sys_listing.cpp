// Folder snapshots: read once, sorted on the Mac Roman names, kept while the
// folder's identity and change times stay the same.
//
// A snapshot keeps its folder open. A walk (each item asked for right after the
// one before it) checks the folder with one fstat and describes each item with
// one statx relative to it; any other call looks the folder's path up again.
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
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sys_file_internal.h"

namespace {

// Folder times come from a coarse clock: a snapshot read within this long of
// the folder's last change might have missed a second change in the same tick,
// so it is read again once that window has passed.
constexpr int64_t kRacyNanoseconds = 20 * 1000 * 1000;
constexpr size_t kSnapshots = 8;
constexpr size_t kReadBytes = 32 * 1024;

// A listed item; its names live in the snapshot's name store.
struct Entry {
    size_t mac;   // offset of the Mac Roman name
    size_t disk;  // offset of the on-disk name, NUL-terminated
    uint8_t macLength;
    uint8_t diskLength;
    bool sidecar;
};

// The names an item's sidecar would carry after its "._".
struct NameRef {
    size_t at;
    uint8_t length;
};

struct Names {
    std::string store;
    std::vector<Entry> entries;
    // Links that lead nowhere (Mac Roman and on-disk names): not listed, but their names
    // are taken.
    std::vector<std::pair<std::string, std::string>> dangling;

    std::string_view Mac(const Entry& e) const { return {store.data() + e.mac, e.macLength}; }
    const char* Disk(const Entry& e) const { return store.data() + e.disk; }
};

// The open folder behind a snapshot; an item is described through it after the
// snapshot's lock is let go, so it lives as long as its last user.
struct FolderHandle {
    int fd;
    explicit FolderHandle(int descriptor) : fd(descriptor) {}
    ~FolderHandle() { close(fd); }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
};

struct Snapshot {
    std::string path;
    std::shared_ptr<FolderHandle> folder;
    dev_t device;
    ino_t inode;
    timespec mtime;
    timespec ctime;
    bool racy;
    uint32_t nextIndex;  // the item after the one asked for last
    uint64_t lastUse;
    Names names;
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

// The folder's entries as getdents gives them, one buffer at a time; a read
// error ends them, as it ends readdir.
template <typename Each>
void ForEachName(int fd, Each each) {
    std::unique_ptr<uint64_t[]> buffer(new uint64_t[kReadBytes / sizeof(uint64_t)]);
    char* bytes = reinterpret_cast<char*>(buffer.get());
    for (;;) {
        ssize_t n = getdents64(fd, bytes, kReadBytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        for (ssize_t at = 0; at < n;) {
            const dirent64* d = reinterpret_cast<const dirent64*>(bytes + at);
            at += d->d_reclen;
            const char* name = d->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            each(name, d->d_type);
        }
    }
}

// True when a name of that type is listed (a link must lead somewhere); its Mac
// Roman form into mac. *dangling (when given) tells a link that leads nowhere.
bool Listable(int fd, const char* name, unsigned char type, uint8_t* mac, size_t* macLength,
              bool* dangling = nullptr) {
    if (dangling) *dangling = false;
    if (SysNameFromDisk(name, std::strlen(name), mac, macLength) != 0) return false;
    if (type == DT_LNK || type == DT_UNKNOWN) {
        struct stat s;
        if (fstatat(fd, name, &s, 0) != 0) {
            if (dangling) *dangling = fstatat(fd, name, &s, AT_SYMLINK_NOFOLLOW) == 0;
            return false;
        }
    }
    return true;
}

// Reads the listable items of an open folder, sorted.
void ReadFolder(int fd, Names* out) {
    out->store.clear();
    out->entries.clear();
    out->dangling.clear();
    std::string sidecarStore;
    std::vector<NameRef> sidecars;
    ForEachName(fd, [&](const char* name, unsigned char type) {
        if (IsSidecar(name)) {
            size_t n = std::strlen(name + 2);
            if (n > kSysNameMaxBytes) return;  // no listed item has so long a name
            sidecars.push_back({sidecarStore.size(), uint8_t(n)});
            sidecarStore.append(name + 2, n);
            return;
        }
        uint8_t mac[256];
        size_t macLength;
        bool dangling;
        if (!Listable(fd, name, type, mac, &macLength, &dangling)) {
            if (dangling)
                out->dangling.emplace_back(
                    std::string(reinterpret_cast<const char*>(mac), macLength), name);
            return;
        }
        size_t diskLength = std::strlen(name);
        Entry e;
        e.mac = out->store.size();
        e.macLength = uint8_t(macLength);
        out->store.append(reinterpret_cast<const char*>(mac), macLength);
        e.disk = out->store.size();
        e.diskLength = uint8_t(diskLength);
        out->store.append(name, diskLength + 1);
        e.sidecar = false;
        out->entries.push_back(e);
    });
    if (!sidecars.empty()) {
        auto view = [&](const NameRef& r) {
            return std::string_view(sidecarStore.data() + r.at, r.length);
        };
        std::sort(sidecars.begin(), sidecars.end(),
                  [&](const NameRef& a, const NameRef& b) { return view(a) < view(b); });
        for (Entry& e : out->entries) {
            std::string_view disk(out->Disk(e), e.diskLength);
            auto at = std::lower_bound(
                sidecars.begin(), sidecars.end(), disk,
                [&](const NameRef& r, std::string_view key) { return view(r) < key; });
            e.sidecar = at != sidecars.end() && view(*at) == disk;
        }
    }
    std::sort(out->entries.begin(), out->entries.end(),
              [&](const Entry& a, const Entry& b) { return out->Mac(a) < out->Mac(b); });
    // The names again in listing order, so that a walk reads them in sequence.
    std::string sorted;
    sorted.reserve(out->store.size());
    for (Entry& e : out->entries) {
        size_t mac = sorted.size();
        sorted.append(out->store, e.mac, e.macLength);
        size_t disk = sorted.size();
        sorted.append(out->store, e.disk, e.diskLength + 1u);
        e.mac = mac;
        e.disk = disk;
    }
    out->store.swap(sorted);
}

// Counts the listable items of an open folder.
uint32_t CountFolder(int fd) {
    uint32_t n = 0;
    ForEachName(fd, [&](const char* name, unsigned char type) {
        uint8_t mac[256];
        size_t macLength;
        if (!IsSidecar(name) && Listable(fd, name, type, mac, &macLength)) ++n;
    });
    return n;
}

int OpenFolder(const char* path) { return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

bool SameTimes(const Snapshot& snap, const struct stat& s) {
    return snap.device == s.st_dev && snap.inode == s.st_ino && SameTime(snap.mtime, s.st_mtim) &&
           SameTime(snap.ctime, s.st_ctim);
}

void Drop(Snapshot* snap) {
    for (auto it = gSnapshots.begin(); it != gSnapshots.end(); ++it) {
        if (it->get() == snap) {
            gSnapshots.erase(it);
            return;
        }
    }
}

Snapshot* Find(const char* path) {
    for (auto& snap : gSnapshots)
        if (snap->path == path) return snap.get();
    return nullptr;
}

// The fresh snapshot of a folder, read again when it changed. Holds gMutex.
// walkIndex is the item a walk asks for: the step after the one it took last,
// or that one read again, only checks the folder held open (the fstat sees it
// changed, moved or deleted); anything else looks the path up again, so that
// another folder put in its place is seen. hold: keep the folder open for the walk.
int32_t SnapshotOf(const char* path, uint32_t walkIndex, bool hold, Snapshot** out) {
    Snapshot* found = Find(path);
    int fd = -1;
    struct stat s;
    if (found && !found->racy) {
        bool fresh;
        // The walk's next item, or the one it just took read again.
        bool step = walkIndex == found->nextIndex || walkIndex + 1 == found->nextIndex;
        if (found->folder && walkIndex != 0 && step) {
            fresh = fstat(found->folder->fd, &s) == 0 && s.st_nlink != 0 && SameTimes(*found, s);
        } else if (found->folder || !hold) {
            if (stat(path, &s) != 0) {
                int32_t error = SysFileLastError();
                Drop(found);
                return error;
            }
            fresh = SameTimes(*found, s);
        } else {
            fd = OpenFolder(path);
            if (fd < 0) {
                int32_t error = SysFileLastError();
                Drop(found);
                return error;
            }
            fresh = fstat(fd, &s) == 0 && SameTimes(*found, s);
            if (fresh) found->folder = std::make_shared<FolderHandle>(fd);
        }
        if (fresh) {
            found->lastUse = ++gUseCounter;
            *out = found;
            return 0;
        }
    }
    if (fd < 0) fd = OpenFolder(path);
    if (fd < 0) {
        int32_t error = SysFileLastError();
        if (found) Drop(found);
        return error;
    }
    auto folder = std::make_shared<FolderHandle>(fd);
    if (fstat(fd, &s) != 0) {
        int32_t error = SysFileLastError();
        if (found) Drop(found);
        return error;
    }
    int64_t start = NowNanoseconds();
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
    ReadFolder(fd, &found->names);
    // A walk under way goes on through the folder just read.
    if (hold || found->folder) {
        found->folder = std::move(folder);
    }
    found->device = s.st_dev;
    found->inode = s.st_ino;
    found->mtime = s.st_mtim;
    found->ctime = s.st_ctim;
    found->racy = start - std::max(Nanoseconds(s.st_mtim), Nanoseconds(s.st_ctim)) <
                  kRacyNanoseconds;
    found->nextIndex = 0;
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
    error = SnapshotOf(path, 0, false, &snap);
    if (error != 0) return error;
    *count = uint32_t(snap->names.entries.size());
    return 0;
}

uint32_t SysListingCountPath(const char* folderPath) {
    {
        std::lock_guard<std::mutex> hold(gMutex);
        if (Find(folderPath)) {
            Snapshot* fresh;
            if (SnapshotOf(folderPath, 0, false, &fresh) != 0) return 0;
            return uint32_t(fresh->names.entries.size());
        }
    }
    // Counting a folder nobody lists keeps no snapshot of it.
    int fd = OpenFolder(folderPath);
    if (fd < 0) return 0;
    uint32_t count = CountFolder(fd);
    close(fd);
    return count;
}

int32_t SysListingItem(const SysFileSpec& folder, uint32_t index, SysFileSpec* item,
                       uint8_t* macName, size_t* length, SysFileStat* st) {
    char path[kSysPathMax];
    int32_t error = SysSpecPath(folder, path, sizeof path);
    if (error != 0) return error;
    size_t pathLength = std::strlen(path);
    char name[256];
    size_t nameLength;
    bool sidecar;
    std::shared_ptr<FolderHandle> held;
    {
        std::lock_guard<std::mutex> hold(gMutex);
        Snapshot* snap;
        error = SnapshotOf(path, index, true, &snap);
        if (error != 0) return error;
        const Names& names = snap->names;
        if (index >= names.entries.size()) {
            snap->folder.reset();  // the walk is over: keep no volume from being unmounted
            return -43;
        }
        snap->nextIndex = index + 1;
        const Entry& e = names.entries[index];
        nameLength = e.diskLength;
        std::memcpy(name, names.Disk(e), nameLength + 1);
        if (macName) {
            std::memcpy(macName, names.store.data() + e.mac, e.macLength);
            macName[e.macLength] = 0;
            if (length) *length = e.macLength;
        }
        sidecar = e.sidecar;
        if (st) held = snap->folder;
    }
    if (st) {
        char absolute[kSysPathMax];
        bool slash = !(pathLength > 0 && path[pathLength - 1] == '/');
        size_t at = pathLength + (slash ? 1 : 0);
        if (at + nameLength >= sizeof absolute) return -37;
        std::memcpy(absolute, path, pathLength);
        if (slash) absolute[pathLength] = '/';
        std::memcpy(absolute + at, name, nameLength + 1);
        error = held ? SysFileDescribeAt(held->fd, name, absolute, folder.volume, sidecar ? 1 : 0,
                                         false, true, st)
                     : SysFileDescribeAt(AT_FDCWD, absolute, absolute, folder.volume,
                                         sidecar ? 1 : 0, false, true, st);
        if (error != 0) return error;
    }
    item->volume = folder.volume;
    std::memcpy(item->folder, path, pathLength + 1);
    std::memcpy(item->name, name, nameLength + 1);
    return 0;
}

int32_t SysListingFindFolded(const char* folderPath, const uint8_t* macName, size_t length,
                             char* diskName) {
    std::lock_guard<std::mutex> hold(gMutex);
    Snapshot* snap;
    int32_t error = SnapshotOf(folderPath, 0, false, &snap);
    if (error != 0) return error;
    const Names& names = snap->names;
    for (const Entry& e : names.entries) {
        if (SysNameEqualFolded(reinterpret_cast<const uint8_t*>(names.store.data() + e.mac),
                               e.macLength, macName, length)) {
            std::memcpy(diskName, names.Disk(e), e.diskLength + 1u);
            return 0;
        }
    }
    return -43;
}

bool SysListingHasFolded(const char* folderPath, const uint8_t* macName, size_t length,
                         const char* skip) {
    std::lock_guard<std::mutex> hold(gMutex);
    Snapshot* snap;
    if (SnapshotOf(folderPath, 0, false, &snap) != 0) return false;
    const Names& names = snap->names;
    for (const Entry& e : names.entries) {
        if (skip && std::strcmp(names.Disk(e), skip) == 0) continue;
        if (SysNameEqualFolded(reinterpret_cast<const uint8_t*>(names.store.data() + e.mac),
                               e.macLength, macName, length))
            return true;
    }
    for (const auto& [mac, disk] : names.dangling) {
        if (skip && disk == skip) continue;
        if (SysNameEqualFolded(reinterpret_cast<const uint8_t*>(mac.data()), mac.size(), macName,
                               length))
            return true;
    }
    return false;
}

void SysListingForget(const char* folderPath) {
    std::lock_guard<std::mutex> hold(gMutex);
    if (Snapshot* snap = Find(folderPath)) Drop(snap);
}

void SysListingForgetAll() {
    std::lock_guard<std::mutex> hold(gMutex);
    gSnapshots.clear();
}
