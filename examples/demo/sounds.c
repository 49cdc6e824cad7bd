/* The demo's sounds: a click from an AIFF file and a chime from a WAVE file, loaded by the
 * sound tool into its own form and played on clicks and joins. Headless, the null audio
 * output writes what the mixer made into a WAV file, which is checked for sound once the
 * tool has closed it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "act2.h"

static ST_Sound* gClick = NULL;
static ST_Sound* gJoin = NULL;
static char gWavPath[kFTHostPathMax] = "";
static int gPlayed = 0;

static int Load(FT_Path folder, const char* name, ST_Sound** sound) {
    TSError error = ST_LoadFile((FT_PathID)folder, (FT_PathID)name, sound);
    if (error) return DemoFail(name, error);
    printf("sound: %s, %u samples at %u Hz\n", name, (unsigned)(*sound)->sampleCount,
           (unsigned)((*sound)->rate >> 16));
    return 0;
}

int DemoSoundsOpen(const char* folder, const char* wavPath, int headless) {
    const char* audio = getenv("TESSERA_AUDIO");
    FT_Path path = NULL;
    int failures = 0;
    TSError error;
    if (headless && (!audio || !*audio)) {
        char value[kFTHostPathMax + 8];
        snprintf(value, sizeof value, "null:%s", wavPath);
        setenv("TESSERA_AUDIO", value, 1);
        audio = getenv("TESSERA_AUDIO");
    }
    if (audio && strncmp(audio, "null:", 5) == 0)
        StringCopySafe(gWavPath, audio + 5, sizeof gWavPath);
    error = ST_Open(8, 0);
    if (error == kSTErrNoOutput && !audio) {
        printf("sound: no audio device, the null output stands in\n");
        setenv("TESSERA_AUDIO", "null", 1);
        error = ST_Open(8, 0);
    }
    if (error) return DemoFail("opening the sound tool", error);
    error = DemoHostFolder(folder, &path);
    if (error) return DemoFail(folder, error);
    failures += Load(path, "click.aiff", &gClick);
    failures += Load(path, "join.wav", &gJoin);
    FT_PathDispose(path);
    return failures;
}

void DemoPlayClick(void) {
    if (gClick && ST_PlaySound(gClick, 10, 80)) ++gPlayed;
}

void DemoPlayJoin(void) {
    if (gJoin && ST_PlaySound(gJoin, 20, 96)) ++gPlayed;
}

/* The largest sample of the 16-bit WAV file at path, or -1 when it cannot be read. */
static long Peak(const char* path, double* seconds) {
    const char* slash = strrchr(path, '/');
    char folderPath[kFTHostPathMax];
    FT_Path folder = NULL;
    Indirect data = NULL;
    long peak = -1;
    TSError error;
    if (!slash || (size_t)(slash - path) >= sizeof folderPath) return -1;
    memcpy(folderPath, path, (size_t)(slash - path));
    folderPath[slash - path] = 0;
    error = DemoHostFolder(folderPath, &folder);
    if (!error) error = FT_FileLoad((FT_PathID)folder, (FT_PathID)(slash + 1), 256u << 20, 0, &data);
    FT_PathDispose(folder);
    if (!error && IndirectGetSize(data) >= 44) {
        const uint8_t* bytes = (const uint8_t*)*data;
        uint32_t size = IndirectGetSize(data), i;
        uint32_t rate = bytes[24] | (bytes[25] << 8) | ((uint32_t)bytes[26] << 16) |
                        ((uint32_t)bytes[27] << 24);
        peak = 0;
        for (i = 44; i + 1 < size; i += 2) {
            long v = (int16_t)(bytes[i] | (bytes[i + 1] << 8));
            if (v < 0) v = -v;
            if (v > peak) peak = v;
        }
        *seconds = rate ? (size - 44) / 4.0 / rate : 0;
    }
    IndirectDeallocate(data);
    return peak;
}

int DemoSoundsClose(void) {
    double seconds = 0;
    long peak;
    ST_Close();
    ST_DisposeSound(gClick);
    ST_DisposeSound(gJoin);
    gClick = gJoin = NULL;
    printf("sound: %d sounds played\n", gPlayed);
    if (!gWavPath[0]) return 0;
    peak = Peak(gWavPath, &seconds);
    if (peak < 0) return DemoFail(gWavPath, kTSErrNotFound);
    printf("wrote %s: %.1f s of mixed output, peak %ld\n", gWavPath, seconds, peak);
    return peak < 256 ? DemoFail("the mixed output is silent", kTSErrFailed) : 0;
}
