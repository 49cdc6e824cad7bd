// Walks, copies, compares and searches untrusted UTF-16 text, lone surrogates
// included. Every text sits in a heap buffer of exactly its units, so a walk
// that steps over the terminator is caught. Input: one byte that picks sizes
// and the split point, then the text's units (little-endian).
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "tessera/core.h"

namespace {

constexpr size_t kMaxUnits = 512;

bool IsHigh(UString u) { return (u & 0xFC00) == 0xD800; }
bool IsLow(UString u) { return (u & 0xFC00) == 0xDC00; }

// units followed by a terminator, in a buffer of exactly that size.
std::unique_ptr<UString[]> Terminated(const UString* units, size_t n) {
    std::unique_ptr<UString[]> s(new UString[n + 1]);
    if (n) std::memcpy(s.get(), units, n * sizeof(UString));
    s[n] = 0;
    return s;
}

uint8_t Count(const UString*, uintptr_t refcon, uint32_t, uint32_t index, uint32_t count) {
    auto* seen = reinterpret_cast<uint32_t*>(refcon);
    if (index != *seen || index >= count) abort();
    ++*seen;
    return 1;
}

// A Safe copy is a prefix of the source that ends on a whole character.
void CheckCopy(const UString* d, const UString* source, size_t sourceUnits, uint32_t size) {
    size_t n = 0;
    while (d[n]) ++n;
    if ((n + 1) * 2 > (size & ~1u) || n > sourceUnits) abort();
    if (n && IsHigh(d[n - 1]) && n < sourceUnits && IsLow(source[n])) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t control = data[0];
    std::vector<UString> raw;
    for (size_t i = 1; i + 1 < size && raw.size() < kMaxUnits; i += 2) {
        UString u = UString(data[i] | (data[i + 1] << 8));
        if (u) raw.push_back(u);  // a zero unit would only end the text early
    }
    const size_t n = raw.size();
    auto s = Terminated(raw.data(), n);

    // Counting agrees with walking, and no walk leaves the buffer.
    const uint32_t chars = unicode_charcount(s.get());
    if (unicode_bytecount(s.get()) != n * 2) abort();
    if (unicode_bytecount_limit(s.get(), kUnicodeNoLimit) != n * 2) abort();
    if (unicode_charcount_limit(s.get(), kUnicodeNoLimit) != chars) abort();
    const UString* p = s.get();
    uint32_t steps = 0, c;
    while (UnicodeAdvancePtr(&p, &c)) {
        if (UnicodeGetCharByIndex(s.get(), steps) != c) abort();
        ++steps;
    }
    if (steps != chars || p != s.get() + n + 1) abort();
    if (UnicodeGetCharByIndex(s.get(), chars) != 0) abort();
    if (UnicodeAdvanceCount(s.get(), kUnicodeNoLimit) != s.get() + n) abort();
    uint32_t seen = 0;
    if (UnicodeIterate(s.get(), Count, reinterpret_cast<uintptr_t>(&seen)) || seen != chars) abort();

    // The same units without a terminator, counted within their bytes.
    std::unique_ptr<UString[]> bare(new UString[n ? n : 1]);
    if (n) std::memcpy(bare.get(), raw.data(), n * sizeof(UString));
    if (unicode_charcount_limit(bare.get(), uint32_t(n * 2)) != chars) abort();

    // Safe copies into destinations of exactly their size.
    const uint32_t copySize = 2 + control % (2 * n + 3);
    const uint32_t limit = (control & 0x80) ? kUnicodeNoLimit : control % 17;
    std::unique_ptr<UString[]> d(new UString[copySize / 2]);
    UnicodeCopySafe(d.get(), s.get(), copySize, limit);
    CheckCopy(d.get(), s.get(), n, copySize);
    if (limit != kUnicodeNoLimit && unicode_charcount(d.get()) > limit) abort();
    UnicodeAppendSafe(d.get(), s.get(), copySize, limit);
    if ((unicode_bytecount(d.get()) + 2) > (copySize & ~1u)) abort();
    Unicode2UpperCopySafe(d.get(), s.get(), copySize, limit);
    Unicode2LowerCopySafe(d.get(), s.get(), copySize, limit);
    if ((unicode_bytecount(d.get()) + 2) > (copySize & ~1u)) abort();

    // Comparing and searching against a tail of the text as its own string.
    const size_t split = n ? control % n : 0;
    auto tail = Terminated(raw.data() + split, n - split);
    const int32_t ab = UnicodeCompare(s.get(), tail.get());
    const int32_t ba = UnicodeCompare(tail.get(), s.get());
    if ((ab > 0) != (ba < 0) || (ab == 0) != (ba == 0)) abort();
    UnicodeCompareSafe(s.get(), tail.get(), control % 9);
    const size_t length = (n - split) < 4 ? n - split : 4;
    auto needle = Terminated(raw.data() + split, length);
    if (UString* hit = UnicodeFindString(s.get(), needle.get())) {
        if (hit < s.get() || hit + length > s.get() + n ||
            std::memcmp(hit, needle.get(), length * sizeof(UString)))
            abort();
    } else {
        // The occurrence at split may only be refused when it cuts a pair.
        const bool startsInside = split > 0 && IsLow(raw[split]) && IsHigh(raw[split - 1]);
        const bool endsInside = length && split + length < n && IsHigh(raw[split + length - 1]) &&
                                IsLow(raw[split + length]);
        if (!startsInside && !endsInside) abort();
    }
    if (unicode_strcspn(s.get(), needle.get()) > n || unicode_strspn(s.get(), needle.get()) > n) abort();
    unicode_strpbrk(s.get(), needle.get());

    // Tokenising in place, with a character and with a set.
    auto work = Terminated(raw.data(), n);
    UString* state = nullptr;
    uint32_t delimiter = n ? UnicodeGetCharByIndex(s.get(), control % (chars ? chars : 1)) : ',';
    for (int i = 0; UnicodeTokenize(work.get(), delimiter, &state); ++i)
        if (i > int(n) + 1) abort();
    auto work2 = Terminated(raw.data(), n);
    state = nullptr;
    for (UString* t = unicode_strtok_r(work2.get(), needle.get(), &state); t;
         t = unicode_strtok_r(nullptr, needle.get(), &state))
        if (t < work2.get() || t >= work2.get() + n) abort();

    // The text as a formatter argument, into an exact buffer.
    const UString format[] = {'[', '%', '*', 'l', 's', ']', 0};
    UnicodeFormatSafe(d.get(), copySize, limit, format, int32_t(control % 40) - 1, s.get());
    if ((unicode_bytecount(d.get()) + 2) > (copySize & ~1u)) abort();
    return 0;
}
