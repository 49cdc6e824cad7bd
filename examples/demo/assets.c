/* The asset volume: a chunk file made at build time, loaded whole and mounted from memory,
 * then one image of every format decoded from it. */
#include <stdio.h>
#include <string.h>

#include "demo.h"

/* Loads a chunk file into memory, mounts it as a virtual folder and decodes one image for each
   name in this table. DemoMountAssets has to run first, because DemoDecodeAssets reads through the
   root it hands back; DemoDisposeAssets releases the images at the end. The table's order matters:
   the same index picks the file name, the DemoAsset entry and the special alpha handling of
   kAssetGem and kAssetRosette. */
static const char* const kAssetNames[kAssetCount] = {
    "mosaic.bmp", "jewel.gif", "sunset.jpg", "gem.png", "star.tga", "rosette.pict", "weave.ppat"};

static const char* AlphaName(uint32_t mode) {
    switch (mode) {
        case kDTAlphaBitmap: return "8-bit mask";
        case kDTAlphaInline: return "own alpha";
        case kDTAlphaColorKey: return "key colour";
        default: return "opaque";
    }
}

/* Unpacks a four-character code from its high byte down, so 0x41424344 reads "ABCD". The buffer is
   static: the next call overwrites the result, so print or copy it first. */
static const char* FormatName(uint32_t format) {
    static char text[5];
    text[0] = (char)(format >> 24);
    text[1] = (char)(format >> 16);
    text[2] = (char)(format >> 8);
    text[3] = (char)format;
    text[4] = 0;
    return text;
}

int DemoMountAssets(const char* path, Indirect* volume, FT_Path* root) {
    const char* slash = strrchr(path, '/');
    char folderPath[kFTHostPathMax];
    FT_Path folder = NULL;
    FT_FileInfo info;
    TSError error;
    uint32_t i;

    *volume = NULL;
    *root = NULL;
    /* Splits at the last slash: "/data/a.bin" gives folder "/data" and name "a.bin". A path
       without a slash is refused, and >= keeps one byte free for the terminator. */
    if (!slash || (size_t)(slash - path) >= sizeof folderPath) return DemoFail(path, kTSErrParam);
    memcpy(folderPath, path, (size_t)(slash - path));
    folderPath[slash - path] = 0;
    error = DemoHostFolder(folderPath, &folder);
    if (!error) error = FT_FileLoad((FT_PathID)folder, (FT_PathID)(slash + 1), 64u << 20, 0, volume);
    /* Only the load needs the folder path, so it goes before the error check, on success and
       failure alike. */
    FT_PathDispose(folder);
    if (!error) error = FT_VirtualPathMount(*volume, 0, root);
    if (error) return DemoFail("loading the asset chunk file", error);
    printf("assets: %s, %u bytes, mounted from memory\n", slash + 1,
           (unsigned)IndirectGetSize(*volume));
    /* Any nonzero result ends the listing, so an error stops it just as the end of the folder
       does. */
    for (i = 0; FT_FileIndex((FT_PathID)*root, i, &info, 1) == 0; ++i)
        printf("  %-12s %6u bytes\n", info.name, (unsigned)info.size);
    return 0;
}

/* Encodes the image (and mask) as PNG, decodes it again and compares every colour. */
static int SameAfterPNG(const DemoAsset* asset) {
    DT_FileInfo info;
    Indirect file = NULL;
    DT_Image image = NULL;
    DT_Rect a, b;
    DT_Color x, y;
    int32_t row, col, same;
    TSError error;

    DT_FileInfoDefaults(&info);
    info.format = kDTFilePNG;
    /* The decoder corrects a file's gamma for a screen of gamma 1.7: a file that says so
     * comes back unchanged. */
    info.gamma = 1.7;
    error = DT_ImageFileSave(asset->image, NULL, NULL, &info, &file);
    if (!error) error = DT_ImageFileLoad(file, &image, NULL, NULL, NULL);
    IndirectDeallocate(file);
    if (error) return DemoFail("the PNG round trip", error);
    DT_ImageGetRect(asset->image, &a);
    DT_ImageGetRect(image, &b);
    /* Sizes are compared first, so the loops never read a pixel that one image lacks; the same
       flag then ends both loops at the first difference. */
    same = a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
    for (row = 0; same && row < a.bottom - a.top; ++row)
        for (col = 0; same && col < a.right - a.left; ++col) {
            DT_ImageGetRawColor(asset->image, NULL, col, row, &x);
            DT_ImageGetRawColor(image, NULL, col, row, &y);
            same = DT_IsColorEqual(&x, &y, 1);
        }
    DT_ImageDispose(image);
    if (!same) return DemoFail("the PNG round trip (colours differ)", kTSErrFailed);
    return 0;
}

int DemoDecodeAssets(FT_Path root, DemoAsset assets[kAssetCount]) {
    int i, failures = 0;
    /* Zeroing every entry up front leaves null handles in those a failed decode never reaches, so
       DemoDisposeAssets can still walk the whole array. */
    memset(assets, 0, sizeof(DemoAsset) * kAssetCount);
    for (i = 0; i < kAssetCount && !failures; ++i) {
        DemoAsset* asset = &assets[i];
        Indirect file = NULL;
        DT_Rect r;
        TSError error;

        asset->name = kAssetNames[i];
        error = FT_FileLoad((FT_PathID)root, (FT_PathID)asset->name, 16u << 20, 0, &file);
        /* The gem keeps its alpha channel in its own pixels; the others give theirs to a mask. */
        if (!error)
            error = DT_ImageFileLoad(file, &asset->image, i == kAssetGem ? NULL : &asset->mask,
                                     &asset->alpha, &asset->info);
        IndirectDeallocate(file);
        if (error) {
            printf("decoding %s: ", asset->name);
            failures += DemoFail("DT_ImageFileLoad", error);
            break;
        }
        /* No mask was requested for the gem, so its mode is set here to match the alpha left in
           its pixels. */
        if (i == kAssetGem) asset->alpha.mode = kDTAlphaInline;
        if (i == kAssetRosette) {
            /* The picture carries no transparency: its black surround is keyed out. */
            DT_AlphaInfo key = {kDTAlphaColorKey, 0, 0, 0, 0};
            asset->alpha = key;
        }
        DT_ImageGetRect(asset->image, &r);
        printf("decoded %-12s %s %3dx%-3d %s, %s", asset->name, FormatName(asset->info.format),
               (int)(r.right - r.left), (int)(r.bottom - r.top),
               DT_ImageIsPalette(asset->image) ? "8-bit palette" : "direct colour",
               AlphaName(asset->alpha.mode));
        failures += SameAfterPNG(asset);
        /* The loop runs only while failures is 0, so a nonzero count here comes from this image's
           round trip. */
        printf("%s\n", failures ? "" : "; the same after a PNG round trip");
    }
    return failures;
}

void DemoDisposeAssets(DemoAsset assets[kAssetCount]) {
    int i;
    for (i = 0; i < kAssetCount; ++i) {
        DT_ImageDispose(assets[i].image);
        DT_ImageDispose(assets[i].mask);
        /* Clearing both handles keeps a second call from disposing the same images again. */
        assets[i].image = assets[i].mask = NULL;
    }
}
