// The order of names in menus and lists: ICU's root collation at primary strength
// (letters compare without case or accents), each name read in its own script.
#pragma once
#include <cstddef>
#include <cstdint>

// Compares two names, each given as bytes in a script's encoding: -1, 0 or 1. A name in
// a script without a converter compares as its bytes read as Mac Roman. The languages
// are taken for the old interface's sake and do not change the order.
int16_t SysTextOrder(const uint8_t* a, size_t aLength, const uint8_t* b, size_t bLength,
                     int16_t aScript, int16_t bScript, int16_t aLanguage, int16_t bLanguage);

// Which of two scripts sorts first in the system's preference: -1 when a does, 1 when b
// does, 0 when they are equal. The system script (Roman) first, then by script code.
int16_t SysScriptOrder(int16_t a, int16_t b);
// The same for languages: the system language (0, English) first, then by code.
int16_t SysLanguageOrder(int16_t a, int16_t b);
