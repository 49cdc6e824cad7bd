// Moving a path by an id: the one routine every call that names a file goes through.
#include <cstring>

#include "file/file_internal.h"

namespace ftfile {

// Resolves ids, registered handles and strings to places. PathResolve copies the current path,
// applies base to the copy and then rel, while _FT_PathModify sorts each id: reserved numbers and
// refused ranges first, then the path list, and what is left is read as a string. Moves run on a
// working copy that replaces the path only on success, so a string failing at its third component
// leaves the path where it was.
bool IdIsBad(FT_PathID id) {
    return id < kFTPathLocalPreferences || (id > kFTPathLastVolume && id < 0x10000);
}

bool IdIsString(FT_PathID id) {
    if (id >= kFTPathLocalPreferences && id <= kFTPathLastVolume) return false;
    if (IdIsBad(id)) return false;
    return !_FT_PathLookup(id);
}

// The result is not on the path list and belongs to the caller, who ends it with _FT_PathDispose.
TSError PathResolve(FT_PathID base, FT_PathID rel, FT_Path* out) {
    *out = nullptr;
    if (!gFT_Path) return kTSErrState;
    FT_Path copy = nullptr;
    TSError e = _FT_PathModify(gFT_Path, base, &copy);
    if (e != kTSNoError) return e;
    e = _FT_PathModify(copy, rel, nullptr);
    if (e != kTSNoError) {
        _FT_PathDispose(copy);
        return e;
    }
    *out = copy;
    return kTSNoError;
}

}  // namespace ftfile

namespace {

TSError MoveWorkingCopy(FT_Path copy, FT_PathID id) {
    if (id == kFTPathParent) {
        // Chunk names are tested before the container, since a path into an in-memory volume can
        // have both; its bare root has no parent.
        if (ftfile::PathHasChunks(copy)) return _FT_PathShorten(copy, nullptr);
        if (ftfile::Rec(copy)->container) return kFTErrBadPath;
        return _FT_PathGoToParent(copy, nullptr);
    }
    if (id >= kFTPathLocalPreferences && id <= kFTPathApplication) {
        return _FT_PathGoTo(copy, int32_t(id));
    }
    if (id >= kFTPathFirstVolume && id <= kFTPathLastVolume) {
        return _FT_PathGoToVolume(copy, int32_t(id));
    }
    return _FT_PathString(copy, reinterpret_cast<const char*>(id));
}

}  // namespace

TSError _FT_PathModify(FT_Path path, FT_PathID id, FT_Path* out) {
    if (out) *out = nullptr;
    if (!path) return kFTErrBadPath;
    FT_PathRecord* r = ftfile::Rec(path);
    // Validation may renumber a remounted volume, so it precedes any use of the place; container
    // paths skip it.
    if (!r->container && r->hasSpec && _FT_PathValidate(path) != kTSNoError) return kFTErrBadPath;
    if (id == kFTPathCurrent) return out ? ftfile::PathCopy(path, out) : kTSNoError;
    if (ftfile::IdIsBad(id)) return kFTErrBadPath;
    // A registered handle replaces the whole path instead of being applied relative to it.
    if (_FT_PathLookup(id)) {
        FT_Path registered = reinterpret_cast<FT_Path>(id);
        if (out) return ftfile::PathCopy(registered, out);
        FT_Path copy = nullptr;
        TSError e = ftfile::PathCopy(registered, &copy);
        if (e != kTSNoError) return e;
        return ftfile::PathTakeOver(path, copy);
    }
    if (!out && ftfile::IdIsString(id) && *reinterpret_cast<const char*>(id) == 0) {
        return kTSNoError;
    }
    FT_Path copy = nullptr;
    TSError e = ftfile::PathCopy(path, &copy);
    if (e != kTSNoError) return e;
    e = MoveWorkingCopy(copy, id);
    if (e != kTSNoError) {
        _FT_PathDispose(copy);
        return e;
    }
    if (out) {
        *out = copy;
        return kTSNoError;
    }
    return ftfile::PathTakeOver(path, copy);
}

// A leading "/" names a volume by the first component; empty components are skipped.
TSError _FT_PathString(FT_Path path, const char* string) {
    if (!path || !string) return kFTErrBadPath;
    const char* p = string;
    bool volume = *p == '/';
    uint32_t chunksEnd = 0;  // where the next chunk name goes, once known
    while (*p) {
        while (*p == '/') ++p;
        if (!*p) break;
        const char* end = p;
        while (*end && *end != '/') ++end;
        uint8_t name[256];
        // Splitting comes before decoding, so an escaped slash stays inside its name.
        TSError e = _FT_PathNameInput(name, p, uint32_t(end - p));
        if (e == kTSNoError) {
            // Only the first component can name a volume: in "/Disk/Maps", Disk selects the volume
            // and Maps is looked up below it. A string of slashes alone leaves the path unmoved.
            if (volume) {
                e = _FT_PathGoToVolumeName(path, name);
            } else if (ftfile::Rec(path)->container || ftfile::PathHasChunks(path)) {
                e = ftfile::PathAppendChunk(path, name, &chunksEnd);
            } else {
                e = _FT_PathGoToChild(path, name);
                // The step may have entered a plain file and added the first chunk name, so the
                // append position must be found afresh.
                chunksEnd = 0;
            }
        }
        if (e != kTSNoError) return e;
        volume = false;
        p = end;
    }
    return kTSNoError;
}
