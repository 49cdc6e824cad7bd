// Lookups in the file type mapping table, by a name's suffix or by type. They never fail:
// a row that is not found is the default row, the table's last.
#include <cstring>

#include "core/locked_scope.h"
#include "file/type_mapping_internal.h"
#include "tessera/file.h"
#include "tessera/internal/file.h"

namespace {

// The first preferred row that matches, else the first that matches, else the last row.
template <typename Match>
const FT_FileMapping* Find(const FT_FileMapping* rows, size_t count, Match match) {
    const FT_FileMapping* first = nullptr;
    for (size_t i = 0; i < count; ++i) {
        if (!match(rows[i])) continue;
        if (rows[i].flags & kFTMappingPreferred) return &rows[i];
        if (!first) first = &rows[i];
    }
    return first ? first : &rows[count - 1];
}

}  // namespace

uint32_t _FT_Suffix2Value(const char* name) {
    if (!name) return 0;
    const char* dot = std::strrchr(name, '.');
    const char* suffix = dot ? dot + 1 : name;
    uint32_t value = 0;
    for (int i = 0; i < 4 && suffix[i]; ++i) {
        uint8_t c = uint8_t(suffix[i]);
        if (c >= 'A' && c <= 'Z') c = uint8_t(c - 'A' + 'a');
        value |= uint32_t(c) << (24 - 8 * i);
    }
    return value;
}

void _FT_FileTypesLookup(const char* name, OSType type, FT_FileMapping* out) {
    uint32_t suffix = _FT_Suffix2Value(name);
    LockedScope lock;
    // Before the tool builds its table, the built-in rows answer alone.
    const FT_FileMapping* rows = ftmap::kBuiltIn;
    size_t count = ftmap::kBuiltInCount;
    if (gFT_FileTypes && IndirectGetSize(gFT_FileTypes) >= sizeof(FT_FileMapping)) {
        rows = reinterpret_cast<const FT_FileMapping*>(*gFT_FileTypes);
        count = IndirectGetSize(gFT_FileTypes) / sizeof(FT_FileMapping);
    }
    const FT_FileMapping* row =
        suffix ? Find(rows, count, [suffix](const FT_FileMapping& r) { return r.suffix == suffix; })
               : Find(rows, count, [type](const FT_FileMapping& r) { return r.type == type; });
    *out = *row;
}

void FT_FileGetMapping(OSType type, char* suffix, OSType* creator) {
    FT_FileMapping row;
    _FT_FileTypesLookup(nullptr, type, &row);
    if (creator) *creator = row.creator;
    if (!suffix) return;
    int n = 0;
    for (; n < 4; ++n) {
        char c = char(row.suffix >> (24 - 8 * n));
        if (!c) break;
        suffix[n] = c;
    }
    suffix[n] = 0;
}

void FT_FileGetMappingFromSuffix(const char* name, OSType* type, OSType* creator) {
    FT_FileMapping row;
    _FT_FileTypesLookup(name, 0, &row);
    if (type) *type = row.type;
    if (creator) *creator = row.creator;
}
