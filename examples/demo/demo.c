/* Tessera's demo: the toolkit's main job from end to end, as a game would do it, through the
 * public headers only.
 *
 * The first act opens the tools and registers an idle and a quit procedure, tours the core
 * and the file tool, mounts the asset chunk file (made at build time) as an in-memory volume,
 * decodes one image of every format from it, composes an 800 x 600 scene off-screen, shows it
 * in a window with animated sprites when a display is present (or runs the same frames
 * without a window) and writes the scene as a PNG. The second act (act2.c) shows a start
 * window described in markup, hosts a session that a second copy of the demo joins, and
 * plays sounds. It prints how long each step took, checks its own results and exits with 1
 * when any check fails.
 *
 *     demo [--headless | --window] [--seconds S] [--out FOLDER] [--assets FILE]
 *          [--compare GOLDEN.png] [--goldens FOLDER] [--data FOLDER]
 *          [--join [HOST:PORT]] [--name NAME] [--second-act]
 *
 * With --join the demo is the copy that joins: it plays the second act only, joining the
 * host at HOST:PORT, or at the address the user gives the picker when none follows. With
 * --second-act the host plays the second act only. Golden pictures of the second act are
 * demo-NAME.png in English and demo-NAME-CODE.png in another language (demo-start-fr.png).
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "act2.h"

#ifndef DEMO_ASSETS
#define DEMO_ASSETS "demo/assets.chunks"
#endif
#ifndef DEMO_OUTPUT
#define DEMO_OUTPUT "demo"
#endif
#ifndef DEMO_DATA
#define DEMO_DATA "examples/data"
#endif

typedef struct Options {
    const char* assets;
    const char* out;
    const char* golden;
    const char* goldens;  /* the second act's golden pictures */
    const char* data;
    const char* join;     /* null: this copy hosts */
    const char* name;
    int secondActOnly;
    int headless;  /* 1 no window, 0 a window, -1 decide by the display */
    double seconds;
} Options;

/* The timing table: one row per step. */
typedef struct Step {
    const char* name;
    double milliseconds;
    int failed;
} Step;

static Step gSteps[32];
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

void DemoStepBegin(const char* name) { Begin(name); }

int DemoStepEnd(int failures) { return End(failures); }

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
    o->goldens = NULL;
    o->data = DEMO_DATA;
    o->join = NULL;
    o->name = NULL;
    o->secondActOnly = 0;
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
        else if (strcmp(a, "--goldens") == 0 && next) o->goldens = argv[++i];
        else if (strcmp(a, "--data") == 0 && next) o->data = argv[++i];
        else if (strcmp(a, "--name") == 0 && next) o->name = argv[++i];
        else if (strcmp(a, "--second-act") == 0) o->secondActOnly = 1;
        else if (strcmp(a, "--join") == 0)
            o->join = next && strncmp(next, "--", 2) != 0 ? argv[++i] : "";
        else {
            fprintf(stderr,
                    "usage: demo [--headless | --window] [--seconds S] [--out FOLDER] "
                    "[--assets FILE] [--compare GOLDEN.png] [--goldens FOLDER] "
                    "[--data FOLDER] [--join [HOST:PORT]] [--name NAME] [--second-act]\n");
            return 0;
        }
    }
    if (!o->name) o->name = o->join ? "Bruno" : "Ada";
    return 1;
}

/* The first act: the tour, the assets, the scene, its frames and its picture. */
static int ActOne(const Options* options, int headless) {
    DemoShowResult shown;
    int failures = 0;
    TSError error;

    Begin("core and file tool tour");
    failures += End(DemoTour());

    Begin("mount the asset volume");
    SystemSetQuitProc(ReleaseVolume);
    failures += End(DemoMountAssets(options->assets, &gVolume, &gRoot));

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
        failures += End(DemoSaveScene(gScene, options->out, "scene.png"));
        if (!failures && options->golden) {
            Begin("compare with the golden picture");
            snprintf(scenePath, sizeof scenePath, "%s/scene.png", options->out);
            failures += End(DemoCompare(scenePath, options->golden));
        }
    }

    if (!failures) {
        Begin(headless ? "animate without a window" : "animate in a window");
        failures += End(DemoShow(gScene, gAssets, headless, options->seconds, &shown));
    }
    return failures;
}

int main(int argc, char** argv) {
    Options options;
    DemoActTwoOptions act2;
    int failures = 0, headless;
    TSError error;

    if (!ParseOptions(argc, argv, &options)) return 2;
    headless = options.headless >= 0 ? options.headless : !HasDisplay();
    /* Headless, the windows of the second act live on the virtual display. */
    if (headless) setenv("TESSERA_VIDEO", "virtual", 0);

    Begin("open the tools");
    error = PlatformOpen();
    if (!error) error = FT_Open();
    if (!error) error = DT_Open();
    if (error) return DemoFail("opening the tools", error);
    SystemSetIdleProc(CountIdle);
    SystemSetQuitProc(SayGoodbye);
    printf("platform, file tool and display tool open\n");
    End(0);

    if (!options.join && !options.secondActOnly) failures += ActOne(&options, headless);

    if (!failures) {
        act2.out = options.out;
        act2.golden = options.goldens;
        act2.data = options.data;
        act2.join = options.join;
        act2.name = options.name;
        act2.headless = headless;
        failures += DemoActTwo(&act2);
    }

    Begin("close, the quit procedures reporting");
    PlatformClose();
    printf("platform closed\n");
    End(0);

    PrintTimings();
    printf("\n%s%s\n", options.join ? "second copy: " : "", failures ? "demo: FAILED" : "demo: all checks passed");
    return failures ? 1 : 0;
}
