// Turning what a picker chose (an on-disk path) into the (folder, escaped name) pair.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "file/file_internal.h"
#include "file/picker_internal.h"

namespace ftfile {
namespace {

// realpath, as a file-tool result: POSIX failures are input/output errors.
TSError Resolve(const std::string& path, char canonical[PATH_MAX]) {
    // realpath fails when any part of the path does not exist, and it can write up to PATH_MAX
    // bytes, so callers pass a buffer of exactly that size.
    if (!realpath(path.c_str(), canonical)) return kFTErrIO;
    return kTSNoError;
}

TSError SpecOf(const char* absolute, SysFileSpec* out) {
    return HostError(SysSpecFromPath(absolute, out));
}

}  // namespace

// Fills name last, so a failed call leaves the caller's buffer untouched. The buffer must hold the
// escaped text and its zero, up to 256 bytes.
TSError PickerPlaceSpec(FT_Path path, const SysFileSpec& item, char* name) {
    uint8_t plain[256];
    size_t length = 0;
    TSError e = HostError(SysSpecMacName(item, plain, &length));
    if (e != kTSNoError) return e;
    // Tested before the length is narrowed to the single count byte and used as the copy size.
    if (length > kNameMax) return kFTErrBadName;
    uint8_t mac[256];
    mac[0] = uint8_t(length);
    std::memcpy(mac + 1, plain, length);
    char escaped[256];
    e = _FT_PathNameOutput(escaped, mac);
    if (e != kTSNoError) return e;
    SysFileSpec folder;
    e = HostError(SysSpecParent(item, &folder));
    if (e == kTSNoError) e = PathSetPlace(path, folder);
    if (e != kTSNoError) return e;
    std::memcpy(name, escaped, std::strlen(escaped) + 1);
    return kTSNoError;
}

// Only the folder part is resolved. The last name is kept as chosen, because realpath would swap a
// link for its target. For "/a/b/" the folder is "/a" and the leaf is "b".
TSError PickerPlaceItem(FT_Path path, const char* absolute, char* name) {
    std::string item = absolute;
    while (item.size() > 1 && item.back() == '/') item.pop_back();
    size_t slash = item.rfind('/');
    if (slash == std::string::npos) return kFTErrBadPath;
    std::string leaf = item.substr(slash + 1);
    if (leaf.empty()) return kFTErrBadPath;  // the root has no folder that holds it
    char folder[PATH_MAX];
    // For "/x" the slash is at 0 and the part before it is empty, which realpath refuses, so "/"
    // is passed instead.
    TSError e = Resolve(slash == 0 ? "/" : item.substr(0, slash), folder);
    if (e != kTSNoError) return e;
    std::string joined = folder;
    // A resolved path ends in a slash only when it is "/" itself; the test keeps "/" and "x" from
    // joining as "//x".
    if (joined.back() != '/') joined += '/';
    joined += leaf;
    SysFileSpec spec;
    e = SpecOf(joined.c_str(), &spec);
    if (e != kTSNoError) return e;
    return PickerPlaceSpec(path, spec, name);
}

// Here the whole path is resolved, so a chosen link places path at the folder it leads to.
TSError PickerPlaceFolder(FT_Path path, const char* absolute) {
    char folder[PATH_MAX];
    TSError e = Resolve(absolute, folder);
    SysFileSpec spec;
    if (e == kTSNoError) e = SpecOf(folder, &spec);
    if (e == kTSNoError) e = PathSetPlace(path, spec);
    return e;
}

TSError PickerStartFolder(FT_Path path, char* out, size_t capacity) {
    out[0] = 0;
    // A path inside a container, or one with chunk names, has no directory on disk to start from.
    if (Rec(path)->container || PathHasChunks(path)) return kFTErrIO;
    SysFileSpec spec;
    PathGetSpec(path, &spec);
    TSError e = HostError(SysSpecPath(spec, out, capacity));
    struct stat st;
    // stat follows links, so a link to a directory passes.
    if (e == kTSNoError && (stat(out, &st) != 0 || !S_ISDIR(st.st_mode))) e = kFTErrIO;
    if (e != kTSNoError) out[0] = 0;
    return e;
}

}  // namespace ftfile
