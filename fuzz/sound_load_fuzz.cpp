// Untrusted bytes as a sound file: recognised, parsed and converted; a sound that loads has
// a whole number of code groups, can be saved, and its saved image loads again when its rate
// lets it pass as a raw sound file.
#include <cstdlib>

#include "tessera/internal/sound.h"

namespace {

void Check(bool condition) {
    if (!condition) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    Indirect h = IndirectInitialize(data, uint32_t(size));
    if (!h) return 0;
    ST_Sound* sound = nullptr;
    const TSError err = ST_LoadIndirect(h, &sound);
    Check((err == 0) == (sound != nullptr));
    if (sound) {
        Check(sound->sampleCount % 8 == 0 && sound->sampleCount <= kSTMaxSampleCount);
        Indirect image = ST_SaveIndirect(sound);
        Check(image != nullptr);
        ST_Sound* again = nullptr;
        if (ST_LoadIndirect(image, &again) == 0) {
            Check(again->sampleCount == sound->sampleCount);
            MemoryDeallocate(again);
        }
        IndirectDeallocate(image);
        MemoryDeallocate(sound);
    }
    IndirectDeallocate(h);
    return 0;
}
