/* Host folders named by absolute paths, reached through the file tool. */
#include <string.h>

#include "demo.h"

TSError DemoHostFolder(const char* path, FT_Path* out) {
    const char* slash = strrchr(path, '/');
    FSSpec spec;
    FT_FileInfo request;
    FT_Path parent = NULL;
    TSError error;

    *out = NULL;
    /* The root folder's host location gives the volume of absolute paths. */
    error = FT_PathToMacFSSpec(kFTPathFirstVolume, 0, &spec);
    if (error) return error;
    memset(spec.parent, 0, sizeof spec.parent);
    memset(spec.name, 0, sizeof spec.name);
    if (!slash || !slash[1] || (size_t)(slash - path) >= sizeof spec.parent ||
        strlen(slash + 1) >= sizeof spec.name)
        return kTSErrParam;
    memcpy(spec.parent, path, slash == path ? 1 : (size_t)(slash - path));
    StringCopySafe(spec.name, slash + 1, sizeof spec.name);
    error = FT_PathCreateFromMacFolder(&spec, out);
    if (error != kFTErrNotFound) return error;
    /* Missing: make it in its parent. */
    error = FT_PathCreateFromMacFSSpec(&spec, &parent, request.name);
    if (!error) {
        request.exists = 1;
        request.writable = 1;
        request.folder = 1;
        request.invisible = request.chunkFile = 0;
        request.size = request.created = request.modified = 0;
        request.type = request.creator = 0;
        error = FT_FileCreate((FT_PathID)parent, &request);
    }
    FT_PathDispose(parent);
    return error ? error : FT_PathCreateFromMacFolder(&spec, out);
}
