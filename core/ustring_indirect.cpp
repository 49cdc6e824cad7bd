// Indirect buffers converted between Mac Roman bytes and UTF-16 text. The
// source is read only within its size: it needs no terminator, an odd last
// byte is ignored and a high surrogate in the last unit is read alone.
#include <cstring>

#include "core/ustring_macroman.h"

namespace {

constexpr uint64_t kMaxSize = 0xFFFFFFFFu;

const UString* UnitsOf(Indirect h) { return reinterpret_cast<const UString*>(*h); }

// Bytes up to the first 0 byte of the n bytes at s.
size_t TextLength(const char* s, size_t n) {
    const void* zero = n ? std::memchr(s, 0, n) : nullptr;
    return zero ? size_t(static_cast<const char*>(zero) - s) : n;
}

// Writes the UTF-16 form of the first length bytes of source into the n + 1
// units at d, terminated and zero-filled; d may be the source itself.
void FillUnicode(UString* d, const char* source, size_t length, size_t n) {
    // Back to front, so that a conversion in place reads each byte before the
    // unit written over it.
    for (size_t i = length; i-- > 0;) d[i] = Char8_2UnicodePoint(uint8_t(source[i]));
    std::memset(d + length, 0, (n + 1 - length) * sizeof(UString));
}

// Characters of the buffer's UTF-16 text, up to a zero unit or its end.
uint32_t CharacterCount(Indirect h) { return unicode_charcount_limit(UnitsOf(h), IndirectGetSize(h) & ~1u); }

// Writes the Mac Roman form of the buffer's text into d (n bytes); d may be
// the buffer itself, since no byte is written ahead of the unit it comes from.
size_t FillMacRoman(char* d, Indirect source, uint32_t n) {
    const UString* s = UnitsOf(source);
    const UString* end = s + IndirectGetSize(source) / 2u;
    return macroman::FromUnicode(d, n, s, end, n, true);
}

}  // namespace

Indirect IndirectAllocateC2U(Indirect h, uint8_t tag) {
    if (!h) return nullptr;
    const uint64_t n = IndirectGetSize(h);
    if (2u * n + 2u > kMaxSize) return nullptr;
    Indirect d = IndirectAllocate(uint32_t(2u * n + 2u));
    if (!d) return nullptr;
    FillUnicode(reinterpret_cast<UString*>(*d), *h, TextLength(*h, size_t(n)), size_t(n));
    if (IndirectSetSize(d, uint32_t(2u * n)) == kTSNoError && tag) IndirectInsertUnicodeTag(d);
    return d;
}

TSError IndirectConvertC2U(Indirect destination, Indirect source, uint8_t tag) {
    if (!destination || !source) return kTSErrParam;
    if (IndirectGetLock(destination)) return kTSErrState;
    const uint64_t n = IndirectGetSize(source);
    if (2u * n + 2u > kMaxSize) return kTSErrMemory;
    const size_t length = TextLength(*source, size_t(n));
    TSError error = IndirectSetSize(destination, uint32_t(2u * n + 2u));
    if (error) return error;
    FillUnicode(reinterpret_cast<UString*>(*destination), *source, length, size_t(n));
    error = IndirectSetSize(destination, uint32_t(2u * n));
    if (!error && tag) error = IndirectInsertUnicodeTag(destination);
    return error;
}

Indirect IndirectAllocateU2C(Indirect h) {
    if (!h) return nullptr;
    const uint32_t n = CharacterCount(h);
    Indirect d = IndirectAllocate(n + 1u);
    if (!d) return nullptr;
    const size_t written = FillMacRoman(*d, h, n);
    (*d)[written] = 0;
    IndirectSetSize(d, uint32_t(written));
    return d;
}

TSError IndirectConvertU2C(Indirect destination, Indirect source) {
    if (!destination || !source) return kTSErrParam;
    if (IndirectGetLock(destination)) return kTSErrState;
    const uint32_t n = CharacterCount(source);
    if (destination == source) {
        // The text shrinks, so it is converted where it stands and then cut.
        return IndirectSetSize(destination, uint32_t(FillMacRoman(*destination, source, n)));
    }
    TSError error = IndirectSetSize(destination, n + 1u);
    if (error) return error;
    const size_t written = FillMacRoman(*destination, source, n);
    (*destination)[written] = 0;
    return IndirectSetSize(destination, uint32_t(written));
}
