// A font's name table (the sfnt 'name' table) read into records, with Macintosh-platform
// records made for the names a font carries only on other platforms.
//
// Every name is read as the table holds it: its bytes in the record's own encoding
// (Mac Roman for platform 1 script 0, UTF-16 big-endian for the Unicode and Windows
// platforms). Many fonts carry some names only as Windows or Unicode records; for every
// name code that has no Macintosh Roman English record (platform 1, script 0, language 0),
// one is made from the Windows-platform US English record (language 0x409), else from the
// first Unicode-platform record of that code, when every character of it maps to Mac Roman.
// The made records follow the font's own ones, in the order of their codes' first records.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t kSysNamePlatformUnicode = 0;
constexpr uint16_t kSysNamePlatformMac = 1;
constexpr uint16_t kSysNamePlatformWindows = 3;
constexpr uint16_t kSysNameWindowsEnglish = 0x409;

// One name: platform, script (the platform's encoding), language, name code and bytes.
struct SysFontName {
    uint16_t platform = 0;
    uint16_t script = 0;
    uint16_t language = 0;
    uint16_t code = 0;
    std::string bytes;
};

// Reads the name table at table[0, size) into out (replacing its contents), the made
// Macintosh records appended. A record whose bytes lie outside the table is left out;
// a table too short for its header or its record array gives false and out empty.
bool SysFontReadNames(const uint8_t* table, size_t size, std::vector<SysFontName>* out);

// The Mac Roman form of big-endian UTF-16 bytes; false when a character has none (or
// the bytes are no whole UTF-16 text).
bool SysFontNameToMacRoman(const std::string& utf16be, std::string* out);
