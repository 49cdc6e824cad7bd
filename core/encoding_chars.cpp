// Character entities and the 7-bit and 8-bit tests of strings.
#include "core/encoding_tables.h"
#include "platform/sys_utf16.h"

namespace {

constexpr size_t kEntityBytes = 256;

// The row of an entity: as written, then upper-cased when its name starts with a
// capital, then lower-cased. Longer entities are cut to the buffer and so match
// nothing.
const TextMapping* LookupEntity(const char* entity) {
    if (!entity || !gTextMappingsHashRef) return nullptr;
    char key[kEntityBytes];
    StringCopySafe(key, entity, sizeof key);
    const char* value = HashLookup(gTextMappingsHashRef, key, nullptr);
    if (!value && key[0] && key[1] >= 'A' && key[1] <= 'Z') {
        String2UpperCopySafe(key, entity, sizeof key);
        value = HashLookup(gTextMappingsHashRef, key, nullptr);
    }
    if (!value) {
        String2LowerCopySafe(key, entity, sizeof key);
        value = HashLookup(gTextMappingsHashRef, key, nullptr);
    }
    if (!value) return nullptr;
    const uint8_t index = uint8_t(*value);
    return index < kTextMappingCount ? &gTextMappings[index] : nullptr;
}

bool IsTableCharacter(uint32_t c) {
    for (const TextMapping& row : gTextMappings)
        if (row.unicode == c) return true;
    return false;
}

// The character at s, pairing a high surrogate only with a low one after it, so
// that a lone high surrogate never steps over the terminator.
uint32_t NextCharacter(const uint16_t*& s) {
    const uint32_t unit = *s++;
    if (SysIsHighSurrogate(unit) && SysIsLowSurrogate(*s)) return SysCombineSurrogates(unit, *s++);
    return unit;
}

}  // namespace

char EncodingLookupTag(const char* entity) {
    const TextMapping* row = LookupEntity(entity);
    if (!row) return 0;
    return row->mac ? char(row->mac) : gTextMappingSubstitute;
}

uint32_t UnicodeLookupTag(const char* entity) {
    const TextMapping* row = LookupEntity(entity);
    return row ? row->unicode : 0;
}

uint8_t EncodingIs7BitChars(const char* s) {
    if (!s) return 1;
    for (; *s; ++s)
        if (uint8_t(*s) > 127) return 0;
    return 1;
}

uint8_t EncodingIs8BitChars(const char* s) {
    if (!s) return 1;
    for (; *s; ++s)
        if (!(gTextMappingsFlags[uint8_t(*s)] & kFlag8Bit)) return 0;
    return 1;
}

uint8_t UnicodeIs7BitChars(const uint16_t* s) {
    if (!s) return 1;
    while (*s)
        if (NextCharacter(s) > 127) return 0;
    return 1;
}

uint8_t UnicodeIs8BitChars(const uint16_t* s) {
    if (!s) return 1;
    while (*s) {
        const uint32_t c = NextCharacter(s);
        if (c > 127 && !IsTableCharacter(c)) return 0;
    }
    return 1;
}
