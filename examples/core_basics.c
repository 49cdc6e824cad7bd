/* The runtime core's common path: open the runtime, build a buffer, compress it both ways and
 * back, run a one-shot timer, save a hash table as text and load it again, close. Every call
 * that can fail is checked; the program exits with 1 at the first failure. */
#include <stdio.h>
#include <string.h>

#include "tessera/core.h"

/* Prints what failed and how, then reports failure. */
static int Fail(const char* what, TSError error) {
    fprintf(stderr, "core_basics: %s failed (%d)\n", what, (int)error);
    return 1;
}

/* Compresses h in place with method, expands it again and checks that nothing changed. */
static int RoundTrip(Indirect h, uint32_t method, const char* name) {
    IndirectCompressInfo info;
    uint32_t size = IndirectGetSize(h);
    Indirect original = IndirectDuplicate(h);
    TSError error;
    int same;

    if (!original) return Fail("IndirectDuplicate", kTSErrMemory);
    error = IndirectCompress(h, method, &info);
    if (error) {
        IndirectDeallocate(original);
        return Fail("IndirectCompress", error);
    }
    printf("%s: %u bytes packed into %u\n", name, (unsigned)info.plainSize,
           (unsigned)info.packedSize);
    /* The packed bytes carry no header: expansion is told the method. */
    error = IndirectDecompress(h, method, NULL);
    same = !error && IndirectGetSize(h) == size && memcmp(*h, *original, size) == 0;
    IndirectDeallocate(original);
    if (error) return Fail("IndirectDecompress", error);
    if (!same) return Fail("the round trip", kTSErrFailed);
    return 0;
}

/* Buffers: append text to an Indirect, then compress it with both methods. */
static int Buffers(void) {
    Indirect h = IndirectAllocate(0);
    TSError error = h ? kTSNoError : kTSErrMemory;
    int i, failed;

    for (i = 0; !error && i < 32; ++i) error = IndirectAppendData(h, "tile ", 5);
    /* A long run of one byte is what "pack" is good at. */
    for (i = 0; !error && i < 8; ++i) error = IndirectAppendData(h, "================", 16);
    if (error) {
        IndirectDeallocate(h);
        return Fail("building the buffer", error);
    }
    failed = RoundTrip(h, kCompressZlib, "zlib") || RoundTrip(h, kCompressPack, "pack");
    IndirectDeallocate(h);
    return failed;
}

/* The timer procedure runs on the library's callback thread with the global lock held: it
 * only counts, through an atomic the main thread can read. */
static void Tick(Timer* timer, uintptr_t refcon) {
    (void)timer;
    AtomicIncrement((int32_t*)refcon, 1);
}

/* Timers: prime a one-shot timer for 10 ms and idle until it has run (at most a second). */
static int OneShotTimer(void) {
    int32_t fired = 0;
    Timer timer;
    int waited;
    TSError error;

    memset(&timer, 0, sizeof timer);
    error = TimerCreate(&timer, (uintptr_t)&fired, Tick);
    if (error) return Fail("TimerCreate", error);
    TimerPrime(&timer, 10);
    for (waited = 0; AtomicIncrement(&fired, 0) == 0 && waited < 1000; waited += 5)
        SystemWait(5);
    TimerDispose(&timer);
    if (AtomicIncrement(&fired, 0) != 1) return Fail("the timer", kTSErrTimeout);
    printf("timer: ran once after about %d ms\n", waited);
    return 0;
}

/* Hash tables: a small table of settings saved in the one-line text form and loaded back. */
static int Settings(void) {
    Hash* hash = HashCreate(HASH_CASELESS);
    Hash* loaded = NULL;
    Indirect text = NULL;
    const char* value;
    TSError error = hash ? kTSNoError : kTSErrMemory;

    if (!error) error = HashAppend(hash, "PLAYER", "Ada Lovelace");
    if (!error) error = HashAppend(hash, "LEVEL", "12");
    if (!error) error = HashAppend(hash, "MUSIC", NULL); /* a bare key */
    if (!error && !(text = HashSave(hash))) error = kTSErrMemory;
    if (!error) {
        printf("hash text: %.*s\n", (int)IndirectGetSize(text), *text);
        if (!(loaded = HashLoad(HASH_CASELESS, text))) error = kTSErrMemory;
    }
    if (!error) {
        value = HashLookup(loaded, "player", NULL); /* caseless keys */
        if (!value || strcmp(value, "Ada Lovelace") != 0 || !HashLookup(loaded, "MUSIC", NULL))
            error = kTSErrNotFound;
    }
    HashDispose(loaded);
    IndirectDeallocate(text);
    HashDispose(hash);
    return error ? Fail("the hash table", error) : 0;
}

int main(void) {
    TSError error = PlatformOpen();
    int failed;

    if (error) return Fail("PlatformOpen", error);
    failed = Buffers() || OneShotTimer() || Settings();
    PlatformClose();
    if (!failed) printf("core_basics: all done\n");
    return failed;
}
