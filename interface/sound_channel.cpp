/*
 * Plays 'snd ' data on channels by handing it to the sound tool, and makes the system beep from a
 * generated tone. A channel owns one loaded sound and has room for one callback command, which
 * runs when the sound ends or at once if nothing plays. Two atomic flags, playing and
 * callbackQueued, carry this between callers and the voice's reports. A sound must be stopped
 * before it or its channel is freed.
 */
#include "interface/sound_channel.h"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Counts requests, including those for which no sound could be made.
std::atomic<int32_t> gBeeps{0};
// Loaded at the first beep and kept for later ones.
ST_Sound* gTone = nullptr;

bool SoundToolReady() { return ST_IsOpen() || ST_Open(16, 0) == kTSNoError; }

// The voice's reports, with the sound tool's lock held: only flags change here, and a
// finished (or pushed-out) sound runs the queued callback.
void VoiceProc(uint32_t event, uintptr_t, ST_SoundSpec* info) {
    auto* channel = reinterpret_cast<SndChannel*>(info->userData);
    // A mixed event does not end the sound, so playing stays set.
    if (!channel || event == ST_EVENT_MIXED) return;
    channel->playing.store(false, std::memory_order_release);
    // A halt clears playing without running the queued callback, so stopping a sound does not look
    // like its natural end.
    if (event == ST_EVENT_HALTED) return;
    // The exchange hands the flag to one taker, so a queued command is not called back twice.
    if (channel->callbackQueued.exchange(false, std::memory_order_acq_rel) && channel->callback)
        channel->callback(channel, &channel->queued);
}

void Stop(SndChannel* channel) {
    if (channel->cookie) ST_HaltSound(channel->cookie);
    channel->cookie = 0;
    channel->playing.store(false, std::memory_order_release);
}

// 'snd ' data of a 0.15 s square wave at 11025 Hz, unsigned 8-bit samples.
std::vector<uint8_t> ToneResource() {
    const uint32_t count = 1650;
    std::vector<uint8_t> b = {0, 1, 0, 1, 0, 5, 0, 0, 0, 0, 0, 1, 0x80, 0x51, 0, 0, 0, 0, 0, 20};
    // The rate is 16.16 fixed point, so 11025 stands in the upper half. The loop below writes each
    // value with its high byte first: 1650 becomes 00 00 06 72.
    const uint32_t header[] = {0, count, 11025u << 16, 0, 0};
    for (uint32_t v : header)
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
    b.push_back(0);   // standard header
    b.push_back(60);  // base note
    // The level changes every 12 samples, giving a period of 24 and a pitch of 11025 / 24, about
    // 459 Hz. Both levels lie 0x20 from the midpoint 0x80.
    for (uint32_t i = 0; i < count; ++i) b.push_back((i / 12) & 1 ? 0xA0 : 0x60);
    return b;
}

}  // namespace

// The caller owns the new channel and ends it with SndDisposeChannel.
TSError SndNewChannel(SndChannel** channel, int16_t, int32_t, SndCallBackProc callback) {
    if (!channel) return kSndBadChannel;
    *channel = new (std::nothrow) SndChannel;
    if (!*channel) return kSndNoMemory;
    (*channel)->callback = callback;
    return kTSNoError;
}

// Quiet stops the sound and flush drops a waiting callback. Other commands are accepted without
// effect.
TSError SndDoImmediate(SndChannel* channel, const SndCommand& command) {
    if (!channel) return kSndBadChannel;
    if (command.cmd == kSndQuietCmd) Stop(channel);
    if (command.cmd == kSndFlushCmd) channel->callbackQueued.store(false, std::memory_order_release);
    return kTSNoError;
}

TSError SndDoCommand(SndChannel* channel, const SndCommand& command, bool) {
    if (!channel) return kSndBadChannel;
    if (command.cmd != kSndCallBackCmd) return SndDoImmediate(channel, command);
    // The command is stored before the flag is released, so whoever takes the flag sees it
    // complete. A second command replaces one still waiting.
    channel->queued = command;
    channel->callbackQueued.store(true, std::memory_order_release);
    // Nothing left to play: the channel is at the command already. Whoever takes the
    // flag first (this thread or the voice's last report) runs the callback.
    if (!channel->playing.load(std::memory_order_acquire) &&
        channel->callbackQueued.exchange(false, std::memory_order_acq_rel) && channel->callback)
        channel->callback(channel, &channel->queued);
    return kTSNoError;
}

TSError SndPlay(SndChannel* channel, Indirect snd, bool) {
    if (!channel) return kSndBadChannel;
    if (!snd) return kSndBadFormat;
    // Stopped first, because the sound it plays is disposed of further down. The old sound
    // therefore ends even if the new data cannot be loaded.
    Stop(channel);
    // The loader swaps 16-bit samples in place: it reads a copy.
    const uint32_t size = IndirectGetSize(snd);
    Indirect copy = IndirectAllocate(size);
    if (!copy) return kSndNoMemory;
    std::memcpy(*copy, *snd, size);
    ST_Sound* sound = ST_LoadSndResourceIndirect(copy, 0, 0);
    IndirectDeallocate(copy);
    if (!sound) return kSndBadFormat;
    if (!SoundToolReady()) {
        ST_DisposeSound(sound);
        return kSndNotEnoughHardware;
    }
    // The old sound is given up just when its successor is loaded and the tool is open.
    ST_DisposeSound(channel->sound);
    channel->sound = sound;
    ST_SoundSpec spec{};
    spec.sound = sound;
    spec.proc = VoiceProc;
    spec.userData = reinterpret_cast<uintptr_t>(channel);
    spec.leftVolume = spec.rightVolume = 128;
    // Set before playback starts: the end may be reported before the call returns, and setting it
    // afterwards would mark a finished sound as playing.
    channel->playing.store(true, std::memory_order_release);
    channel->cookie = ST_PlaySoundParam(&spec);
    if (!channel->cookie) {
        channel->playing.store(false, std::memory_order_release);
        return kSndNotEnoughHardware;
    }
    return kTSNoError;
}

TSError SndDisposeChannel(SndChannel* channel, bool) {
    if (!channel) return kSndBadChannel;
    // Cleared before the stop, so that a last report finds no callback to run on a channel about
    // to be deleted.
    channel->callbackQueued.store(false, std::memory_order_release);
    Stop(channel);
    ST_DisposeSound(channel->sound);
    delete channel;
    return kTSNoError;
}

void SysBeep(int16_t) {
    gBeeps.fetch_add(1, std::memory_order_relaxed);
    if (!SoundToolReady()) return;
    if (!gTone) {
        const std::vector<uint8_t> bytes = ToneResource();
        Indirect data = IndirectAllocate(uint32_t(bytes.size()));
        // Failures are silent, and as gTone stays null the next beep tries again.
        if (!data) return;
        std::memcpy(*data, bytes.data(), bytes.size());
        gTone = ST_LoadSndResourceIndirect(data, 0, 0);
        IndirectDeallocate(data);
        if (!gTone) return;
    }
    ST_PlaySound(gTone, 1, 96);
}

int32_t SysBeepCount() { return gBeeps.load(std::memory_order_relaxed); }
