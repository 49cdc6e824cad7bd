// Host volumes: the table of mounted volumes that paths find their volume in again.
//
// There is one real volume: the root folder "/", at index 1, under the name
// kSysRootVolumeName. Mount points below it are ordinary folders. The table sits
// behind SysVolumeTable so that tests can eject, remount and re-date volumes.
#pragma once
#include <cstdint>

// Name of the real volume (Mac Roman). A build may set its own.
#ifndef TESSERA_ROOT_VOLUME_NAME
#define TESSERA_ROOT_VOLUME_NAME "Disk"
#endif
constexpr const char kSysRootVolumeName[] = TESSERA_ROOT_VOLUME_NAME;
// Reference number of the real volume.
constexpr int16_t kSysRootVolumeRef = -1;

struct SysVolumeInfo {
    int16_t ref;        // reference number, never 0; changes when a volume is mounted again
    uint32_t created;   // creation date, local seconds since 1970
    bool readOnly;      // the volume refuses changes
    char name[64];      // Mac Roman, NUL-terminated
    char root[4096];    // absolute on-disk path of the root folder, no trailing "/" except for "/"
};

class SysVolumeTable {
public:
    virtual ~SysVolumeTable() = default;
    // The volume at index (from 1); false past the last one.
    virtual bool ByIndex(int32_t index, SysVolumeInfo* out) = 0;
    // The mounted volume with that reference number; false when there is none.
    virtual bool ByRef(int16_t ref, SysVolumeInfo* out) = 0;
};

// The table in use: the real one unless a test installed another.
SysVolumeTable* SysVolumes();
// Installs a table (tests); null puts the real one back. The caller keeps ownership.
void SysVolumesInstall(SysVolumeTable* table);

// Reads the real volume's creation date once and keeps it: the root's birth time
// where the file system records it, else the time of this first call. Later
// calls keep the first date. Called by the file tool's open.
void SysVolumesOpen();

// The volume by a case-insensitive (Mac Roman folding) name; false when none matches.
bool SysVolumeByName(const char* macName, uint32_t length, SysVolumeInfo* out);
// The volume whose root folder holds the absolute on-disk path (the deepest root
// that is a prefix of it, by whole components); false when none does.
bool SysVolumeOfPath(const char* absolute, SysVolumeInfo* out);
