/* Tessera file tool, internal layer: the tool's state, the operation tables of the three
 * kinds of file object and the path, real-file, chunk-file and type-mapping layers below
 * the public calls. Exported under these names for the library's tools; a game calls the
 * functions of tessera/file.h instead. Plain names here are length-prefixed; other names
 * are escaped as in path strings. */
#ifndef TESSERA_INTERNAL_FILE_H
#define TESSERA_INTERNAL_FILE_H

#include "tessera/file.h"
#include "tessera/internal/core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The six operations of a file object, per kind of file. */
typedef TSError (*FT_ReadProc)(FT_File file, uint32_t count, void* buffer);
typedef TSError (*FT_WriteProc)(FT_File file, uint32_t count, const void* buffer);
typedef TSError (*FT_GetEOFProc)(FT_File file, uint32_t* eof);
typedef TSError (*FT_SetEOFProc)(FT_File file, uint32_t eof);
typedef TSError (*FT_GetMarkProc)(FT_File file, uint32_t* mark);
typedef TSError (*FT_SetMarkProc)(FT_File file, uint32_t mark);

typedef struct FT_HookTable {
    FT_ReadProc read;
    FT_WriteProc write;
    FT_GetEOFProc getEOF;
    FT_SetEOFProc setEOF;
    FT_GetMarkProc getMark;
    FT_SetMarkProc setMark;
} FT_HookTable;

/* Identity of an item as a tree walk sees it: a process-wide 32-bit id standing for the
 * host's (device, inode), the volume, and whether the item is a symbolic link. */
typedef struct FT_FileIdentity {
    uint32_t id;
    int16_t volume;
    uint8_t link;
} FT_FileIdentity;

/* The tool's state: open flag, current path, registered paths, open file objects, type table. */
TS_API extern uint8_t gFT_Open;
TS_API extern FT_Path gFT_Path;
TS_API extern FT_Path gFT_PathList;
TS_API extern FT_File gFT_FileList;
TS_API extern Indirect gFT_FileTypes;
/* The operations of real files, chunks and buffer files. */
TS_API extern FT_HookTable gFT_FileHooks;
TS_API extern FT_HookTable gFT_ChunkHooks;
TS_API extern FT_HookTable gFT_BufferHooks;

/* The path layer. */
TS_API TSError _FT_PathModify(FT_Path path, FT_PathID id, FT_Path* out);
TS_API TSError _FT_PathInsert(FT_Path path);
TS_API void _FT_PathDispose(FT_Path path);
TS_API uint8_t _FT_PathLookup(FT_PathID id);
TS_API TSError _FT_PathString(FT_Path path, const char* string);
TS_API TSError _FT_PathNameInput(uint8_t name[256], const char* bytes, uint32_t length);
TS_API TSError _FT_PathNameOutput(char out[256], const uint8_t* name);
TS_API TSError _FT_PathAppend(FT_Path path, const uint8_t* name);
TS_API void _FT_PathReset(FT_Path path);
/* Walks the chunk names: 0 starts, each call gives the next position, 0 after the last. */
TS_API uint32_t _FT_PathWalk(FT_Path path, uint32_t position);
/* Drops the last chunk name, giving it escaped in name (room for 256) when not null. */
TS_API TSError _FT_PathShorten(FT_Path path, char* name);
TS_API TSError _FT_PathValidate(FT_Path path);
TS_API TSError _FT_PathGetMacFSSpec(FT_Path path, FSSpec* out);
TS_API uint8_t _FT_IsPathAFile(FT_Path path);
TS_API TSError _FT_PathGoToParent(FT_Path path, uint8_t* name);
TS_API TSError _FT_PathGoToChild(FT_Path path, const uint8_t* name);
TS_API TSError _FT_PathGoTo(FT_Path path, int32_t selector);
TS_API TSError _FT_PathGoToVolume(FT_Path path, int32_t index);
TS_API TSError _FT_PathGoToVolumeName(FT_Path path, const uint8_t* name);
TS_API TSError _FT_PathGoToMacFSSpec(FT_Path path, const FSSpec* spec, char* name);
TS_API TSError _FT_PathGoToMacFSStub(FT_Path path, int16_t volume, uint32_t folder);
TS_API TSError _FT_PathGetMacFSStub(FT_Path path, int16_t* volume, uint32_t* id);
TS_API TSError _FT_PathGetString(FT_Path path, char* out, int32_t capacity);
TS_API TSError _FT_PathGetStringMac(FT_Path path, char* out, int32_t capacity, char separator);

/* The real-file layer. */
TS_API TSError _FT_FileOpenWrapper(FT_Path path, uint8_t writable, FT_File* out);
TS_API FT_File _FT_IsFileOpen(FT_Path path);
TS_API uint8_t _FT_IsFileSame(const FT_FileIdentity* a, const FT_FileIdentity* b);
TS_API int32_t _FT_FileUpdateRefCount(FT_File file, int32_t delta);
TS_API TSError _FT_FileOpen(FT_Path path, uint8_t writable, FT_File file);
TS_API TSError _FT_FileClose(FT_File file);
TS_API TSError _FT_FileFlush(FT_File file);
TS_API TSError _FT_FileRead(FT_File file, uint32_t count, void* buffer);
TS_API TSError _FT_FileWrite(FT_File file, uint32_t count, const void* buffer);
TS_API TSError _FT_FileGetEOF(FT_File file, uint32_t* eof);
TS_API TSError _FT_FileSetEOF(FT_File file, uint32_t eof);
TS_API TSError _FT_FileGetMark(FT_File file, uint32_t* mark);
TS_API TSError _FT_FileSetMark(FT_File file, uint32_t mark);
TS_API TSError _FT_FileCreate(FT_Path path, const FT_FileInfo* request);
TS_API TSError _FT_FileDelete(FT_Path path);
TS_API TSError _FT_FileGetFlags(FT_Path path, FT_FileInfo* info, uint8_t detect);
TS_API TSError _FT_FileSetFlags(FT_Path path, const FT_FileInfo* info);
TS_API TSError _FT_FileGetDates(FT_Path path, uint32_t* created, uint32_t* modified);
TS_API TSError _FT_FileIndex(FT_Path path, uint32_t index, FT_FileInfo* info,
                             FT_FileIdentity* identity, uint8_t detect);
TS_API TSError _FT_FileUniqueName(FT_Path path, const char* prefix, const char* suffix,
                                  char out[256]);
/* Maps a system result (the classic codes the host layer reports) to a file-tool code. */
TS_API TSError _FT_RemapError(int32_t systemError);

/* The copy callback's transfer block (32768 bytes), freed at the end of every walk. */
TS_API extern void* gFT_CopyBuffer;
TS_API extern uint32_t gFT_CopyLength;

/* The common body: name is one escaped name in folder. */
TS_API TSError _FT_FileSaveAppend(FT_PathID folder, const char* name, uint8_t replace,
                                  uint8_t append, OSType type, OSType creator, Indirect data);

/* The walk of one folder. identities holds an FT_FileIdentity per level being walked;
 * folder is the relative folder string (NUL-terminated); count the folder's items. */
TS_API TSError _FT_FileIterate(FT_Path rootId, FT_Path path, FT_IterateProc proc,
                               uintptr_t refcon, uint32_t options, Indirect identities,
                               Indirect folder, uint32_t count, uint32_t* counter,
                               uint32_t total);

/* The chunk-file and buffer-file layer. */
typedef struct FT_ChunkFileMark {
    FT_File file;
    uint32_t mark;
} FT_ChunkFileMark;

TS_API TSError _FT_ChunkLoad(FT_File file);
TS_API TSError _FT_ChunkFormat(FT_File file, uint32_t count);
/* entry, when not null, receives the slot's first 80 bytes as stored (big-endian). */
TS_API uint8_t _FT_ChunkLookup(FT_File chunkFile, const uint8_t* name, uint32_t* index,
                               uint8_t entry[80]);
TS_API FT_File _FT_IsChunkOpen(FT_File chunkFile, const uint8_t* name);
/* Fills a zeroed record as an open chunk of chunkFile; it is not linked into gFT_FileList. */
TS_API TSError _FT_ChunkOpen(FT_File chunkFile, FT_File record, const uint8_t* name,
                             uint8_t writable, uint8_t loadAsChunkFile);
/* Opens the chain of chunk files a path designates. With stopBeforeLast the chunk file
 * holding the last name is the result and lastName (room for 256) its escaped name. */
TS_API TSError _FT_ChunkOpenPath(FT_Path path, uint8_t writable, uint8_t stopBeforeLast,
                                 uint8_t requireChunkFile, FT_File* out, char* lastName);
TS_API TSError _FT_ChunkGetCount(FT_File chunkFile, const uint8_t* name, uint32_t* count);
TS_API TSError _FT_ChunkGetFlags(FT_File chunkFile, const char* escapedName,
                                 const uint8_t* name, FT_FileInfo* info, FT_Path path);
TS_API TSError _FT_GetIndexedChunk(FT_File chunkFile, uint32_t index, FT_FileInfo* info,
                                   FT_Path path);
TS_API TSError _FT_ChunkCreate(FT_File chunkFile, const FT_FileInfo* request);
TS_API TSError _FT_ChunkDelete(FT_File chunkFile, const char* name);
TS_API TSError _FT_ChunkSetFlags(FT_File chunkFile, const char* oldName,
                                 const FT_FileInfo* request);
TS_API TSError _FT_ChunkUniqueName(FT_File chunkFile, const char* prefix, const char* suffix,
                                   char out[256]);
TS_API TSError _FT_ChunkResize(FT_File chunkFile, uint32_t offset, uint32_t oldLength,
                               uint32_t newLength, uint32_t* newOffset);
TS_API TSError _FT_ChunkClose(FT_File file);
TS_API uint8_t _FT_IndirectIsChunky(Indirect h);
TS_API uint8_t _FT_FileIsChunky(FT_Path path, uint32_t* count);
TS_API FT_File _FT_IsBufferOpen(Indirect h);
TS_API uint8_t _FT_IsIndirectBusy(Indirect h);
TS_API TSError _FT_BufferOpen(Indirect data, uint8_t writable, FT_File file);
TS_API TSError _FT_BufferOpenWrapper(Indirect data, uint8_t writable, FT_File* out);
TS_API TSError _FT_BufferClose(FT_File file);
TS_API TSError _FT_BufferFlush(FT_File file);
TS_API TSError _FT_ChunkFilePreflight(FT_File file, FT_ChunkFileMark* saved);
TS_API TSError _FT_ChunkFilePostflight(FT_ChunkFileMark* saved);

TS_API TSError _FT_ChunkRead(FT_File file, uint32_t count, void* buffer);
TS_API TSError _FT_ChunkWrite(FT_File file, uint32_t count, const void* buffer);
TS_API TSError _FT_ChunkGetEOF(FT_File file, uint32_t* eof);
TS_API TSError _FT_ChunkSetEOF(FT_File file, uint32_t eof);
TS_API TSError _FT_ChunkGetMark(FT_File file, uint32_t* mark);
TS_API TSError _FT_ChunkSetMark(FT_File file, uint32_t mark);
TS_API TSError _FT_BufferRead(FT_File file, uint32_t count, void* buffer);
TS_API TSError _FT_BufferWrite(FT_File file, uint32_t count, const void* buffer);
TS_API TSError _FT_BufferGetEOF(FT_File file, uint32_t* eof);
TS_API TSError _FT_BufferSetEOF(FT_File file, uint32_t eof);
TS_API TSError _FT_BufferGetMark(FT_File file, uint32_t* mark);
TS_API TSError _FT_BufferSetMark(FT_File file, uint32_t mark);

/* One row of the table (16 bytes). The suffix is packed by _FT_Suffix2Value; 0 for none. */
typedef struct FT_FileMapping {
    OSType type;
    OSType creator;
    uint32_t suffix;
    uint32_t flags;
} FT_FileMapping;

/* Row flag: the preferred row for its suffix and for its type. */
#define kFTMappingPreferred 1u

/* The type-mapping layer. The lookup never fails: what is not found is the default row. Names
 * without a suffix are looked up by type. */
TS_API void _FT_FileTypesLookup(const char* name, OSType type, FT_FileMapping* out);
/* The table the tool opens with, or null when memory runs out: the rows of the application's
 * 'FMap' resource (id 0; used only when its size is a whole number of rows, taken in this
 * machine's byte order, so a resource written big-endian reads byte-swapped here), then the
 * built-in rows. */
TS_API Indirect _FT_FileTypesCreate(void);
/* The text after the last "." (the whole name without one): its first four bytes, A-Z
 * lowered, first byte most significant, the rest 0. 0 for null, "" or a trailing ".". */
TS_API uint32_t _FT_Suffix2Value(const char* name);

#ifdef __cplusplus
}
#endif

#endif /* TESSERA_INTERNAL_FILE_H */
