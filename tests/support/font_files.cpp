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
    PutBe16(&table, uint16_t(6 + 12 * records.size()));
    for (const NameRecord& r : records) {
        PutBe16(&table, r.platform);
        PutBe16(&table, r.script);
        PutBe16(&table, r.language);
        PutBe16(&table, r.code);
        PutBe16(&table, uint16_t(r.bytes.size()));
        PutBe16(&table, uint16_t(storage.size()));
        storage += r.bytes;
    }
    return table + storage;
}

bool WriteFontWithNames(const std::string& source, const std::string& folder,
                        const std::string& file, const std::vector<NameRecord>& records) {
    std::ifstream in(source, std::ios::binary);
    std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (font.size() < 12) return false;
    const size_t tables = size_t(uint8_t(font[4])) << 8 | uint8_t(font[5]);
    for (size_t i = 0; i < tables; ++i) {
        const size_t entry = 12 + 16 * i;
        if (entry + 16 > font.size()) return false;
        if (font.compare(entry, 4, "name") != 0) continue;
        // The new table goes at the end; the directory entry points at it.
        while (font.size() % 4) font.push_back('\0');
        const std::string table = NameTable(records);
        SetBe32(&font, entry + 8, uint32_t(font.size()));
        SetBe32(&font, entry + 12, uint32_t(table.size()));
        font += table;
        std::ofstream out(folder + "/" + file, std::ios::binary);
        out << font;
        return bool(out);
    }
    return false;
}

std::string NewFontFolder(const std::string& name) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("tessera-fonts-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path.string();
}

}  // namespace tstest
