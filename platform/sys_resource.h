// Resource files: the stand-in for the Resource Manager, read-only.
//
// A resource file is a resource fork read whole into memory (see sys_resource_map.h for the
// format): either a file whose data is a fork ("name.rsrc") or the resource-fork entry of an
// item's AppleDouble sidecar ("._name"). Open files form a chain, newest first; the
// application's file, "<executable>.rsrc" or else the executable's sidecar, is opened on first
// use and ends the chain. Every call records its result for SysResError: 0 or a classic code of
// sys_resource_map.h. Resources are handed out as handles of sys_memory.h (usable as Indirect
// buffers); one handle per resource, kept until released, detached or its file closed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sys_resource_map.h"

enum class SysResSource {
    kData,     // the file's own bytes are the fork
    kSidecar   // the resource-fork entry (id 2) of the file's "._name" sidecar
};

// Opens a resource file and makes it current: its reference number (> 0), or -1.
int16_t SysResOpen(const char* path, SysResSource source);
// The same over a copy of bytes in memory.
int16_t SysResOpenBytes(const void* bytes, size_t size);
// Closes an open file (releasing the handles still attached to it). Closing the current file
// makes the next one in the chain current.
int32_t SysResClose(int16_t refNum);

// The application's file, or 0 when it has none (a damaged one counts as none; SysResError
// then says why).
int16_t SysResApplication();
// Why the application's file could not be opened (kSysResErrDamaged for a damaged one), or 0
// when it opened or the program has none.
int32_t SysResApplicationError();
// The current file, 0 when none is open.
int16_t SysResCurrent();
// Makes an open file current; kSysResErrNoFile, changing nothing, for any other number.
int32_t SysResUse(int16_t refNum);
// The result of the last call.
int32_t SysResError();

// Automatic loading (on at start): when off, the get calls hand out an empty handle that
// a later get with loading on fills.
void SysResSetLoad(bool load);
bool SysResGetLoad();

// In the current file only.
char** SysResGet1(uint32_t type, int16_t id);
// name is length-prefixed; names are compared byte for byte.
char** SysResGet1Named(uint32_t type, const uint8_t* name);
// Through the chain: the current file, then every file opened before it.
char** SysResGet(uint32_t type, int16_t id);
char** SysResGetNamed(uint32_t type, const uint8_t* name);

// The resource's length in its file, -1 on failure.
int64_t SysResSizeOnDisk(char** resource);
// Copies count bytes from offset of the resource's data; kSysResErrOutOfBounds, copying
// nothing, when the range passes its end.
int32_t SysResReadPartial(char** resource, uint32_t offset, void* buffer, uint32_t count);
// The whole of resource type id from the chain into bytes (the handle is released): 0, the
// chain's error, -192 when it is missing, -185 when its length cannot be read.
int32_t SysResReadAll(uint32_t type, int16_t id, std::vector<uint8_t>* bytes);
// Frees the handle; the next get makes a new one.
int32_t SysResRelease(char** resource);
// Leaves the handle to the caller (freed as any handle); the next get makes a new one.
int32_t SysResDetach(char** resource);

// Test hook: closes every file and looks for the application's file again, from now on as if
// the running program were at executable (null: the real one).
void SysResResetApplication(const char* executable);
