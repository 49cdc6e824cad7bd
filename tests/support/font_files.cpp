/*
 * Makes altered copies of font files for tests. A source font is read whole into a string, its
 * table directory is searched for one tag, the bytes are patched in memory, and the result is
 * written to another folder. The directory starts at byte 12 with 16 bytes per entry, holding the
 * tag at 0, the table's offset at 8 and its length at 12. Numbers are big-endian throughout, hence
 * the small helpers.
 */
#include "support/font_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace tstest {

namespace {


void PutBe16(std::string* s, uint16_t v) {
    s->push_back(char(v >> 8));
    s->push_back(char(v));
}

void SetBe32(std::string* s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*s)[at + size_t(i)] = char(v >> (24 - 8 * i));
}

uint32_t Be32(const std::string& s, size_t at) {
    // The casts to uint8_t matter where char is signed: a byte of 0x80 or more would otherwise
    // widen to a negative number and spoil the higher bits.
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
           uint32_t(uint8_t(s[at + 2])) << 8 | uint8_t(s[at + 3]);
}

uint16_t Be16(const std::string& s, size_t at) {
    return uint16_t(uint8_t(s[at]) << 8 | uint8_t(s[at + 1]));
}

// A file that cannot be opened gives an empty string, which the callers reject by their 12-byte
// size check.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

std::string Utf16be(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out.push_back('\0');
        out.push_back(c);
    }
    return out;
}

std::string NameTable(const std::vector<NameRecord>& records) {
    std::string table, storage;
    PutBe16(&table, 0);
    PutBe16(&table, uint16_t(records.size()));
    // Where the strings begin: 6 bytes of header plus 12 per record, so 30 for two records.
    PutBe16(&table, uint16_t(6 + 12 * records.size()));
    for (const NameRecord& r : records) {
        PutBe16(&table, r.platform);
        PutBe16(&table, r.script);
        PutBe16(&table, r.language);
        PutBe16(&table, r.code);
        PutBe16(&table, uint16_t(r.bytes.size()));
        // String offsets count from the start of the storage, so this is taken before the record's
        // own bytes are added.
        PutBe16(&table, uint16_t(storage.size()));
        storage += r.bytes;
    }
    return table + storage;
}

bool WriteFontWithNames(const std::string& source, const std::string& folder,
                        const std::string& file, const std::vector<NameRecord>& records) {
    std::string font = ReadFile(source);
    if (font.size() < 12) return false;
    const size_t tables = size_t(uint8_t(font[4])) << 8 | uint8_t(font[5]);
    for (size_t i = 0; i < tables; ++i) {
        const size_t entry = 12 + 16 * i;
        if (entry + 16 > font.size()) return false;
        if (font.compare(entry, 4, "name") != 0) continue;
        // The new table goes at the end; the directory entry points at it.
        while (font.size() % 4) font.push_back('\0');
        const std::string table = NameTable(records);
        // The offset is the padded size before the table is appended. The old table's bytes stay
        // where they were, but the entry no longer points to them.
        SetBe32(&font, entry + 8, uint32_t(font.size()));
        SetBe32(&font, entry + 12, uint32_t(table.size()));
        font += table;
        std::ofstream out(folder + "/" + file, std::ios::binary);
        out << font;
        return bool(out);
    }
    return false;
}

bool WriteFontWithoutDefaultInstance(const std::string& source, const std::string& folder,
                                     const std::string& file) {
    std::string font = ReadFile(source);
    if (font.size() < 12) return false;
    const size_t tables = Be16(font, 4);
    for (size_t i = 0; i < tables && 12 + 16 * i + 16 <= font.size(); ++i) {
        const size_t entry = 12 + 16 * i;
        if (font.compare(entry, 4, "fvar") != 0) continue;
        const size_t fvar = Be32(font, entry + 8);
        // The fvar header gives the offset of the axis records at 4, then the axis count and size
        // at 8 and 10, and the instance count and size at 12 and 14. Instances follow directly
        // after the axes.
        const size_t axesAt = fvar + Be16(font, fvar + 4);
        const size_t axes = Be16(font, fvar + 8), axisSize = Be16(font, fvar + 10);
        const size_t instances = Be16(font, fvar + 12), instanceSize = Be16(font, fvar + 14);
        const size_t instancesAt = axesAt + axes * axisSize;
        for (size_t n = 0; n < instances; ++n) {
            // Skips the instance's name number and flags, two bytes each, to reach its
            // coordinates.
            const size_t at = instancesAt + n * instanceSize + 4;
            bool atDefaults = true;
            for (size_t a = 0; a < axes; ++a)
                atDefaults &= Be32(font, at + 4 * a) == Be32(font, axesAt + a * axisSize + 8);
            // Values are 16.16 fixed point, so a default of 400, 0x01900000, becomes 401,
            // 0x01910000.
            if (atDefaults) SetBe32(&font, at, Be32(font, at) + 0x10000);
        }
        std::ofstream out(folder + "/" + file, std::ios::binary);
        out << font;
        return bool(out);
    }
    return false;
}

// The process number keeps test programs running side by side apart. A second call with the same
// name in one process empties the first folder.
std::string NewFontFolder(const std::string& name) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("tessera-fonts-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path.string();
}

}  // namespace tstest
