/**
 * @file
 * Tessera sound tool: sounds loaded from AIFF, AIFC, WAVE, raw sound files and 'snd '
 * resources into one internal IMA ADPCM form, mixed in prioritised voices and played
 * through the audio output, with the application and device volumes.
 *
 * Loading and saving need no open tool and may run on any thread. Playback needs ST_Open.
 */
#ifndef TESSERA_SOUND_H
#define TESSERA_SOUND_H

#include <stddef.h>
#include <stdint.h>

#include "tessera/core.h"
#include "tessera/file.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Error codes of the sound tool (the core's -7000 to -7009 apply as well). */
enum {
    kSTErrOutput = -7400,        /**< the audio output could not be set up or started */
    kSTErrNoOutput = -7401,      /**< no audio output back end could be opened */
    kSTErrNoService = -7402,     /**< the audio service is missing */
    kSTErrVolume = -7403,        /**< a volume could not be read or written */
    kSTErrNotSoundFile = -7404,  /**< no sound file format recognised */
    kSTErrBadChunks = -7405      /**< a needed chunk is missing, too large or too short */
};

/** Four-character codes of the internal sound form and the raw sound file. @{ */
#define kSTSoundMagic TS_FOURCC('a', 's', 'n', 'd')
#define kSTSoundTag TS_FOURCC('m', 'I', 'M', 'A')
/** @} */

/**
 * The internal sound form: one memory block, a 16-byte header in host byte order followed by
 * mono IMA ADPCM codes, two per byte, the earlier code in the high nibble. The codes come
 * from one pass of adpcm_coder starting at predicted sample 0 and step index 0. The block's
 * address is always even, which tells a sound from a voice cookie (always odd).
 * Free it with ST_DisposeSound.
 */
typedef struct ST_Sound {
    uint32_t magic;        /**< kSTSoundMagic */
    uint32_t sampleCount;  /**< number of 4-bit codes, a multiple of 8 */
    uint32_t rate;         /**< sample rate, unsigned 16.16 Hz */
    uint32_t tag;          /**< kSTSoundTag; the sampleCount / 2 code bytes follow */
} ST_Sound;

/** State of the IMA ADPCM reference coder between calls. */
typedef struct adpcm_state {
    int16_t valprev; /**< predicted sample */
    int8_t index;    /**< step index, 0 to 88 */
} adpcm_state;

/**
 * Encodes len 16-bit samples into len 4-bit codes (len / 2 bytes, rounded up), the earlier
 * code in the high nibble, continuing from *state and updating it. Any thread.
 */
TS_API void adpcm_coder(const int16_t* indata, uint8_t* outdata, int32_t len,
                        adpcm_state* state);
/** Decodes len codes laid out as adpcm_coder writes them into len samples, updating *state. */
TS_API void adpcm_decoder(const uint8_t* indata, int16_t* outdata, int32_t len,
                          adpcm_state* state);

/**
 * The 80-bit IEEE 754 extended number at bytes (10 bytes, big-endian, as AIFF stores its
 * sample rate) as a double; infinities and NaNs come back as HUGE_VAL with their sign.
 */
TS_API double ConvertFromIeeeExtended(const uint8_t bytes[10]);
/** Writes num as a 10-byte big-endian 80-bit IEEE 754 extended number. */
TS_API void ConvertToIeeeExtended(double num, uint8_t bytes[10]);

/* ---------------------------------------------------------------------------
 * Loading and saving (no open tool needed; any thread; no shared state)
 * ------------------------------------------------------------------------- */

/**
 * Loads a sound file (AIFF, AIFC uncompressed or IMA 4:1, WAVE in RIFF or RIFX form, or a
 * raw sound file) named by base and path through the file tool.
 * @param outSound receives the new sound (free it with ST_DisposeSound); null on failure.
 * @return 0; -7404 not a sound file; -7405 bad chunks; -7003 more than one channel, a
 *         compression other than none or IMA 4:1, or a sample size other than 8 or 16 bits;
 *         -7004 out of memory or more than 2^28 samples; the file tool's load errors.
 */
TS_API TSError ST_LoadFile(FT_PathID base, FT_PathID path, ST_Sound** outSound);
/**
 * Loads a sound from a buffer holding a sound file, with the codes of ST_LoadFile. The
 * buffer stays the caller's; 16-bit big-endian samples are byte-swapped in it, so a second
 * load of the same buffer reads different samples. Its lock state is restored on return.
 */
TS_API TSError ST_LoadIndirect(Indirect data, ST_Sound** outSound);
/**
 * Reads Sound Manager 'snd ' data (a resource of format 1 or 2, or a bare sound header).
 * @param bareHeader set: data starts with the sound header (signed 8-bit samples, IMA codes
 *        in the internal layout); clear: a resource header and command list come first
 *        (unsigned 8-bit samples, IMA 4:1 packets).
 * @param hostOrder set: fields and 16-bit samples are in host byte order; clear: big-endian,
 *        and 16-bit samples are swapped in place in data.
 * @return a new sound, or null for damaged, unsupported or too large data or no memory.
 */
TS_API ST_Sound* ST_LoadSndResourceIndirect(Indirect data, uint8_t bareHeader,
                                            uint8_t hostOrder);
/**
 * Reads the 'snd ' resource id from the resource chain (the current file, then the files
 * opened before it, then the application's file). Works on a copy of the resource, so
 * loading it again gives the same sound. Null when it is missing or unreadable.
 */
TS_API ST_Sound* ST_LoadSndResource(int16_t id);
/**
 * The raw sound file image of a sound: its header big-endian, then its codes (the count
 * rounded down to even). The caller frees it with IndirectDeallocate; null when memory
 * runs out or sound is null.
 */
TS_API Indirect ST_SaveIndirect(const ST_Sound* sound);
/**
 * Saves a sound as a raw sound file (type 'mIMA', creator 'asnd'), replacing an existing
 * file; a failed save keeps the old file. 0, -7001 for a null sound, -7004 out of memory,
 * or the file tool's save errors.
 */
TS_API TSError ST_SaveFile(FT_PathID base, FT_PathID path, const ST_Sound* sound);

/* ---------------------------------------------------------------------------
 * Voices
 * ------------------------------------------------------------------------- */

/** Events reported to a sound procedure. */
enum {
    ST_EVENT_FINISHED = 1, /**< the voice played its last code and was removed (render thread) */
    ST_EVENT_HALTED = 2,   /**< ST_HaltSound removed the voice (caller's thread) */
    ST_EVENT_DROPPED = 3,  /**< a new sound pushed the voice out of a full list (caller's thread) */
    ST_EVENT_MIXED = 4     /**< one output buffer was mixed with the voice (render thread) */
};

/** Number of voice slots. */
#define kSTVoiceSlots 32

struct ST_SoundSpec;

/**
 * The game's sound procedure, called with the sound tool's lock held: for
 * ST_EVENT_MIXED and then ST_EVENT_FINISHED on the audio render thread, for
 * ST_EVENT_HALTED and ST_EVENT_DROPPED on the thread of the call that caused them.
 *
 * It must not block. It may call ST_PlaySound, ST_PlaySoundParam, ST_AdjustSound,
 * ST_HaltSound, ST_IsSoundPlaying and ST_GetSoundSpec (ST_DisposeSound too, unless the sound
 * is the one being reported); ST_Close returns -7002 there. Calls of the core that take the
 * global lock try it once here and give up when another thread holds it: the queue calls
 * (QueueInsert then leaves the element unqueued; QueueRemove returns null),
 * InterruptAllocate (null), InterruptDeallocate (the block stays allocated) and TimerPrime
 * (-7002). AtomicEnterCritical returns non-zero when the lock is busy; after it returns 0
 * those calls cannot fail until AtomicLeaveCritical. Other calls that take the global lock,
 * or allocate, must not be made.
 *
 * @param event one of the ST_EVENT_ values.
 * @param cookie the voice's cookie; for ST_EVENT_HALTED the value given to ST_HaltSound.
 * @param info the voice (valid during the call only).
 */
typedef void (*ST_SoundProc)(uint32_t event, uintptr_t cookie, struct ST_SoundSpec* info);

/** The caller's record for playing, adjusting and reports. */
typedef struct ST_SoundSpec {
    ST_Sound* sound;      /**< the sound */
    uint32_t cookie;      /**< the voice's name; 0 on play asks for a generated (odd) one */
    uint32_t rate;        /**< speed factor, 16.16 output frames per code multiplier (2.0
                               plays at half speed); 0 on play means 1.0 */
    ST_SoundProc proc;    /**< sound procedure, or null */
    uintptr_t userData;   /**< the game's value, handed back in reports */
    uint16_t priority;    /**< larger is more important; 0 on play means 1 */
    uint16_t leftVolume;  /**< 0 to 128 (full level); larger values are stored as 128 */
    uint16_t rightVolume; /**< as leftVolume */
    uint16_t sampleCount; /**< in reports only: low 16 bits of the sound's code count */
} ST_SoundSpec;

/** The decoder state of a voice. */
typedef struct ADPCM_MixerState {
    int16_t predicted;  /**< predicted sample */
    uint16_t index;     /**< step index, 0 to 88 */
    uint32_t position;  /**< codes decoded so far */
    uint32_t count;     /**< the sound's code count */
    int32_t lastLeft;   /**< volume-scaled sample the previous run ended on, left */
    int32_t lastRight;  /**< the same, right */
} ADPCM_MixerState;

/** One slot of the voice list. */
typedef struct ST_Voice {
    uint32_t cookie;         /**< the voice's cookie */
    ST_Sound* sound;         /**< the sound played */
    uint32_t step;           /**< 16.16 output frames per code: base step times rate */
    uint32_t baseStep;       /**< 16.16 output rate over the sound's rate */
    uint32_t rate;           /**< 16.16 speed factor */
    ST_SoundProc proc;       /**< the sound procedure, or null */
    const uint8_t* codes;    /**< the sound's first code byte */
    ADPCM_MixerState state;  /**< the decoder's state */
    uintptr_t userData;      /**< the game's value, handed back in reports */
    uint16_t leftVolume;     /**< 0 to 128 */
    uint16_t rightVolume;    /**< 0 to 128 */
    uint16_t priority;       /**< 1 to 65535 */
    uint16_t pendingPriority;/**< while an adjustment moves the voice; 0 otherwise */
    uint8_t done;            /**< the codes ran out in the last buffer */
    uint32_t serial;         /**< unique per voice while the tool is open */
} ST_Voice;

/**
 * Plays spec->sound in a new voice. Writes the defaults and clamps into *spec (priority 0
 * becomes 1, rate 0 becomes 1.0, volumes above 128 become 128). When the list is full the
 * last voice is dropped (ST_EVENT_DROPPED) if the new one ranks at least as high by priority
 * and volume sum. Any thread, sound procedures included.
 * @return the new voice's cookie, or 0 when nothing was played (null sound or spec, tool
 *         closed, no room).
 */
TS_API uint32_t ST_PlaySoundParam(ST_SoundSpec* spec);
/** Plays a sound at that priority with volume (0 to 128) on both sides, at normal speed,
 * without a procedure. The cookie, or 0. */
TS_API uint32_t ST_PlaySound(ST_Sound* sound, uint16_t priority, uint16_t volume);
/**
 * Removes every voice that which names (a cookie, a sound address: all its voices, or 0:
 * all voices), each reported with ST_EVENT_HALTED and which as the cookie argument.
 */
TS_API void ST_HaltSound(uintptr_t which);
/** Halts the sound's voices and frees it; 0 and odd values (cookies) are ignored. Works
 * while the tool is closed too. */
TS_API void ST_DisposeSound(ST_Sound* sound);
/**
 * Changes every voice that which names: the record's cookie (0 included) replaces the
 * voice's; volumes (clamped to 128 in *spec) and a non-zero priority re-rank the voice; a
 * non-zero rate changes its speed.
 */
TS_API void ST_AdjustSound(uintptr_t which, ST_SoundSpec* spec);
/** Number of voices that which names (all voices for 0). */
TS_API uint16_t ST_IsSoundPlaying(uintptr_t which);
/** Clears *spec, then fills it from the first voice with exactly that cookie. */
TS_API void ST_GetSoundSpec(uint32_t cookie, ST_SoundSpec* spec);

/**
 * Decodes a voice's codes, resamples them with linear interpolation, scales them by the
 * volumes (0 to 128) and adds them, saturating, into interleaved 16-bit stereo frames.
 * @param codes the sound's codes (at least (state->count + 1) / 2 bytes).
 * @param cursor the output position, advanced past the frames written; null decodes and
 *        counts frames without writing.
 * @param frameCount frames wanted.
 * @param step output frames per code, 20.12 fixed point.
 * @return -1 when the codes ran out, else 0.
 */
TS_API int32_t ADPCM_Mixer(const uint8_t* codes, int16_t** cursor, uint32_t frameCount,
                           uint32_t step, ADPCM_MixerState* state, uint16_t leftVolume,
                           uint16_t rightVolume);
/**
 * Decodes count codes from codes (the internal layout) with the mixer's delta rule, writing
 * each sample to both samples of one stereo frame (2 * count values at frames). Starts from
 * and updates *state. Returns the new step index. Not used by the library itself.
 */
TS_API int32_t adpcm_optimized_decoder(const uint8_t* codes, int16_t* frames, int32_t count,
                                       adpcm_state* state);

/* ---------------------------------------------------------------------------
 * The tool and its audio output
 * ------------------------------------------------------------------------- */

/**
 * Opens the sound tool: opens the core and the file tool, sets up the voice list and starts
 * the audio output. The output back end is the first available of the built-in list, or
 * the one the TESSERA_AUDIO environment variable names ("sdl", "null", "null:path.wav").
 * Game thread. A second call while open does nothing.
 * @param maxVoices voice limit, capped at 32 on machines with more than one processor,
 *        else at 16.
 * @param rate output rate, unsigned 16.16 Hz; 0 keeps the rate of the last open (44100 Hz
 *        at first).
 * @return 0; -7001 for a rate below 0.5 Hz; -7401 no back end could be opened; -7400 the
 *         output could not be started; -7004; an error reading the device volume (the tool
 *         then stays open).
 */
TS_API TSError ST_Open(uint16_t maxVoices, uint32_t rate);
/**
 * Closes the tool: halts every voice, writes back the device volume when ST_SetVolume
 * changed it, and stops the output. Registered as a quit procedure by ST_Open. Game
 * thread; -7002 from inside a sound procedure, 0 otherwise.
 */
TS_API TSError ST_Close(void);
/** True while the tool is open. */
TS_API uint8_t ST_IsOpen(void);
/** Sets the application volume (0 to 256, larger values are 256), a gain applied to the
 * mixed output. 0, or -7403 while the tool is closed. */
TS_API TSError ST_SetAppVolume(uint16_t volume);
/** The application volume, 0 to 256; 0 while the tool is closed. */
TS_API uint16_t ST_GetAppVolume(void);
/**
 * Sets the device volume (0 to 256 of the volume saved at open); ST_Close writes the saved
 * volume back. 0; -7403 when the device volume cannot be written (no ALSA "Master" control).
 */
TS_API TSError ST_SetVolume(uint16_t volume);
/** The device volume, 0 to 256; 0 when it cannot be read. */
TS_API uint16_t ST_GetVolume(void);
/** The device volume saved at open, 0 to 256 (65535 before any open). */
TS_API uint16_t ST_GetSysVolume(void);
/** True when the device volume can be read and written. */
TS_API uint8_t ST_SupportsVolume(void);
/** True when the output device reports itself muted; false when that cannot be told. */
TS_API uint8_t ST_IsVolumeMuted(void);

/* ---------------------------------------------------------------------------
 * Exported state (set up by ST_Open; read it, do not write it)
 * ------------------------------------------------------------------------- */

/** The voice list: voices in use first, in list order, the other slots zeroed. */
TS_API extern ST_Voice gTheVoices[kSTVoiceSlots];
/** Number of voices in use. */
TS_API extern uint32_t gNumVoices;
/** Voice limit. */
TS_API extern uint32_t gMaxVoices;
/** Next generated cookie (odd). */
TS_API extern uint32_t gCookieCounter;
/** The sound tool's one lock: voice calls, the mixer and sound procedures run under it. */
TS_API extern Critical gCriticalSection;
/** Output rate, unsigned 16.16 Hz. */
TS_API extern uint32_t gSampleRate;
/** True while the tool is open. */
TS_API extern uint8_t gSoundToolOpen;
/** Version of the sound service, a constant here. */
TS_API extern uint32_t gSndMgrVersion;
/** Output format: 16 bits, 2 channels. @{ */
TS_API extern uint32_t gSampleBits;
TS_API extern uint32_t gNumChannels;
/** @} */
/** Output buffer: 1024 frames, 4096 bytes. @{ */
TS_API extern uint32_t gSamplesPerBuffer;
TS_API extern uint32_t gBytesPerBuffer;
/** @} */
/** Milliseconds of a 1024-frame buffer at the output rate. */
TS_API extern uint32_t gDurationBuffer;
/** Sizes of the mixer's and the output's buffer records (8192). @{ */
TS_API extern const uint32_t gMixerBufferSize;
TS_API extern const uint32_t gOutputBufferSize;
/** @} */
/** Set once an output has been started in this process. */
TS_API extern uint8_t gPumpCreated;
/** Device volume of each side at open (0 to 256) and its scale (256; 0 while none saved). @{ */
TS_API extern uint32_t gSaveLeftVolume;
TS_API extern uint32_t gSaveRightVolume;
TS_API extern uint32_t gSaveMaxVolume;
/** @} */
/** ST_SetVolume changed the device volume since open. */
TS_API extern uint8_t gRestoreSysVolume;

#ifdef __cplusplus
}
#endif

#endif /* TESSERA_SOUND_H */
