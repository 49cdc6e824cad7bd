// The audio output: one stream of interleaved signed 16-bit frames in host order, pulled
// from a render procedure on the back end's own thread, behind a table of back ends in the
// manner of SDL's audio drivers. "null" renders when asked (tests) and can write what it
// renders to a WAV file, rendering by itself at the output's rate while it does; "sdl"
// plays through SDL2, which converts to the device's format and rate. The first available
// back end is chosen at open; TESSERA_AUDIO names another ("null", "null:path.wav", "sdl").
// There is one output per process: tools that make sound share it through one mixer.
#pragma once
#include <cstdint>

struct SysAudioFormat {
    uint32_t rate;            // whole hertz
    uint16_t channels;        // 2
    uint16_t bits;            // 16
    uint32_t framesPerBuffer; // a hint to the back end
};

// Mixes frameCount frames into frames (replacing what they hold), on the render thread.
using SysAudioRenderProc = void (*)(void* refcon, int16_t* frames, uint32_t frameCount);

enum : int32_t {
    kSysAudioErrNoDevice = -1,  // the back end cannot be opened, or none is available
    kSysAudioErrStart = -2,     // the stream cannot be started
    kSysAudioErrNoVolume = -3,  // the device has no volume that can be read or written
    kSysAudioErrBusy = -4       // the output is already open
};

// One back end's operations. Volumes are scalars from 0 to 1.
struct SysAudioBackend {
    const char* name;
    const char* description;
    bool (*available)();
    // argument: what followed "name:" in TESSERA_AUDIO, or "".
    int32_t (*open)(const SysAudioFormat& format, const char* argument);
    int32_t (*start)();
    // Stops the stream; no render call runs once it returns.
    void (*close)();
    // The device volume. A device whose channels have no volume of their own answers for
    // its master channel on both sides.
    int32_t (*getDeviceVolume)(float* left, float* right);
    int32_t (*setDeviceVolume)(float left, float right);
    bool (*deviceVolumeWritable)();
    int32_t (*deviceMuted)(bool* muted);
};

// The back end TESSERA_AUDIO names, else the first available one; null when none.
const SysAudioBackend* SysAudioChoose();

// Opens the chosen back end for that format; the stream stays silent until started.
int32_t SysAudioOpen(const SysAudioFormat& format);
// Installs the render procedure and starts the stream.
int32_t SysAudioStart(SysAudioRenderProc proc, void* refcon);
// Stops and closes the output (nothing when it is not open).
void SysAudioClose();
bool SysAudioIsOpen();
// The rate of the last output opened in this process, 0 before any.
uint32_t SysAudioLastRate();

// For back ends, on their render thread: runs the render procedure (silence without one),
// then applies the application gain.
void SysAudioRender(int16_t* frames, uint32_t frameCount);

// The application gain of each side, 0 to 1, applied to every rendered frame; set to 1 at
// open. Any thread.
void SysAudioSetGain(float left, float right);
void SysAudioGetGain(float* left, float* right);

// The device volume and mute state, through the open back end or else the one that would
// be chosen.
int32_t SysAudioDeviceGetVolume(float* left, float* right);
int32_t SysAudioDeviceSetVolume(float left, float right);
bool SysAudioDeviceVolumeWritable();
int32_t SysAudioDeviceMuted(bool* muted);

// The null back end's device, which tests script.
struct SysAudioNullDevice {
    bool hasVolume = true;
    bool perChannel = true;  // false: one master volume answers for both sides
    bool writable = true;
    float left = 0.75f, right = 0.75f;
    bool muted = false;
    bool muteQueryFails = false;
    bool failOpen = false, failStart = false;
    bool paced = true;  // with a WAV file, a thread renders a buffer each buffer's time
};
SysAudioNullDevice& SysAudioNullDeviceState();
// Renders frameCount frames of the null back end into frames when it is open and started
// (writing them to its WAV file when it has one); false, leaving frames alone, otherwise.
// A paced WAV output renders by itself as well.
bool SysAudioNullRender(int16_t* frames, uint32_t frameCount);
