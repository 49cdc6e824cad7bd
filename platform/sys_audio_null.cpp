// The null audio back end: renders only when SysAudioNullRender asks, keeps its device
// volume in memory, and writes what it renders to a WAV file when given a path.
#include <cstdio>
#include <mutex>

#include "platform/sys_audio.h"

namespace {

struct NullOutput {
    std::mutex mutex;  // held while rendering, so close waits for a render in progress
    bool open = false, started = false;
    FILE* wav = nullptr;
    uint32_t rate = 0;
    uint64_t dataBytes = 0;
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
    gNull.rate = format.rate;
    gNull.dataBytes = 0;
    gNull.open = true;
    gNull.started = false;
    return 0;
}

int32_t Start() {
    std::lock_guard<std::mutex> lock(gNull.mutex);
    if (gDevice.failStart) return kSysAudioErrStart;
    gNull.started = true;
    return 0;
}

void Close() {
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
    if (!gNull.open || !gNull.started) return false;
    SysAudioRender(frames, frameCount);
    if (gNull.wav) {
        std::fwrite(frames, 4, frameCount, gNull.wav);
        gNull.dataBytes += uint64_t(frameCount) * 4;
    }
    return true;
}
