/* Tessera file tool: paths and path ids, file objects, real files, file type mappings.
 *
 * Every call that names a file or folder takes a base and a relative FT_PathID. An id is
 * 0 (the current path, or "no change" as a relative id), a registered FT_Path, -1 (the
 * parent), -7 to -2 (special folders), 1 to 100 (volume roots) or the address of a
 * NUL-terminated path string such as "Games/level.dat" or "/Disk/Games". Names inside
 * path strings are escaped: NUL, TAB, LF, CR, '%', '/', ':' and '\' travel as %XX. */
#ifndef TESSERA_FILE_H
#define TESSERA_FILE_H

#include <stddef.h>
#include <stdint.h>

#include "tessera/core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------
 * Codes and basic types
 * ------------------------------------------------------------------------- */

enum {
    kFTErrIO = -7200,            /* input or output failure */
    kFTErrBadName = -7201,
    kFTErrBadPath = -7202,       /* bad path or no parent */
    kFTErrNotFound = -7203,
    kFTErrExists = -7204,
    kFTErrNotFile = -7205,
    kFTErrNotChunkFile = -7206,
    kFTErrBusy = -7208,
    kFTErrLocked = -7209,        /* locked or no permission */
    kFTErrPosition = -7210,      /* position or end of file */
    kFTErrFolderFull = -7211,
    kFTErrVolumeGone = -7212,
    kFTErrTooManyOpen = -7213,
    kFTErrVirtualRoot = -7214,   /* not possible on the root of an in-memory volume */
    kFTErrDamagedResource = -7215
};

#ifndef TESSERA_OSTYPE_DEFINED
#define TESSERA_OSTYPE_DEFINED
typedef uint32_t OSType;
#endif

/* Pointer-sized: it may carry the address of a path string or a registered path. */
typedef intptr_t FT_PathID;

/* Special ids. */
enum {
    kFTPathCurrent = 0,
    kFTPathParent = -1,
    kFTPathApplication = -2,
    kFTPathPreferences = -3,
    kFTPathClassicPreferences = -4,
    kFTPathTemporary = -5,
    kFTPathDocuments = -6,
    kFTPathLocalPreferences = -7,
    kFTPathFirstVolume = 1,
    kFTPathLastVolume = 100
};

/* A registered path: the handle of a relocatable buffer; pass it as (FT_PathID)path. */
typedef struct FT_PathRecord** FT_Path;

/* An open file object; shared by everyone who opens the same file. */
typedef struct FT_FileRecord* FT_File;

/* Where a file or folder lives on the host: the stand-in for the system's file
 * specification. vRefNum is the volume reference number; parent is the absolute on-disk
 * folder that holds the item and name its on-disk name, both UTF-8. A volume root has an
 * empty parent and the volume's name. */
#define kFTHostPathMax 4096
typedef struct FSSpec {
    int16_t vRefNum;
    char parent[kFTHostPathMax];
    char name[256];
} FSSpec;

/* The description of one item. Names are escaped and NUL-terminated. */
typedef struct FT_FileInfo {
    char name[256];
    uint8_t exists;
    uint8_t writable;
    uint8_t folder;
    uint8_t invisible;
    uint8_t chunkFile;
    uint32_t size;      /* file: length; folder: items; chunk file: directory slots */
    uint32_t created;   /* local seconds since 1970 */
    uint32_t modified;
    OSType type;
    OSType creator;
} FT_FileInfo;

/* ---------------------------------------------------------------------------
 * Tool life cycle
 * ------------------------------------------------------------------------- */

TS_API TSError FT_Open(void);
TS_API void FT_Close(void);
TS_API uint8_t FT_IsOpen(void);
TS_API void FT_Idle(void);

/* ---------------------------------------------------------------------------
 * Paths
 * ------------------------------------------------------------------------- */

TS_API TSError FT_PathCreate(FT_PathID base, FT_PathID rel, FT_Path* out);
TS_API TSError FT_PathCurrent(FT_PathID base, FT_PathID rel);
TS_API void FT_PathDispose(FT_Path path);
/* Fails with -7201 and "" rather than cutting a path that does not fit. */
TS_API TSError FT_PathToString(FT_PathID base, FT_PathID rel, char* out, int32_t capacity);
TS_API TSError FT_PathCreateFromMacFSSpec(const FSSpec* spec, FT_Path* out, char name[256]);
TS_API TSError FT_PathCreateFromMacFolder(const FSSpec* spec, FT_Path* out);
TS_API TSError FT_PathToMacFSSpec(FT_PathID base, FT_PathID rel, FSSpec* out);

/* ---------------------------------------------------------------------------
 * File objects and items
 * ------------------------------------------------------------------------- */

TS_API TSError FT_FileOpen(FT_PathID base, FT_PathID rel, uint8_t writable, FT_File* out);
TS_API TSError FT_FileClose(FT_File file);
TS_API TSError FT_FileRead(FT_File file, uint32_t count, void* buffer);
TS_API TSError FT_FileWrite(FT_File file, uint32_t count, const void* buffer);
TS_API TSError FT_FileGetEOF(FT_File file, uint32_t* eof);
TS_API TSError FT_FileSetEOF(FT_File file, uint32_t eof);
TS_API TSError FT_FileGetMark(FT_File file, uint32_t* mark);
TS_API TSError FT_FileSetMark(FT_File file, uint32_t mark);
TS_API TSError FT_FileFlush(FT_File file);

TS_API TSError FT_FileGetFlags(FT_PathID base, FT_PathID rel, FT_FileInfo* info,
                               uint8_t detectChunkFiles);
TS_API TSError FT_FileSetFlags(FT_PathID base, FT_PathID rel, const FT_FileInfo* info);
TS_API TSError FT_FileCreate(FT_PathID folder, const FT_FileInfo* request);
TS_API TSError FT_FileDelete(FT_PathID base, FT_PathID rel);
TS_API TSError FT_FileIndex(FT_PathID folder, uint32_t index, FT_FileInfo* info,
                            uint8_t detectChunkFiles);
TS_API TSError FT_FileUniqueName(FT_PathID folder, const char* prefix, const char* suffix,
                                 char out[256]);

/* ---------------------------------------------------------------------------
 * Resources, whole-file load and save, tree walks and copies
 * ------------------------------------------------------------------------- */

/* Called for every item of a walk. folder is the escaped path, relative to root, of the
 * folder holding the item ("" or ending in "/"); info->name is the item's escaped name.
 * percent runs from 0 to 100; depth is 0 for the root, 1 for the items directly in it.
 * Any result but 0 ends the walk; -7203 ends only the walk of the item's folder and of
 * that folder's parent. */
typedef TSError (*FT_IterateProc)(FT_PathID root, const char* folder, FT_FileInfo* info,
                                  uint32_t percent, uint32_t depth, uintptr_t refcon);

/* Walk options. */
#define FT_ITERATE_RECURSIVE 1u
#define FT_ITERATE_POSTORDER 2u /* a folder's items before the folder, last item first */
#define FT_ITERATE_NOCHUNKS 4u  /* chunk files are plain files, volume roots not entered */

/* The reference number of the application's resource file ("<program>.rsrc" or the
 * program's sidecar), else the current resource file. */
TS_API int16_t FT_GetResFile(void);
/* Resource (type, id) of that resource file alone into a new buffer: -7203 missing,
 * -7004 larger than maxSize or out of memory, -7215 damaged. *out is 0 on failure. */
TS_API TSError FT_ResourceLoad(int16_t resFile, int16_t id, uint32_t ignored, OSType type,
                               uint32_t maxSize, uint8_t tempMem, Indirect* out);
TS_API TSError FT_ResourceLoadByName(int16_t resFile, const char* name, uint32_t ignored,
                                     OSType type, uint32_t maxSize, uint8_t tempMem,
                                     Indirect* out);
/* The whole file into a new buffer, read from its start; a mark others hold is kept. */
TS_API TSError FT_FileLoad(FT_PathID base, FT_PathID rel, uint32_t maxSize, uint8_t tempMem,
                           Indirect* out);
/* name: a path string (its part before the last "/" names an existing folder relative to
 * folder, -7202 otherwise) or a registered path to an existing file; other ids: -7001.
 * Without replace an existing item gives -7204. A type or creator of 0 comes from the
 * mapping of the name; data that holds a chunk file is saved as one. */
TS_API TSError FT_FileSave(FT_PathID folder, FT_PathID name, uint8_t replace, OSType type,
                           OSType creator, Indirect data);
/* Adds data at the end of the file, creating it when missing. */
TS_API TSError FT_FileAppend(FT_PathID folder, FT_PathID name, OSType type, OSType creator,
                             Indirect data);
/* Walks root (and, with FT_ITERATE_RECURSIVE, everything below it; symbolic links to
 * folders are reported but never entered). The current path is the same afterwards. */
TS_API TSError FT_FileIterate(FT_PathID root, FT_IterateProc proc, uintptr_t refcon,
                              uint32_t options);
/* Copies each reported item into the folder that refcon names (an FT_PathID). The root
 * itself becomes an item of its name (an empty folder for a folder) in that folder; the
 * items below it land relative to that folder itself. A copy into the tree being walked
 * is refused (-7001). */
TS_API TSError FT_FileCopyIterator(FT_PathID root, const char* folder, FT_FileInfo* info,
                                   uint32_t percent, uint32_t depth, uintptr_t destination);

/* ---------------------------------------------------------------------------
 * Chunk files, buffer files and in-memory volumes
 * ------------------------------------------------------------------------- */

/* A buffer opened as a file: one file object per buffer, shared by every open. The buffer
 * stays the caller's and cannot be deallocated while the object is open. */
TS_API TSError FT_VirtualFileOpen(Indirect data, uint8_t writable, FT_File* out);
/* Mounts a buffer that holds a chunk file (an empty one is formatted first) as an in-memory
 * volume: the path is its root. Dispose it with FT_PathDispose. */
TS_API TSError FT_VirtualPathMount(Indirect data, uint8_t writable, FT_Path* out);

/* ---------------------------------------------------------------------------
 * File type mappings
 * ------------------------------------------------------------------------- */

/* Looks up by type. suffix, when not null, holds 5 bytes and receives the row's suffix
 * ("" when it has none); a type no row has gives the default row '????'/'????'. */
TS_API void FT_FileGetMapping(OSType type, char* suffix, OSType* creator);
/* Looks up by the suffix of name (a whole name or a bare suffix such as "txt"). */
TS_API void FT_FileGetMappingFromSuffix(const char* name, OSType* type, OSType* creator);
/* Puts a row in front of the table: -7004 out of memory, -7002 table locked or tool closed. */
TS_API TSError FT_FileAddMapping(OSType type, const char* suffix, OSType creator,
                                 uint8_t preferred);

/* ---------------------------------------------------------------------------
 * File pickers
 * ------------------------------------------------------------------------- */

/* Each picker gives back a new registered folder path in *folder (dispose it with
 * FT_PathDispose) and a NUL-terminated escaped name (room for 256 bytes) to join to it;
 * the name is empty when the path designates the chosen folder itself. -7007 when the
 * user cancels or the input ends; on any failure *folder is 0, the name "" and
 * *replacing 0.
 *
 * The dialogs are the desktop's (-7003 without a display or dialog program). An open
 * dialog gives the folder that holds the chosen item, also for a folder; type, when not
 * 0, shows only names with the suffixes the type mapping gives it. A save dialog gives
 * the chosen folder and the typed name; *replacing tells that the user agreed to
 * replace an existing item. name may be null for the open pickers. */
TS_API TSError FT_FileOpenPicker(const char* prompt, uint8_t folder, OSType type,
                                 FT_Path* folderOut, char* name);
TS_API TSError FT_FileSavePicker(const char* prompt, const char* defaultName,
                                 uint8_t* replacing, FT_Path* folderOut, char* name);

/* The same conversation on standard output and standard input, for terminals. Answers
 * are on-disk paths, absolute or relative to the current path; idle procedures run while
 * the user types. A folder pick gives the folder itself and an empty name. Saving asks
 * before replacing an existing item; the default name and type are not used. */
TS_API TSError FT_FileOpenConsole(const char* prompt, uint8_t folder, OSType type,
                                  FT_Path* folderOut, char* name);
TS_API TSError FT_FileSaveConsole(const char* prompt, const char* defaultName,
                                  uint8_t* replacing, FT_Path* folderOut, char* name);

#ifdef __cplusplus
}
#endif

#endif /* TESSERA_FILE_H */
