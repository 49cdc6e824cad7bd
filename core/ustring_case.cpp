// Character classes and case mapping of UTF-16 text.
#include "core/case_tables.h"
#include "core/ustring_copy.h"

namespace {

using ustring::CaseEntry;

// Scripts without case that the tables never cover.
bool IsCaseless(uint32_t c) {
    // Code points in the gaps, such as 0x1E00 to 0x1FFF and 0x2100 to 0x21FF, still go to the
    // table search. A table entry inside one of these ranges would never be reached.
    return (c >= 0x0600 && c <= 0x1DFF) || (c >= 0x2000 && c <= 0x20FF) ||
           (c >= 0x2200 && c <= 0x23FF) || (c >= 0x2500 && c <= 0xFEFF);
}

// Binary search, so the table must be sorted by first and its entries must not overlap. An entry
// covers first to first + span, both included. The indexes are signed because high becomes -1 when
// c lies below the first entry.
const CaseEntry* Find(const CaseEntry* table, uint32_t count, uint32_t c) {
    int32_t low = 0, high = int32_t(count) - 1;
    while (low <= high) {
        const int32_t middle = (low + high) / 2;
        const CaseEntry& e = table[middle];
        if (c < e.first)
            high = middle - 1;
        else if (c > uint32_t(e.first) + e.span)
            low = middle + 1;
        else
            return &e;
    }
    return nullptr;
}

// Only each step-th code point from first is mapped. With first 0x100, step 2 and delta 1, 0x102
// becomes 0x103 while 0x103 stays as it is. Testing span first keeps single-character entries away
// from the division.
uint32_t Apply(const CaseEntry* e, uint32_t c) {
    if (e->span == 0 || (c - e->first) % e->step == 0) return uint32_t(int32_t(c) + e->delta);
    return c;
}

}  // namespace

uint8_t unicode_isdigit(uint32_t c) { return c >= '0' && c <= '9'; }

// The byte-order mark counts as white space, but the no-break space 0xA0 does not.
uint8_t unicode_iswhite(uint32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xFEFF;
}

// A result of 0 means either '0' or no digit, so callers that care must ask unicode_isdigit first.
uint32_t unicode_char2digit(uint32_t c) { return unicode_isdigit(c) ? c - '0' : 0; }

// Failure is the number 0, not the character '0'. Base 0 rejects every value; value 11 in base 16
// gives 'B'.
uint32_t unicode_digit2char(uint32_t value, uint32_t base) {
    if (base > 36 || value >= base) return 0;
    return value < 10 ? '0' + value : 'A' + (value - 10);
}

uint32_t unicode_toupper(uint32_t c) {
    if (c <= 0x7F) return c >= 'a' && c <= 'z' ? c - 0x20 : c;
    if (IsCaseless(c)) return c;
    if (const CaseEntry* e = Find(ustring::gToUpper, ustring::kToUpperCount, c)) return Apply(e, c);
    if (c >= 0x10428 && c <= 0x1044F) return c - 40;  // Deseret
    return c;
}

uint32_t unicode_tolower(uint32_t c) {
    if (c <= 0x7F) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
    if (IsCaseless(c)) return c;
    if (const CaseEntry* e = Find(ustring::gToLower, ustring::kToLowerCount, c)) return Apply(e, c);
    if (c >= 0x10400 && c <= 0x10427) return c + 40;  // Deseret
    return c;
}

// The map runs inside the copy loop, so size limits the mapped text, not the source.
UString* Unicode2UpperCopySafe(UString* destination, const UString* source, uint32_t size,
                               uint32_t limit) {
    return ustring::CopyMapped(destination, source, size, limit, unicode_toupper);
}

UString* Unicode2LowerCopySafe(UString* destination, const UString* source, uint32_t size,
                               uint32_t limit) {
    return ustring::CopyMapped(destination, source, size, limit, unicode_tolower);
}
