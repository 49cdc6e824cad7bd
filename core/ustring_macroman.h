// Mac Roman <-> UTF-16 character by character, shared by the byte-string,
// Indirect and system-string conversions. Both directions take an explicit
// source end so that text without a terminator is never read past its bytes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "tessera/core.h"

namespace macroman {

// Converts the characters of [s, end) into at most room bytes and limit
// characters, each becoming its Mac Roman byte or the substitute; a high
// surrogate pairs only with a low one inside the range. A null end reads up to
// the terminator; with stopAtZero a zero unit also ends the text. A null d only
// counts. Returns the bytes written (no terminator); *next, when given,
// receives the position after the last character converted.
size_t FromUnicode(char* d, size_t room, const UString* s, const UString* end, uint32_t limit,
                   bool stopAtZero, const UString** next = nullptr);

// Converts the bytes of [s, end) (a null end: up to the terminator) into at
// most room units and limit characters, stopping at a 0 byte. Every Mac Roman
// character is one unit. Returns the units written (no terminator).
size_t ToUnicode(UString* d, size_t room, const char* s, const char* end, uint32_t limit);

}  // namespace macroman
