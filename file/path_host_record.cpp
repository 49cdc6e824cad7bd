// Paths to and from the host's file records (the stand-in for the system's file specification).
#include <cstring>

#include "file/file_internal.h"

// Turns the host's file records into registered paths, and resolved paths back into records. Both
// create calls set out to null, build a path that is not yet listed, give it a place and register
// it last, so a failed step can free it directly and the caller never gets half a path.
TSError FT_PathCreateFromMacFSSpec(const FSSpec* spec, FT_Path* out, char name[256]) {
    if (out) *out = nullptr;
    if (name) name[0] = 0;
    if (!spec || !out) return kTSErrParam;
    FT_Path path = ftfile::PathNew();
    if (!path) return kTSErrMemory;
    TSError e = _FT_PathGoToMacFSSpec(path, spec, name);
    if (e == kTSNoError) e = _FT_PathInsert(path);
    if (e != kTSNoError) {
        if (name) name[0] = 0;
        ftfile::PathFree(path);
        return e;
    }
    *out = path;
    return kTSNoError;
}

// The record names the folder itself.
TSError FT_PathCreateFromMacFolder(const FSSpec* spec, FT_Path* out) {
    if (out) *out = nullptr;
    if (!spec || !out) return kTSErrParam;
    SysFileSpec folder;
    TSError e = ftfile::SpecFromPublic(spec, &folder);
    SysFileStat st;
    if (e == kTSNoError) e = ftfile::HostError(SysFileGetKind(folder, &st));
    // A missing item already failed in SysFileGetKind; an existing plain file gets the host's
    // not-a-folder code here.
    if (e == kTSNoError && !st.folder) e = _FT_RemapError(-120);
    if (e != kTSNoError) return e;
    FT_Path path = ftfile::PathNew();
    if (!path) return kTSErrMemory;
    e = ftfile::PathSetPlace(path, folder);
    if (e == kTSNoError) e = _FT_PathInsert(path);
    if (e != kTSNoError) {
        ftfile::PathFree(path);
        return e;
    }
    *out = path;
    return kTSNoError;
}

TSError FT_PathToMacFSSpec(FT_PathID base, FT_PathID rel, FSSpec* out) {
    if (!out) return kTSErrParam;
    std::memset(out, 0, sizeof *out);
    FT_Path path = nullptr;
    TSError e = ftfile::PathResolve(base, rel, &path);
    if (e != kTSNoError) return e;
    // For a path inside a chunk file this fills out with the chunk file's record and still returns
    // an error.
    e = _FT_PathGetMacFSSpec(path, out);
    _FT_PathDispose(path);
    return e;
}
