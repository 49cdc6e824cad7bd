/* A tour of the runtime core: open it, idle for a moment, squeeze a buffer with
 * both compression methods and close again. */
#include <stdio.h>
#include <string.h>

#include "tessera/core.h"

static int gIdleCalls = 0;

static void CountIdle(void) { ++gIdleCalls; }

static void SayGoodbye(void) { printf("quit procedure: goodbye\n"); }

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

int main(void) {
    char text[2048];
    int failures = 0;
    int i;
    size_t length;
    TSError error = PlatformOpen();

    if (error) {
        printf("PlatformOpen failed (%d)\n", (int)error);
        return 1;
    }
    printf("platform open (Mac OS X or later: %d)\n", (int)SystemMacOSXOrLater());

    SystemSetIdleProc(CountIdle);
    SystemSetQuitProc(SayGoodbye);
    SystemWait(120);
    printf("waited 120 ms: the idle procedure ran %d times\n", gIdleCalls);

    /* Repeated words for zlib, a long run of one byte for pack. */
    text[0] = 0;
    for (i = 0; i < 40; ++i) strcat(text, "tessera tiles tessellate; ");
    length = strlen(text);
    memset(text + length, '=', 200);
    text[length + 200] = 0;

    failures += RoundTrip(text, kCompressZlib, "zlib");
    failures += RoundTrip(text, kCompressPack, "pack");

    PlatformClose();
    printf("platform closed\n");
    return failures ? 1 : 0;
}
