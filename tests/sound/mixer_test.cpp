// The mixer: decoding, interpolation, saturation, the end of a sound and its events, and
// sound procedures that change the list while the mixer walks it.
#include <cstring>

#include "sound/sound_voices.h"

namespace {

using sttest::Event;
using sttest::gEvents;

// The base fixture sets the output to 22050 Hz, so a sound of that rate gives one frame per code
// and a code's index is also its frame's index.
class Mixer : public sttest::Voices {};

// The mixer's decode of codes, one sample per code.
std::vector<int16_t> Decoded(const uint8_t* codes, int32_t count) {
    // The decoder's values are read from the even slots only, so the buffer needs two slots per
    // code.
    std::vector<int16_t> frames(2 * count);
    adpcm_state state{0, 0};
    adpcm_optimized_decoder(codes, frames.data(), count, &state);
    std::vector<int16_t> mono;
    for (int32_t i = 0; i < count; ++i) mono.push_back(frames[2 * i]);
    return mono;
}

// Sixteen frames come from eight codes: a frame halfway from the previous value, then the value
// itself. The right channel moves between its own scaled values, which rounds differently from
// scaling the left result: from 11 to 41 at volume 64 it goes from 5 to 20 with 12 halfway, while
// half of the left's 26 would be 13.
TEST_F(Mixer, HalfRateMakesTwoFramesPerCodeHalfwayThenTheValue) {
    const uint8_t codes[4] = {0x71, 0x2F, 0x43, 0x07};
    const std::vector<int16_t> p = Decoded(codes, 8);
    ADPCM_MixerState state{};
    state.count = 8;
    std::vector<int16_t> out(32, 0);
    int16_t* cursor = out.data();
    EXPECT_EQ(ADPCM_Mixer(codes, &cursor, 16, 0x2000, &state, 128, 64), -1);
    EXPECT_EQ(cursor, out.data() + 32);
    int32_t last = 0, lastRight = 0;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const int32_t right = (64 * p[i]) >> 7;
        EXPECT_EQ(out[4 * i], last + (((p[i] - last) * 128) >> 8));
        EXPECT_EQ(out[4 * i + 1], lastRight + (((right - lastRight) * 128) >> 8));
        EXPECT_EQ(out[4 * i + 2], p[i]);
        EXPECT_EQ(out[4 * i + 3], right);
        last = p[i];
        lastRight = right;
    }
}

TEST_F(Mixer, BufferEndsMidSoundAndTheNextBufferGoesOn) {
    ST_Sound* s = Sound(64, 22050u << 16, 0x77);
    ASSERT_NE(Play(s, 1, 128), 0u);
    const std::vector<int16_t> p = Decoded(_ST_SoundCodes(s), 64);
    std::vector<int16_t> out = Mix(10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[2 * i], p[i]);
    EXPECT_EQ(gTheVoices[0].state.position, 10u);
    // Ten of the 64 codes are used, so frame 0 is code 10 and frame 53 is code 63. Mix fills its
    // buffer with 0x5555 beforehand, so the zero at frame 54 was written by the mixer.
    out = Mix(64);
    EXPECT_EQ(out[0], p[10]);
    EXPECT_EQ(out[2 * 53], p[63]);
    EXPECT_EQ(out[2 * 54], 0);  // the sound ended: the rest is silence
    EXPECT_EQ(gNumVoices, 0u);
}

TEST_F(Mixer, TwoLoudVoicesSaturate) {
    ST_Sound* s = Sound(256, 22050u << 16, 0x77);  // climbs to the top and stays
    Play(s, 1, 128, nullptr);
    Play(s, 1, 128, nullptr);
    const std::vector<int16_t> out = Mix(200);
    // Comparing with two slots back stays within one channel. A sum that wrapped past 32767 would
    // show as a drop.
    for (size_t i = 2; i < out.size(); ++i) EXPECT_GE(out[i], out[i - 2]) << i;
    EXPECT_EQ(out[out.size() - 2], 32767);
}

TEST_F(Mixer, EndsAreReportedMixedThenFinished) {
    struct Case {
        const char* name;
        uint32_t count, rate;
    } cases[] = {{"no codes", 0, 22050u << 16}, {"rate 0: no frames", 64, 0}, {"short", 8, 22050u << 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gEvents.clear();
        const uint32_t cookie = Play(Sound(c.count, c.rate), 1, 64);
        Mix(1024);
        EXPECT_EQ(gEvents, (std::vector<Event>{{ST_EVENT_MIXED, cookie, cookie},
                                               {ST_EVENT_FINISHED, cookie, cookie}}));
        EXPECT_EQ(gNumVoices, 0u);
    }
    // A sound that outlasts the buffer reports MIXED for it but no FINISHED.
    gEvents.clear();
    const uint32_t cookie = Play(Sound(4096), 1, 64);
    Mix(0);  // nothing asked, nothing mixed or reported
    EXPECT_TRUE(gEvents.empty());
    Mix(16);
    EXPECT_EQ(gEvents, (std::vector<Event>{{ST_EVENT_MIXED, cookie, cookie}}));
}

TEST_F(Mixer, CodesLongerThan256FramesHoldThePreviousValue) {
    ST_Sound* s = Sound(64, 50u << 16, 0x77);  // 441 frames a code
    Play(s, 1, 128, nullptr);
    const std::vector<int16_t> out = Mix(1024);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
    EXPECT_EQ(gTheVoices[0].state.position, 1u);
    Mix(1024);
    EXPECT_EQ(gTheVoices[0].state.position, 2u);
}

TEST_F(Mixer, VoicesPastTheLimitAdvanceSilently) {
    ST_Sound* s = Sound(64, 22050u << 16, 0x77);
    Play(s, 1, 128, nullptr);
    // Lowered after Play, so the voice is already in the list and the mixer has to apply the
    // limit.
    gMaxVoices = 0;
    const std::vector<int16_t> out = Mix(16);
    EXPECT_EQ(out, std::vector<int16_t>(32, 0));
    EXPECT_EQ(gTheVoices[0].state.position, 16u);
}

// A procedure that halts the other voices and plays a new one while the mixer reports.
uint32_t gOther = 0;
ST_Sound* gReplay = nullptr;
// gOther is cleared before the halt, so a later MIXED report neither halts nor plays again. The
// halt calls the other voice's procedure from inside this one.
void HaltOthers(uint32_t event, uintptr_t cookie, ST_SoundSpec* info) {
    sttest::Record(event, cookie, info);
    if (event == ST_EVENT_MIXED && gOther) {
        const uint32_t other = gOther;
        gOther = 0;
        ST_HaltSound(other);
        ST_PlaySound(gReplay, 9, 128);
    }
}

// The voice with priority 2 is mixed before the one with priority 1, though it was played later.
// Its procedure halts the other before the walk gets there, so that one reports HALTED without a
// MIXED. The eight codes of the first end within 64 frames, which leaves only the replayed sound.
TEST_F(Mixer, ProceduresMayChangeTheListDuringTheWalk) {
    ST_Sound* s = Sound(8);
    gReplay = Sound(4096);
    const uint32_t second = Play(s, 1, 64);
    const uint32_t first = Play(s, 2, 64, HaltOthers);
    gOther = second;
    Mix(64);
    EXPECT_EQ(gEvents, (std::vector<Event>{{ST_EVENT_MIXED, first, first},
                                           {ST_EVENT_HALTED, second, second},
                                           {ST_EVENT_FINISHED, first, first}}));
    EXPECT_EQ(gNumVoices, 1u);
    EXPECT_EQ(gTheVoices[0].sound, gReplay);
}

}  // namespace
