// Reading the sfnt name table; every offset and length is checked against the table.
#include "platform/sys_font_names.h"

#include <algorithm>
#include <map>

#include "platform/sys_script_text.h"

namespace {

uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

constexpr size_t kHeaderSize = 6;
constexpr size_t kRecordSize = 12;

// Language 0 is required as well, so a Mac Roman record in some other language does not stop an
// English one from being made.
bool IsMacRoman(const SysFontName& name) {
    return name.platform == kSysNamePlatformMac && name.script == 0 && name.language == 0;
}

}  // namespace

// On false, out may still hold the characters converted before the failing one, so a caller must
// drop it, as SysFontReadNames does with its half-made record.
bool SysFontNameToMacRoman(const std::string& utf16be, std::string* out) {
    out->clear();
    if (utf16be.size() % 2) return false;
    for (size_t i = 0; i < utf16be.size(); i += 2) {
        uint32_t unit = Be16(reinterpret_cast<const uint8_t*>(utf16be.data() + i));
        if (unit >= 0xD800 && unit < 0xE000) return false;  // nothing past the BMP is Mac Roman
        if (unit == 0) return false;
        char byte = 0;
        if (!SysMacRomanByte(unit, &byte)) return false;
        out->push_back(byte);
    }
    return true;
}

bool SysFontReadNames(const uint8_t* table, size_t size, std::vector<SysFontName>* out) {
    out->clear();
    if (!table || size < kHeaderSize) return false;
    const size_t count = Be16(table + 2);
    const size_t storage = Be16(table + 4);
    // Both counts come from 16-bit fields, so the product cannot overflow size_t. With 3 records
    // the table needs at least 6 + 3 * 12 = 42 bytes.
    if (kHeaderSize + count * kRecordSize > size) return false;

    for (size_t i = 0; i < count; ++i) {
        const uint8_t* r = table + kHeaderSize + i * kRecordSize;
        const size_t length = Be16(r + 8);
        const size_t start = storage + Be16(r + 10);
        // Testing start first keeps size - start from wrapping. In a table of 100 bytes, start 90
        // with length 20 is skipped, since only 10 bytes remain.
        if (start > size || length > size - start) continue;
        SysFontName name;
        name.platform = Be16(r);
        name.script = Be16(r + 2);
        name.language = Be16(r + 4);
        name.code = Be16(r + 6);
        name.bytes.assign(reinterpret_cast<const char*>(table + start), length);
        out->push_back(std::move(name));
    }

    // Per code: whether a Mac Roman record exists, else the record to make one from.
    struct Source {
        size_t first;           // index of the code's first record: the made records' order
        bool hasMac = false;
        int windows = -1, unicode = -1;
    };
    std::map<uint16_t, Source> codes;
    for (size_t i = 0; i < out->size(); ++i) {
        const SysFontName& name = (*out)[i];
        // try_emplace leaves an existing entry alone, so first stays at the index of the code's
        // earliest record.
        Source& source = codes.try_emplace(name.code, Source{i}).first->second;
        if (IsMacRoman(name)) source.hasMac = true;
        if (name.platform == kSysNamePlatformWindows && name.language == kSysNameWindowsEnglish &&
            (name.script == 1 || name.script == 10) && source.windows < 0)
            source.windows = int(i);
        if (name.platform == kSysNamePlatformUnicode && source.unicode < 0) source.unicode = int(i);
    }
    // The map yields codes in numeric order, so each made record carries its sort key. If code 4
    // first appears at index 0 and code 1 at index 3, the sort puts code 4 first.
    std::vector<std::pair<size_t, SysFontName>> made;
    for (const auto& [code, source] : codes) {
        const int from = source.windows >= 0 ? source.windows : source.unicode;
        if (source.hasMac || from < 0) continue;
        SysFontName name;
        name.platform = kSysNamePlatformMac;
        name.code = code;
        // When the chosen Windows record does not convert, the code gets no made record; the
        // Unicode one is not tried in its place.
        if (!SysFontNameToMacRoman((*out)[size_t(from)].bytes, &name.bytes)) continue;
        made.emplace_back(source.first, std::move(name));
    }
    std::sort(made.begin(), made.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& entry : made) out->push_back(std::move(entry.second));
    return true;
}
