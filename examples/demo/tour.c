/* A tour of the runtime core and the file tool: squeeze a buffer with both compression
 * methods, keep two texts as chunks of an in-memory volume, save that volume as a chunk
 * file and list it back from disk. */
#include <stdio.h>
#include <string.h>

#include "demo.h"

/* Compresses a copy of text with method, expands it again and reports the sizes. */
static int RoundTrip(const char* text, uint32_t method, const char* label) {
    uint32_t size = (uint32_t)strlen(text);
    Indirect h = IndirectInitialize(text, size);
    IndirectCompressInfo info;
    TSError error;
    int same;

    if (!h) {
        printf("%s: out of memory\n", label);
        return 1;
    }
    error = IndirectCompress(h, method, &info);
    if (error) {
        printf("%s: compress failed (%d)\n", label, (int)error);
        IndirectDeallocate(h);
        return 1;
    }
    printf("%s: %u bytes -> %u bytes\n", label, (unsigned)size, (unsigned)IndirectGetSize(h));
    error = IndirectDecompress(h, method, NULL);
    same = !error && IndirectGetSize(h) == size && memcmp(*h, text, size) == 0;
    printf("%s: expanded to %u bytes, %s\n", label, (unsigned)IndirectGetSize(h),
           same ? "identical to the original" : "DIFFERENT");
    IndirectDeallocate(h);
    return same ? 0 : 1;
}

/* Lists the items of a folder, one line each. */
static void ListFolder(FT_PathID folder, const char* label) {
    FT_FileInfo info;
    uint32_t i;
    for (i = 0; FT_FileIndex(folder, i, &info, 1) == 0; ++i)
        printf("%s: %s (%u bytes)\n", label, info.name, (unsigned)info.size);
}

/* Two texts become chunks of an in-memory volume; the volume's bytes are then saved as a
 * chunk file in the temporary folder, which the file tool lists like any folder. */
static int FileTour(void) {
    static const char* const kNames[] = {"greeting.txt", "farewell.txt"};
    static const char* const kTexts[] = {"hello, tiles", "goodbye, tiles"};
    Indirect volume = IndirectAllocate(0);
    Indirect text;
    FT_Path root = NULL;
    TSError error = FT_Open();
    int i;

    if (!error && !volume) error = kTSErrMemory;
    if (!error) error = FT_VirtualPathMount(volume, 1, &root);
    for (i = 0; !error && i < 2; ++i) {
        text = IndirectInitialize(kTexts[i], (uint32_t)strlen(kTexts[i]));
        error = text ? FT_FileSave((FT_PathID)root, (FT_PathID)kNames[i], 0, 0, 0, text)
                     : kTSErrMemory;
        IndirectDeallocate(text);
    }
    if (!error) {
        ListFolder((FT_PathID)root, "in memory");
        error = FT_FileLoad((FT_PathID)root, (FT_PathID)kNames[0], 1024, 0, &text);
    }
    if (!error) {
        printf("loaded back: %.*s\n", (int)IndirectGetSize(text), *text);
        IndirectDeallocate(text);
        FT_PathDispose(root);
        root = NULL;
        printf("the volume's chunk file: %u bytes\n", (unsigned)IndirectGetSize(volume));
        error = FT_FileSave(kFTPathTemporary, (FT_PathID)"tiles.chunks", 1, 0, 0, volume);
    }
    if (!error) error = FT_PathCreate(kFTPathTemporary, (FT_PathID)"tiles.chunks", &root);
    if (!error) ListFolder((FT_PathID)root, "on disk");
    if (error) printf("file tool: failed (%d)\n", (int)error);
    if (root) FT_PathDispose(root);
    IndirectDeallocate(volume);
    return error ? 1 : 0;
}

int DemoTour(void) {
    char text[2048];
    int failures = 0;
    int i;
    size_t length;

    /* Repeated words for zlib, a long run of one byte for pack. */
    text[0] = 0;
    for (i = 0; i < 40; ++i) strcat(text, "tessera tiles tessellate; ");
    length = strlen(text);
    memset(text + length, '=', 200);
    text[length + 200] = 0;

    failures += RoundTrip(text, kCompressZlib, "zlib");
    failures += RoundTrip(text, kCompressPack, "pack");
    failures += FileTour();
    return failures ? 1 : 0;
}
