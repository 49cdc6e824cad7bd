// The user's preferred languages, as the host's locale settings give them.
#pragma once
#include <cstdint>

// Fills names (capacity entries of 256 bytes) with the preferred languages, most
// preferred first, as locale names without their ".codeset" and "@modifier"
// ("fr_FR", "de"): the entries of LANGUAGE (colon-separated), then the locale of
// the first of LC_ALL, LC_MESSAGES and LANG that is set; "C", "POSIX" and
// repeats are left out. Returns how many were written (0: no preference).
uint32_t SysPreferredLanguages(char (*names)[256], uint32_t capacity);
