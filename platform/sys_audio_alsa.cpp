/*
 * Reads and sets the volume and mute state of the default card's "Master" mixer element through
 * ALSA. Each call builds its own Master object, which opens the mixer, finds the element and
 * closes the mixer again on return, so no handle or cached level is kept between calls. Volumes
 * are mapped between the element's own integer range and 0 to 1.
 */
#include "platform/sys_audio_alsa.h"

#include <alsa/asoundlib.h>

#include "platform/sys_audio.h"

namespace {

void Quiet(const char*, int, const char*, int, const char*, ...) {}

// The default card's mixer with its "Master" element, opened for one call.
class Master {
public:
    // Failure at any step shows only as hasVolume_ false or a null element_, which callers check
    // before using the element.
    Master() {
        SysAlsaSilenceMessages();
        if (snd_mixer_open(&mixer_, 0) < 0) {
            mixer_ = nullptr;
            return;
        }
        // The elements exist only after attach, register and load, in that order. On failure the
        // destructor still closes the mixer.
        if (snd_mixer_attach(mixer_, "default") < 0 || snd_mixer_selem_register(mixer_, nullptr, nullptr) < 0 ||
            snd_mixer_load(mixer_) < 0)
            return;
        snd_mixer_selem_id_t* id = nullptr;
        snd_mixer_selem_id_alloca(&id);
        snd_mixer_selem_id_set_index(id, 0);
        snd_mixer_selem_id_set_name(id, "Master");
        element_ = snd_mixer_find_selem(mixer_, id);
        // Requiring max_ above min_ keeps Get from dividing by zero. element_ stays set even
        // without a volume, since the mute query needs only the switch.
        if (element_ && snd_mixer_selem_has_playback_volume(element_) &&
            snd_mixer_selem_get_playback_volume_range(element_, &min_, &max_) == 0 && max_ > min_)
            hasVolume_ = true;
    }
    ~Master() {
        if (mixer_) snd_mixer_close(mixer_);
    }
    // A copy would close the same mixer twice.
    Master(const Master&) = delete;
    Master& operator=(const Master&) = delete;

    bool HasVolume() const { return hasVolume_; }
    snd_mixer_elem_t* Element() const { return element_; }

    // The channel that answers for a side: the side's own, else the mono channel.
    snd_mixer_selem_channel_id_t Channel(bool right) const {
        if (snd_mixer_selem_is_playback_mono(element_)) return SND_MIXER_SCHN_MONO;
        const auto side = right ? SND_MIXER_SCHN_FRONT_RIGHT : SND_MIXER_SCHN_FRONT_LEFT;
        return snd_mixer_selem_has_playback_channel(element_, side) ? side : SND_MIXER_SCHN_MONO;
    }
    bool Get(bool right, float* scalar) const {
        long value = 0;
        if (snd_mixer_selem_get_playback_volume(element_, Channel(right), &value) < 0) return false;
        *scalar = float(value - min_) / float(max_ - min_);
        return true;
    }
    bool Set(bool right, float scalar) const {
        const float clamped = scalar < 0 ? 0 : scalar > 1 ? 1 : scalar;
        // Adding 0.5 rounds to the nearest step: in a range of 0 to 87, 0.5 gives 44.
        const long value = min_ + long(clamped * float(max_ - min_) + 0.5f);
        return snd_mixer_selem_set_playback_volume(element_, Channel(right), value) == 0;
    }

private:
    snd_mixer_t* mixer_ = nullptr;
    snd_mixer_elem_t* element_ = nullptr;
    long min_ = 0, max_ = 0;
    bool hasVolume_ = false;
};

}  // namespace

// The handler is global to the ALSA library, so it stays in force after the call.
void SysAlsaSilenceMessages() { snd_lib_error_set_handler(Quiet); }

int32_t SysAlsaMasterGet(float* left, float* right) {
    Master m;
    if (!m.HasVolume() || !m.Get(false, left) || !m.Get(true, right)) return kSysAudioErrNoVolume;
    return 0;
}

int32_t SysAlsaMasterSet(float left, float right) {
    Master m;
    // Left is written first and stays changed if right then fails. On a mono element both go to
    // one channel, so right's value remains.
    if (!m.HasVolume() || !m.Set(false, left) || !m.Set(true, right)) return kSysAudioErrNoVolume;
    return 0;
}

bool SysAlsaMasterWritable() {
    Master m;
    return m.HasVolume();
}

int32_t SysAlsaMasterMuted(bool* muted) {
    Master m;
    if (!m.Element() || !snd_mixer_selem_has_playback_switch(m.Element())) return kSysAudioErrNoVolume;
    int on = 1;
    // The left side's channel answers for both; a switch at 0 means muted.
    if (snd_mixer_selem_get_playback_switch(m.Element(), m.Channel(false), &on) < 0) return kSysAudioErrNoVolume;
    *muted = on == 0;
    return 0;
}
