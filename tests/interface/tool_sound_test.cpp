// Sounds the tool plays from 'snd ' resources, over the null audio output, which renders only
// when asked: closing waits a bounded time for sounds still playing, then quiets them; a
// sound ending during that wait is freed once; and a quit run from SIGINT does not wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys_audio.h"
#include "platform/sys_resource.h"
#include "support/resource_writer.h"
#include "support/sound_files.h"
#include "support/support.h"
#include "tessera/internal/interface.h"
#include "tessera/sound.h"
#include "tessera/system.h"

namespace {

constexpr uint32_t kSnd = TS_FOURCC('s', 'n', 'd', ' ');

// Set while the idle procedure below renders the output: sounds then progress whenever the
// library's idle work runs (as during closing's wait).
std::atomic<bool> gRenderInIdle{false};

void RenderIdle() {
    if (!gRenderInIdle) return;
    std::vector<int16_t> frames(2 * 4096);
    SysAudioNullRender(frames.data(), 4096);
}

// Registers the rendering idle procedure before any test opens the tool, so that it runs
// ahead of the tool's own idle procedure in each idle pass.
class RenderingPlatform : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("TESSERA_AUDIO", "null", 1);
        ASSERT_EQ(PlatformOpen(), kTSNoError);
        ASSERT_EQ(SystemSetIdleProc(RenderIdle), kTSNoError);
    }
};

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new RenderingPlatform);

// 8-bit 'snd ' data of that many seconds at 22050 Hz.
std::vector<uint8_t> Sound(double seconds) {
    return tstest::SndResource(22050u << 16, 8, std::vector<uint8_t>(size_t(22050 * seconds), 0xA0));
}

// Opens the sounds "long" (5 s), "short" (20 ms) and "damaged" (no sound at all) as the
// current resource file.
int16_t OpenSounds() {
    std::vector<tstest::ResourceFixture> resources = {
        {kSnd, 128, Sound(5), true, "long"},
        {kSnd, 129, Sound(0.02), true, "short"},
        {kSnd, 130, {0, 1, 0, 1}, true, "damaged"},
    };
    const std::vector<uint8_t> fork = tstest::WriteResourceFork(resources);
    return SysResOpenBytes(fork.data(), fork.size());
}

// A render thread in the manner of a device: a block about every 10 ms, about real time,
// so a 5 s sound still plays seconds later.
class Device {
public:
    Device() : thread_([this] {
          std::vector<int16_t> frames(2 * 256);
          while (!stop_) {
              SysAudioNullRender(frames.data(), 256);
              std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
      }) {}
    ~Device() { Stop(); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

class ToolSounds : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = OpenSounds();
        ASSERT_GT(file_, 0);
        ASSERT_EQ(IT_Open(), kTSNoError);
    }
    void TearDown() override {
        gRenderInIdle = false;
        IT_Close();
        SysResClose(file_);
        ST_Close();
    }
    int16_t file_ = 0;
};

TEST_F(ToolSounds, ClosingWaitsAboutTwoSecondsThenQuietsWhatStillPlays) {
    Device device;
    ASSERT_EQ(IT_PlaySound("long", 0), kTSNoError);
    ASSERT_EQ(IT_PlaySound(nullptr, 128), kTSNoError);
    ASSERT_NE(gIT_SoundList, nullptr);
    EXPECT_EQ(ST_IsSoundPlaying(0), 2);
    const auto start = std::chrono::steady_clock::now();
    IT_Close();
    EXPECT_GE(MillisecondsSince(start), 1900.0);  // the sounds had seconds left
    EXPECT_EQ(gIT_SoundList, nullptr);
    // Quieted while the device kept rendering: nothing plays, and no callback of theirs
    // runs later (the sanitizers would see it write the freed records).
    EXPECT_EQ(ST_IsSoundPlaying(0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    device.Stop();
}

TEST_F(ToolSounds, ASoundEndingWhileClosingWaitsIsFreedOnce) {
    ASSERT_EQ(IT_PlaySound("short", 0), kTSNoError);
    ASSERT_NE(gIT_SoundList, nullptr);  // the null output has rendered nothing yet
    // Closing waits through the idle work: this test's procedure renders the sound to its
    // end, then the tool's own idle time frees its record, which the wait must not touch.
    gRenderInIdle = true;
    const auto start = std::chrono::steady_clock::now();
    IT_Close();
    EXPECT_LT(MillisecondsSince(start), 1500.0);  // the sound ended: no need to wait the cap
    EXPECT_EQ(gIT_SoundList, nullptr);
    EXPECT_EQ(ST_IsSoundPlaying(0), 0);
}

TEST_F(ToolSounds, FinishedSoundsAreFreedAtIdleTime) {
    ASSERT_EQ(IT_PlaySound("short", 0), kTSNoError);
    ASSERT_EQ(IT_PlaySound("long", 0), kTSNoError);
    std::vector<int16_t> frames(2 * 4096);
    SysAudioNullRender(frames.data(), 4096);  // the short one ends
    IT_Idle();
    ASSERT_NE(gIT_SoundList, nullptr);
    EXPECT_EQ(ST_IsSoundPlaying(0), 1);
    // A failed play leaves the list as it was: a missing sound, and one the host cannot play.
    EXPECT_EQ(IT_PlaySound("none", 0), kTSErrNotFound);
    EXPECT_EQ(IT_PlaySound("damaged", 0), kITErrSystem);
    EXPECT_EQ(ST_IsSoundPlaying(0), 1);
}

// SIGINT while sounds play on a rendering device: the quit run closes the tool without
// waiting, and the process ends well within a second.
TEST(ToolSoundsOnSignal, SigintWhileSoundsPlayEndsWithinASecond) {
    tstest::ChildResult r = tstest::RunInChild([] {
        static Device* device = nullptr;
        static std::chrono::steady_clock::time_point raised;
        TS_CHILD_CHECK(OpenSounds() > 0);
        // The signal's quit run calls the quit procedures, then exit, which runs this.
        TS_CHILD_CHECK(std::atexit([] {
                           std::printf("closed in %.0f ms, %s\n", MillisecondsSince(raised),
                                       gIT_SoundList ? "records left" : "no records");
                           std::fflush(stdout);
                           if (device) device->Stop();
                       }) == 0);
        TS_CHILD_CHECK(IT_Open() == kTSNoError);
        device = new Device;
        TS_CHILD_CHECK(IT_PlaySound("long", 0) == kTSNoError);
        TS_CHILD_CHECK(IT_PlaySound("long", 0) == kTSNoError);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        TS_CHILD_CHECK(ST_IsSoundPlaying(0) == 2);
        raised = std::chrono::steady_clock::now();
        std::printf("raised at %lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            raised.time_since_epoch()).count()));
        std::fflush(stdout);
        std::raise(SIGINT);
        return 3;  // not reached: the SIGINT path exits with 0
    });
    const long long ended = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now().time_since_epoch()).count();
    EXPECT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    long long raisedAt = 0;
    double closeMs = -1;
    char left[32] = "";
    ASSERT_EQ(std::sscanf(r.out.c_str(), "raised at %lld\nclosed in %lf ms, %31[a-z ]", &raisedAt, &closeMs, left), 3)
        << r.out;
    EXPECT_STREQ(left, "no records");
    EXPECT_LT(closeMs, 1000.0);           // no wait for the sounds' seconds
    EXPECT_LT(ended - raisedAt, 1000);    // and the process ended within a second of the signal
}

}  // namespace
