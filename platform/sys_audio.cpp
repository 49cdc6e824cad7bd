// The shared half of the audio output: choosing the back end, the render trampoline with
// the application gain, and the device volume calls.
#include "platform/sys_audio.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

extern const SysAudioBackend kSysAudioSDL;
extern const SysAudioBackend kSysAudioNull;

namespace {

// In order of preference.
const SysAudioBackend* const kBackends[] = {&kSysAudioSDL, &kSysAudioNull};

// State shared by the control calls and the render thread. SysAudioRender reads the atomics;
// backend and lastRate are plain because it never touches them. A non-null backend is what marks
// the output as open.
struct Output {
    const SysAudioBackend* backend = nullptr;
    std::atomic<SysAudioRenderProc> proc{nullptr};
    std::atomic<void*> refcon{nullptr};
    // Gains in 16.16, 65536 being unchanged.
    std::atomic<uint32_t> gainLeft{65536}, gainRight{65536};
    uint32_t lastRate = 0;
};

Output gOutput;

// The name and the argument of TESSERA_AUDIO, "" when unset.
std::string Setting(std::string* argument) {
    const char* value = std::getenv("TESSERA_AUDIO");
    std::string text = value ? value : "";
    // Splits at the first colon, so "null:a:b" gives the name "null" and the argument "a:b".
    // Without a colon the whole text is the name.
    const size_t colon = text.find(':');
    *argument = colon == std::string::npos ? "" : text.substr(colon + 1);
    return text.substr(0, colon);
}

uint32_t ToGain(float scalar) {
    // Written as a negation so that NaN ends up at 0 along with negative values. 0.5 becomes
    // 32768.
    if (!(scalar > 0)) return 0;
    return scalar >= 1 ? 65536u : uint32_t(scalar * 65536.0f);
}

const SysAudioBackend* VolumeBackend() { return gOutput.backend ? gOutput.backend : SysAudioChoose(); }

}  // namespace

const SysAudioBackend* SysAudioChoose() {
    std::string argument;
    const std::string name = Setting(&argument);
    for (const SysAudioBackend* b : kBackends) {
        // A back end that is named is returned without asking whether it is available; its open
        // then reports the failure. An unknown name matches nothing and gives null.
        if (name.empty() ? b->available() : name == b->name) return b;
    }
    return nullptr;
}

int32_t SysAudioOpen(const SysAudioFormat& format) {
    if (gOutput.backend) return kSysAudioErrBusy;
    const SysAudioBackend* backend = SysAudioChoose();
    if (!backend) return kSysAudioErrNoDevice;
    std::string argument;
    Setting(&argument);
    // Cleared before the back end opens, so a render call that comes before SysAudioStart gives
    // silence.
    gOutput.proc = nullptr;
    gOutput.gainLeft = gOutput.gainRight = 65536;
    const int32_t err = backend->open(format, argument.c_str());
    if (err) return err;
    // Recorded only after a successful open, so a failed one leaves the output closed and can be
    // tried again.
    gOutput.backend = backend;
    gOutput.lastRate = format.rate;
    return 0;
}

int32_t SysAudioStart(SysAudioRenderProc proc, void* refcon) {
    if (!gOutput.backend) return kSysAudioErrStart;
    // The order matters: refcon is stored before proc, and SysAudioRender loads proc with acquire,
    // so a thread that sees the new procedure also sees its refcon.
    gOutput.refcon = refcon;
    gOutput.proc = proc;
    return gOutput.backend->start();
}

void SysAudioClose() {
    if (!gOutput.backend) return;
    // No render call runs once the back end's close returns, so the caller's refcon has to live
    // until then.
    gOutput.backend->close();
    gOutput.backend = nullptr;
    gOutput.proc = nullptr;
}

bool SysAudioIsOpen() { return gOutput.backend != nullptr; }

uint32_t SysAudioLastRate() { return gOutput.lastRate; }

void SysAudioRender(int16_t* frames, uint32_t frameCount) {
    const SysAudioRenderProc proc = gOutput.proc.load(std::memory_order_acquire);
    if (!proc) {
        // Four bytes a frame: two channels of 16 bits.
        std::memset(frames, 0, size_t(frameCount) * 4);
        return;
    }
    proc(gOutput.refcon.load(std::memory_order_relaxed), frames, frameCount);
    const uint32_t left = gOutput.gainLeft.load(std::memory_order_relaxed);
    const uint32_t right = gOutput.gainRight.load(std::memory_order_relaxed);
    if (left == 65536 && right == 65536) return;
    for (uint32_t i = 0; i < frameCount; ++i) {
        // The 64-bit product keeps negative samples signed against the unsigned gain. With a gain
        // of 32768, 10000 becomes 5000. ToGain caps gains at 65536, so the result always fits 16
        // bits.
        frames[2 * i] = int16_t((int64_t(frames[2 * i]) * left) >> 16);
        frames[2 * i + 1] = int16_t((int64_t(frames[2 * i + 1]) * right) >> 16);
    }
}

void SysAudioSetGain(float left, float right) {
    // Takes effect at the next SysAudioRender call, which loads the gains once, after the
    // procedure has run.
    gOutput.gainLeft.store(ToGain(left), std::memory_order_relaxed);
    gOutput.gainRight.store(ToGain(right), std::memory_order_relaxed);
}

void SysAudioGetGain(float* left, float* right) {
    *left = float(gOutput.gainLeft.load(std::memory_order_relaxed)) / 65536.0f;
    *right = float(gOutput.gainRight.load(std::memory_order_relaxed)) / 65536.0f;
}

int32_t SysAudioDeviceGetVolume(float* left, float* right) {
    const SysAudioBackend* b = VolumeBackend();
    // Without a back end this fails and leaves both outputs as they were.
    return b ? b->getDeviceVolume(left, right) : kSysAudioErrNoVolume;
}

int32_t SysAudioDeviceSetVolume(float left, float right) {
    const SysAudioBackend* b = VolumeBackend();
    return b ? b->setDeviceVolume(left, right) : kSysAudioErrNoVolume;
}

bool SysAudioDeviceVolumeWritable() {
    const SysAudioBackend* b = VolumeBackend();
    return b && b->deviceVolumeWritable();
}

int32_t SysAudioDeviceMuted(bool* muted) {
    const SysAudioBackend* b = VolumeBackend();
    return b ? b->deviceMuted(muted) : kSysAudioErrNoVolume;
}
