/**
 * @file
 * Tessera file tool: paths and path ids, file objects over real files, buffers and chunk
 * files, whole-file load and save, tree walks and copies, resources, file type mappings and
 * file pickers.
 *
 * Every call that names a file or folder takes a base and a relative FT_PathID, resolved one
 * after the other. An id is 0 (as a base the current path, as a relative id "no change"), a
 * registered FT_Path, -1 (the parent), -7 to -2 (special folders), 1 to 100 (volume roots) or
 * the address of a NUL-terminated path string such as "Games/level.dat" (relative to the
 * base) or "/Disk/Games" (from a volume by name). Components are separated by "/"; there are
 * no "." or ".." components. Names inside path strings and FT_FileInfo records are escaped:
 * NUL, TAB, LF, CR, '%', '/', ':' and '\' travel as a percent sign and two upper-case
 * hexadecimal digits. The current path starts at the program's folder (kFTPathApplication);
 * FT_PathToString() gives the string form of any path ("Disk/Games/level.dat"); put a "/"
 * in front of it to pass it back as an id.
 *
 * Threads: the file tool belongs to the game's main thread. It takes no lock, and none of its
 * functions may be called from a callback context.
 */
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

/** The file tool's result codes, besides the core's (-7001 bad parameter, -7004 out of
 *  memory or over a size limit, -7007 cancelled). */
enum {
    kFTErrIO = -7200,              /**< input or output failure */
    kFTErrBadName = -7201,         /**< a name that cannot be used or does not fit */
    kFTErrBadPath = -7202,         /**< bad path, or no parent */
    kFTErrNotFound = -7203,        /**< no such item */
    kFTErrExists = -7204,          /**< the item already exists */
    kFTErrNotFile = -7205,         /**< a folder or chunk where a file was needed */
    kFTErrNotChunkFile = -7206,    /**< not a chunk file, or a damaged one */
    kFTErrBusy = -7208,            /**< the item is open or in use */
    kFTErrLocked = -7209,          /**< locked, or no permission */
    kFTErrPosition = -7210,        /**< a position or read past the end of file */
    kFTErrFolderFull = -7211,      /**< no room in the folder or volume */
    kFTErrVolumeGone = -7212,      /**< the volume is no longer there */
    kFTErrTooManyOpen = -7213,     /**< too many open files */
    kFTErrVirtualRoot = -7214,     /**< not possible on the root of an in-memory volume */
    kFTErrDamagedResource = -7215  /**< a damaged resource file */
};

#ifndef TESSERA_OSTYPE_DEFINED
#define TESSERA_OSTYPE_DEFINED
/** A four-character code such as 'TEXT': a file type or creator. */
typedef uint32_t OSType;
#endif

/** A path id (see the file's description). Pointer-sized: it may carry the address of a path
 *  string or a registered path. */
typedef intptr_t FT_PathID;

/** Special ids. */
enum {
    kFTPathCurrent = 0,             /**< the current path; as a relative id, no change */
    kFTPathParent = -1,             /**< the parent: the folder or chunk file that holds the item */
    kFTPathApplication = -2,        /**< the folder that holds the program */
    kFTPathPreferences = -3,        /**< the user's preferences folder ($XDG_CONFIG_HOME or ~/.config) */
    kFTPathClassicPreferences = -4, /**< the same folder as kFTPathPreferences */
    kFTPathTemporary = -5,          /**< a private temporary folder, removed when the tool closes */
    kFTPathDocuments = -6,          /**< the user's documents folder, else the home folder */
    kFTPathLocalPreferences = -7,   /**< the same folder as kFTPathPreferences */
    kFTPathFirstVolume = 1,         /**< the root of the first volume ("/") */
    kFTPathLastVolume = 100         /**< the highest volume index */
};

/** A registered path, held by the game until FT_PathDispose() or FT_Close(); pass it where an
 *  id is asked as (FT_PathID)path. */
typedef struct FT_PathRecord** FT_Path;

/** An open file object: a real file, a chunk of a chunk file, or a buffer file. Opening the
 *  same file again shares the object and adds a reference; FT_FileClose() gives one up. */
typedef struct FT_FileRecord* FT_File;

/** The maximum size of an FSSpec's parent folder, terminator included. */
#define kFTHostPathMax 4096
/** Where a file or folder lives on the host: the stand-in for the system's file
 *  specification. A volume root has an empty parent and the volume's name. */
typedef struct FSSpec {
    int16_t vRefNum;             /**< the volume reference number */
    char parent[kFTHostPathMax]; /**< the absolute on-disk folder that holds the item, UTF-8 */
    char name[256];              /**< the item's on-disk name, UTF-8 */
} FSSpec;

/** The description of one item, filled by FT_FileGetFlags() and FT_FileIndex() and read as a
 *  request by FT_FileCreate() and FT_FileSetFlags(). */
typedef struct FT_FileInfo {
    char name[256];     /**< escaped name, NUL-terminated */
    uint8_t exists;     /**< 1 when filled from an existing item */
    uint8_t writable;   /**< the item can be changed */
    uint8_t folder;     /**< a folder, or a chunk file treated as one */
    uint8_t invisible;  /**< hidden from listings a user sees */
    uint8_t chunkFile;  /**< a chunk file (reported only when detection was asked for) */
    uint32_t size;      /**< file: length in bytes; folder: items; chunk file: directory slots */
    uint32_t created;   /**< creation time, local seconds since 1970 */
    uint32_t modified;  /**< modification time, local seconds since 1970 */
    OSType type;        /**< file type (0 for folders) */
    OSType creator;     /**< creator (0 for folders) */
} FT_FileInfo;

/* ---------------------------------------------------------------------------
 * Tool life cycle
 * ------------------------------------------------------------------------- */

/** Opens the file tool (and the runtime, see PlatformOpen()); the current path starts at the
 *  program's folder. A call while open returns 0. The tool closes itself at PlatformClose().
 *  @return 0; PlatformOpen()'s error; -7004 when memory runs out; an error of the program's
 *          folder. On failure the tool is closed again. */
TS_API TSError FT_Open(void);
/** Closes the tool: disposes the current path and every registered path and closes every
 *  file object still open, whatever its references. */
TS_API void FT_Close(void);
/** True while the tool is open. */
TS_API uint8_t FT_IsOpen(void);
/** The tool's idle work: there is none. */
TS_API void FT_Idle(void);

/* ---------------------------------------------------------------------------
 * Paths
 * ------------------------------------------------------------------------- */

/** Resolves base from the current path, then rel from there, and registers the result.
 *  With base a special folder (-7 to -2) and rel 0 or "", *out is that id itself, unregistered.
 *  @param out receives the path (0 on failure); dispose it with FT_PathDispose()
 *  @return 0; -7004; -7201 for a bad name; -7202 for a path with no parent or a lost volume;
 *          -7203 for a component, volume or folder that does not exist. */
TS_API TSError FT_PathCreate(FT_PathID base, FT_PathID rel, FT_Path* out);
/** Moves the current path by base, then by rel (when the second step fails the first stays
 *  done).
 *  @return as FT_PathCreate(). */
TS_API TSError FT_PathCurrent(FT_PathID base, FT_PathID rel);
/** Disposes a registered path; any other value (0, special ids, strings) is ignored. */
TS_API void FT_PathDispose(FT_Path path);
/** Writes the string form of base and rel, such as "Disk/Games/level.dat": the volume name,
 *  then the escaped names down to the item, one "/" between them. With a "/" put in front it
 *  can be passed back as a path id. A rel that is a path string is appended unresolved.
 *  @param out      receives the string; "" on failure
 *  @param capacity out's size in bytes, terminator included
 *  @return 0; -7201 when the string does not fit (it is never cut); the errors of
 *          FT_PathCreate(). */
TS_API TSError FT_PathToString(FT_PathID base, FT_PathID rel, char* out, int32_t capacity);
/** Registers a path to the folder that holds spec's item and gives the item's escaped name.
 *  @param out  receives the folder path (0 on failure)
 *  @param name receives the escaped name (256 bytes; "" on failure)
 *  @return 0, or the errors of FT_PathCreate(). */
TS_API TSError FT_PathCreateFromMacFSSpec(const FSSpec* spec, FT_Path* out, char name[256]);
/** Registers a path to the folder that spec names.
 *  @return 0, or the errors of FT_PathCreate(). */
TS_API TSError FT_PathCreateFromMacFolder(const FSSpec* spec, FT_Path* out);
/** The host location of base and rel.
 *  @return 0; -7205 for a chunk (out then names its chunk file); the errors of
 *          FT_PathCreate(). */
TS_API TSError FT_PathToMacFSSpec(FT_PathID base, FT_PathID rel, FSSpec* out);

/* ---------------------------------------------------------------------------
 * File objects and items
 * ------------------------------------------------------------------------- */

/** Opens the file that base and rel name: a real file, a chunk inside a chunk file, or a file
 *  of an in-memory volume.
 *  @param writable open for writing too
 *  @param out      receives the file object with one reference (0 on failure)
 *  @return 0; the path errors of FT_PathCreate(); -7203 for a missing file; -7205 for a
 *          folder; -7209 for a locked file or no permission; -7213; -7214 for the root of an
 *          in-memory volume. */
TS_API TSError FT_FileOpen(FT_PathID base, FT_PathID rel, uint8_t writable, FT_File* out);
/** Gives up one reference; the last one closes the object.
 *  @return 0, or the error of the close (the object then stays open). */
TS_API TSError FT_FileClose(FT_File file);
/** Reads count bytes at the mark and advances it.
 *  @return 0; -7210 when fewer than count bytes remain (nothing is read); -7200. */
TS_API TSError FT_FileRead(FT_File file, uint32_t count, void* buffer);
/** Writes count bytes at the mark, advances it and extends the file when it passes the end.
 *  @return 0; -7209 for a file opened read-only; -7211 when the volume is full; -7200. */
TS_API TSError FT_FileWrite(FT_File file, uint32_t count, const void* buffer);
/** Gives the file's length in bytes. */
TS_API TSError FT_FileGetEOF(FT_File file, uint32_t* eof);
/** Sets the file's length; the mark stays within it.
 *  @return 0; -7209 for a file opened read-only; -7211; -7200. */
TS_API TSError FT_FileSetEOF(FT_File file, uint32_t eof);
/** Gives the current position. */
TS_API TSError FT_FileGetMark(FT_File file, uint32_t* mark);
/** Sets the current position.
 *  @return 0; -7210 when mark is beyond the end. */
TS_API TSError FT_FileSetMark(FT_File file, uint32_t mark);
/** Writes the file's buffered data through to its storage (a chunk flushes its chunk file).
 *  @return 0, or the system's error. */
TS_API TSError FT_FileFlush(FT_File file);

/** Describes the item that base and rel name.
 *  @param info             receives the description, or NULL for a pure existence test
 *  @param detectChunkFiles look into files to tell chunk files (chunkFile, folder, size)
 *  @return 0; -7203 when the item does not exist; the path errors of FT_PathCreate(). */
TS_API TSError FT_FileGetFlags(FT_PathID base, FT_PathID rel, FT_FileInfo* info,
                               uint8_t detectChunkFiles);
/** Renames the item to info's name and sets its writable and invisible flags, and for a file
 *  its type and creator (0: from the type mapping of the name).
 *  @return 0; -7201 for a bad name; -7203; -7204 when the new name is taken; -7209; -7214 for
 *          the root of an in-memory volume. */
TS_API TSError FT_FileSetFlags(FT_PathID base, FT_PathID rel, const FT_FileInfo* info);
/** Creates the item request describes (name, folder or file, writable, invisible, type,
 *  creator, size to preallocate, chunk file) in folder. Inside a chunk file it becomes a chunk.
 *  @return 0; -7201; -7203 for a missing folder; -7204 when the name is taken; -7209; -7211.
 *          A failed create leaves nothing behind. */
TS_API TSError FT_FileCreate(FT_PathID folder, const FT_FileInfo* request);
/** Deletes a file, an empty folder or a chunk.
 *  @return 0; -7203; -7208 for an open file or chunk or a folder that is not empty; -7209; -7214. */
TS_API TSError FT_FileDelete(FT_PathID base, FT_PathID rel);
/** Describes the index-th item (from 0) of a folder, chunk file or in-memory volume.
 *  @param detectChunkFiles as FT_FileGetFlags()
 *  @return 0; -7203 past the last item; the path errors of FT_PathCreate(). */
TS_API TSError FT_FileIndex(FT_PathID folder, uint32_t index, FT_FileInfo* info,
                            uint8_t detectChunkFiles);
/** Makes a name that no item in folder has yet: prefix, four hexadecimal digits, suffix.
 *  @param prefix NULL or text to start the name with
 *  @param suffix NULL or text to end it with, such as ".sav"
 *  @param out    receives the escaped name (256 bytes)
 *  @return 0; -7201 when prefix and suffix hold more than 25 bytes together or a slash,
 *          colon, backslash or percent sign; the path errors of FT_PathCreate(). */
TS_API TSError FT_FileUniqueName(FT_PathID folder, const char* prefix, const char* suffix,
                                 char out[256]);

/* ---------------------------------------------------------------------------
 * Resources, whole-file load and save, tree walks and copies
 * ------------------------------------------------------------------------- */

/** Called for every item of a walk (FT_FileIterate()).
 *  @param folder  the escaped path, relative to root, of the folder holding the item ("" or
 *                 ending in "/"); folder followed by info->name is the item's path from root
 *  @param info    the item; its name is escaped
 *  @param percent the walk's progress, 0 to 100
 *  @param depth   0 for the root itself, 1 for the items directly in it
 *  @return 0 to go on; any other result ends the walk and is returned by it, except that
 *          -7203 ends only the walk of the item's folder and of that folder's parent. */
typedef TSError (*FT_IterateProc)(FT_PathID root, const char* folder, FT_FileInfo* info,
                                  uint32_t percent, uint32_t depth, uintptr_t refcon);

/** Walk options. */
#define FT_ITERATE_RECURSIVE 1u /**< walk into folders */
#define FT_ITERATE_POSTORDER 2u /**< a folder's items before the folder, last item first */
#define FT_ITERATE_NOCHUNKS 4u  /**< chunk files are plain files, volume roots not entered */

/** The reference number of the program's resource file: `program.rsrc` beside the
 *  executable, or the program's sidecar; else the current resource file. */
TS_API int16_t FT_GetResFile(void);
/** Loads resource (type, id) of resFile alone into a new buffer.
 *  @param ignored  not used
 *  @param maxSize  the largest size accepted (0xFFFFFFFF for no limit)
 *  @param tempMem  allocate for short-lived use
 *  @param out      receives the new buffer, which the caller frees (0 on failure)
 *  @return 0; -7203 for a missing resource; -7004 when it is larger than maxSize or memory
 *          runs out; -7215 for a damaged resource file. */
TS_API TSError FT_ResourceLoad(int16_t resFile, int16_t id, uint32_t ignored, OSType type,
                               uint32_t maxSize, uint8_t tempMem, Indirect* out);
/** FT_ResourceLoad() by resource name (at most 255 bytes) instead of id. */
TS_API TSError FT_ResourceLoadByName(int16_t resFile, const char* name, uint32_t ignored,
                                     OSType type, uint32_t maxSize, uint8_t tempMem,
                                     Indirect* out);
/** Loads a whole file into a new buffer, read from its start; the mark of an object others
 *  hold open is kept.
 *  @param maxSize the largest size accepted (0xFFFFFFFF for no limit)
 *  @param tempMem allocate for short-lived use
 *  @param out     receives the new buffer, which the caller frees (0 on failure)
 *  @return 0; -7004 when the file is larger than maxSize or memory runs out; the errors of
 *          FT_FileOpen() and FT_FileRead(). */
TS_API TSError FT_FileLoad(FT_PathID base, FT_PathID rel, uint32_t maxSize, uint8_t tempMem,
                           Indirect* out);
/** Saves a buffer as a file. Data that holds a chunk file is saved as one.
 *  @param name    a path string relative to folder (its part before the last "/" must name
 *                 an existing folder, -7202 otherwise) or a registered path to an existing
 *                 file; other ids give -7001
 *  @param replace replace an existing item; without it an existing item gives -7204
 *  @param type    file type, 0 for the type mapping of the name (creator likewise)
 *  @param data    the bytes; the buffer stays the caller's
 *  @return 0, or the errors of FT_FileCreate() and FT_FileWrite(). A failed save deletes a
 *          file it created and leaves a replaced file as it was. */
TS_API TSError FT_FileSave(FT_PathID folder, FT_PathID name, uint8_t replace, OSType type,
                           OSType creator, Indirect data);
/** Adds data at the end of the file name names in folder (as for FT_FileSave()), creating it
 *  when missing with the type and creator given (0: from the mapping). */
TS_API TSError FT_FileAppend(FT_PathID folder, FT_PathID name, OSType type, OSType creator,
                             Indirect data);
/** Walks root, calling proc for it and, with FT_ITERATE_RECURSIVE, for everything below it;
 *  chunk files and in-memory volumes are walked like folders unless FT_ITERATE_NOCHUNKS is
 *  given. Symbolic links to folders are reported but never entered. The current path is the
 *  same afterwards.
 *  @param refcon passed to proc
 *  @return 0, the first other result of proc, or an error of the walk. */
TS_API TSError FT_FileIterate(FT_PathID root, FT_IterateProc proc, uintptr_t refcon,
                              uint32_t options);
/** An FT_IterateProc that copies each reported item into the folder that refcon names (an
 *  FT_PathID). The root itself becomes an item of its name (an empty folder for a folder) in
 *  that folder; the items below it land relative to that folder itself. A copy into the tree
 *  being walked is refused with -7001. Pass it to FT_FileIterate() with FT_ITERATE_RECURSIVE
 *  to copy a tree. */
TS_API TSError FT_FileCopyIterator(FT_PathID root, const char* folder, FT_FileInfo* info,
                                   uint32_t percent, uint32_t depth, uintptr_t destination);

/* ---------------------------------------------------------------------------
 * Chunk files, buffer files and in-memory volumes
 * ------------------------------------------------------------------------- */

/* A chunk file is the toolkit's own container: one file that holds a directory of named
 * chunks (names of at most 63 bytes, compared with case), each a byte stream of its own; a
 * chunk flagged as a folder is itself a chunk file. Paths reach into chunk files like
 * folders. */

/** Opens a buffer as a file: one file object per buffer, shared by every open. The buffer
 *  stays the caller's; IndirectDeallocate() keeps it while the object is open, so free it
 *  after the last FT_FileClose().
 *  @param out receives the file object (0 on failure)
 *  @return 0; -7004 when the object cannot be allocated. */
TS_API TSError FT_VirtualFileOpen(Indirect data, uint8_t writable, FT_File* out);
/** Mounts a buffer that holds a chunk file (an empty one is formatted first) as an in-memory
 *  volume; the registered path is its root, from which paths and walks go on as on a disk.
 *  Non-empty data is not checked here: a damaged volume fails with -7206 on first use.
 *  @param out receives the root path; dispose it with FT_PathDispose() (0 on failure)
 *  @return 0; -7004 when memory runs out. */
TS_API TSError FT_VirtualPathMount(Indirect data, uint8_t writable, FT_Path* out);

/* ---------------------------------------------------------------------------
 * File type mappings
 * ------------------------------------------------------------------------- */

/* One table maps file types and creators to name suffixes and back: rows the game adds, the
 * rows of the program's 'FMap' resource, then built-in rows for text, C sources, PNG, GIF,
 * JPEG, BMP and PICT. A lookup that finds nothing gives the default row '????'/'????'. */

/** Looks up by type.
 *  @param suffix  receives the row's suffix without the dot ("" when it has none; 5 bytes), or NULL
 *  @param creator receives the row's creator, or NULL */
TS_API void FT_FileGetMapping(OSType type, char* suffix, OSType* creator);
/** Looks up by the suffix of name (a whole name or a bare suffix such as "txt"; case does not
 *  matter, four characters count).
 *  @param type    receives the row's type, or NULL
 *  @param creator receives the row's creator, or NULL */
TS_API void FT_FileGetMappingFromSuffix(const char* name, OSType* type, OSType* creator);
/** Puts a row in front of the table, where it wins over every earlier row.
 *  @param suffix    the suffix without the dot (at most four characters count)
 *  @param preferred the row to give for its type and for its suffix
 *  @return 0; -7004 when memory runs out; -7002 when the table is locked or the tool closed. */
TS_API TSError FT_FileAddMapping(OSType type, const char* suffix, OSType creator,
                                 uint8_t preferred);

/* ---------------------------------------------------------------------------
 * File pickers
 * ------------------------------------------------------------------------- */

/* Each picker gives back a new registered folder path (dispose it with FT_PathDispose()) and
 * a NUL-terminated name (room for 256 bytes) to join to it; the name is empty when the path
 * designates the chosen folder itself. -7007 when the user cancels or the input ends; on any
 * failure the folder is 0, the name "" and the replacing flag 0. They block until the user
 * answers. */

/** Shows the desktop's open dialog (zenity or kdialog). It gives the folder that holds the
 *  chosen item, also for a folder, and the item's escaped name.
 *  @param prompt    the dialog's title, or NULL
 *  @param folder    choose a folder rather than a file
 *  @param type      0, or a file type whose mapped suffixes alone are shown
 *  @param folderOut receives the folder path
 *  @param name      receives the escaped name, or NULL
 *  @return 0; -7007 when cancelled; -7003 without a display or dialog program. */
TS_API TSError FT_FileOpenPicker(const char* prompt, uint8_t folder, OSType type,
                                 FT_Path* folderOut, char* name);
/** Shows the desktop's save dialog. It gives the chosen folder and the typed name, escaped.
 *  @param defaultName the name offered, or NULL
 *  @param replacing   receives 1 when the user agreed to replace an existing item
 *  @return 0; -7007 when cancelled; -7003 without a display or dialog program. */
TS_API TSError FT_FileSavePicker(const char* prompt, const char* defaultName,
                                 uint8_t* replacing, FT_Path* folderOut, char* name);
/** The open conversation on standard output and standard input, for terminals. Answers are
 *  on-disk paths, absolute or relative to the current path; idle procedures run while the
 *  user types. A folder pick gives the folder itself and an empty name; a file pick the
 *  folder that holds it and its name as the disk spells it. The type is not used.
 *  @return 0; -7007 for an empty answer or the end of input. */
TS_API TSError FT_FileOpenConsole(const char* prompt, uint8_t folder, OSType type,
                                  FT_Path* folderOut, char* name);
/** The save conversation on standard output and standard input. It asks before replacing an
 *  existing item (then *replacing is 1); the default name is not used.
 *  @return 0; -7007 for an empty answer or the end of input. */
TS_API TSError FT_FileSaveConsole(const char* prompt, const char* defaultName,
                                  uint8_t* replacing, FT_Path* folderOut, char* name);

#ifdef __cplusplus
}
#endif

#endif /* TESSERA_FILE_H */
