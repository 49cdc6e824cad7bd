/* The core header compiles as C and its calls link against the shared library. */
#include <string.h>

#include "tessera/core.h"

/* Takes one pass through the core calls from C: open the platform, pack and unpack a block, use a
   critical section, enter and leave a callback, then close. Each failing step returns its own
   number from 1 to 9, so the exit status tells which one broke. */
int main(void) {
    static const char kText[] = "aaaaaaaaaaaaaaaaaaaaaaaabcabcabcabc";
    /* Leaves out the terminating zero. */
    const uint32_t size = (uint32_t)(sizeof kText - 1);
    Critical critical;
    Indirect h;

    if (PlatformOpen() != kTSNoError || !IsPlatformOpen()) return 1;

    h = IndirectInitialize(kText, size);
    if (!h || IndirectGetSize(h) != size) return 2;
    if (IndirectCompress(h, kCompressPack, NULL) != kTSNoError) return 3;
    if (IndirectDecompress(h, kCompressPack, NULL) != kTSNoError) return 4;
    if (IndirectGetSize(h) != size || memcmp(*h, kText, size) != 0) return 5;
    IndirectDeallocate(h);

    if (CriticalCreate(&critical) != kTSNoError) return 6;
    CriticalEnter(&critical);
    CriticalLeave(&critical);
    if (CriticalDispose(&critical) != kTSNoError) return 7;

    if (SystemEnterCallback(1) != kTSNoError || !SystemCheckCallback()) return 8;
    SystemLeaveCallback(1);

    PlatformClose();
    return IsPlatformOpen() ? 9 : 0;
}
