// The application volume (a gain on the mixed output) and the device volume (saved at
// open, written back at close when the game changed it). Volumes here run from 0 to 256.
#include "platform/sys_audio.h"
#include "tessera/internal/sound.h"

namespace {

// Converts between whole-number volumes, where 256 is full gain, and the float gains of the audio
// layer, for both the application mix and the output device. The public calls clamp one level to
// 256, scale it with rounding and pass it to both sides through the underscore calls, which talk
// to the audio layer and turn its failures into kSTErrVolume. The gSave values supply the device
// scale, and a successful device change sets gRestoreSysVolume.
constexpr uint32_t kScale = 256;

// Truncates, so 0.5 gives 128 and 0.999 gives 255. The s > 0 test sends negative values and NaN to
// 0, since converting those to unsigned is undefined.
uint32_t FromScalar(float s) { return s > 0 ? uint32_t(s * float(kScale)) : 0; }

float ToScalar(uint32_t v) { return float(v) * (1.0f / float(kScale)); }

uint16_t Clamp256(uint16_t v) { return v > kScale ? uint16_t(kScale) : v; }

// The mean of both sides on the 0 to 256 scale, rounded up.
uint32_t Mean(uint32_t left, uint32_t right, uint32_t scale) {
    return ((((left + right) >> 1) * 256) + scale - 1) >> 8;
}

}  // namespace

TSError _ST_GetAppVolume(uint32_t* left, uint32_t* right, uint32_t* scale) {
    if (!SysAudioIsOpen()) return kSTErrVolume;
    float l = 0, r = 0;
    SysAudioGetGain(&l, &r);
    *left = FromScalar(l);
    *right = FromScalar(r);
    *scale = kScale;
    return kTSNoError;
}

TSError _ST_SetAppVolume(uint32_t left, uint32_t right) {
    if (!SysAudioIsOpen()) return kSTErrVolume;
    SysAudioSetGain(ToScalar(left), ToScalar(right));
    return kTSNoError;
}

TSError ST_SetAppVolume(uint16_t volume) {
    uint32_t left = 0, right = 0, scale = 0;
    const TSError err = _ST_GetAppVolume(&left, &right, &scale);
    if (err) return err;
    // Adding 128, half of 256, makes the shift round to nearest: volume 100 at scale 256 is 25728
    // >> 8 = 100.
    const uint32_t v = (uint32_t(Clamp256(volume)) * scale + 128) >> 8;
    return _ST_SetAppVolume(v, v);
}

uint16_t ST_GetAppVolume(void) {
    uint32_t left = 0, right = 0, scale = 0;
    if (_ST_GetAppVolume(&left, &right, &scale)) return 0;
    return uint16_t(Mean(left, right, scale));
}

// The outputs are written only on success, so a caller must check the result before it reads them.
TSError _ST_GetSystemVolume(uint32_t* left, uint32_t* right, uint32_t* scale) {
    float l = 0, r = 0;
    if (SysAudioDeviceGetVolume(&l, &r)) return kSTErrVolume;
    *left = FromScalar(l);
    *right = FromScalar(r);
    *scale = kScale;
    return kTSNoError;
}

TSError _ST_SetSystemVolume(uint32_t left, uint32_t right) {
    if (!SysAudioDeviceVolumeWritable()) return kSTErrVolume;
    return SysAudioDeviceSetVolume(ToScalar(left), ToScalar(right)) ? TSError(kSTErrVolume) : TSError(kTSNoError);
}

// Both must hold: a device that can be set but not read does not count as supported.
uint8_t _ST_SupportsSystemVolume(void) {
    float l = 0, r = 0;
    return SysAudioDeviceVolumeWritable() && SysAudioDeviceGetVolume(&l, &r) == 0;
}

// A failed query counts as not muted.
uint8_t _ST_IsVolumeMuted(void) {
    bool muted = false;
    return SysAudioDeviceMuted(&muted) == 0 && muted;
}

TSError ST_SetVolume(uint16_t volume) {
    // The volume is a share of the saved maximum: 128 with a maximum of 200 gives (25600 + 128) >>
    // 8 = 100.
    const uint32_t v = (uint32_t(Clamp256(volume)) * gSaveMaxVolume + 128) >> 8;
    const TSError err = _ST_SetSystemVolume(v, v);
    // Set only after the device took the new level, so a refused change asks for no restore.
    if (!err) gRestoreSysVolume = 1;
    return err;
}

uint16_t ST_GetVolume(void) {
    uint32_t left = 0, right = 0, scale = 0;
    if (_ST_GetSystemVolume(&left, &right, &scale)) return 0;
    return uint16_t(Mean(left, right, scale));
}

uint16_t ST_GetSysVolume(void) {
    // Unsigned on purpose: with nothing saved (scale 0) this is 65535.
    return uint16_t(Mean(gSaveLeftVolume, gSaveRightVolume, gSaveMaxVolume));
}

uint8_t ST_SupportsVolume(void) { return _ST_SupportsSystemVolume(); }

uint8_t ST_IsVolumeMuted(void) { return _ST_IsVolumeMuted(); }
