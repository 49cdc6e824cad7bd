// The sound lock and the global lock: a timer procedure (which holds the global lock) plays
// and halts sounds while the render thread's sound procedures post to a queue (which takes
// the global lock) and the game's thread plays, halts and empties the queue. Nothing may
// wait for the global lock while it holds the sound lock, so this must never deadlock.
#include <atomic>
#include <thread>

#include "sound/sound_voices.h"

namespace {

constexpr int kElements = 16;

Queue gPosted;
QueueElement gElements[kElements];
std::atomic<bool> gFree[kElements];
std::atomic<uint32_t> gNext{0}, gPostedCount{0}, gRefused{0}, gTimerRuns{0};
std::atomic<bool> gStop{false};
ST_Sound* gSound = nullptr;

void PostOnMix(uint32_t event, uintptr_t, ST_SoundSpec*) {
    if (event != ST_EVENT_MIXED) return;
    const uint32_t k = gNext++ % kElements;
    bool expected = true;
    if (!gFree[k].compare_exchange_strong(expected, false)) return;
    // Here the global lock is only tried: holding it makes the insert sure to happen.
    if (AtomicEnterCritical() != 0) {
        ++gRefused;  // busy: the element stays ours
        gFree[k] = true;
        return;
    }
    QueueInsert(&gPosted, &gElements[k]);
    AtomicLeaveCritical();
    ++gPostedCount;
}

void PlayAndHalt(Timer* timer, uintptr_t) {
    ST_SoundSpec spec{};
    spec.sound = gSound;
    spec.proc = PostOnMix;
    spec.leftVolume = spec.rightVolume = 64;
    const uint32_t cookie = ST_PlaySoundParam(&spec);
    if (++gTimerRuns % 3 == 0) ST_HaltSound(cookie);
    if (!gStop) TimerPrime(timer, 1);
}

class SoundLockOrder : public sttest::Voices {};

TEST_F(SoundLockOrder, TimerPlaysAndHaltsWhileRenderProceduresPostToAQueue) {
    gSound = Sound(2048);
    ASSERT_EQ(QueueCreate(&gPosted), 0);
    for (int k = 0; k < kElements; ++k) {
        gElements[k].user[0] = uintptr_t(k);
        gFree[k] = true;
    }
    std::atomic<uint32_t> mixes{0};
    std::thread render([&] {
        std::vector<int16_t> frames(2 * 256);
        while (!gStop) {
            _ST_MixerDispatch(frames.data(), 256);
            ++mixes;
        }
    });
    Timer timer{};
    ASSERT_EQ(TimerCreate(&timer, 0, PlayAndHalt), 0);
    TimerPrime(&timer, 1);
    // The game's thread: plays and halts too, and takes back what the procedures posted.
    for (uint32_t round = 0; round < 400000 && (gTimerRuns < 200 || mixes < 200 || gPostedCount < 50); ++round) {
        ST_SoundSpec spec{};
        spec.sound = gSound;
        spec.proc = PostOnMix;
        const uint32_t cookie = ST_PlaySoundParam(&spec);
        if (round % 2) ST_HaltSound(cookie);
        while (QueueElement* e = QueueRemove(&gPosted)) gFree[e->user[0]] = true;
        std::this_thread::yield();
    }
    gStop = true;
    render.join();
    TimerDispose(&timer);
    ST_HaltSound(0);
    EXPECT_GE(gTimerRuns.load(), 200u);
    EXPECT_GE(mixes.load(), 200u);
    EXPECT_GE(gPostedCount.load(), 50u);
}

}  // namespace
