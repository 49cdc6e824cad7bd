// The character classes that drive the markup parser and writer.
#include <array>
#include <cstring>

#include "tessera/parsetree.h"

namespace {

// The loop stops at the set's own terminator, so character 0 is in no set.
constexpr bool In(const char* set, int c) {
    for (; *set; ++set)
        if (uint8_t(*set) == c) return true;
    return false;
}

// Worked out at compile time. The classes overlap, so one character can carry several bits: "="
// gets PT_CHAR_SPACE_OR_EQUALS, PT_CHAR_SPECIAL and PT_CHAR_NEEDS_QUOTES.
constexpr std::array<uint8_t, 256> MakeFlags() {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const bool name = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                          (c >= 'a' && c <= 'z') || c == '_';
        const bool space = c == '\t' || c == '\n' || c == '\r' || c == ' ';
        // Tab, line feed and carriage return are left out because they count as white space.
        const bool control = c < 0x20 && c != '\t' && c != '\n' && c != '\r';
        const bool punctuation = (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) ||
                                 (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
        uint8_t bits = 0;
        if (name) bits |= PT_CHAR_NAME;
        if (space) bits |= PT_CHAR_SPACE;
        if (space || c == '=') bits |= PT_CHAR_SPACE_OR_EQUALS;
        if (In("#$(*+=?@[{~", c)) bits |= PT_CHAR_SPECIAL;
        // "%" and "_" are the only ASCII punctuation that may stand without quotes.
        if (control || c == ' ' || c >= 0x7F || (punctuation && c != '%' && c != '_'))
            bits |= PT_CHAR_NEEDS_QUOTES;
        if (c == '"' || c == '\'') bits |= PT_CHAR_QUOTE;
        if (c < 0x20 || c == '%' || c == '\'' || c >= 0x7F) bits |= PT_CHAR_URL_ESCAPE;
        // Quote characters do not get this bit; they are told apart by PT_CHAR_QUOTE.
        if (control || c == '&' || c == '<' || c == '>' || c >= 0x7F) bits |= PT_CHAR_ENTITY_ESCAPE;
        t[size_t(c)] = bits;
    }
    return t;
}

constexpr std::array<uint8_t, 256> kFlags = MakeFlags();

}  // namespace

// A plain array with C linkage, filled from the constexpr one. Each R(i) expands to eight entries,
// and 32 of them make the 256. The values are constants, so the table is ready before any static
// constructor runs.
extern "C" const uint8_t __PT_ParseFlags[256] = {
#define R(i) kFlags[i], kFlags[i + 1], kFlags[i + 2], kFlags[i + 3], kFlags[i + 4], kFlags[i + 5], \
             kFlags[i + 6], kFlags[i + 7]
    R(0),   R(8),   R(16),  R(24),  R(32),  R(40),  R(48),  R(56),  R(64),  R(72),  R(80),
    R(88),  R(96),  R(104), R(112), R(120), R(128), R(136), R(144), R(152), R(160), R(168),
    R(176), R(184), R(192), R(200), R(208), R(216), R(224), R(232), R(240), R(248)
#undef R
};
