// AppleDouble sidecars: "._name" beside an item holds what Linux files lack,
// the Finder information (type, creator, flags; entry 9) and a resource fork
// (entry 2). The reader takes the bytes as outside data and checks every bound.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sys_file.h"

constexpr uint32_t kSysAppleDoubleMagic = 0x00051607;
constexpr uint32_t kSysAppleDoubleVersion = 0x00020000;
constexpr uint32_t kSysEntryResourceFork = 2;
constexpr uint32_t kSysEntryFinderInfo = 9;
constexpr uint16_t kSysFinderInvisible = 0x4000;
// Sidecars larger than this are not read (a resource fork stays below 16 MiB).
constexpr size_t kSysSidecarMaxBytes = 32u << 20;

// Finds entry id in AppleDouble bytes; false when the header is bad, the entry
// is absent or it reaches past size.
bool SysSidecarFindEntry(const uint8_t* bytes, size_t size, uint32_t id, uint32_t* offset,
                         uint32_t* length);

struct SysFinderInfo {
    uint32_t type;
    uint32_t creator;
    uint16_t flags;  // Finder flags; kSysFinderInvisible among them
};
// The Finder information entry, read as a file's (type, creator, flags at 8) or
// a folder's (flags at 8 after the window rectangle; type and creator 0). False
// when there is none or it is shorter than 32 bytes.
bool SysSidecarParseFinderInfo(const uint8_t* bytes, size_t size, bool folder,
                               SysFinderInfo* out);
// Sidecar bytes holding the given entries in order (id, bytes).
struct SysSidecarEntry {
    uint32_t id;
    std::vector<uint8_t> bytes;
};
std::vector<uint8_t> SysSidecarBuild(const std::vector<SysSidecarEntry>& entries);
// All entries of sidecar bytes; false when the header or an entry is bad.
bool SysSidecarEntries(const uint8_t* bytes, size_t size, std::vector<SysSidecarEntry>* out);
// The 32-byte Finder information entry of a file or folder.
std::vector<uint8_t> SysSidecarFinderInfoBytes(const SysFinderInfo& info, bool folder);

// The sidecar's name for an item's on-disk name, "._" + name, into out (256 bytes); false
// for an empty name or one with no room for the prefix.
bool SysSidecarName(const char* name, char* out);

// The sidecar path of a host path ("dir/name" -> "dir/._name"). False for a path
// without a last component or whose name has no room for the prefix.
bool SysSidecarPathOf(const char* hostPath, char* out, size_t capacity);
// Reads an item's sidecar whole. -43 when there is none; -7210 when it is
// larger than kSysSidecarMaxBytes.
int32_t SysSidecarRead(const SysFileSpec& item, std::vector<uint8_t>* bytes);
// The bytes of the item's resource fork (entry 2 of its sidecar). -43 when the
// item has no sidecar or the sidecar no such entry; -185 when the sidecar is damaged.
int32_t SysSidecarResourceFork(const SysFileSpec& item, std::vector<uint8_t>* out);
// Copies the sidecar of one item to another (nothing when from has none; a
// sidecar already at to is replaced).
int32_t SysSidecarCopy(const SysFileSpec& from, const SysFileSpec& to);
