// The voice list: playing, halting, adjusting and asking about voices.
#include <cstring>

#include "core/lock.h"
#include "platform/sys_processors.h"
#include "sound/voice_list.h"

// The first gNumVoices slots are in use, without gaps, in the order GoesBefore gave them. The
// render thread walks the same array, so changes are made under gCriticalSection.
ST_Voice gTheVoices[kSTVoiceSlots];
uint32_t gNumVoices = 0;
uint32_t gMaxVoices = 0;
// Starts at 1 and grows by 2, so generated cookies stay odd and cannot equal the even address of a
// sound; sound::Names compares one value with both.
uint32_t gCookieCounter = 1;
Critical gCriticalSection;

namespace {

constexpr uint16_t kFullVolume = 128;
constexpr uint32_t kNormalRate = 0x10000;

// Tells voices apart while the list changes under a sound procedure.
uint32_t gVoiceSerial = 0;

// Set when the voices could not be dropped on the way out of a signal.
bool gVoicesAbandoned = false;

// Stays held while sound procedures run, and those may play or halt voices in turn, so the
// critical section must let its owner enter again.
struct SoundLock {
    SoundLock() { CriticalEnter(&gCriticalSection); }
    ~SoundLock() { CriticalLeave(&gCriticalSection); }
    SoundLock(const SoundLock&) = delete;
    SoundLock& operator=(const SoundLock&) = delete;
};

uint16_t ClampVolume(uint16_t v) { return v > kFullVolume ? kFullVolume : v; }

uint32_t VolumeSum(uint16_t left, uint16_t right) { return uint32_t(left) + right; }

// A new voice goes before the first voice it equals or beats on both priority and volume.
bool GoesBefore(uint16_t priority, uint32_t sum, const ST_Voice& v) {
    // Both tests must pass: priority 5 with volume sum 100 does not go before priority 3 with sum
    // 200. On a full tie the newcomer goes first.
    return priority >= v.priority && sum >= VolumeSum(v.leftVolume, v.rightVolume);
}

// Needs a free slot and a position no greater than gNumVoices; neither is checked here.
void InsertAt(uint32_t position, const ST_Voice& voice) {
    std::memmove(&gTheVoices[position + 1], &gTheVoices[position],
                 (gNumVoices - position) * sizeof(ST_Voice));
    gTheVoices[position] = voice;
    ++gNumVoices;
}

ST_Voice NewVoice(const ST_SoundSpec& spec) {
    ST_Voice v{};
    v.sound = spec.sound;
    v.codes = _ST_SoundCodes(spec.sound);
    v.state.count = spec.sound->sampleCount;
    // Output frames per code in 16.16: a 22050 Hz sound at 44100 Hz output gives 0x20000, two
    // frames for each code. The mixer drops four bits of the step and counts with 12 fraction
    // bits. A rate of 0x10000 leaves the step as it is, and a larger one stretches the sound.
    v.baseStep = UFix32_Divide(gSampleRate, spec.sound->rate);
    v.step = UFix32_Multiply(v.baseStep, spec.rate);
    v.rate = spec.rate;
    v.proc = spec.proc;
    v.userData = spec.userData;
    v.priority = spec.priority;
    v.leftVolume = spec.leftVolume;
    v.rightVolume = spec.rightVolume;
    if (spec.cookie) {
        v.cookie = spec.cookie;
    } else {
        v.cookie = gCookieCounter;
        gCookieCounter += 2;
    }
    v.serial = ++gVoiceSerial;
    return v;
}

// Moves every voice with a pending priority to its new rank.
void ReRank() {
    // Each pass takes one voice out and clears its pending priority, so the loop ends. The voice
    // is ranked while out of the list and is never compared with itself; others still waiting
    // count with their old priority.
    for (;;) {
        uint32_t from = 0;
        while (from < gNumVoices && gTheVoices[from].pendingPriority == 0) ++from;
        if (from == gNumVoices) return;
        ST_Voice v = gTheVoices[from];
        _ST_HaltASound(int16_t(from));
        v.priority = v.pendingPriority;
        v.pendingPriority = 0;
        const uint32_t sum = VolumeSum(v.leftVolume, v.rightVolume);
        uint32_t to = 0;
        while (to < gNumVoices && !GoesBefore(v.priority, sum, gTheVoices[to])) ++to;
        InsertAt(to, v);
    }
}

}  // namespace

void _ST_VoicesOpen(uint16_t maxVoices) {
    const uint32_t cap = SysProcessorCount() > 1 ? kSTVoiceSlots : 16;
    gMaxVoices = maxVoices < cap ? maxVoices : cap;
    gCookieCounter = 1;
    gNumVoices = 0;
    std::memset(gTheVoices, 0, sizeof gTheVoices);
}

// Removes the voice without any report, which lets ReRank use it to lift a voice out for a moment.
// Callers that do report must copy the voice's details first, since the slot is overwritten or
// cleared.
void _ST_HaltASound(int16_t index) {
    if (index < 0 || uint32_t(index) >= gNumVoices) return;
    std::memmove(&gTheVoices[index], &gTheVoices[index + 1],
                 (gNumVoices - uint32_t(index) - 1) * sizeof(ST_Voice));
    --gNumVoices;
    std::memset(&gTheVoices[gNumVoices], 0, sizeof(ST_Voice));
}

uint32_t ST_PlaySoundParam(ST_SoundSpec* spec) {
    if (!spec || !spec->sound || !gSoundToolOpen) return 0;
    // Defaults and clamped volumes are written back into the caller's record. Priority 0 cannot be
    // kept, because a pending priority of 0 means that no move is wanted.
    if (spec->priority == 0) spec->priority = 1;
    if (spec->rate == 0) spec->rate = kNormalRate;
    spec->leftVolume = ClampVolume(spec->leftVolume);
    spec->rightVolume = ClampVolume(spec->rightVolume);

    SoundLock lock;
    const uint32_t sum = VolumeSum(spec->leftVolume, spec->rightVolume);
    uint32_t position = 0;
    for (;; ++position) {
        // A voice that ranks below all the permitted ones is refused here, before anything has
        // been dropped to make room.
        if (position >= gMaxVoices) return 0;
        if (position >= gNumVoices || GoesBefore(spec->priority, sum, gTheVoices[position])) break;
    }
    bool dropped = false;
    ST_SoundSpec droppedInfo{};
    if (gNumVoices >= gMaxVoices) {
        const ST_Voice& last = gTheVoices[gMaxVoices - 1];
        dropped = last.proc != nullptr;
        if (dropped) droppedInfo = sound::InfoOf(last);
        _ST_HaltASound(int16_t(gMaxVoices - 1));
    }
    const ST_Voice voice = NewVoice(*spec);
    // The position still fits after a drop: with a limit of 16 and a full list it is at most 15,
    // which is then the number of voices left.
    InsertAt(position, voice);
    // Called last, so the procedure finds the new voice already listed. The cookie returned comes
    // from the local copy, whatever the procedure does to the list.
    if (dropped) sound::CallSoundProc(droppedInfo.proc, ST_EVENT_DROPPED, droppedInfo.cookie, &droppedInfo);
    return voice.cookie;
}

uint32_t ST_PlaySound(ST_Sound* sound, uint16_t priority, uint16_t volume) {
    ST_SoundSpec spec{};
    spec.sound = sound;
    spec.rate = kNormalRate;
    spec.priority = priority;
    spec.leftVolume = volume;
    spec.rightVolume = volume;
    return ST_PlaySoundParam(&spec);
}

void ST_HaltSound(uintptr_t which) {
    if (!gSoundToolOpen) return;
    SoundLock lock;
    // The voices to halt are chosen first: a procedure may play the same sound again.
    uint32_t serials[kSTVoiceSlots];
    uint32_t count = 0;
    for (uint32_t i = 0; i < gNumVoices; ++i)
        if (sound::Names(gTheVoices[i], which)) serials[count++] = gTheVoices[i].serial;
    for (uint32_t k = 0; k < count; ++k) {
        const int32_t index = sound::FindSerial(serials[k]);
        // A procedure called for an earlier voice may already have removed this one.
        if (index < 0) continue;
        ST_SoundSpec info = sound::InfoOf(gTheVoices[index]);
        _ST_HaltASound(int16_t(index));
        // The cookie argument is the value passed to ST_HaltSound, so it is 0 when everything is
        // halted; the voice's own cookie is in the record.
        if (info.proc) sound::CallSoundProc(info.proc, ST_EVENT_HALTED, which, &info);
    }
}

void ST_DisposeSound(ST_Sound* sound) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(sound);
    // Odd values are refused because they can be cookies, never the address of an allocated sound.
    if (value == 0 || (value & 1)) return;
    // Halting comes before freeing: it waits for the sound lock, which the mixer holds while
    // reading codes, so no block is still using this sound through a voice afterwards.
    ST_HaltSound(value);
    if (gVoicesAbandoned) return;
    MemoryDeallocate(sound);
}

void ST_AdjustSound(uintptr_t which, ST_SoundSpec* spec) {
    if (!spec || !gSoundToolOpen) return;
    SoundLock lock;
    for (uint32_t i = 0; i < gNumVoices; ++i) {
        ST_Voice& v = gTheVoices[i];
        // Cleared on every voice, matching or not, so that ReRank moves only those given a
        // priority by this call.
        v.pendingPriority = 0;
        if (!sound::Names(v, which)) continue;
        spec->leftVolume = ClampVolume(spec->leftVolume);
        spec->rightVolume = ClampVolume(spec->rightVolume);
        // Cookie and volumes are taken from the record even when 0, whereas a priority or rate of
        // 0 keeps the present one. A change of volume alone does not move the voice in the list.
        v.cookie = spec->cookie;
        if (spec->priority != 0 || spec->leftVolume != v.leftVolume || spec->rightVolume != v.rightVolume) {
            v.pendingPriority = spec->priority;
            v.leftVolume = spec->leftVolume;
            v.rightVolume = spec->rightVolume;
        }
        if (spec->rate != 0) {
            // Computed from baseStep rather than the current step, so repeated adjustments do not
            // compound.
            v.step = UFix32_Multiply(v.baseStep, spec->rate);
            v.rate = spec->rate;
        }
    }
    // Left until the walk is over, since moving voices during it could skip one or visit it twice.
    ReRank();
}

uint16_t ST_IsSoundPlaying(uintptr_t which) {
    if (!gSoundToolOpen) return 0;
    SoundLock lock;
    uint16_t count = 0;
    for (uint32_t i = 0; i < gNumVoices; ++i)
        if (sound::Names(gTheVoices[i], which)) ++count;
    return count;
}

// Reports the first voice with that cookie; the record stays all zero when none matches or the
// tool is closed.
void ST_GetSoundSpec(uint32_t cookie, ST_SoundSpec* spec) {
    if (!spec) return;
    std::memset(spec, 0, sizeof *spec);
    if (!gSoundToolOpen) return;
    SoundLock lock;
    for (uint32_t i = 0; i < gNumVoices; ++i) {
        if (gTheVoices[i].cookie == cookie) {
            *spec = sound::InfoOf(gTheVoices[i]);
            return;
        }
    }
}

void sound::DropVoicesWithin(uint32_t milliseconds) {
    // Enters the region directly because this wait needs a time limit. Giving up sets the flag
    // that makes ST_DisposeSound keep its memory.
    if (!gCriticalSection.region || MyEnterCriticalRegion(gCriticalSection.region, milliseconds) != 0) {
        gVoicesAbandoned = true;
        return;
    }
    // Resetting the count is enough to silence everything, as the mixer goes no further than
    // gNumVoices; the slots themselves are cleared by _ST_VoicesOpen.
    gNumVoices = 0;
    MyExitCriticalRegion(gCriticalSection.region);
}
