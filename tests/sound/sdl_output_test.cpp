// The SDL back end through SDL's disk driver (written to /dev/null): the mixer runs on
// SDL's audio thread and reports there.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tessera/internal/sound.h"

namespace {

std::atomic<uint32_t> gMixed{0};
void CountMixed(uint32_t event, uintptr_t, ST_SoundSpec*) {
    if (event == ST_EVENT_MIXED) ++gMixed;
}

TEST(SdlDiskOutput, MixesOnSdlsAudioThread) {
    setenv("TESSERA_AUDIO", "sdl", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    ASSERT_EQ(ST_Open(8, 22050u << 16), 0);
    auto* sound = static_cast<ST_Sound*>(MemoryAllocateClear(sizeof(ST_Sound) + (1u << 20)));
    sound->magic = kSTSoundMagic;
    sound->sampleCount = 2u << 20;
    sound->rate = 22050u << 16;
    sound->tag = kSTSoundTag;
    ST_SoundSpec spec{};
    spec.sound = sound;
    spec.proc = CountMixed;
    ASSERT_NE(ST_PlaySoundParam(&spec), 0u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (gMixed < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(gMixed.load(), 4u);
    ST_SupportsVolume();  // answers without a device volume control; must not fail
    EXPECT_EQ(ST_Close(), 0);
    ST_DisposeSound(sound);
}

}  // namespace
