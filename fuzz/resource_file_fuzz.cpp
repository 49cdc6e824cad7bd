// Reads untrusted bytes from disk the ways a resource fork is found: as a file whose data is
// the fork, and as the AppleDouble sidecar "._name" beside an item, through both sidecar
// readers. The file reader gives the bytes as they are; the two sidecar readers agree on the
// fork (or on there being none); each fork opens as a resource file or is refused, never
// crashes.
// Input: the bytes, written as the file and as the sidecar.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys_file.h"
#include "platform/sys_resource.h"
#include "platform/sys_resource_fork.h"
#include "platform/sys_sidecar.h"

namespace {

std::string gRoot;

void RemoveScratch() {
    std::string command = "rm -rf '" + gRoot + "'";
    (void)!std::system(command.c_str());
}

bool Setup() {
    char pattern[] = "/tmp/tessera-resource-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    gRoot = pattern;
    std::atexit(RemoveScratch);
    if (std::FILE* f = std::fopen((gRoot + "/item").c_str(), "w")) std::fclose(f);
    return true;
}

void Put(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size && std::fwrite(data, 1, size, f) != size) abort();
    if (std::fclose(f) != 0) abort();
}

// A fork opens as a resource file or is refused; an open one closes again.
void OpenFork(const char* path, SysResSource source) {
    int16_t file = SysResOpen(path, source);
    if (file > 0 && SysResClose(file) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Setup();
    if (!ready) abort();
    if (size > (1u << 20)) return 0;
    const std::string file = gRoot + "/game.rsrc", item = gRoot + "/item";
    Put(file, data, size);
    Put(gRoot + "/._item", data, size);

    std::vector<uint8_t> bytes;
    int32_t read = SysResReadFile(file.c_str(), &bytes);
    if (size == 0 ? read != kSysResErrNoFile
                  : read != 0 || bytes.size() != size || std::memcmp(bytes.data(), data, size) != 0)
        abort();
    OpenFork(file.c_str(), SysResSource::kData);

    std::vector<uint8_t> byPath, bySpec;
    int32_t pathResult = SysResReadSidecarFork(item.c_str(), &byPath);
    SysFileSpec spec;
    if (SysSpecFromPath(item.c_str(), &spec) != 0) abort();
    int32_t specResult = SysSidecarResourceFork(spec, &bySpec);
    // Both find the same fork; where one finds none or a damaged sidecar, so does the other.
    if ((pathResult == 0) != (specResult == 0 && !bySpec.empty())) abort();
    if (pathResult == 0 && byPath != bySpec) abort();
    if ((pathResult == kSysResErrDamaged) != (specResult == kSysResErrDamaged)) abort();
    OpenFork(item.c_str(), SysResSource::kSidecar);
    return 0;
}
