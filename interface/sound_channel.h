// Sound channels as the interface tool plays 'snd ' resources on them: each channel is
// one voice of the sound tool's mixer (the sound tool is opened on the first play), so
// there is one output and one mixer in the process. A queued callback command runs
// when the channel's sound has finished: on the audio render thread, with the sound
// tool's lock held, so the callback may only set a flag. The alert sound is a short
// tone on a channel of its own. Game thread, except where said.
#pragma once
#include <atomic>
#include <cstdint>

#include "tessera/core.h"
#include "tessera/sound.h"

// Channel commands.
enum : uint16_t { kSndQuietCmd = 3, kSndFlushCmd = 4, kSndCallBackCmd = 13 };

struct SndCommand {
    uint16_t cmd;
    int16_t param1;
    uintptr_t param2;
};

struct SndChannel;
// Called when the channel reaches a callback command (render thread or the caller's).
using SndCallBackProc = void (*)(SndChannel* channel, SndCommand* command);

struct SndChannel {
    SndCallBackProc callback = nullptr;
    ST_Sound* sound = nullptr;       // what the channel plays, freed with it
    uint32_t cookie = 0;             // its voice, 0 when none
    std::atomic<bool> playing{false};
    std::atomic<bool> callbackQueued{false};
    SndCommand queued{};             // the callback command waiting for the end
};

// Results of the Sound Manager calls.
constexpr TSError kSndBadChannel = -205;
constexpr TSError kSndBadFormat = -206;
constexpr TSError kSndNotEnoughHardware = -201;
constexpr TSError kSndNoMemory = -108;

// A channel for the sampled synthesiser; init and synth are accepted as they come.
TSError SndNewChannel(SndChannel** channel, int16_t synth, int32_t init, SndCallBackProc callback);
// Quiet stops the sound, flush drops a queued callback; others are ignored.
TSError SndDoImmediate(SndChannel* channel, const SndCommand& command);
// Queues a callback command: it runs when the sound has finished, at once when none plays.
TSError SndDoCommand(SndChannel* channel, const SndCommand& command, bool noWait);
// Plays 'snd ' data (a copy is read; the data stays the caller's), stopping what the
// channel played. kSndBadFormat for data the sound tool refuses; kSndNotEnoughHardware
// when the sound tool cannot be opened or has no voice free.
TSError SndPlay(SndChannel* channel, Indirect snd, bool async);
// Stops the channel and frees it with its sound; its queued callback does not run.
TSError SndDisposeChannel(SndChannel* channel, bool quietNow);

// The alert sound: a short tone, counted for tests. Any number of beeps may overlap.
void SysBeep(int16_t duration);
int32_t SysBeepCount();
