// Sound resources played on the host's sound channels, one channel per sound, freed once
// the channel's callback has said the sound ended.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "interface/item_internal.h"
#include "interface/sound_channel.h"
#include "platform/sys_resource.h"
#include "platform/sys_signals.h"

namespace {

struct SoundRecord {
    SoundRecord* next = nullptr;
    std::atomic<uint8_t> done{0};  // written by the channel's callback
    Indirect sound = nullptr;
    SndChannel* channel = nullptr;
};

constexpr uint32_t kSoundType = TS_FOURCC('s', 'n', 'd', ' ');
// How long closing waits for sounds still playing before it quiets them.
constexpr uint32_t kCloseWaitMilliseconds = 2000;

SoundRecord*& List() { return *reinterpret_cast<SoundRecord**>(&gIT_SoundList); }

void Free(SoundRecord* r) {
    if (r->channel) SndDisposeChannel(r->channel, true);
    if (r->sound) IndirectDeallocate(r->sound);
    delete r;
}

void Unlink(SoundRecord* r) {
    for (SoundRecord** at = &List(); *at; at = &(*at)->next)
        if (*at == r) {
            *at = r->next;
            break;
        }
}

}  // namespace

void* gIT_SoundList = nullptr;

void _IT_SoundCallback(SndChannel* channel, SndCommand* command) {
    (void)channel;
    auto* r = reinterpret_cast<SoundRecord*>(command->param2);
    if (r) r->done.store(1);
}

void _IT_SoundDispose(uint8_t wait) {
    const uint64_t start = TimerGetMilliseconds();
    for (SoundRecord* r = List(); r;) {
        bool finished = r->done.load() != 0;
        if (!finished && wait) {
            // Quit from a signal cannot wait; otherwise wait a bounded time, then quiet the
            // channel, whose late callback then never runs.
            if (!SysSignalPathActive() && TimerGetMilliseconds() - start < kCloseWaitMilliseconds) {
                SystemWait(5);
                continue;
            }
            finished = true;
        }
        if (!finished) {
            r = r->next;
            continue;
        }
        Unlink(r);
        Free(r);
        r = List();
    }
}

TSError IT_PlaySound(const char* name, int16_t id) {
    char** resource = nullptr;
    if (name && name[0]) {
        uint8_t pascal[256];
        const size_t n = std::strlen(name) > 255 ? 255 : std::strlen(name);
        pascal[0] = uint8_t(n);
        std::memcpy(pascal + 1, name, n);
        resource = SysResGetNamed(kSoundType, pascal);
    } else {
        resource = SysResGet(kSoundType, id);
    }
    if (!resource) {
        _IT_SoundDispose(0);
        return kTSErrNotFound;
    }
    SysResDetach(resource);
    auto* r = new (std::nothrow) SoundRecord;
    TSError err = r ? kTSNoError : kTSErrMemory;
    if (r) r->sound = resource;
    else IndirectDeallocate(resource);
    if (err == kTSNoError && SndNewChannel(&r->channel, 5, 0x80, _IT_SoundCallback) != 0) {
        r->channel = nullptr;
        err = kTSErrMemory;
    }
    if (err == kTSNoError && (SndDoImmediate(r->channel, {kSndQuietCmd, 0, 0}) != 0 ||
                              SndDoImmediate(r->channel, {kSndFlushCmd, 0, 0}) != 0))
        err = kITErrSystem;
    if (err == kTSNoError &&
        (SndPlay(r->channel, r->sound, true) != 0 ||
         SndDoCommand(r->channel, {kSndCallBackCmd, 0, reinterpret_cast<uintptr_t>(r)}, true) != 0))
        err = kITErrBadLink - 2;
    if (err == kTSNoError) {
        r->next = List();
        List() = r;
    } else if (r) {
        Free(r);
    }
    _IT_SoundDispose(0);
    return err;
}
