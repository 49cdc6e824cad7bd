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
    kAssetRosette, /* rosette.pict: drawn with black as its key colour */
    kAssetWeave,   /* weave.ppat: a pattern the text box is lined with */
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
/* A Mac Roman text as UTF-8 in out (size bytes), for printing; returns out. */
const char* DemoUTF8(const char* text, char* out, uint32_t size);
/* Saves size bytes of data as the file name in the host folder, replacing it. */
TSError DemoSaveFile(const char* folder, const char* name, const void* data, uint32_t size);

/* Where the scene's text was drawn: the only places a golden comparison lets pixels differ. */
#define kDemoMaxTextAreas 48
typedef struct DemoTextAreas {
    int32_t count;
    DT_Rect areas[kDemoMaxTextAreas];
} DemoTextAreas;
extern DemoTextAreas gDemoTextAreas;

/* The scene's gold, for headings and rules. */
extern const DT_Color kDemoGold;

/* scene.c: draws the whole scene into the surface (an image with its context). */
TSError DemoComposeScene(DT_Surface scene, const DemoAsset* assets);
/* text.c: the paragraph, broken into lines inside box. */
TSError DemoDrawParagraph(DT_Context c, const DT_Rect* box, const DT_Color* color);

/* show.c: what showing the scene did. */
typedef struct DemoShowResult {
    int32_t frames;  /* frames drawn */
    double seconds;  /* how long they took */
    int windowed;    /* 1 when they were shown in a window */
} DemoShowResult;
/* Animates the sprites over the scene for the given seconds of frames at 60 per second: in a
 * window paced to the clock, or headless as fast as they come. */
int DemoShow(DT_Surface scene, const DemoAsset* assets, int headless, double seconds,
             DemoShowResult* result);

/* check.c: writes the scene as the PNG file name in the host folder. */
int DemoSaveScene(DT_Surface scene, const char* folder, const char* name);
/* Compares two PNG files: exact outside the text areas, nearly so inside them. */
int DemoCompare(const char* scenePath, const char* goldenPath);

#endif
