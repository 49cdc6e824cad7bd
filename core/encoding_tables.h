// The character table and the tables built from it, shared by the encoding
// functions and the UTF-16 string conversions.
//
// The byte, reverse and flag tables are read without a lock: they are built at
// start-up and rebuilt in place only by the normalising functions after the
// substitute changed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "tessera/core.h"
#include "tessera/internal/core.h"

constexpr size_t kTextMappingCount = 153;

// Row 0 is empty; the rest are the characters of the three 8-bit encodings
// outside ASCII, plus the four markup characters (generated: encoding_table.cpp).
extern const TextMapping gTextMappings[kTextMappingCount];

// Entry b describes the character that byte b stands for in that encoding;
// bytes the encoding lacks (and byte 0) hold the substitute row.
extern TextMapping gTextMappingsIso[256];
extern TextMapping gTextMappingsWin[256];
extern TextMapping gTextMappingsMac[256];

struct UnicodeMapping {
    uint16_t unicode;
    uint8_t mac;
};

// Code points of 128 and above with their Mac Roman byte, in table row order.
extern UnicodeMapping gUnicodeMappings[256];
extern uint32_t gUnicodeMappingCount;

// Flag bits per byte value.
constexpr uint8_t kFlagMacRoman = 0x01;
constexpr uint8_t kFlagWindows1252 = 0x02;
constexpr uint8_t kFlagISOLatin1 = 0x04;
constexpr uint8_t kFlag8Bit = 0x40;
extern uint8_t gTextMappingsFlags[256];

extern uint8_t gTextMappingsValid;
extern char gTextMappingSubstitute;

extern Hash* gTextEncodingsHashRef;
extern Hash* gTextMappingsHashRef;

// Rebuilds the byte, reverse and flag tables (without entities) when they are
// marked invalid.
void EncodingEnsureMappings();
