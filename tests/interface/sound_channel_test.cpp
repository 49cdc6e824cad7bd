// Sound channels as voices of the sound tool's mixer, over the null output, and the beep.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "interface/sound_channel.h"
#include "platform/sys_audio.h"
#include "support/sound_files.h"

namespace {

// A short sound is played on a channel whose callback, Done, counts its calls and keeps the last
// parameter. The null output moves no sound by itself here: RenderUntilCallback pulls frames from
// the mixer until the callback has run. SetUp resets the counters and makes a channel and a sound,
// and TearDown closes the sound tool again.
std::atomic<int> gCallbacks{0};
std::atomic<uintptr_t> gParam{0};

void Done(SndChannel*, SndCommand* command) {
    gCallbacks.fetch_add(1);
    gParam.store(command->param2);
}

Indirect Snd(const std::vector<uint8_t>& bytes) {
    Indirect h = IndirectAllocate(uint32_t(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

class SoundChannels : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be set before the first play, which is what opens the sound tool and its output.
        setenv("TESSERA_AUDIO", "null", 1);
        gCallbacks = 0;
        gParam = 0;
        ASSERT_EQ(SndNewChannel(&channel, 5, 0x80, Done), 0);
        // The rate is 16.16 fixed point, so 22050 goes in the upper half. 400 samples last about
        // 18 milliseconds.
        snd = Snd(tstest::SndResource(22050u << 16, 8, std::vector<uint8_t>(400, 0x90)));
    }
    void TearDown() override {
        // The channel goes first, so nothing can be playing from the buffer when it is freed.
        SndDisposeChannel(channel, true);
        IndirectDeallocate(snd);
        ST_Close();
    }
    // Renders until the callback ran or a bound passes.
    void RenderUntilCallback() {
        // Two samples per frame. The bound is 50 times 1024 frames, far longer than the sound.
        std::vector<int16_t> frames(2 * 1024);
        for (int i = 0; i < 50 && gCallbacks == 0; ++i) SysAudioNullRender(frames.data(), 1024);
    }
    SndChannel* channel = nullptr;
    Indirect snd = nullptr;
};

TEST_F(SoundChannels, CallbackRunsWhenTheSoundEnds) {
    ASSERT_EQ(SndDoImmediate(channel, SndCommand{kSndQuietCmd, 0, 0}), 0);
    ASSERT_EQ(SndDoImmediate(channel, SndCommand{kSndFlushCmd, 0, 0}), 0);
    ASSERT_EQ(SndPlay(channel, snd, true), 0);
    EXPECT_TRUE(ST_IsOpen());  // the first play opened the sound tool
    ASSERT_EQ(SndDoCommand(channel, SndCommand{kSndCallBackCmd, 0, 77}, false), 0);
    EXPECT_EQ(gCallbacks, 0);  // still playing
    RenderUntilCallback();
    EXPECT_EQ(gCallbacks, 1);
    EXPECT_EQ(gParam, 77u);
    // Nothing playing: a callback command runs at once.
    ASSERT_EQ(SndDoCommand(channel, SndCommand{kSndCallBackCmd, 0, 78}, false), 0);
    EXPECT_EQ(gCallbacks, 2);
}

TEST_F(SoundChannels, QuietAndFlushDropTheCallback) {
    ASSERT_EQ(SndPlay(channel, snd, true), 0);
    ASSERT_EQ(SndDoCommand(channel, SndCommand{kSndCallBackCmd, 0, 1}, false), 0);
    SndDoImmediate(channel, SndCommand{kSndQuietCmd, 0, 0});
    SndDoImmediate(channel, SndCommand{kSndFlushCmd, 0, 0});
    // Uses up the whole bound, because the dropped callback must not come late either.
    RenderUntilCallback();
    EXPECT_EQ(gCallbacks, 0);
}

TEST_F(SoundChannels, BadDataIsRefusedAndTheBeepCounts) {
    Indirect bad = Snd({0, 1, 0, 1});
    EXPECT_EQ(SndPlay(channel, bad, true), kSndBadFormat);
    IndirectDeallocate(bad);
    EXPECT_EQ(SndPlay(channel, nullptr, true), kSndBadFormat);
    EXPECT_EQ(SndPlay(nullptr, snd, true), kSndBadChannel);
    const int32_t before = SysBeepCount();
    SysBeep(7);
    SysBeep(7);
    EXPECT_EQ(SysBeepCount(), before + 2);
    EXPECT_EQ(ST_IsSoundPlaying(0), 2);  // two tones on the mixer
}

}  // namespace
