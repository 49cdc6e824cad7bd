// Records and helpers shared by the file tool's own sources (paths, file objects, real files,
// and the chunk and buffer layers).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/sys_file.h"
#include "tessera/file.h"
#include "tessera/internal/file.h"

// The record a registered or temporary path holds, at the front of its buffer. After it come
// the parent folder (NUL-terminated), the on-disk name (NUL-terminated) and the chunk names
// (length-prefixed, ended by a zero byte): the host record's folder and name, as SysFileSpec
// has them (a volume root has an empty folder and the volume's name).
struct FT_PathRecord {
    FT_Path next;
    FT_File cachedChunkFile;
    FT_File container;
    uint32_t volumeDate;
    int16_t vRefNum;
    uint8_t hasSpec;        // 0 in a fresh record, which names nothing yet
    uint16_t parentLength;  // bytes of the parent folder, without its NUL
    uint16_t nameLength;    // bytes of the on-disk name, without its NUL
};

// An open file object. The first field is the list link.
struct FT_FileRecord {
    FT_File next;
    uint32_t eof;
    uint32_t mark;
    int32_t referenceCount;
    uint8_t writable;
    FT_HookTable hooks;
    int fd;                 // host descriptor of a real file; -1 when none
    int16_t volume;
    uint32_t fileId;        // the host's 32-bit id for (device, inode)
    uint64_t device;        // full identity: two files never share an object
    uint64_t inode;
    Indirect buffer;        // buffer files
    FT_File parent;         // chunks: the chunk file that holds them
    uint32_t entry;         // chunks: the entry in the parent's directory
    Indirect chunkHeader;   // set while open as a chunk file
    Indirect chunkDirectory;
};

namespace ftfile {

constexpr uint32_t kNameMax = 255;  // the limit of a name, escaped

inline FT_PathRecord* Rec(FT_Path path) { return reinterpret_cast<FT_PathRecord*>(*path); }
inline Indirect AsIndirect(FT_Path path) { return reinterpret_cast<Indirect>(path); }

// Views into a path's variable part.
const char* PathParent(FT_Path path);
const char* PathName(FT_Path path);
uint8_t* PathChunks(FT_Path path);
bool PathHasChunks(FT_Path path);
// The host record of the path's specification.
void PathGetSpec(FT_Path path, SysFileSpec* out);

// A new path record with no specification (-7004 when memory runs out).
FT_Path PathNew();
// A copy: next 0, no cached chunk file, one more reference on the container.
TSError PathCopy(FT_Path path, FT_Path* out);
// Frees a path that is not registered, giving back its references.
void PathFree(FT_Path path);
// Sets the specification; the chunk names are emptied and the container given up.
TSError PathSetSpec(FT_Path path, const SysFileSpec& spec, uint32_t volumeDate);
// Sets the specification with the date of the record's volume (-7212 when not mounted).
TSError PathSetPlace(FT_Path path, const SysFileSpec& spec);
// The host record of a public one (-7201 for fields without their NUL).
TSError SpecFromPublic(const FSSpec* spec, SysFileSpec* out);
// Host results, mapped through the error table.
inline TSError HostError(int32_t e) { return _FT_RemapError(e); }
// Moves the content of source into path, keeping path's list link; source is freed either way
// (-7004 leaves path as it was).
TSError PathTakeOver(FT_Path path, FT_Path source);
// Appends a chunk name where the list ends. *end, 0 before the first call, keeps that place
// from one call to the next, so that a string of many names is taken in linear time.
TSError PathAppendChunk(FT_Path path, const uint8_t* name, uint32_t* end);
// The chunk name at a position that _FT_PathWalk gave.
const uint8_t* PathChunkAt(FT_Path path, uint32_t position);

// The length a length-prefixed name takes once escaped.
uint32_t EscapedLength(const uint8_t* name);

// The registered paths and the current path, for the tool's open and close.
void PathDisposeAll();

// How an id is read: registered paths first, then the numbers, then strings. Values that no
// user-space address can take (below -7, or within the never-mapped first 64 KiB) are bad ids.
bool IdIsString(FT_PathID id);
bool IdIsBad(FT_PathID id);
// The pattern of every call that takes a base and a rel: a copy of the current path moved by
// base, then by rel. The caller disposes *out with _FT_PathDispose.
TSError PathResolve(FT_PathID base, FT_PathID rel, FT_Path* out);

// Where chunk files and buffer files plug in (file/chunk_glue.cpp; the item calls on chunk
// paths and volumes are in file/chunk_layer.h).
// A registered path to a real chunk file keeps it open, read-only, as its cached chunk file.
TSError ChunkOpenCached(FT_Path path, FT_File* out);
// Registered paths that keep this file open as their chunk file let it go.
void ReleaseCachedChunkFiles(FT_File file);
bool FileIsChunky(FT_Path path, uint32_t* count);
TSError ChunkLayerClose(FT_File file);
TSError BufferClose(FT_File file);

// The open file objects.
bool FileIsLive(FT_File file);
// A real item's description from its host record, as FT_FileGetFlags gives it without
// chunk-file detection; info and identity may be null.
TSError Describe(const SysFileSpec& spec, FT_FileInfo* info, FT_FileIdentity* identity);
// The index-th item of a real folder; hostResult receives the host's own result (-120 when
// the path names no folder).
TSError IndexItem(FT_Path path, uint32_t index, FT_FileInfo* info, FT_FileIdentity* identity,
                  uint8_t detect, int32_t* hostResult);
// The same from a description already read (macName length-prefixed, or null to convert).
TSError DescribeStat(const SysFileSpec& spec, const SysFileStat& st, const uint8_t* macName,
                     FT_FileInfo* info, FT_FileIdentity* identity);

}  // namespace ftfile
