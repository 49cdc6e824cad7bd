// The null audio back end: renders only when SysAudioNullRender asks, keeps its device
// volume in memory, and writes what it renders to a WAV file when given a path. With a path
// it also renders by itself, one buffer at a time at the output's rate, so a program that
// plays sounds without a device still leaves a record of what it played.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sys_audio.h"

namespace {

struct NullOutput {
    std::mutex mutex;  // held while rendering, so close waits for a render in progress
    bool open = false, started = false;
    FILE* wav = nullptr;
    uint32_t rate = 0;
    uint32_t framesPerBuffer = 0;
    uint64_t dataBytes = 0;
    // The pacing thread of a WAV output; stop wakes it for good.
    std::thread pacer;
    std::condition_variable wake;
    bool stop = false;
};

NullOutput gNull;
SysAudioNullDevice gDevice;

void PutLittle(FILE* f, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(int((v >> (8 * i)) & 0xFF), f);
}

// The 44-byte header of a 16-bit stereo PCM WAVE file holding dataBytes bytes.
void WriteWavHeader(FILE* f, uint32_t rate, uint64_t dataBytes) {
    const uint32_t data = dataBytes > 0xFFFFFFD3u ? 0xFFFFFFD3u : uint32_t(dataBytes);
    std::fwrite("RIFF", 1, 4, f);
    PutLittle(f, 36 + data, 4);
    std::fwrite("WAVEfmt ", 1, 8, f);
    PutLittle(f, 16, 4);
    PutLittle(f, 1, 2);         // integer PCM
    PutLittle(f, 2, 2);         // channels
    PutLittle(f, rate, 4);
    PutLittle(f, rate * 4, 4);  // bytes a second
    PutLittle(f, 4, 2);         // bytes a frame
    PutLittle(f, 16, 2);
    std::fwrite("data", 1, 4, f);
    PutLittle(f, data, 4);
}

// Renders into frames and the WAV file; the caller holds the mutex.
bool RenderLocked(int16_t* frames, uint32_t frameCount) {
    if (!gNull.open || !gNull.started) return false;
    SysAudioRender(frames, frameCount);
    if (gNull.wav) {
        std::fwrite(frames, 4, frameCount, gNull.wav);
        gNull.dataBytes += uint64_t(frameCount) * 4;
    }
    return true;
}

// Renders a buffer whenever the clock says the output would have played one.
void Pace() {
    const uint32_t frames = gNull.framesPerBuffer ? gNull.framesPerBuffer : 1024;
    std::vector<int16_t> buffer(size_t(frames) * 2);
    const auto start = std::chrono::steady_clock::now();
    uint64_t rendered = 0;
    std::unique_lock<std::mutex> lock(gNull.mutex);
    while (!gNull.stop) {
        const auto due = start + std::chrono::microseconds((rendered + frames) * 1000000 / gNull.rate);
        if (gNull.wake.wait_until(lock, due, [] { return gNull.stop; })) break;
        RenderLocked(buffer.data(), frames);
        rendered += frames;
    }
}

bool Available() { return true; }

int32_t Open(const SysAudioFormat& format, const char* argument) {
    std::lock_guard<std::mutex> lock(gNull.mutex);
    if (gDevice.failOpen) return kSysAudioErrNoDevice;
    gNull.wav = nullptr;
    if (argument && *argument) {
        gNull.wav = std::fopen(argument, "wb");
        if (!gNull.wav) return kSysAudioErrNoDevice;
        WriteWavHeader(gNull.wav, format.rate, 0);
    }
    gNull.rate = format.rate ? format.rate : 44100;
    gNull.framesPerBuffer = format.framesPerBuffer;
    gNull.dataBytes = 0;
    gNull.open = true;
    gNull.started = false;
    return 0;
}

int32_t Start() {
    std::lock_guard<std::mutex> lock(gNull.mutex);
    if (gDevice.failStart) return kSysAudioErrStart;
    gNull.started = true;
    if (gNull.wav && gDevice.paced && !gNull.pacer.joinable()) {
        gNull.stop = false;
        gNull.pacer = std::thread(Pace);
    }
    return 0;
}

void Close() {
    if (gNull.pacer.joinable()) {
        {
            std::lock_guard<std::mutex> lock(gNull.mutex);
            gNull.stop = true;
        }
        gNull.wake.notify_all();
        gNull.pacer.join();
    }
    std::lock_guard<std::mutex> lock(gNull.mutex);
    if (gNull.wav) {
        std::fseek(gNull.wav, 0, SEEK_SET);
        WriteWavHeader(gNull.wav, gNull.rate, gNull.dataBytes);
        std::fclose(gNull.wav);
        gNull.wav = nullptr;
    }
    gNull.open = gNull.started = false;
}

int32_t GetVolume(float* left, float* right) {
    if (!gDevice.hasVolume) return kSysAudioErrNoVolume;
    *left = gDevice.left;
    *right = gDevice.perChannel ? gDevice.right : gDevice.left;
    return 0;
}

int32_t SetVolume(float left, float right) {
    if (!gDevice.hasVolume || !gDevice.writable) return kSysAudioErrNoVolume;
    if (gDevice.perChannel) {
        gDevice.left = left;
        gDevice.right = right;
    } else {
        gDevice.left = gDevice.right = right;  // the second write to the master channel wins
    }
    return 0;
}

bool Writable() { return gDevice.hasVolume && gDevice.writable; }

int32_t Muted(bool* muted) {
    if (gDevice.muteQueryFails) return kSysAudioErrNoVolume;
    *muted = gDevice.muted;
    return 0;
}

}  // namespace

extern const SysAudioBackend kSysAudioNull = {
    "null", "renders on demand, optionally into a WAV file", Available, Open, Start, Close,
    GetVolume, SetVolume, Writable, Muted};

SysAudioNullDevice& SysAudioNullDeviceState() { return gDevice; }

bool SysAudioNullRender(int16_t* frames, uint32_t frameCount) {
    std::lock_guard<std::mutex> lock(gNull.mutex);
    return RenderLocked(frames, frameCount);
}
