/* Tessera's demo: the toolkit's main job from end to end, as a game would do it, through the
 * public headers only.
 *
 * It opens the tools and registers an idle and a quit procedure, tours the core and the file
 * tool, mounts the asset chunk file (made at build time) as an in-memory volume, decodes one
 * image of every format from it, composes an 800 x 600 scene off-screen, shows it in a window
 * with animated sprites when a display is present (or runs the same frames without a window),
 * writes the scene as a PNG and prints how long each step took. It checks its own results and
 * exits with 1 when any check fails.
 *
 *     demo [--headless | --window] [--seconds S] [--out FOLDER] [--assets FILE]
 *          [--compare GOLDEN.png]
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "demo.h"

#ifndef DEMO_ASSETS
#define DEMO_ASSETS "demo/assets.chunks"
#endif
#ifndef DEMO_OUTPUT
#define DEMO_OUTPUT "demo"
#endif

typedef struct Options {
    const char* assets;
    const char* out;
    const char* golden;
    int headless;  /* 1 no window, 0 a window, -1 decide by the display */
    double seconds;
} Options;

/* The timing table: one row per step. */
typedef struct Step {
    const char* name;
    double milliseconds;
    int failed;
} Step;

static Step gSteps[16];
static int gStepCount = 0;
static uint64_t gStepStart = 0;
static int gIdleCalls = 0;

/* What the demo holds; quit procedures give it back, so it goes at PlatformClose() as it would
 * at an early exit. */
static DemoAsset gAssets[kAssetCount];
static Indirect gVolume = NULL;
static FT_Path gRoot = NULL;
static DT_Surface gScene = NULL;

static void CountIdle(void) { ++gIdleCalls; }

/* Quit procedures run last-in first-out: the scene, then the images, then the volume, then
 * the goodbye, and after them the tools' own. */
static void SayGoodbye(void) { printf("quit procedure: goodbye after %d idle calls\n", gIdleCalls); }

static void ReleaseVolume(void) {
    printf("quit procedure: the asset volume unmounted and freed\n");
    FT_PathDispose(gRoot);
    IndirectDeallocate(gVolume);
    gRoot = NULL;
    gVolume = NULL;
}

static void ReleaseAssets(void) {
    int i, count = 0;
    for (i = 0; i < kAssetCount; ++i) count += gAssets[i].image != NULL;
    DemoDisposeAssets(gAssets);
    printf("quit procedure: %d decoded images disposed\n", count);
}

static void ReleaseScene(void) {
    DT_SurfaceDispose(gScene);
    gScene = NULL;
    printf("quit procedure: the scene's surface disposed\n");
}

int DemoFail(const char* what, TSError error) {
    printf("FAILED: %s (%d)\n", what, (int)error);
    return 1;
}

static void Begin(const char* name) {
    printf("\n== %s\n", name);
    gSteps[gStepCount].name = name;
    gStepStart = TimerGetMicroseconds();
}

/* Ends the current step with its result; returns failures. */
static int End(int failures) {
    gSteps[gStepCount].milliseconds = (double)(TimerGetMicroseconds() - gStepStart) / 1000.0;
    gSteps[gStepCount].failed = failures;
    if (gStepCount + 1 < (int)(sizeof gSteps / sizeof gSteps[0])) ++gStepCount;
    return failures;
}

static void PrintTimings(void) {
    double total = 0;
    int i;
    printf("\n%-38s %10s\n", "step", "ms");
    for (i = 0; i < gStepCount; ++i) {
        printf("%-38s %10.1f%s\n", gSteps[i].name, gSteps[i].milliseconds,
               gSteps[i].failed ? "  FAILED" : "");
        total += gSteps[i].milliseconds;
    }
    printf("%-38s %10.1f\n", "total", total);
}

/* A desktop to show a window on: the display back end then opens on it, unless the
 * environment asks for the virtual one. */
static int HasDisplay(void) {
    const char* video = getenv("TESSERA_VIDEO");
    const char* x = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    if (video && strcmp(video, "sdl") != 0) return 0;
    return (x && *x) || (wayland && *wayland);
}

static int ParseOptions(int argc, char** argv, Options* o) {
    int i;
    o->assets = DEMO_ASSETS;
    o->out = DEMO_OUTPUT;
    o->golden = NULL;
    o->headless = -1;
    o->seconds = 4.0;
    for (i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : NULL;
        if (strcmp(a, "--headless") == 0) o->headless = 1;
        else if (strcmp(a, "--window") == 0) o->headless = 0;
        else if (strcmp(a, "--seconds") == 0 && next) o->seconds = atof(argv[++i]);
        else if (strcmp(a, "--out") == 0 && next) o->out = argv[++i];
        else if (strcmp(a, "--assets") == 0 && next) o->assets = argv[++i];
        else if (strcmp(a, "--compare") == 0 && next) o->golden = argv[++i];
        else {
            fprintf(stderr,
                    "usage: demo [--headless | --window] [--seconds S] [--out FOLDER] "
                    "[--assets FILE] [--compare GOLDEN.png]\n");
            return 0;
        }
    }
    return 1;
}

int main(int argc, char** argv) {
    Options options;
    DemoShowResult shown;
    int failures = 0;
    TSError error;

    if (!ParseOptions(argc, argv, &options)) return 2;

    Begin("open the tools");
    error = PlatformOpen();
    if (!error) error = FT_Open();
    if (!error) error = DT_Open();
    if (error) return DemoFail("opening the tools", error);
    SystemSetIdleProc(CountIdle);
    SystemSetQuitProc(SayGoodbye);
    printf("platform, file tool and display tool open\n");
    End(0);

    Begin("core and file tool tour");
    failures += End(DemoTour());

    Begin("mount the asset volume");
    SystemSetQuitProc(ReleaseVolume);
    failures += End(DemoMountAssets(options.assets, &gVolume, &gRoot));

    if (!failures) {
        Begin("decode one image of every format");
        SystemSetQuitProc(ReleaseAssets);
        failures += End(DemoDecodeAssets(gRoot, gAssets));
    }

    if (!failures) {
        DT_Rect bounds = DT_GetRect(0, 0, kDemoWidth, kDemoHeight);
        Begin("compose the scene off-screen");
        gScene = DT_SurfaceCreateLikeScreen(NULL, &bounds);
        SystemSetQuitProc(ReleaseScene);
        error = gScene ? DemoComposeScene(gScene, gAssets) : kTSErrMemory;
        if (!error) printf("composed %dx%d: %d text areas\n", kDemoWidth, kDemoHeight,
                           (int)gDemoTextAreas.count);
        failures += End(error ? DemoFail("composing the scene", error) : 0);
    }

    if (!failures) {
        char scenePath[kFTHostPathMax];
        Begin("write scene.png");
        failures += End(DemoSaveScene(gScene, options.out, "scene.png"));
        if (!failures && options.golden) {
            Begin("compare with the golden picture");
            snprintf(scenePath, sizeof scenePath, "%s/scene.png", options.out);
            failures += End(DemoCompare(scenePath, options.golden));
        }
    }

    if (!failures) {
        int headless = options.headless;
        if (headless < 0) headless = !HasDisplay();
        Begin(headless ? "animate without a window" : "animate in a window");
        failures += End(DemoShow(gScene, gAssets, headless, options.seconds, &shown));
    }

    Begin("close, the quit procedures reporting");
    PlatformClose();
    printf("platform closed\n");
    End(0);

    PrintTimings();
    printf("\n%s\n", failures ? "demo: FAILED" : "demo: all checks passed");
    return failures ? 1 : 0;
}
