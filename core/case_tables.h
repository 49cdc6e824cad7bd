// The constant case tables of the UTF-16 strings, sorted by first code point.
#pragma once
#include <cstdint>

namespace ustring {

// Covers first to first + span. With span 0 its one code point maps to itself
// plus delta; otherwise a covered code point whose distance from first is a
// multiple of step maps to itself plus delta, and any other to itself.
struct CaseEntry {
    uint16_t first;
    uint8_t step;
    uint8_t span;
    int16_t delta;
};

constexpr uint32_t kToUpperCount = 110;
constexpr uint32_t kToLowerCount = 104;
extern const CaseEntry gToUpper[kToUpperCount];
extern const CaseEntry gToLower[kToLowerCount];

}  // namespace ustring
