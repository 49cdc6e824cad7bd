// Colour tables of the 2-D drawing service: a seed that changes whenever the colours
// do, and 256 slots of (value, 16-bit red, green, blue). size is the index of the last
// entry in use (-1 for none).
#pragma once
#include <cstdint>

#include "tessera/display.h"

struct SysColorSpec {
    uint16_t value;
    RGBColor rgb;
};

struct SysColorTable {
    uint32_t seed;
    uint16_t flags;
    int16_t size;
    SysColorSpec table[256];
};

// Seeds of the two-entry tables of direct pixel maps; other seeds count up from 1024.
constexpr uint32_t kSysSeedDirect16 = 15;
constexpr uint32_t kSysSeedDirect32 = 24;

// A new table with no entries in use (size -1) and a fresh seed, or null when memory runs
// out (counted by SysMemoryFailAfter). Disposing null does nothing.
SysColorTable* SysColorTableNew();
void SysColorTableDispose(SysColorTable* table);
// The next seed of an atomic counter that starts at 1024.
uint32_t SysColorTableNewSeed();
// Marks the colours changed: the table takes a fresh seed.
void SysColorTableChanged(SysColorTable* table);
// Entries in use, 0 to 256, whatever size holds.
uint32_t SysColorTableCount(const SysColorTable* table);
// A new copy of the standard table of a depth up to 8: grey ramps from white to black
// for 1, 2 and 4 bits, and for 8 bits the 6 x 6 x 6 cube from white, ramps of red,
// green, blue and grey, and black last. Null for other depths or no memory.
SysColorTable* SysColorTableForDepth(int32_t depth);
