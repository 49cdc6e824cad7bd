/* The sound tool's headers compile as C, with the records laid out as their readers expect.
 * Linked into the C header test. */
#include <stddef.h>

#include "tessera/sound.h"
#include "tessera/internal/sound.h"

_Static_assert(sizeof(ST_Sound) == 16, "the header is four words");
_Static_assert(offsetof(ST_Sound, rate) == 8, "magic, count, rate, tag");
_Static_assert(offsetof(ADPCM_MixerState, position) == 4, "predicted and index first");
_Static_assert(offsetof(ST_SoundSpec, userData) == sizeof(void*) * 3, "user data is pointer-sized");

uint8_t SoundHeaderLinks(void);
uint8_t SoundHeaderLinks(void) { return ST_SaveIndirect(NULL) == NULL; }
