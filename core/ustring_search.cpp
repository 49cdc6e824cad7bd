// Comparing, searching and tokenising UTF-16 strings.
#include <cstdint>
#include <cstring>

#include "core/ustring_unit.h"

using ustring::IsHigh;
using ustring::IsLow;

namespace {

// UnicodeTokenize parks its state here when no text is left. The state is then not null, so the
// next call finds an empty string and returns null instead of starting again at s.
UString gTokenEnd[1] = {0};

// The unit as it sorts in code-point order: the halves of a real pair stay
// on top, every other unit from 0xD800 up (U+E000 to U+FFFF and lone
// surrogates) moves down below them.
int32_t SortKey(const UString* s, size_t i, size_t length) {
    // U+FFFD becomes 0xD7FD and so sorts below a pair starting with 0xD83D, which keeps its value.
    const uint32_t u = s[i];
    if (u < 0xD800u) return int32_t(u);
    if (IsHigh(u) && i + 1 < length && IsLow(s[i + 1])) return int32_t(u);
    if (IsLow(u) && i > 0 && IsHigh(s[i - 1])) return int32_t(u);
    return int32_t(u) - 0x2800;
}

int32_t Differ(const UString* a, size_t aLength, const UString* b, size_t bLength, size_t i) {
    const uint32_t u = a[i], v = b[i];
    // Shifted keys cover 0xB000 to 0xD7FF and overlap ordinary units, so they are compared only
    // with each other. Against 0xC000, a shifted 0xE000 (0xB800) would wrongly sort first.
    if (u < 0xD800u || v < 0xD800u) return int32_t(u) - int32_t(v);
    return SortKey(a, i, aLength) - SortKey(b, i, bLength);
}

// The unit index of the first character of s that is (member) or is not in
// the set, or the complement of the terminator's index when there is none.
ptrdiff_t FindMatch(const UString* s, const UString* set, bool member) {
    // A set without surrogates can't contain a two-unit character, so pairs in s skip the scan and
    // the set is read unit by unit. Otherwise both sides are decoded, and half a pair never
    // matches.
    bool pairs = false;
    for (const UString* p = set; *p; ++p) pairs |= ustring::IsSurrogate(*p);
    size_t units;
    const UString* p = s;
    for (; *p; p += units) {
        uint32_t c = ustring::Read(p, &units);
        bool found = false;
        if (pairs) {
            size_t setUnits;
            for (const UString* q = set; *q && !found; q += setUnits)
                found = ustring::Read(q, &setUnits) == c;
        } else if (units == 1) {
            for (const UString* q = set; *q && !found; ++q) found = *q == c;
        }
        if (found == member) return p - s;
    }
    // The complement is negative even for index 0, so an empty s differs from a match at the
    // start. With five units and no match the result is -6, and ~(-6) gives 5 back.
    return ~(p - s);
}

}  // namespace

// Lengths are in units, and -1 means up to the terminator.
int32_t unicode_strncmp(const UString* a, int32_t aLength, const UString* b, int32_t bLength) {
    if (aLength == -1 && bLength == -1) {
        if (a == b) return 0;
        size_t i = 0;
        while (a[i] == b[i]) {
            if (a[i] == 0) return 0;
            ++i;
        }
        // A unit that differs is not the terminator of both, so the one after
        // a high half can be read: the whole string is the range.
        return Differ(a, SIZE_MAX, b, SIZE_MAX, i);
    }
    const size_t la = aLength == -1 ? ustring::Length(a) : size_t(uint32_t(aLength));
    const size_t lb = bLength == -1 ? ustring::Length(b) : size_t(uint32_t(bLength));
    const size_t m = la < lb ? la : lb;
    const int32_t otherwise = la < lb ? -1 : (lb < la ? 1 : 0);
    if (a == b) return otherwise;
    for (size_t i = 0; i < m; ++i) {
        if (a[i] != b[i]) return Differ(a, la, b, lb, i);
        // A zero unit in both strings ends them as equal, even when the lengths go further.
        if (a[i] == 0) return 0;
    }
    return otherwise;
}

int32_t UnicodeCompare(const UString* a, const UString* b) { return unicode_strncmp(a, -1, b, -1); }

int32_t UnicodeCompareSafe(const UString* a, const UString* b, uint32_t count) {
    // Halving a 32-bit byte count gives at most 0x7FFFFFFF, so a measured length never turns into
    // the -1 marker.
    return unicode_strncmp(a, int32_t(unicode_bytecount_limit(a, count) / 2u), b,
                           int32_t(unicode_bytecount_limit(b, count) / 2u));
}

UString* unicode_strstr(const UString* haystack, const UString* needle) {
    if (*needle == 0) return const_cast<UString*>(haystack);
    const UString first = needle[0];
    // A single unit that is no surrogate can't be part of a pair, so the boundary checks below
    // aren't needed.
    if (needle[1] == 0 && !ustring::IsSurrogate(first)) {
        for (const UString* p = haystack; *p; ++p)
            if (*p == first) return const_cast<UString*>(p);
        return nullptr;
    }
    const size_t length = ustring::Length(needle);
    for (const UString* p = haystack; *p; ++p) {
        if (*p != first) continue;
        size_t i = 1;
        while (i < length && p[i] == needle[i]) ++i;
        if (i < length) continue;
        // A match must not start at the low half of a pair or end at a high half whose low half
        // follows. The unit at p[length] is at worst the terminator, as all units before it
        // matched nonzero ones.
        if (p > haystack && IsLow(p[0]) && IsHigh(p[-1])) continue;
        if (IsHigh(p[length - 1]) && IsLow(p[length])) continue;
        return const_cast<UString*>(p);
    }
    return nullptr;
}

UString* UnicodeFindString(const UString* haystack, const UString* needle) {
    return unicode_strstr(haystack, needle);
}

UString* unicode_strpbrk(const UString* s, const UString* set) {
    const ptrdiff_t at = FindMatch(s, set, true);
    return at < 0 ? nullptr : const_cast<UString*>(s + at);
}

UString* UnicodeFindDelimiter(const UString* s, const UString* set) {
    return unicode_strpbrk(s, set);
}

uint32_t unicode_strcspn(const UString* s, const UString* set) {
    const ptrdiff_t at = FindMatch(s, set, true);
    return uint32_t(at < 0 ? ~at : at);
}

uint32_t unicode_strspn(const UString* s, const UString* set) {
    const ptrdiff_t at = FindMatch(s, set, false);
    return uint32_t(at < 0 ? ~at : at);
}

// Runs of delimiters count as one: "a,,b" split at "," gives "a", then "b". The last token sets
// the state to null, which makes the next call with a null s return null.
UString* unicode_strtok_r(UString* s, const UString* set, UString** state) {
    UString* p = s ? s : *state;
    if (!p) return nullptr;
    p += unicode_strspn(p, set);
    if (*p == 0) {
        *state = nullptr;
        return nullptr;
    }
    const ptrdiff_t at = FindMatch(p, set, true);
    if (at < 0) {
        *state = nullptr;
        return p;
    }
    size_t units;
    // The delimiter's width is read before its first unit is zeroed, since a pair could no longer
    // be recognised afterwards.
    ustring::Read(p + at, &units);
    p[at] = 0;
    *state = p + at + units;
    return p;
}

// The state must be null before the first call; once it is set, s is ignored. Delimiters aren't
// skipped, so "a,,b" gives "a", an empty token and "b", but a delimiter at the very end adds no
// empty token.
UString* UnicodeTokenize(UString* s, uint32_t delimiter, UString** state) {
    UString* start = *state ? *state : s;
    *state = gTokenEnd;
    if (*start == 0) return nullptr;
    size_t units;
    for (UString* p = start; *p; p += units) {
        if (ustring::Read(p, &units) == delimiter) {
            *p = 0;
            *state = p + units;
            break;
        }
    }
    return start;
}
