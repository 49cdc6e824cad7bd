/*
 * Tessera sound tool, internal layer: the file readers and the converter, the mixer's own
 * entry points and the audio output steps. Exported under these names for the library's
 * other tools (the input tool reads 'snd ' resources and plays through the same mixer);
 * a game should call the functions of tessera/sound.h instead.
 */
#ifndef TESSERA_INTERNAL_SOUND_H
#define TESSERA_INTERNAL_SOUND_H

#include "tessera/sound.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Compression codes of ST_SoundFormat. */
#define kSTFormatNone TS_FOURCC('N', 'O', 'N', 'E')
#define kSTFormatIMA4 TS_FOURCC('i', 'm', 'a', '4')

/** Largest sound, in codes. */
#define kSTMaxSampleCount (1u << 28)

/**
 * What a reader found, for the converter: sample data inside the caller's buffer.
 * layout: for 8-bit plain samples set = signed, clear = unsigned (128 is silence); for
 * 'ima4' set = codes already in the internal layout, clear = 34-byte IMA 4:1 packets.
 */
typedef struct ST_SoundFormat {
    const uint8_t* data;   /**< inside the caller's buffer */
    uint32_t rate;         /**< unsigned 16.16 Hz */
    uint16_t bits;         /**< bits per sample */
    uint16_t channels;     /**< 0 or 1 are accepted */
    uint32_t compression;  /**< kSTFormatNone or kSTFormatIMA4 */
    uint32_t size;         /**< bytes of sample data */
    uint8_t layout;        /**< see above */
} ST_SoundFormat;

/** True when the bytes are an AIFF or AIFC file ("FORM" whose size fits). */
TS_API uint8_t _ST_CheckAIFF(const uint8_t* bytes, uint32_t size);
/** True when the bytes are a WAVE file in RIFF or RIFX form. */
TS_API uint8_t _ST_CheckWAVE(const uint8_t* bytes, uint32_t size);
/** True when the bytes are a raw sound file (magic, tag, count, a rate of 4096 to 49152 Hz). */
TS_API uint8_t _ST_CheckRaw(const uint8_t* bytes, uint32_t size);

/** Fills *format from an AIFF or AIFC file, swapping 16-bit samples in place into host
 * order. 0, -7404 for a wrong container header, -7405 for bad chunks (missing, too short,
 * too large, or an SSND offset past its chunk). */
TS_API TSError _ST_ParseAIFF(uint8_t* bytes, uint32_t size, ST_SoundFormat* format);
/** Fills *format from a WAVE file (RIFX samples swapped in place). Codes as _ST_ParseAIFF;
 * -7405 also for a format tag other than 1. */
TS_API TSError _ST_ParseWAVE(uint8_t* bytes, uint32_t size, ST_SoundFormat* format);
/** Fills *format from a raw sound file: all bytes after the header are codes. 0 or -7404. */
TS_API TSError _ST_ParseRaw(uint8_t* bytes, uint32_t size, ST_SoundFormat* format);
/**
 * Reads 'snd ' data (see ST_LoadSndResourceIndirect for the flags) into *format; every
 * offset and count is checked against size. 0, or -7000 for damaged data and -7003 for
 * an unsupported header, channel count or sample size.
 */
TS_API TSError _ST_ParseSnd(uint8_t* bytes, uint32_t size, uint8_t bareHeader, uint8_t hostOrder,
                            ST_SoundFormat* format);
/** Checks what the converter accepts: 0, or -7003 for more than one channel, another
 * compression, or a sample size the compression does not take. */
TS_API TSError _ST_CheckFormat(const ST_SoundFormat* format);
/** Converts the described samples into a new sound; null when memory runs out or the sound
 * would hold more than kSTMaxSampleCount codes. */
TS_API ST_Sound* _ST_SoundRefCreate(const ST_SoundFormat* format);

/** The code bytes of a sound. */
static inline uint8_t* _ST_SoundCodes(ST_Sound* sound) { return (uint8_t*)(sound + 1); }

/* ---------------------------------------------------------------------------
 * Mixer
 * ------------------------------------------------------------------------- */

/** Mixes frameCount interleaved 16-bit stereo frames (left first) into frames, replacing
 * what they held; reports ST_EVENT_MIXED and ST_EVENT_FINISHED. The render callback's work. */
TS_API void _ST_MixerDispatch(int16_t* frames, uint32_t frameCount);
/** Removes the voice at that list position, without an event or the lock. */
TS_API void _ST_HaltASound(int16_t index);
/** Sets up the voice list for a limit of maxVoices (capped by the processor count). */
TS_API void _ST_VoicesOpen(uint16_t maxVoices);
/** True on the calling thread while it runs a sound procedure. */
TS_API uint8_t _ST_InSoundProc(void);

/* ---------------------------------------------------------------------------
 * Audio output and volumes
 * ------------------------------------------------------------------------- */

/** The output's stream format. */
typedef struct ST_StreamFormat {
    uint32_t rate;            /**< whole hertz */
    uint16_t channels;        /**< 2 */
    uint16_t bits;            /**< 16, signed, host order */
    uint32_t framesPerBuffer; /**< 1024 */
} ST_StreamFormat;

/** The render callback: mixes frameCount frames into frames; refcon unused. */
TS_API void _ST_CoreBufferCallBack(void* refcon, int16_t* frames, uint32_t frameCount);
/** The rate of the last output of the process as 16.16 (saturating at 65535 Hz), else
 * 44100 Hz. Always 0. */
TS_API TSError _ST_GetCurrentSampleRate(uint32_t* rate);
/** Chooses the output back end (TESSERA_AUDIO, else the first available); *unit receives
 * its name. -7401 when none is available. */
TS_API TSError _ST_GetDefaultAU(const char** unit);
/** Opens the chosen back end with that stream format. -7401 when it cannot be opened. */
TS_API TSError _ST_MatchAUFormats(const char** unit, const ST_StreamFormat* format,
                                  uint32_t element);
/** Installs the render procedure and starts the output. -7400 when it cannot start. */
TS_API TSError _ST_SetCallback(const char** unit,
                               void (*proc)(void* refcon, int16_t* frames, uint32_t count),
                               void* refcon, uint32_t element);
/** Starts the output at gSampleRate; the output is taken down again on failure. */
TS_API TSError _ST_CreateSoundPump(void);
/** Stops and closes the output. */
TS_API void _ST_DisposeSoundPump(void);
/** The application gain of each side, scaled to 0 to scale (256). -7403 without output. */
TS_API TSError _ST_GetAppVolume(uint32_t* left, uint32_t* right, uint32_t* scale);
/** Sets the application gain of each side, 0 to 256. -7403 without output. */
TS_API TSError _ST_SetAppVolume(uint32_t left, uint32_t right);
/** The device volume of each side, scaled to 0 to scale (256). -7403 when unreadable. */
TS_API TSError _ST_GetSystemVolume(uint32_t* left, uint32_t* right, uint32_t* scale);
/** Sets the device volume of each side, 0 to 256. -7403 when it cannot be written. */
TS_API TSError _ST_SetSystemVolume(uint32_t left, uint32_t right);
/** True when the device volume can be read and written. */
TS_API uint8_t _ST_SupportsSystemVolume(void);
/** True when the device reports itself muted; false when that cannot be told. */
TS_API uint8_t _ST_IsVolumeMuted(void);

#ifdef __cplusplus
}
#endif

#endif /* TESSERA_INTERNAL_SOUND_H */
