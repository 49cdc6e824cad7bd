/* Showing the scene: with a window, each frame is drawn into the window's surface and copied
 * to the window, paced to the clock; without one, the same frames are drawn into an
 * off-screen surface as fast as they come. Either way the script is the same: the scene, then
 * three sprites moving over it by the frame's time, then the frame counter. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "demo.h"
#include "tessera/system.h"

#define kFramesPerSecond 60

/* The sprites' places at time t (seconds): the gem bounces, the star circles the photo, the
 * jewel swings over the cards; the gem breathes between one and two times its size. */
static TSError DrawSprites(DT_Surface frame, const DemoAsset* assets, double t) {
    const DemoAsset* gem = &assets[kAssetGem];
    const DemoAsset* star = &assets[kAssetStar];
    const DemoAsset* jewel = &assets[kAssetJewel];
    DT_AlphaInfo own = {kDTAlphaInline, 255, 0, 0, 0};
    double bounce = fabs(sin(t * 2.2));
    int32_t size = 64 + (int32_t)(32 + 32 * sin(t * 3.0));
    int32_t x = 40 + (int32_t)((kDemoWidth - 80 - size) * (0.5 + 0.5 * sin(t * 0.9)));
    int32_t y = 300 - (int32_t)(220 * bounce);
    DT_Rect r = DT_GetRect(x, y, x + size, y + size);
    TSError error = DT_ImageCopy(frame, &r, 0, gem->image, NULL, &own, NULL);

    x = 216 + (int32_t)(150 * cos(t * 1.6)) - 32;
    y = 204 + (int32_t)(90 * sin(t * 1.6)) - 32;
    r = DT_GetRect(x, y, x + 64, y + 64);
    if (!error) error = DT_DrawImage(frame, &r, star->image, star->mask, NULL, NULL);

    x = 400 + (int32_t)(330 * sin(t * 1.3)) - 48;
    y = 420 + (int32_t)(40 * cos(t * 2.6)) - 48;
    r = DT_GetRect(x, y, x + 96, y + 96);
    if (!error) error = DT_DrawImage(frame, &r, jewel->image, NULL, &jewel->alpha, NULL);
    return error;
}

static TSError DrawCounter(DT_Surface frame, int32_t number, double fps) {
    char text[64];
    DT_Color ink = {255, 255, 214, 120};
    DT_Rect box = DT_GetRect(kDemoWidth - 220, 556, kDemoWidth - 12, 594);
    DT_Color dark = {255, 18, 12, 24};
    DT_BlendRect(frame, &box, &dark);
    snprintf(text, sizeof text, "frame %ld  %.0f fps", (long)number, fps);
    DT_SetTextAttributes(frame, &ink, "monospace", 0, 14, 1, kDTAlignRight);
    return DT_DrawTextAt(frame, kDemoWidth - 20, 580, text, (int32_t)strlen(text));
}

/* One frame: the scene, the sprites at time t, the counter. */
static TSError DrawFrame(DT_Surface frame, DT_Surface scene, const DemoAsset* assets,
                         int32_t number, double t, double fps) {
    TSError error = DT_ImageCopy(frame, NULL, 0, scene, NULL, NULL, NULL);
    if (!error) error = DrawSprites(frame, assets, t);
    if (!error) error = DrawCounter(frame, number, fps);
    return error;
}

/* 1 for an event that asks the demo to stop: closing the window, quitting, Escape. */
static int IsQuit(const SYS_Event* event) {
    return event->kind == kSYS_EventClose || event->kind == kSYS_EventQuit ||
           (event->kind == kSYS_EventKeyDown && event->key == 0x35 /* Escape */);
}

/* Handles the events until the clock reaches due (microseconds); 1 when asked to stop. */
static int WaitForFrame(uint64_t due) {
    SYS_Event event;
    uint64_t now;
    while (SYS_GetNextEvent(&event))
        if (IsQuit(&event)) return 1;
    while ((now = TimerGetMicroseconds()) < due)
        if (SYS_WaitNextEvent(&event, (uint32_t)((due - now + 999) / 1000)) && IsQuit(&event))
            return 1;
    return 0;
}

int DemoShow(DT_Surface scene, const DemoAsset* assets, int headless, double seconds,
             DemoShowResult* result) {
    const int32_t total = (int32_t)(seconds * kFramesPerSecond);
    DT_Rect bounds = DT_GetRect(0, 0, kDemoWidth, kDemoHeight);
    WindowRef window = NULL;
    DT_Surface frame = NULL;
    uint64_t start = TimerGetMicroseconds();
    double fps = 0;
    TSError error = kTSNoError;
    int32_t n;

    result->frames = 0;
    result->windowed = 0;
    if (!headless) {
        Rect place = {60, 60, 60 + kDemoHeight, 60 + kDemoWidth};
        window = SYS_WindowCreate(&place, "Tessera demo");
        frame = window ? DT_SurfaceCreateFromWindow(window) : NULL;
        if (!frame) printf("no window could be made: going on without one\n");
    }
    if (!frame) {
        frame = DT_SurfaceCreateLikeScreen(NULL, &bounds);
        if (!frame) return DemoFail("making the frame surface", kTSErrMemory);
    } else {
        result->windowed = 1;
    }
    for (n = 0; n < total && !error; ++n) {
        double elapsed = (double)(TimerGetMicroseconds() - start) / 1e6;
        if (n > 0 && elapsed > 0) fps = n / elapsed;
        error = DrawFrame(frame, scene, assets, n, (double)n / kFramesPerSecond, fps);
        if (window) {
            uint64_t due = start + (uint64_t)((n + 1) * (1e6 / kFramesPerSecond));
            if (!error) error = DT_SurfaceBlit(frame);
            if (!error && WaitForFrame(due)) {
                ++n;
                break;
            }
        } else {
            SystemIdle();
        }
    }
    result->frames = n;
    result->seconds = (double)(TimerGetMicroseconds() - start) / 1e6;
    DT_SurfaceDispose(frame);
    SYS_WindowDispose(window);
    if (error) return DemoFail("drawing a frame", error);
    printf("%s: %ld frames in %.2f s (%.0f frames per second)\n",
           result->windowed ? "window" : "without a window", (long)result->frames,
           result->seconds, result->seconds > 0 ? result->frames / result->seconds : 0.0);
    return 0;
}
