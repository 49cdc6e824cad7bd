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

// Frees the records whose sounds have ended.
void FreeFinished() {
    for (SoundRecord** at = &List(); *at;) {
        SoundRecord* r = *at;
        if (!r->done.load()) {
            at = &r->next;
            continue;
        }
        *at = r->next;
        Free(r);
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
    FreeFinished();
    if (!wait) return;
    // Quit from a signal cannot wait; otherwise wait a bounded time. The wait runs the idle
    // procedures, whose idle time frees ended sounds too: no record is held across it.
    const uint64_t start = TimerGetMilliseconds();
    while (List() && !SysSignalPathActive() && TimerGetMilliseconds() - start < kCloseWaitMilliseconds) {
        SystemWait(5);
        FreeFinished();
    }
    // What still plays is quieted as its channel goes, so its callback never runs later.
    while (SoundRecord* r = List()) {
        List() = r->next;
        Free(r);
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
        err = kITErrSystem;
    if (err == kTSNoError) {
        r->next = List();
        List() = r;
    } else if (r) {
        Free(r);
    }
    _IT_SoundDispose(0);
    return err;
}
