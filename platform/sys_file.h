// Host files: the file tool's items, descriptors and special folders on Linux.
//
// A SysFileSpec stands where the old system had its file specification: the
// volume, the absolute on-disk folder that holds the item and the item's on-disk
// name. Names cross into it only through the name boundary (sys_name.h).
//
// Results are the old system's codes, so that the file tool's one error table
// maps them: 0, or -33, -34, -36, -37, -41, -42, -43, -44, -47, -48, -53, -54,
// -120, -1302 (see SysFileErrnoToMac). Where the layer refuses something itself it
// returns the file tool's own code: -7201 bad name, -7202 no parent, -7205 not a
// file, -7209 locked, -7210 too large. The error table passes -7215..-7200 on as
// they are.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sys_name.h"
#include "platform/sys_volume.h"

constexpr size_t kSysPathMax = 4096;

struct SysFileSpec {
    int16_t volume;            // volume reference number (sys_volume.h)
    char folder[kSysPathMax];  // absolute on-disk folder holding the item; "" for a volume root
    char name[256];            // on-disk (UTF-8) name; for a volume root the volume's name in UTF-8
};

// A file's identity: never narrowed, two files never share one.
struct SysFileIdentity {
    uint64_t device;
    uint64_t inode;
};
inline bool operator==(const SysFileIdentity& a, const SysFileIdentity& b) {
    return a.device == b.device && a.inode == b.inode;
}

// What the layer knows of an item. Links are described by what they point to;
// `link` tells that the item itself is a symbolic link.
struct SysFileStat {
    SysFileIdentity identity;
    uint32_t id;             // 32-bit id of identity for this process (SysFileIdOf)
    bool folder;
    bool link;
    bool locked;             // the owner's write bit is clear
    bool readOnlyVolume;     // the file system is mounted read-only
    bool invisible;          // the sidecar's flag, else a name beginning "."
    bool hasFinderInfo;      // type and creator come from a sidecar
    uint32_t type;           // from the sidecar; 0 without one (the caller maps the name)
    uint32_t creator;
    uint64_t size;           // a file: bytes; a folder: the items its listing holds
    uint32_t created;        // local seconds since 1970: birth time, else modification time
    uint32_t modified;
};

// Layer life: open reads the volume date (SysVolumesOpen); close removes the
// private temporary folder and drops the listing snapshots. Ids stay.
void SysFileLayerOpen();
void SysFileLayerClose();

// errno -> old system code: ENOENT -43, EEXIST -48, EACCES/EPERM -54, EROFS -44,
// ENOTEMPTY/EBUSY -47, EISDIR -1302, ENOTDIR -120, ENAMETOOLONG -37, EMFILE/ENFILE
// -42, ENOMEM -41, ENOSPC -34, anything else -36.
int32_t SysFileErrnoToMac(int error);

// ---- Records -------------------------------------------------------------

// The root folder of a mounted volume. -35 when no volume has that reference number.
int32_t SysSpecRoot(int16_t volume, SysFileSpec* out);
inline bool SysSpecIsRoot(const SysFileSpec& spec) { return spec.folder[0] == 0; }
// Absolute on-disk path of the item (the volume root's folder for a root); -35
// when the volume is not mounted, -37 when it does not fit in capacity.
int32_t SysSpecPath(const SysFileSpec& spec, char* out, size_t capacity);
// The record of an absolute on-disk path, on the volume that holds it (the path
// is taken as it is: the item need not exist, and its names need not have a
// Mac Roman form; SysSpecMacName tells). "." and empty components are dropped.
// -37 for ".." components or a path too long, -35 when no volume holds it.
int32_t SysSpecFromPath(const char* absolute, SysFileSpec* out);
// The folder that holds the item. -7202 at a volume root.
int32_t SysSpecParent(const SysFileSpec& spec, SysFileSpec* out);
// A child of a folder by Mac Roman name: the exact name, else the first name in
// listing order that matches it case-insensitively. -43 when none exists, -120
// when folder is not a folder, -7201 for a name the boundary refuses. st, when
// given, receives the child's description as SysFileGetKind gives it.
int32_t SysSpecChild(const SysFileSpec& folder, const uint8_t* macName, size_t length,
                     SysFileSpec* out, SysFileStat* st);
// The record of a new name in a folder, without looking it up (for create).
// -7201 for a name the boundary refuses.
int32_t SysSpecMake(const SysFileSpec& folder, const uint8_t* macName, size_t length,
                    SysFileSpec* out);
// The item's Mac Roman name (for a root, the volume name). -7201 when it does not round-trip.
int32_t SysSpecMacName(const SysFileSpec& spec, uint8_t* out, size_t* length);

// ---- Identities --------------------------------------------------------------

// The 32-bit id of an identity, assigned at first sight and kept for the life of
// the process; absolute is the item's path, remembered for SysFileIdResolve.
// Id 2 always names a volume root, as the old system's root folder id did.
constexpr uint32_t kSysRootFolderId = 2;
uint32_t SysFileIdOf(const SysFileIdentity& identity, const char* absolute);
// The identity behind an id; false for an id never given out.
bool SysFileIdIdentity(uint32_t id, SysFileIdentity* out);
// The item with that id on that volume: the remembered path, checked to still
// have the identity. -43 when it is gone, -35 for a volume not mounted.
int32_t SysFileIdResolve(int16_t volume, uint32_t id, SysFileSpec* out);

// ---- Items -------------------------------------------------------------------

// Describes an item (following links). -43 when it does not exist.
int32_t SysFileGetInfo(const SysFileSpec& spec, SysFileStat* out);
// The cheap part of SysFileGetInfo: identity, id, kind, link, lock, times and a
// file's length; no sidecar is read and a folder's size is left 0. For path
// steps and identity checks.
int32_t SysFileGetKind(const SysFileSpec& spec, SysFileStat* out);
// Existence only (following links): 0 or -43.
int32_t SysFileExists(const SysFileSpec& spec);

// Whether a folder has room for a name: 0 when no entry holds it in any case, -48
// when one does. Links are not followed (one that leads nowhere holds its name).
// -7201 for a name the boundary refuses.
int32_t SysFileNameFree(const SysFileSpec& folder, const uint8_t* macName, size_t length);

// Creates an empty file (O_EXCL) or folder named by spec (from SysSpecMake).
// -7209 when the folder holding it is locked, -48 when an item of that name,
// in any case, exists.
int32_t SysFileCreate(const SysFileSpec& spec, bool folder);
// Deletes a file, an empty folder or a link (never a link's target), with its
// sidecar. -7209 when the item or the folder holding it is locked; -47 for a
// folder that is not empty.
int32_t SysFileDelete(const SysFileSpec& spec);
// Renames an item within its folder, moving its sidecar; out (may be spec) then
// names it. Never replaces: -48 when another item has the new name in any case
// (a case variant of the item's own name is allowed). -7209 when the item or its
// folder is locked; -7201 when the new name has no room for the item's sidecar.
int32_t SysFileRename(const SysFileSpec& spec, const uint8_t* macName, size_t length,
                      SysFileSpec* out);
// Sets or clears the lock (the owner's write bit; other bits stay).
int32_t SysFileSetLocked(const SysFileSpec& spec, bool locked);
// Stores type, creator and the invisible flag. A sidecar is written only when
// they differ from the defaults (mappedType/mappedCreator, which the caller takes
// from the type mapping, and a name beginning "."), else removed. -7201 when a
// sidecar is needed but the name (254 bytes or more) has no room for "._";
// -7209 when the folder holding it is locked. Folders keep type and creator 0.
int32_t SysFileSetFinderInfo(const SysFileSpec& spec, uint32_t type, uint32_t creator,
                             bool invisible, uint32_t mappedType, uint32_t mappedCreator);

// ---- Descriptors -------------------------------------------------------------

// Opens a file for reading, or reading and writing. *fd, *identity and *size are
// set on success. -7205 for a folder (or anything but a data file), -7210 for a
// file of 4 GiB or more, -7209 when writing is asked of a locked file or volume.
int32_t SysFileOpen(const SysFileSpec& spec, bool writable, int* fd, SysFileIdentity* identity,
                    uint64_t* size);
// pread/pwrite of count bytes at offset; *done receives the bytes moved (short
// only at the end of file or on error).
int32_t SysFileRead(int fd, uint64_t offset, void* buffer, uint32_t count, uint32_t* done);
int32_t SysFileWrite(int fd, uint64_t offset, const void* buffer, uint32_t count,
                     uint32_t* done);
// Sets the length; reserve asks for space from the current length up to size
// without changing the length (fallocate KEEP_SIZE; where the file system
// cannot, it does nothing; a size not above the length does nothing).
int32_t SysFileSetSize(int fd, uint64_t size);
int32_t SysFileReserve(int fd, uint64_t size);
// fdatasync.
int32_t SysFileFlush(int fd);
// Closes the descriptor. It is gone whatever the result (an error only reports
// that earlier writes may be lost).
int32_t SysFileClose(int fd);
// Identity and length of an open descriptor.
int32_t SysFileStatFd(int fd, SysFileIdentity* identity, uint64_t* size);

// ---- Special folders ---------------------------------------------------------

// -7, -4, -3: the preferences folder, $XDG_CONFIG_HOME else ~/.config, created
// when missing; -6: the XDG documents folder, else $HOME; -5: a private 0700
// folder made once per open and removed with its content at close; -2: the
// folder of the running program. -43 for another selector or a folder that
// cannot be found.
int32_t SysSpecialFolderPath(int32_t selector, char* out, size_t capacity);
int32_t SysSpecialFolder(int32_t selector, SysFileSpec* out);
// The value the user's folder settings ("user-dirs.dirs": lines of KEY="value", "$HOME" at
// the start of a value standing for home) give a key, or "" when they name none. The first
// line that sets the key decides. Only kSysUserDirsMaxBytes of the file are read.
constexpr size_t kSysUserDirsMaxBytes = 64u << 10;
std::string SysUserDirsValue(const char* text, size_t size, const char* key,
                             const std::string& home);
