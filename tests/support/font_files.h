// Font files made for tests: a copy of a real font whose name table is replaced by
// records the test chooses, so that family, style and unique names are known exactly.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tstest {

struct NameRecord {
    uint16_t platform, script, language, code;
    std::string bytes;  // as the table holds them
};

// Big-endian UTF-16 bytes of an ASCII string (a Windows or Unicode record's form).
std::string Utf16be(const std::string& ascii);

// Writes folder/file: the font at source with its name table replaced by one of the
// records, in order. False when the source cannot be read or has no name table.
bool WriteFontWithNames(const std::string& source, const std::string& folder,
                        const std::string& file, const std::vector<NameRecord>& records);

// The bytes of a name table of the records (what WriteFontWithNames puts in the font).
std::string NameTable(const std::vector<NameRecord>& records);

// A new empty folder under the system's temporary folder, named for the test.
std::string NewFontFolder(const std::string& name);

}  // namespace tstest

namespace tstest {

// Writes folder/file: the variable font at source with every named instance whose
// values are the axes' defaults moved one unit up on its first axis, so that no named
// instance sits at the defaults. False when the source has no 'fvar' table.
bool WriteFontWithoutDefaultInstance(const std::string& source, const std::string& folder,
                                     const std::string& file);

}  // namespace tstest
