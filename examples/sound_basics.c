/* The sound tool's common path: a WAVE file (made here in memory) loaded into the internal
 * form, saved as a raw sound file image and loaded again, then played through the audio
 * output until it finishes. Without an audio device the null output stands in (set
 * TESSERA_AUDIO to choose), and nothing is heard. Every call that can fail is checked; the
 * program exits with 1 at the first failure. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tessera/core.h"
#include "tessera/sound.h"

enum { kHertz = 22050, kFrames = kHertz / 4 };

static int Fail(const char* what, TSError error) {
    fprintf(stderr, "sound_basics: %s failed (%d)\n", what, (int)error);
    return 1;
}

static void Put(uint8_t** p, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) *(*p)++ = (uint8_t)(value >> (8 * i));
}

/* A quarter of a second of a 441 Hz triangle tone as a 16-bit mono WAVE file. */
static Indirect MakeTone(void) {
    const uint32_t dataBytes = kFrames * 2;
    Indirect file = IndirectAllocate(44 + dataBytes);
    if (!file) return NULL;
    uint8_t* p = (uint8_t*)*file;
    memcpy(p, "RIFF", 4), p += 4;
    Put(&p, 36 + dataBytes, 4);
    memcpy(p, "WAVEfmt ", 8), p += 8;
    Put(&p, 16, 4);
    Put(&p, 1, 2);
    Put(&p, 1, 2);
    Put(&p, kHertz, 4);
    Put(&p, kHertz * 2, 4);
    Put(&p, 2, 2);
    Put(&p, 16, 2);
    memcpy(p, "data", 4), p += 4;
    Put(&p, dataBytes, 4);
    for (int i = 0; i < kFrames; ++i) {
        const int phase = i % 50; /* 50 samples a period */
        const int level = phase < 25 ? phase * 640 - 8000 : (50 - phase) * 640 - 8000;
        Put(&p, (uint32_t)(uint16_t)(int16_t)level, 2);
    }
    return file;
}

static volatile uint32_t gFinished = 0;

/* Runs on the audio thread with the sound tool's lock held: only note the event. */
static void OnSound(uint32_t event, uintptr_t cookie, ST_SoundSpec* info) {
    (void)cookie;
    (void)info;
    if (event == ST_EVENT_FINISHED) gFinished = 1;
}

int main(void) {
    ST_Sound* sound = NULL;
    ST_Sound* again = NULL;
    Indirect tone = MakeTone();
    TSError error = tone ? ST_LoadIndirect(tone, &sound) : kTSErrMemory;
    IndirectDeallocate(tone);
    if (error) return Fail("loading the tone", error);
    printf("loaded %u codes at %u Hz\n", (unsigned)sound->sampleCount, (unsigned)(sound->rate >> 16));

    Indirect image = ST_SaveIndirect(sound);
    if (!image) return Fail("saving", kTSErrMemory);
    error = ST_LoadIndirect(image, &again);
    IndirectDeallocate(image);
    if (error) return Fail("loading the raw image", error);
    if (again->sampleCount != sound->sampleCount) return Fail("the reloaded sound", kTSErrFailed);
    ST_DisposeSound(again);

    error = ST_Open(8, 0);
    if (error == kSTErrNoOutput && !getenv("TESSERA_AUDIO")) {
        printf("no audio device: the null output stands in\n");
        setenv("TESSERA_AUDIO", "null", 1);
        error = ST_Open(8, 0);
    }
    if (error) return Fail("opening the tool", error);

    ST_SoundSpec spec;
    memset(&spec, 0, sizeof spec);
    spec.sound = sound;
    spec.proc = OnSound;
    spec.leftVolume = spec.rightVolume = 100;
    if (ST_PlaySoundParam(&spec) == 0) return Fail("playing", kTSErrFailed);
    /* A real output finishes the tone in a quarter of a second; the null one never renders. */
    for (int waited = 0; !gFinished && waited < 100 && !getenv("TESSERA_AUDIO"); ++waited) SystemWait(10);
    printf("playing voices: %u\n", (unsigned)ST_IsSoundPlaying(0));
    ST_DisposeSound(sound);
    ST_Close();
    PlatformClose();
    return 0;
}
