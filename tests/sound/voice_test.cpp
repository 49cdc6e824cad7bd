// The voice list: cookies, ranking and dropping, halting, adjusting, and the events.
#include "sound/sound_voices.h"

namespace {

using sttest::Event;
using sttest::gEvents;

class VoiceList : public sttest::Voices {};

// Plain calls step the cookie by two, giving 1, 3 and 5, while the 42 in the record is used as it
// stands. With four voices live, 0 counts them all, the sound's address counts those playing that
// sound, and a cookie finds its one voice. A null sound gives cookie 0.
TEST_F(VoiceList, CookiesAreOddAndCountedUnlessTheRecordBringsOne) {
    ST_Sound* s = Sound(64);
    EXPECT_EQ(ST_PlaySound(s, 1, 64), 1u);
    EXPECT_EQ(ST_PlaySound(s, 1, 64), 3u);
    EXPECT_EQ(ST_PlaySound(s, 1, 64), 5u);
    ST_SoundSpec spec{};
    spec.sound = s;
    spec.cookie = 42;
    EXPECT_EQ(ST_PlaySoundParam(&spec), 42u);
    EXPECT_EQ(ST_IsSoundPlaying(0), 4);
    EXPECT_EQ(ST_IsSoundPlaying(reinterpret_cast<uintptr_t>(s)), 4);
    EXPECT_EQ(ST_IsSoundPlaying(3), 1);
    EXPECT_EQ(ST_PlaySound(nullptr, 1, 64), 0u);
}

// The call edits the caller's record: priority 0 becomes 1, rate 0 becomes 0x10000, and a left
// volume of 300 is cut to 128 while 7 is within range and stays.
TEST_F(VoiceList, DefaultsAndClampsAreWrittenBack) {
    ST_SoundSpec spec{};
    spec.sound = Sound(64);
    spec.leftVolume = 300;
    spec.rightVolume = 7;
    const uint32_t cookie = ST_PlaySoundParam(&spec);
    EXPECT_EQ(spec.priority, 1);
    EXPECT_EQ(spec.rate, 0x10000u);
    EXPECT_EQ(spec.leftVolume, 128);
    ST_SoundSpec got{};
    ST_GetSoundSpec(cookie, &got);
    EXPECT_EQ(got.sound, spec.sound);
    EXPECT_EQ(got.leftVolume, 128);
    EXPECT_EQ(got.rightVolume, 7);
    EXPECT_EQ(got.sampleCount, 64);
    // A sound value is not a cookie here.
    ST_GetSoundSpec(uint32_t(reinterpret_cast<uintptr_t>(spec.sound)), &got);
    // The record still held the sound from the lookup before, so a null here shows that a failed
    // lookup clears that field.
    EXPECT_EQ(got.sound, nullptr);
}

// The list holds two voices of priority 5 and volume 64 when the third sound arrives. Priority is
// compared first, then volume: 5/64 ties and gets in, 4/64 and 5/63 are refused, 9/100 wins.
TEST_F(VoiceList, FullListsDropTheLastVoiceForAnEqualOrBetterSound) {
    struct Case {
        uint16_t priority, volume;
        bool played;
    } cases[] = {{5, 64, true}, {4, 64, false}, {5, 63, false}, {9, 100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.priority << "/" << c.volume);
        // Voices of the previous case must go before the list is reopened. The events are cleared
        // after that, because halting records events of its own.
        ST_HaltSound(0);
        _ST_VoicesOpen(2);
        gEvents.clear();
        ST_Sound* s = Sound(64);
        const uint32_t first = Play(s, 5, 64), second = Play(s, 5, 64);
        const uint32_t third = Play(s, c.priority, c.volume);
        EXPECT_EQ(third != 0, c.played);
        EXPECT_EQ(ST_IsSoundPlaying(0), 2);
        // Newer voices rank ahead of equals, so the first one played stands last and is the one to
        // go.
        EXPECT_EQ(ST_IsSoundPlaying(first), c.played ? 0 : 1);
        if (c.played) {
            EXPECT_EQ(gEvents, (std::vector<Event>{{ST_EVENT_DROPPED, first, first}}));
            EXPECT_EQ(ST_IsSoundPlaying(second), 1);
            EXPECT_EQ(gTheVoices[0].cookie, third);  // newest first among equals
        } else {
            EXPECT_TRUE(gEvents.empty());
            EXPECT_EQ(gTheVoices[0].cookie, second);
        }
    }
}

// Each event pairs the value passed to the halt call with the cookie of the voice it stopped.
// Halting by sound a reports a2 before a1, which is list order, and leaves b1 for the later halt
// with 0.
TEST_F(VoiceList, HaltingReportsTheValueGivenAndTheVoicesOwnCookie) {
    ST_Sound *a = Sound(64), *b = Sound(64);
    const uint32_t a1 = Play(a, 1, 64), b1 = Play(b, 1, 64), a2 = Play(a, 1, 64);
    ST_HaltSound(reinterpret_cast<uintptr_t>(a));
    EXPECT_EQ(gEvents, (std::vector<Event>{{ST_EVENT_HALTED, uintptr_t(a), a2},
                                           {ST_EVENT_HALTED, uintptr_t(a), a1}}));
    gEvents.clear();
    ST_HaltSound(0);
    EXPECT_EQ(gEvents, (std::vector<Event>{{ST_EVENT_HALTED, 0, b1}}));
    EXPECT_EQ(gNumVoices, 0u);
    EXPECT_EQ(gTheVoices[0].sound, nullptr);
}

TEST_F(VoiceList, AdjustingReranksAndRenames) {
    ST_Sound* s = Sound(64);
    const uint32_t low = Play(s, 1, 64), high = Play(s, 5, 64);
    ASSERT_EQ(gTheVoices[0].cookie, high);
    // Volumes alone, with priority 0, change in place.
    ST_SoundSpec spec{};
    spec.cookie = low;
    spec.leftVolume = spec.rightVolume = 100;
    ST_AdjustSound(low, &spec);
    EXPECT_EQ(gTheVoices[1].cookie, low);
    EXPECT_EQ(gTheVoices[1].leftVolume, 100);
    // A priority moves the voice to its new rank.
    spec.priority = 9;
    spec.rate = 0x20000;
    ST_AdjustSound(low, &spec);
    EXPECT_EQ(gTheVoices[0].cookie, low);
    EXPECT_EQ(gTheVoices[0].priority, 9);
    // A rate of 0x20000 is twice the default 0x10000, so the step is double the base step.
    EXPECT_EQ(gTheVoices[0].step, 2 * gTheVoices[0].baseStep);
    // A record with cookie 0 leaves the voices reachable only through 0 or their sound.
    ST_SoundSpec unnamed{};
    // The sound's address matches both voices, so both take cookie 0 and their old cookies no
    // longer find anything.
    ST_AdjustSound(reinterpret_cast<uintptr_t>(s), &unnamed);
    EXPECT_EQ(ST_IsSoundPlaying(low), 0);
    EXPECT_EQ(ST_IsSoundPlaying(high), 0);
    EXPECT_EQ(ST_IsSoundPlaying(reinterpret_cast<uintptr_t>(s)), 2);
}

TEST_F(VoiceList, DisposingIgnoresCookiesAndHaltsTheSoundsVoices) {
    ST_Sound* s = sttest::MakeSound(64, 22050u << 16);
    const uint32_t cookie = Play(s, 1, 64);
    // A cookie passed as if it were a sound pointer must stop nothing, so the voice is still
    // counted afterwards.
    ST_DisposeSound(reinterpret_cast<ST_Sound*>(uintptr_t(cookie)));
    EXPECT_EQ(ST_IsSoundPlaying(0), 1);
    ST_DisposeSound(s);
    EXPECT_EQ(gEvents, (std::vector<Event>{{ST_EVENT_HALTED, uintptr_t(s), cookie}}));
    EXPECT_EQ(ST_IsSoundPlaying(0), 0);
}

TEST_F(VoiceList, ClosedToolPlaysNothing) {
    gSoundToolOpen = 0;
    EXPECT_EQ(ST_PlaySound(Sound(64), 1, 64), 0u);
    EXPECT_EQ(ST_IsSoundPlaying(0), 0);
}

}  // namespace
