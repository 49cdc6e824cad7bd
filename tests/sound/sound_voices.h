// A voice list set up as an open tool has it, without an audio output, and sounds made
// from codes, for the voice and mixer tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessera/internal/sound.h"

namespace sttest {

// A sound of count codes, each byte code.
inline ST_Sound* MakeSound(uint32_t count, uint32_t rate, uint8_t code = 0) {
    auto* s = static_cast<ST_Sound*>(MemoryAllocateClear(uint32_t(sizeof(ST_Sound) + count / 2)));
    s->magic = kSTSoundMagic;
    s->sampleCount = count;
    s->rate = rate;
    s->tag = kSTSoundTag;
    for (uint32_t i = 0; i < count / 2; ++i) _ST_SoundCodes(s)[i] = code;
    return s;
}

// What sound procedures were told, in order.
struct Event {
    uint32_t event;
    uintptr_t cookie;
    uint32_t voiceCookie;
    bool operator==(const Event&) const = default;
};
inline std::vector<Event> gEvents;
inline void Record(uint32_t event, uintptr_t cookie, ST_SoundSpec* info) {
    gEvents.push_back({event, cookie, info->cookie});
}

class Voices : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(PlatformOpen(), 0);
        if (!gCriticalSection.region) ASSERT_EQ(CriticalCreate(&gCriticalSection), 0);
        gSampleRate = 22050u << 16;
        _ST_VoicesOpen(32);
        gSoundToolOpen = 1;
        gEvents.clear();
    }
    void TearDown() override {
        ST_HaltSound(0);
        gSoundToolOpen = 0;
        for (ST_Sound* s : sounds_) MemoryDeallocate(s);
    }
    ST_Sound* Sound(uint32_t count, uint32_t rate = 22050u << 16, uint8_t code = 0) {
        sounds_.push_back(MakeSound(count, rate, code));
        return sounds_.back();
    }
    uint32_t Play(ST_Sound* s, uint16_t priority, uint16_t volume, ST_SoundProc proc = Record) {
        ST_SoundSpec spec{};
        spec.sound = s;
        spec.priority = priority;
        spec.leftVolume = spec.rightVolume = volume;
        spec.proc = proc;
        return ST_PlaySoundParam(&spec);
    }
    std::vector<int16_t> Mix(uint32_t frames) {
        std::vector<int16_t> out(2 * frames, 0x5555);
        _ST_MixerDispatch(out.data(), frames);
        return out;
    }
    std::vector<ST_Sound*> sounds_;
};

}  // namespace sttest
