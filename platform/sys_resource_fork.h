// Reading a resource fork from disk, for the resource files of sys_resource.h.
#pragma once
#include <cstdint>
#include <vector>

// The whole data of the file at path: 0, kSysResErrFileMissing when it does not exist,
// kSysResErrNoFile when it is empty or not a plain file, kSysResErrIO otherwise.
int32_t SysResReadFile(const char* path, std::vector<uint8_t>* out);
// The resource-fork entry of the AppleDouble sidecar "._name" beside the item at path: 0,
// kSysResErrNoFile when there is no sidecar or it holds no (or an empty) fork, kSysResErrDamaged
// when the sidecar is malformed, kSysResErrIO otherwise.
int32_t SysResReadSidecarFork(const char* path, std::vector<uint8_t>* out);
