/*
 * Finds the volume that a name or an absolute path belongs to by asking the current table, which
 * is the built-in one unless another is installed. Lookups count volumes from index 1 and stop at
 * the first index the table refuses. The built-in table knows one volume, the host's root, and
 * reads its details once, at SysVolumesOpen or the first lookup.
 */
#include "platform/sys_volume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstring>
#include <mutex>

#include "platform/sys_clock.h"
#include "platform/sys_file_internal.h"
#include "platform/sys_name.h"

namespace {

class RealVolumes final : public SysVolumeTable {
public:
    bool ByIndex(int32_t index, SysVolumeInfo* out) override {
        if (index != 1) return false;
        Fill(out);
        return true;
    }
    bool ByRef(int16_t ref, SysVolumeInfo* out) override {
        if (ref != kSysRootVolumeRef) return false;
        Fill(out);
        return true;
    }
    void Open() {
        // Each Fill passes through here, so simultaneous first lookups wait for one reading. The
        // values do not change afterwards, which lets Fill read them without the lock.
        std::lock_guard<std::mutex> hold(mutex_);
        if (opened_) return;
        struct statx sx;
        int64_t utc = 0;
        // The call can succeed without a birth time, so the mask is tested too. The clock's
        // present time is the next choice, then zero.
        if (statx(AT_FDCWD, "/", 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME) &&
            sx.stx_btime.tv_sec > 0) {
            utc = sx.stx_btime.tv_sec;
        } else if (!SysClockUTCSeconds(&utc)) {
            utc = 0;
        }
        created_ = SysFileLocalSeconds(utc);
        struct statvfs vfs;
        // When the query fails, the volume counts as writable.
        readOnly_ = statvfs("/", &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
        opened_ = true;
    }

private:
    void Fill(SysVolumeInfo* out) {
        // Only the fields and terminated strings: lookups run several times per file call,
        // so the 4 KiB record is not cleared first.
        Open();
        out->ref = kSysRootVolumeRef;
        out->created = created_;
        out->readOnly = readOnly_;
        std::strncpy(out->name, kSysRootVolumeName, sizeof out->name - 1);
        // strncpy adds no terminator when the name fills the space.
        out->name[sizeof out->name - 1] = 0;
        std::strcpy(out->root, "/");
    }

    std::mutex mutex_;
    bool opened_ = false;
    bool readOnly_ = false;
    uint32_t created_ = 0;
};

RealVolumes gRealVolumes;
SysVolumeTable* gVolumes = &gRealVolumes;

// True when root is path or a folder above it, by whole components.
bool RootHolds(const char* root, const char* path) {
    size_t n = std::strlen(root);
    // The general test below looks for a slash after the root, but this root already ends in one.
    if (n == 1 && root[0] == '/') return path[0] == '/';
    // The root "/vol" holds "/vol" and "/vol/a", but not "/volume", where the character after the
    // match is "u".
    return std::strncmp(root, path, n) == 0 && (path[n] == 0 || path[n] == '/');
}

}  // namespace

SysVolumeTable* SysVolumes() { return gVolumes; }

// Null brings the built-in table back. The table is not owned and must outlive its use here.
void SysVolumesInstall(SysVolumeTable* table) { gVolumes = table ? table : &gRealVolumes; }

void SysVolumesOpen() { gRealVolumes.Open(); }

bool SysVolumeByName(const char* macName, uint32_t length, SysVolumeInfo* out) {
    // A local record keeps out unchanged when no name matches.
    SysVolumeInfo info;
    for (int32_t i = 1; gVolumes->ByIndex(i, &info); ++i) {
        if (SysNameEqualFolded(reinterpret_cast<const uint8_t*>(info.name), std::strlen(info.name),
                               reinterpret_cast<const uint8_t*>(macName), length)) {
            *out = info;
            return true;
        }
    }
    return false;
}

bool SysVolumeOfPath(const char* absolute, SysVolumeInfo* out) {
    if (!absolute || absolute[0] != '/') return false;
    // The deepest root that holds the path; the record is filled once, for that volume.
    size_t best = 0;
    int32_t bestIndex = 0;
    for (int32_t i = 1; gVolumes->ByIndex(i, out); ++i) {
        size_t n = std::strlen(out->root);
        // With roots "/" and "/vol", the path "/vol/a" matches both and the length 4 beats 1.
        // Equal lengths keep the earlier volume.
        if (RootHolds(out->root, absolute) && (bestIndex == 0 || n > best)) {
            best = n;
            bestIndex = i;
        }
    }
    // The scan leaves a later volume's data in out, so the winner is fetched again; out may be
    // overwritten even when the result is false.
    return bestIndex != 0 && gVolumes->ByIndex(bestIndex, out);
}
