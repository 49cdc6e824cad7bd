// Opening and closing the tool over the null output: rates, the voice cap, rendering, the
// application volume and the device volume saved at open and written back at close.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <csignal>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sys_audio.h"
#include "platform/sys_processors.h"
#include "support/support.h"
#include "tessera/internal/sound.h"

namespace {

// The first eight bytes hold sixteen codes of 7, which climb quickly, so the tone is clearly not
// silent within its first few frames.
ST_Sound* Tone(uint32_t count) {
    auto* s = static_cast<ST_Sound*>(MemoryAllocateClear(uint32_t(sizeof(ST_Sound) + count / 2)));
    s->magic = kSTSoundMagic;
    s->sampleCount = count;
    s->rate = 22050u << 16;
    s->tag = kSTSoundTag;
    for (uint32_t i = 0; i < count / 2; ++i) _ST_SoundCodes(s)[i] = i < 8 ? 0x77 : 0x10;
    return s;
}

// Draws frames from the null output on the calling thread, so sound procedures have run by the
// time it returns. The buffer holds left and right values in turn.
std::vector<int16_t> Render(uint32_t frames) {
    std::vector<int16_t> out(2 * frames, 0);
    EXPECT_TRUE(SysAudioNullRender(out.data(), frames));
    return out;
}

// The null device's state, the environment and the processor count outlive a single test, so SetUp
// puts them back before each one.
class SoundTool : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TESSERA_AUDIO", "null", 1);
        SysAudioNullDeviceState() = SysAudioNullDevice{};
        SysSetProcessorCount(2);
    }
    void TearDown() override {
        // The tool is closed before the sound is freed, because an open output may still be
        // reading its codes.
        ST_Close();
        SysSetProcessorCount(0);
        if (sound_) ST_DisposeSound(sound_);
    }
    // A test that stores its sound here leaves freeing it to TearDown.
    ST_Sound* sound_ = nullptr;
};

// Runs in a child process because the last rate and the saved volume survive a close, and this
// test needs a tool that was not opened before.
TEST_F(SoundTool, FirstOpenRunsAt44100AndLaterOpensKeepTheLastRate) {
    const tstest::ChildResult r = tstest::RunInChild([] {
        TS_CHILD_CHECK(ST_GetSysVolume() == 65535);  // nothing saved yet
        TS_CHILD_CHECK(ST_Open(8, 0) == 0);
        // 1024 frames at 44100 Hz last 23.2 ms, kept as 23, and at 22050 Hz 46.4, kept as 46. A
        // frame is two 16-bit values, hence 4096 bytes.
        TS_CHILD_CHECK(ST_IsOpen() && gSampleRate == 44100u << 16 && gDurationBuffer == 23);
        TS_CHILD_CHECK(gSamplesPerBuffer == 1024 && gBytesPerBuffer == 4096 && gPumpCreated);
        TS_CHILD_CHECK(ST_Open(8, 11025u << 16) == 0 && gSampleRate == 44100u << 16);  // already open
        ST_Close();
        // One close is enough after two successful opens: opens are not counted.
        TS_CHILD_CHECK(!ST_IsOpen());
        TS_CHILD_CHECK(ST_Open(8, 22050u << 16) == 0);
        ST_Close();
        TS_CHILD_CHECK(ST_Open(8, 0) == 0 && gSampleRate == 22050u << 16 && gDurationBuffer == 46);
        ST_Close();
        return 0;
    });
    EXPECT_TRUE(r.exited && r.status == 0) << r.err;
}

// A quit on SIGINT closes the tool without waiting, but the output keeps rendering until
// the process ends: the voices must be gone by then, since callers free their sounds next.
TEST_F(SoundTool, AQuitOnASignalDropsTheVoicesBeforeTheSoundsAreFreed) {
    const tstest::ChildResult r = tstest::RunInChild([] {
        // Static, since the quit procedure is a lambda without captures and could not reach a
        // local variable.
        static ST_Sound* tone = nullptr;
        TS_CHILD_CHECK(PlatformOpen() == 0);
        // Registered before the tool's own, so it runs after the tool closed.
        TS_CHILD_CHECK(SystemSetQuitProc([] {
                           bool silent = true;
                           // Rendered once before and once after the sound is freed: the voice
                           // must be gone already at the first, or the second would read freed
                           // codes.
                           for (int16_t v : Render(64)) silent = silent && v == 0;
                           ST_DisposeSound(tone);
                           for (int16_t v : Render(64)) silent = silent && v == 0;
                           std::printf("%s\n", silent ? "silent" : "still playing");
                           // The process is about to end, so the line is pushed out to the parent
                           // now.
                           std::fflush(stdout);
                       }) == 0);
        TS_CHILD_CHECK(ST_Open(8, 22050u << 16) == 0);
        tone = Tone(1u << 20);
        TS_CHILD_CHECK(ST_PlaySound(tone, 1, 128) != 0);
        // Rendering first shows that the voice is really being mixed when the signal comes. Its
        // 1048576 samples are far from over after 64 frames.
        TS_CHILD_CHECK(!Render(64).empty() && ST_IsSoundPlaying(0) == 1);
        std::raise(SIGINT);
        return 3;  // not reached: the quit run exits
    });
    EXPECT_TRUE(r.exited) << r.signal << r.err;
    EXPECT_EQ(r.out, "silent\n") << r.err;
}

// The limit is where rounding to whole hertz would give 0. 0x8000 is half a hertz and counts as 1,
// so 1024 frames last 1024000 ms; 0x7FFF would round down to 0 and leave no rate to divide by.
TEST_F(SoundTool, RatesBelowHalfAHertzAreRefused) {
    EXPECT_EQ(ST_Open(8, 0x7FFF), kTSErrParam);
    EXPECT_FALSE(ST_IsOpen());
    ASSERT_EQ(ST_Open(8, 0x8000), 0);
    EXPECT_EQ(gDurationBuffer, 1024000u);
}

// The limit is the smaller of the number asked for and what the processors allow: 40 becomes 16
// with one processor and 32 with two, while 8 and 0 stay as asked. Cookies start again at 1 with
// each open.
TEST_F(SoundTool, VoiceCapFollowsTheProcessorCount) {
    struct Case {
        uint32_t processors;
        uint16_t asked;
        uint32_t limit;
    } cases[] = {{1, 40, 16}, {2, 40, 32}, {8, 8, 8}, {1, 0, 0}};
    for (const Case& c : cases) {
        SysSetProcessorCount(c.processors);
        ASSERT_EQ(ST_Open(c.asked, 0), 0);
        EXPECT_EQ(gMaxVoices, c.limit) << c.processors << " " << c.asked;
        EXPECT_EQ(gCookieCounter, 1u);
        ST_Close();
    }
}

// A device that fails to open and one that opens but fails to start give different errors. In the
// second case the device is already open, so the failing open has to close it again.
TEST_F(SoundTool, FailingOutputsLeaveTheToolClosed) {
    SysAudioNullDeviceState().failOpen = true;
    EXPECT_EQ(ST_Open(8, 0), kSTErrNoOutput);
    EXPECT_FALSE(ST_IsOpen());
    // Clears failOpen, which would otherwise fail first and hide the start failure.
    SysAudioNullDeviceState() = SysAudioNullDevice{};
    SysAudioNullDeviceState().failStart = true;
    EXPECT_EQ(ST_Open(8, 0), kSTErrOutput);
    EXPECT_FALSE(ST_IsOpen());
    EXPECT_FALSE(SysAudioIsOpen());
    setenv("TESSERA_AUDIO", "nothing-by-that-name", 1);
    EXPECT_EQ(ST_Open(8, 0), kSTErrNoOutput);
}

TEST_F(SoundTool, RenderingMixesAndTheAppVolumeScales) {
    ASSERT_EQ(ST_Open(8, 22050u << 16), 0);
    sound_ = Tone(256);
    ASSERT_NE(ST_PlaySound(sound_, 1, 128), 0u);
    const std::vector<int16_t> full = Render(64);
    // Index 14 is the left value of frame 7, well inside the tone's climb.
    EXPECT_NE(full[2 * 7], 0);
    // Without this halt the first voice would go on and be mixed into the second rendering.
    ST_HaltSound(0);

    // Volumes above 256, which is full volume, are cut down to it.
    ASSERT_EQ(ST_SetAppVolume(300), 0);
    EXPECT_EQ(ST_GetAppVolume(), 256);
    ASSERT_EQ(ST_SetAppVolume(128), 0);
    EXPECT_EQ(ST_GetAppVolume(), 128);
    ASSERT_NE(ST_PlaySound(sound_, 1, 128), 0u);
    const std::vector<int16_t> half = Render(64);
    // Both renderings start at the tone's first code, so they differ by the volume alone: 128 of
    // 256 is a shift by one, which rounds negative values down, -3 to -2.
    for (size_t i = 0; i < full.size(); ++i) EXPECT_EQ(half[i], full[i] >> 1) << i;
    ST_Close();
    EXPECT_EQ(ST_SetAppVolume(128), kSTErrVolume);
    EXPECT_EQ(ST_GetAppVolume(), 0);
}

// The device's 0.75 is 192 on the tool's scale of 256, and setting 128 makes it 0.5. Close
// restores the saved 0.75 because the tool had changed the volume. In the second part it had not,
// so a change made elsewhere is left in place.
TEST_F(SoundTool, DeviceVolumeIsSavedAtOpenAndWrittenBackOnlyWhenChanged) {
    SysAudioNullDevice& device = SysAudioNullDeviceState();
    ASSERT_EQ(ST_Open(8, 0), 0);
    EXPECT_TRUE(ST_SupportsVolume());
    EXPECT_EQ(gSaveLeftVolume, 192u);
    EXPECT_EQ(gSaveMaxVolume, 256u);
    EXPECT_EQ(ST_GetSysVolume(), 192);
    ASSERT_EQ(ST_SetVolume(128), 0);
    EXPECT_EQ(device.left, 0.5f);  // on the scale of the saved volume
    EXPECT_EQ(ST_GetVolume(), 128);
    ST_Close();
    EXPECT_EQ(device.left, 0.75f);
    EXPECT_EQ(device.right, 0.75f);

    ASSERT_EQ(ST_Open(8, 0), 0);
    device.left = device.right = 0.5f;  // changed by someone else
    ST_Close();
    EXPECT_EQ(device.left, 0.5f);
}

// Without channels of its own the device has a single volume, so the odd right value must not pull
// the result away from 192. A device without any volume gives an error on setting, 0 on reading
// and a saved maximum of 0.
TEST_F(SoundTool, DeviceVolumeCasesWithoutOwnChannelsOrWithoutAVolume) {
    SysAudioNullDevice& device = SysAudioNullDeviceState();
    device.perChannel = false;
    device.right = 0.1f;  // not a channel of its own: never read
    ASSERT_EQ(ST_Open(8, 0), 0);
    EXPECT_EQ(ST_GetVolume(), 192);
    EXPECT_EQ(ST_SetVolume(256), 0);
    EXPECT_EQ(ST_GetVolume(), 256);
    ST_Close();

    // Done while the tool is closed, since the volume is read and saved at open.
    device = SysAudioNullDevice{};
    device.hasVolume = false;
    ASSERT_EQ(ST_Open(8, 0), 0);
    EXPECT_FALSE(ST_SupportsVolume());
    EXPECT_EQ(ST_SetVolume(128), kSTErrVolume);
    EXPECT_EQ(ST_GetVolume(), 0);
    EXPECT_EQ(gSaveMaxVolume, 0u);
}

// The mute state can be asked for without opening the tool. If the device cannot answer, the
// result is not muted.
TEST_F(SoundTool, MuteState) {
    SysAudioNullDevice& device = SysAudioNullDeviceState();
    EXPECT_FALSE(ST_IsVolumeMuted());
    device.muted = true;
    EXPECT_TRUE(ST_IsVolumeMuted());
    device.muteQueryFails = true;
    EXPECT_FALSE(ST_IsVolumeMuted());
}

// Starts at 1, so a procedure that was not called cannot pass for a close that returned 0.
TSError gCloseResult = 1;
// Tries to close the tool from inside the mixer's report. Other events, such as the HALTED that
// follows later, are ignored.
void CloseFromProc(uint32_t event, uintptr_t, ST_SoundSpec*) {
    if (event == ST_EVENT_MIXED) gCloseResult = ST_Close();
}

std::vector<uint32_t> gEvents;
void Note(uint32_t event, uintptr_t, ST_SoundSpec*) { gEvents.push_back(event); }

// A close from a sound procedure would take the voices away from under the mixer that is calling
// it, so it is refused and the tool stays open. A close from outside halts the voice, which
// reports HALTED and nothing else, and later plays return 0.
TEST_F(SoundTool, ClosingHaltsVoicesAndIsRefusedInsideASoundProcedure) {
    ASSERT_EQ(ST_Open(8, 0), 0);
    sound_ = Tone(4096);
    ST_SoundSpec spec{};
    spec.sound = sound_;
    spec.proc = CloseFromProc;
    ASSERT_NE(ST_PlaySoundParam(&spec), 0u);
    Render(16);
    EXPECT_EQ(gCloseResult, kTSErrState);
    EXPECT_TRUE(ST_IsOpen());
    ST_HaltSound(0);

    spec.proc = Note;
    ASSERT_NE(ST_PlaySoundParam(&spec), 0u);
    EXPECT_EQ(ST_Close(), 0);
    EXPECT_EQ(gEvents, std::vector<uint32_t>{ST_EVENT_HALTED});
    EXPECT_EQ(ST_PlaySound(sound_, 1, 64), 0u);
}

TEST_F(SoundTool, NullOutputWritesWhatItRendersToAWaveFile) {
    char pattern[] = "/tmp/stwav.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/out.wav";
    setenv("TESSERA_AUDIO", ("null:" + path).c_str(), 1);
    // Set before the open, so the output starts no rendering of its own that would add frames to
    // the file.
    SysAudioNullDeviceState().paced = false;  // only what the test renders
    ASSERT_EQ(ST_Open(8, 22050u << 16), 0);
    sound_ = Tone(256);
    ST_PlaySound(sound_, 1, 128);
    const std::vector<int16_t> a = Render(100), b = Render(28);
    ST_Close();
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    // A 44-byte header and 128 frames of 4 bytes. The first 100 frames fill 400 bytes, so the
    // second rendering starts at byte 444 and takes 112. The file is read after the close, when it
    // is complete.
    ASSERT_EQ(file.size(), 44u + 128 * 4);
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(file.substr(36, 4), "data");
    EXPECT_EQ(std::memcmp(file.data() + 44, a.data(), 400), 0);
    EXPECT_EQ(std::memcmp(file.data() + 444, b.data(), 112), 0);
    std::remove(path.c_str());
    // The file goes first, as only an empty directory can be removed.
    std::remove(pattern);
}

TEST_F(SoundTool, APacedWaveOutputRendersByItself) {
    char pattern[] = "/tmp/stwav.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/paced.wav";
    setenv("TESSERA_AUDIO", ("null:" + path).c_str(), 1);
    ASSERT_EQ(ST_Open(8, 22050u << 16), 0);
    sound_ = Tone(2048);
    ASSERT_NE(ST_PlaySound(sound_, 1, 128), 0u);
    // Nobody renders here: the voice ends only through the output's own thread.
    for (int i = 0; i < 500 && ST_IsSoundPlaying(0); ++i) SystemWait(10);
    EXPECT_EQ(ST_IsSoundPlaying(0), 0);
    ST_Close();
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GE(file.size(), 44u + 2048 * 4);  // the whole voice, in whole buffers
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    bool heard = false;
    // Looks for one sample with a non-zero byte: the size alone would also fit a file full of
    // silence.
    for (size_t i = 44; i + 1 < file.size() && !heard; i += 2) heard = file[i] || file[i + 1];
    EXPECT_TRUE(heard);
    std::remove(path.c_str());
    std::remove(pattern);
}

}  // namespace
