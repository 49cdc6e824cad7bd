/* Writing the scene as a PNG and checking it against a golden picture. Both files are
 * decoded the same way and compared pixel by pixel: outside the text areas every pixel must
 * match; inside them, where fonts are rasterised and a different FreeType may place an edge
 * differently, a few pixels may differ. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "demo.h"

/* Within text areas, a pixel counts as different when a channel is off by more than this,
 * and at most this share of text pixels (percent) may differ. */
#define kTextChannelSlack 48
#define kTextDifferentPercent 6

int DemoSaveScene(DT_Surface scene, const char* folder, const char* name) {
    DT_FileInfo info;
    Indirect data = NULL;
    FT_Path path = NULL;
    TSError error;

    DT_FileInfoDefaults(&info);
    info.format = kDTFilePNG;
    error = DT_ImageFileSave(scene, NULL, NULL, &info, &data);
    if (!error) error = DemoHostFolder(folder, &path);
    if (!error) error = FT_FileSave((FT_PathID)path, (FT_PathID)name, 1, 0, 0, data);
    if (!error) printf("wrote %s/%s (%u bytes)\n", folder, name, (unsigned)IndirectGetSize(data));
    FT_PathDispose(path);
    IndirectDeallocate(data);
    return error ? DemoFail("writing the scene", error) : 0;
}

/* Decodes the PNG file at the absolute path. */
static TSError LoadPicture(const char* path, DT_Image* image) {
    const char* slash = strrchr(path, '/');
    char folderPath[kFTHostPathMax];
    FT_Path folder = NULL;
    Indirect data = NULL;
    TSError error;

    *image = NULL;
    if (!slash || (size_t)(slash - path) >= sizeof folderPath) return kTSErrParam;
    memcpy(folderPath, path, (size_t)(slash - path));
    folderPath[slash - path] = 0;
    error = DemoHostFolder(folderPath, &folder);
    if (!error) error = FT_FileLoad((FT_PathID)folder, (FT_PathID)(slash + 1), 64u << 20, 0, &data);
    if (!error) error = DT_ImageFileLoad(data, image, NULL, NULL, NULL);
    FT_PathDispose(folder);
    IndirectDeallocate(data);
    return error;
}

static int InTextArea(int32_t x, int32_t y) {
    DT_Point p = DT_GetPoint(x, y);
    int32_t i;
    for (i = 0; i < gDemoTextAreas.count; ++i)
        if (DT_IsPointInRect(&p, &gDemoTextAreas.areas[i])) return 1;
    return 0;
}

int DemoCompare(const char* scenePath, const char* goldenPath) {
    DT_Image scene = NULL, golden = NULL;
    DT_Rect a, b;
    long outside = 0, text = 0, textDifferent = 0;
    int32_t x, y;
    TSError error = LoadPicture(scenePath, &scene);
    if (!error) error = LoadPicture(goldenPath, &golden);
    if (error) {
        DT_ImageDispose(scene);
        return DemoFail(goldenPath, error);
    }
    DT_ImageGetRect(scene, &a);
    DT_ImageGetRect(golden, &b);
    if (!DT_IsRectEqual(&a, &b)) {
        DT_ImageDispose(scene);
        DT_ImageDispose(golden);
        return DemoFail("the golden picture has another size", kTSErrFailed);
    }
    for (y = 0; y < a.bottom - a.top; ++y)
        for (x = 0; x < a.right - a.left; ++x) {
            DT_Color p, q;
            int dr, dg, db;
            DT_ImageGetRawColor(scene, NULL, x, y, &p);
            DT_ImageGetRawColor(golden, NULL, x, y, &q);
            dr = abs(p.red - q.red), dg = abs(p.green - q.green), db = abs(p.blue - q.blue);
            if (InTextArea(x, y)) {
                ++text;
                if (dr > kTextChannelSlack || dg > kTextChannelSlack || db > kTextChannelSlack)
                    ++textDifferent;
            } else if (dr || dg || db) {
                if (outside++ < 5)
                    printf("  differs at (%d, %d): %02x%02x%02x, golden %02x%02x%02x\n", (int)x,
                           (int)y, p.red, p.green, p.blue, q.red, q.green, q.blue);
            }
        }
    DT_ImageDispose(scene);
    DT_ImageDispose(golden);
    printf("compared with %s: %ld pixels differ outside text, %ld of %ld text pixels differ\n",
           goldenPath, outside, textDifferent, text);
    if (outside || textDifferent * 100 > text * kTextDifferentPercent)
        return DemoFail("the scene differs from the golden picture", kTSErrFailed);
    return 0;
}
