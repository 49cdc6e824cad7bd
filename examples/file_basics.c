/* The file tool's common path: paths and their string form, a folder, a save and a load, a
 * walk over the tree, and an in-memory volume. Everything is written in the tool's private
 * temporary folder, which goes away when the tool closes. Every call that can fail is
 * checked; the program exits with 1 at the first failure. */
#include <stdio.h>
#include <string.h>

#include "tessera/core.h"
#include "tessera/file.h"

/* Prints what failed and how, then reports failure. */
static int Fail(const char* what, TSError error) {
    fprintf(stderr, "file_basics: %s failed (%d)\n", what, (int)error);
    return 1;
}

/* Creates a folder, or with isFolder 0 an empty file, named name in folder. */
static TSError Create(FT_PathID folder, const char* name, uint8_t isFolder) {
    FT_FileInfo request;
    memset(&request, 0, sizeof request);
    StringCopySafe(request.name, name, sizeof request.name);
    request.exists = 1;
    request.writable = 1;
    request.folder = isFolder;
    return FT_FileCreate(folder, &request);
}

/* Saves text as name in folder (replacing what is there) and loads it back. */
static int SaveAndLoad(FT_PathID folder, const char* name, const char* text) {
    Indirect data = IndirectInitialize(text, (uint32_t)strlen(text));
    Indirect loaded = NULL;
    TSError error = data ? kTSNoError : kTSErrMemory;
    int same;

    /* Type and creator 0: the type mapping of the name's suffix decides. */
    if (!error) error = FT_FileSave(folder, (FT_PathID)name, 1, 0, 0, data);
    if (!error) error = FT_FileLoad(folder, (FT_PathID)name, 64 * 1024, 0, &loaded);
    same = !error && IndirectGetSize(loaded) == IndirectGetSize(data) &&
           memcmp(*loaded, *data, IndirectGetSize(data)) == 0;
    IndirectDeallocate(loaded);
    IndirectDeallocate(data);
    if (error) return Fail("saving and loading", error);
    return same ? 0 : Fail("the loaded copy", kTSErrFailed);
}

/* Called for every item of the walk: folder is the item's folder relative to the root. */
static TSError PrintItem(FT_PathID root, const char* folder, FT_FileInfo* info,
                         uint32_t percent, uint32_t depth, uintptr_t refcon) {
    (void)root;
    (void)percent;
    ++*(int*)refcon;
    if (depth > 0)
        printf("  %s%s%s (%u %s)\n", folder, info->name, info->folder ? "/" : "",
               (unsigned)info->size, info->folder ? "items" : "bytes");
    return kTSNoError;
}

/* Paths, a folder, files and a walk in the temporary folder. */
static int OnDisk(void) {
    char where[1024];
    char absolute[1025];
    FT_Path saves = NULL;
    int items = 0;
    int failed = 0;
    TSError error = Create(kFTPathTemporary, "saves", 1);

    /* A registered path stays valid until it is disposed, whatever the current path does. */
    if (!error) error = FT_PathCreate(kFTPathTemporary, (FT_PathID)"saves", &saves);
    if (!error) error = FT_PathToString((FT_PathID)saves, 0, where, sizeof where);
    if (error) {
        FT_PathDispose(saves);
        return Fail("making the saves folder", error);
    }
    printf("saves folder: %s\n", where);
    /* The string form starts with the volume's name; a leading "/" makes it a path id. */
    absolute[0] = '/';
    StringCopySafe(absolute + 1, where, sizeof absolute - 1);

    failed = SaveAndLoad((FT_PathID)saves, "slot1.sav", "level 3, 120 coins") ||
             SaveAndLoad((FT_PathID)absolute, "notes.txt", "the bridge is out") ||
             SaveAndLoad(kFTPathTemporary, "saves/slot2.sav", "level 7, 35 coins");
    if (!failed) {
        printf("walk of the temporary folder:\n");
        error = FT_FileIterate(kFTPathTemporary, PrintItem, (uintptr_t)&items,
                               FT_ITERATE_RECURSIVE);
        if (error) failed = Fail("FT_FileIterate", error);
        else if (items != 5) failed = Fail("the walk's count", kTSErrFailed);
    }
    FT_PathDispose(saves);
    return failed;
}

/* An in-memory volume: a buffer that holds a chunk file, mounted as the root of a path. */
static int InMemory(void) {
    Indirect volume = IndirectAllocate(0);
    FT_Path root = NULL;
    FT_FileInfo info;
    uint32_t i;
    int failed = 0;
    TSError error = volume ? kTSNoError : kTSErrMemory;

    if (!error) error = FT_VirtualPathMount(volume, 1, &root);
    if (!error) error = Create((FT_PathID)root, "levels", 1);
    if (error) {
        FT_PathDispose(root);
        IndirectDeallocate(volume);
        return Fail("mounting a volume", error);
    }
    failed = SaveAndLoad((FT_PathID)root, "levels/one.map", "####\n#..#\n####\n");
    for (i = 0; !failed && FT_FileIndex((FT_PathID)root, i, &info, 1) == kTSNoError; ++i)
        printf("in memory: %s%s\n", info.name, info.folder ? "/" : "");
    /* Disposing the root releases the buffer, which stays the caller's. */
    FT_PathDispose(root);
    if (!failed) printf("the volume is a chunk file of %u bytes\n", (unsigned)IndirectGetSize(volume));
    IndirectDeallocate(volume);
    return failed;
}

int main(void) {
    TSError error = FT_Open(); /* opens the runtime too */
    int failed;

    if (error) return Fail("FT_Open", error);
    failed = OnDisk() || InMemory();
    FT_Close();
    PlatformClose();
    if (!failed) printf("file_basics: all done\n");
    return failed;
}
