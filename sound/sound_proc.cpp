// Sound procedures and the list helpers they need.
#include "sound/voice_list.h"
#include "tessera/internal/core.h"

namespace {

// Counted per thread, so ST_Close refuses only on a thread that is itself inside a procedure; a
// count rather than a flag because procedures can nest.
thread_local uint32_t tProcDepth = 0;

}  // namespace

namespace sound {

ST_SoundSpec InfoOf(const ST_Voice& v) {
    ST_SoundSpec info{};
    info.sound = v.sound;
    info.cookie = v.cookie;
    info.rate = v.rate;
    info.proc = v.proc;
    info.userData = v.userData;
    info.priority = v.priority;
    info.leftVolume = v.leftVolume;
    info.rightVolume = v.rightVolume;
    info.sampleCount = uint16_t(v.state.count);
    return info;
}

void CallSoundProc(ST_SoundProc proc, uint32_t event, uintptr_t cookie, ST_SoundSpec* info) {
    ++tProcDepth;
    const uint8_t tried = _AtomicSetTryOnly(1);
    proc(event, cookie, info);
    // Puts back the earlier setting rather than clearing it, so a nested call leaves the outer
    // procedure's in force.
    _AtomicSetTryOnly(tried);
    --tProcDepth;
}

// Positions shift whenever a voice is inserted or removed, so callers keep serials across a
// procedure call and look the position up again.
int32_t FindSerial(uint32_t serial) {
    for (uint32_t i = 0; i < gNumVoices; ++i)
        if (gTheVoices[i].serial == serial) return int32_t(i);
    return -1;
}

bool Names(const ST_Voice& v, uintptr_t which) {
    return which == 0 || v.cookie == which || reinterpret_cast<uintptr_t>(v.sound) == which;
}

}  // namespace sound

uint8_t _ST_InSoundProc() { return tProcDepth != 0; }
