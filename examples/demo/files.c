/* Host folders named by absolute paths, reached through the file tool. */
#include <string.h>

#include "demo.h"

/* Turns absolute host paths into registered file tool paths, saves files there and converts text
   for printing. DemoHostFolder looks the folder up first and creates it when the lookup finds
   nothing, calling itself for the parent, so a chain of missing folders is made from the top down.
   DemoSaveFile relies on it for its target folder. */
TSError DemoHostFolder(const char* path, FT_Path* out) {
    const char* slash = strrchr(path, '/');
    char parentPath[kFTHostPathMax];
    size_t parentLength = slash ? (size_t)(slash - path) : 0;
    FSSpec spec;
    FT_FileInfo request;
    FT_Path parent = NULL;
    TSError error;

    *out = NULL;
    /* A path without a slash is refused, and so is one ending in a slash, since no name is left
       after it. */
    if (!slash || !slash[1] || parentLength >= sizeof parentPath ||
        strlen(slash + 1) >= sizeof spec.name)
        return kTSErrParam;
    /* The root folder's host location gives the volume of absolute paths. */
    error = FT_PathToMacFSSpec(kFTPathFirstVolume, 0, &spec);
    if (error) return error;
    memset(spec.parent, 0, sizeof spec.parent);
    memset(spec.name, 0, sizeof spec.name);
    /* For "/a/b" the parent is "/a"; for "/a" the length is 0 and one byte is copied, giving "/". */
    memcpy(spec.parent, path, parentLength ? parentLength : 1);
    StringCopySafe(spec.name, slash + 1, sizeof spec.name);
    error = FT_PathCreateFromMacFolder(&spec, out);
    /* Success leaves here too; just a missing folder goes on to be created. */
    if (error != kFTErrNotFound) return error;

    /* Missing: make it in its parent, made first when missing too. */
    memcpy(parentPath, path, parentLength);
    parentPath[parentLength] = 0;
    error = parentLength ? DemoHostFolder(parentPath, &parent)
                         : FT_PathCreate(kFTPathFirstVolume, 0, &parent);
    if (!error) {
        memset(&request, 0, sizeof request);
        StringCopySafe(request.name, slash + 1, sizeof request.name);
        request.exists = 1;
        request.writable = 1;
        request.folder = 1;
        error = FT_FileCreate((FT_PathID)parent, &request);
    }
    FT_PathDispose(parent);
    return error ? error : FT_PathCreateFromMacFolder(&spec, out);
}

TSError DemoSaveFile(const char* folder, const char* name, const void* data, uint32_t size) {
    FT_Path path = NULL;
    Indirect buffer = IndirectInitialize(data, size);
    TSError error = buffer ? DemoHostFolder(folder, &path) : kTSErrMemory;
    if (!error) error = FT_FileSave((FT_PathID)path, (FT_PathID)name, 1, 0, 0, buffer);
    FT_PathDispose(path);
    IndirectDeallocate(buffer);
    return error;
}

const char* DemoUTF8(const char* text, char* out, uint32_t size) {
    UString wide[512];
    /* Returning early keeps size - 1 below from wrapping to a huge limit. */
    if (size == 0) return out;
    C2UStringCopySafe(wide, text, sizeof wide, kUnicodeNoLimit);
    convert_UTF16_to_UTF8(out, wide, size - 1, 0xFFFFFFFFu, 1);
    return out;
}
