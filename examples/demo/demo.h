/* The demo's parts: the core and file tour, the asset volume, the scene, showing it and
 * checking it. Each part prints what it does and returns 0, or 1 after saying what failed. */
#ifndef DEMO_H
#define DEMO_H

#include "tessera/core.h"
#include "tessera/display.h"
#include "tessera/file.h"

/* The scene's size. */
#define kDemoWidth 800
#define kDemoHeight 600

/* The images of the asset volume, one per file format, each with the transparency its file
 * carries. */
enum {
    kAssetTile,    /* mosaic.bmp */
    kAssetJewel,   /* jewel.gif: a key colour */
    kAssetSunset,  /* sunset.jpg */
    kAssetGem,     /* gem.png: its own alpha channel */
    kAssetStar,    /* star.tga: an alpha channel, decoded into an 8-bit mask */
    kAssetCount
};

typedef struct DemoAsset {
    const char* name;    /* the chunk's name in the volume */
    DT_Image image;
    DT_Image mask;       /* null when the file carries no alpha channel */
    DT_AlphaInfo alpha;  /* the transparency the file carries */
    DT_FileInfo info;
} DemoAsset;

/* Reports a failed call; returns 1. */
int DemoFail(const char* what, TSError error);

/* tour.c: the runtime core and the file tool on their own. */
int DemoTour(void);

/* assets.c: loads the chunk file at path and mounts it as an in-memory volume. */
int DemoMountAssets(const char* path, Indirect* volume, FT_Path* root);
/* Decodes every asset from the volume, checking each through a lossless round trip. */
int DemoDecodeAssets(FT_Path root, DemoAsset assets[kAssetCount]);
/* Disposes the decoded images. */
void DemoDisposeAssets(DemoAsset assets[kAssetCount]);

/* files.c: the host folder at path as a registered path, created when missing. */
TSError DemoHostFolder(const char* path, FT_Path* out);

#endif
