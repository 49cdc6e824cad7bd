// Untrusted bytes as 'snd ' data, read with every combination of the bare-header and
// host-order flags, each from its own copy (the reader swaps samples in place).
#include <cstdlib>

#include "tessera/internal/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    for (uint8_t flags = 0; flags < 4; ++flags) {
        Indirect h = IndirectInitialize(data, uint32_t(size));
        if (!h) return 0;
        ST_Sound* sound = ST_LoadSndResourceIndirect(h, flags & 1, flags >> 1);
        if (sound) {
            if (sound->sampleCount % 8 != 0 || sound->magic != kSTSoundMagic) abort();
            MemoryDeallocate(sound);
        }
        IndirectDeallocate(h);
    }
    return 0;
}
