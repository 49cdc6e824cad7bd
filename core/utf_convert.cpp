// Step converters between UTF-8, UTF-16 and UTF-32, and the whole-string
// wrappers that turn illegal input into U+0013.
#include "core/utf_convert.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/sys_utf16.h"

namespace {

// Set only by the bounded wrappers: the source end is the end of the text, so a
// high surrogate just before it has no partner to wait for.
constexpr uint32_t kFinalEnd = 0x80000000u;
constexpr uint32_t kPublicFlags = kUTFStrict | kUTFConvertNul;

constexpr uint32_t kReplacement = 0xFFFD;
constexpr uint32_t kIllegalMark = 0x13;


// Trailing bytes announced by a lead byte; 80-BF count as lone bytes.
uint32_t TrailingBytes(uint8_t lead) {
    if (lead < 0xC0) return 0;
    if (lead < 0xE0) return 1;
    if (lead < 0xF0) return 2;
    if (lead < 0xF8) return 3;
    if (lead < 0xFC) return 4;
    return 5;
}

// True when at least n units follow p before end (a null end has none).
template <class U>
bool HasMore(const U* p, const U* end, size_t n) {
    return !end || size_t(end - p) > n;
}

// How one source character was read.
enum class Read { kTake, kDrop, kIllegal, kPartial };

struct FromUTF32 {
    using Unit = uint32_t;
    static Read Next(const Unit*& s, const Unit*, uint32_t flags, uint32_t& ch) {
        ch = *s++;
        if ((flags & kUTFStrict) && SysIsSurrogate(ch)) return Read::kIllegal;
        return Read::kTake;
    }
};

struct FromUTF16 {
    using Unit = uint16_t;
    static Read Next(const Unit*& s, const Unit* end, uint32_t flags, uint32_t& ch) {
        const bool strict = flags & kUTFStrict;
        ch = *s++;
        if (SysIsHighSurrogate(ch)) {
            if (!end || s < end) {
                const uint32_t low = *s;
                if (SysIsLowSurrogate(low)) {
                    ch = 0x10000 + ((ch - 0xD800) << 10) + (low - 0xDC00);
                    ++s;
                } else if (strict) {
                    return Read::kIllegal;
                }
            } else if (strict && (flags & kFinalEnd)) {
                return Read::kIllegal;
            }
        } else if (SysIsLowSurrogate(ch) && strict) {
            return Read::kIllegal;
        }
        return Read::kTake;
    }
};

// Checks from the lead byte forward and stops at the first bad byte, so a
// sequence cut short by a NUL is never read past the NUL.
bool LegalUTF8(const uint8_t* source, int32_t length) {
    if (length < 1 || length > 4) return false;
    const uint8_t lead = source[0];
    if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4) return false;
    if (length == 1) return true;
    const uint8_t second = source[1];
    if (second < 0x80 || second > 0xBF) return false;
    if (lead == 0xE0 && second < 0xA0) return false;
    if (lead == 0xF0 && second < 0x90) return false;
    if (lead == 0xF4 && second > 0x8F) return false;
    for (int32_t i = 2; i < length; ++i)
        if (source[i] < 0x80 || source[i] > 0xBF) return false;
    return true;
}

uint32_t DecodeUTF8(const uint8_t* s, uint32_t extra) {
    static constexpr uint8_t kLeadMask[4] = {0x7F, 0x1F, 0x0F, 0x07};
    uint32_t ch = s[0] & kLeadMask[extra];
    for (uint32_t i = 1; i <= extra; ++i) ch = (ch << 6) | (s[i] & 0x3F);
    return ch;
}

bool IsTrail(uint8_t b) { return (b & 0xC0) == 0x80; }

struct FromUTF8 {
    using Unit = uint8_t;
    static Read Sequence(const Unit*& s, const Unit* end, uint32_t& ch) {
        const uint8_t lead = *s;
        const uint32_t extra = TrailingBytes(lead);
        if (!HasMore(s, end, extra)) return Read::kPartial;
        if (TwoOrThreeBytes(s, lead, extra, ch)) return Read::kTake;
        if (!LegalUTF8(s, int32_t(extra + 1))) return Read::kIllegal;
        ch = DecodeUTF8(s, extra);
        s += extra + 1;
        return Read::kTake;
    }

private:
    // The common legal two- and three-byte forms, checked and decoded in one
    // go: the same tests LegalUTF8 makes (C2-DF then a trailing byte; E0-EF,
    // then A0-BF after E0, then trailing bytes), each byte read only after the
    // one before it passed, so a NUL still stops the reading. Anything else
    // (illegal, or four bytes) is left to the general path.
    static bool TwoOrThreeBytes(const Unit*& s, uint8_t lead, uint32_t extra, uint32_t& ch) {
        if (extra == 1) {
            if (lead < 0xC2 || !IsTrail(s[1])) return false;
            ch = (uint32_t(lead & 0x1F) << 6) | (s[1] & 0x3F);
            s += 2;
            return true;
        }
        if (extra == 2) {
            if (!IsTrail(s[1]) || (lead == 0xE0 && s[1] < 0xA0) || !IsTrail(s[2])) return false;
            ch = (uint32_t(lead & 0x0F) << 12) | (uint32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
            s += 3;
            return true;
        }
        return false;
    }
};

// UTF-8 into UTF-16: surrogates and values past the last plane need a rule.
struct UTF8ForUTF16 : FromUTF8 {
    static Read Next(const Unit*& s, const Unit* end, uint32_t flags, uint32_t& ch) {
        const Read r = Sequence(s, end, ch);
        if (r != Read::kTake) return r;
        const bool strict = flags & kUTFStrict;
        if (SysIsSurrogate(ch) && strict) return Read::kIllegal;
        if (ch >= 0x110000) {
            if (strict) return Read::kIllegal;
            ch = kReplacement;
        }
        return Read::kTake;
    }
};

struct UTF8ForUTF32 : FromUTF8 {
    static Read Next(const Unit*& s, const Unit* end, uint32_t, uint32_t& ch) {
        return Sequence(s, end, ch);
    }
};

// UTF-32 into UTF-16: values past the last plane are dropped when strict.
struct UTF32ForUTF16 : FromUTF32 {
    static Read Next(const Unit*& s, const Unit* end, uint32_t flags, uint32_t& ch) {
        const Read r = FromUTF32::Next(s, end, flags, ch);
        if (r != Read::kTake || ch < 0x110000) return r;
        if (flags & kUTFStrict) return Read::kDrop;
        ch = kReplacement;
        return Read::kTake;
    }
};

struct ToUTF32 {
    using Unit = uint32_t;
    static constexpr bool kFullFirst = false;
    static size_t Length(uint32_t) { return 1; }
    static void Put(Unit* t, uint32_t ch, size_t) { *t = ch; }
};

struct ToUTF16 {
    using Unit = uint16_t;
    static constexpr bool kFullFirst = false;
    static size_t Length(uint32_t ch) { return ch > 0xFFFF ? 2 : 1; }
    static void Put(Unit* t, uint32_t ch, size_t n) {
        if (n == 1) {
            t[0] = Unit(ch);
        } else {
            ch -= 0x10000;
            t[0] = Unit(0xD800 + (ch >> 10));
            t[1] = Unit(0xDC00 + (ch & 0x3FF));
        }
    }
};

// The UTF-32 to UTF-16 converter looks for a full target before reading.
struct ToUTF16FullFirst : ToUTF16 {
    static constexpr bool kFullFirst = true;
};

struct ToUTF8 {
    using Unit = uint8_t;
    static constexpr bool kFullFirst = false;
    static size_t Length(uint32_t ch) {
        if (ch < 0x80) return 1;
        if (ch < 0x800) return 2;
        if (ch < 0x10000) return 3;
        if (ch < 0x200000) return 4;
        return 3;  // written as U+FFFD
    }
    static void Put(Unit* t, uint32_t ch, size_t n) {
        if (ch >= 0x200000) ch = kReplacement;
        switch (n) {
        case 1:
            t[0] = Unit(ch);
            return;
        case 2:
            t[0] = Unit(0xC0 | (ch >> 6));
            t[1] = Unit(0x80 | (ch & 0x3F));
            return;
        case 3:
            t[0] = Unit(0xE0 | (ch >> 12));
            t[1] = Unit(0x80 | ((ch >> 6) & 0x3F));
            t[2] = Unit(0x80 | (ch & 0x3F));
            return;
        default:
            t[0] = Unit(0xF0 | (ch >> 18));
            t[1] = Unit(0x80 | ((ch >> 12) & 0x3F));
            t[2] = Unit(0x80 | ((ch >> 6) & 0x3F));
            t[3] = Unit(0x80 | (ch & 0x3F));
            return;
        }
    }
};

// ---------------------------------------------------------------------------
// The fast path: runs of verbatim units. Some units are one character that
// passes every check of the character loop and takes one output unit of the
// same value: ASCII in every pair of forms (no surrogate, no sequence lead, not
// past the last plane); every UTF-16 unit but a surrogate going to UTF-32; and
// every first-plane value but a surrogate going from UTF-32 to UTF-16. A run of
// them can be copied straight across, as long as it stops where the loop would
// have stopped first: at a NUL (unless NULs are converted), at the source end,
// when the limit runs out and when the target is full. The loop then carries
// on from there and gives the result code itself.

template <class From, class To>
struct Verbatim {
    static constexpr bool kAscii = true;
    static bool Is(uint32_t unit) { return unit < 0x80; }
};

template <>
struct Verbatim<FromUTF16, ToUTF32> {
    static constexpr bool kAscii = false;
    static bool Is(uint32_t unit) { return !SysIsSurrogate(unit); }
};

template <>
struct Verbatim<UTF32ForUTF16, ToUTF16FullFirst> {
    static constexpr bool kAscii = false;
    static bool Is(uint32_t unit) { return unit <= 0xFFFF && !SysIsSurrogate(unit); }
};

// Written without short cuts: one compare and branch per unit in a run.
template <class V>
bool IsRunUnit(uint32_t unit, bool passNul) {
    return V::Is(unit) & ((unit != 0) | passNul);
}

// ASCII eight bytes of units at a time: every lane is below 0x80 when no bit
// from 7 up is set; then adding 0x7F to a lane cannot carry out of it, and sets
// its bit 7 exactly when the lane is not 0.
template <class S>
bool IsAsciiWord(uint64_t word, bool passNul) {
    static_assert(sizeof(S) == 1 || sizeof(S) == 2 || sizeof(S) == 4);
    constexpr uint64_t kLanes = sizeof(S) == 1   ? 0x0101010101010101u
                                : sizeof(S) == 2 ? 0x0001000100010001u
                                                 : 0x0000000100000001u;
    constexpr uint64_t kLaneMax = (uint64_t(1) << (8 * sizeof(S))) - 1;
    constexpr uint64_t kHigh = kLanes * (kLaneMax - 0x7F);  // bits 7 and up of every lane
    if (word & kHigh) return false;
    return passNul || ((word + kLanes * 0x7F) & (kLanes * 0x80)) == kLanes * 0x80;
}

constexpr size_t kBlockBytes = 16;

// A block is checked and copied with fixed counts, which the compiler turns
// into a few wide moves.
template <class S>
bool IsAsciiBlock(const S* s, bool passNul) {
    uint64_t words[kBlockBytes / 8];
    std::memcpy(words, s, kBlockBytes);
    bool all = true;
    for (uint64_t w : words) all &= IsAsciiWord<S>(w, passNul);
    return all;
}

template <class S, class T>
void CopyBlock(const S* s, T* t) {
    for (size_t i = 0; i < kBlockBytes / sizeof(S); ++i) t[i] = T(s[i]);
}

// Goes on from unit n while the units are verbatim, up to `most`.
template <class V, class S, class T>
size_t CopyUnits(const S* s, T* t, size_t n, size_t most, bool passNul) {
    while (n < most && IsRunUnit<V>(s[n], passNul)) {
        if (t) t[n] = T(s[n]);
        ++n;
    }
    return n;
}

// Copies (or, with a null target, only counts) up to `most` verbatim units
// from s and returns how many. ASCII runs go on in blocks after the first
// block's worth of units; blocks are read only below readEnd, the end of what
// is known to be readable. Otherwise the run goes one unit at a time and reads
// no further than the loop would, as it stops on the first unit it does not
// copy.
template <class V, class S, class T>
size_t VerbatimRun(const S* s, const S* readEnd, T* t, size_t most, bool passNul) {
    if (!V::kAscii || !readEnd) return CopyUnits<V>(s, t, 0, most, passNul);
    constexpr size_t kBlock = kBlockBytes / sizeof(S);
    size_t n = CopyUnits<V>(s, t, 0, std::min(most, kBlock), passNul);
    if (n < kBlock || readEnd <= s) return n;
    const size_t blockEnd = std::min(most, size_t(readEnd - s));
    while (n + kBlock <= blockEnd && IsAsciiBlock(s + n, passNul)) {
        if (t) CopyBlock(s + n, t + n);
        n += kBlock;
    }
    return CopyUnits<V>(s, t, n, most, passNul);
}

// How many characters the loop could still take before the source end, the
// limit or (when writing) the target end stops it, at one unit each.
template <class S, class T>
size_t RunRoom(const S* s, const S* sourceEnd, const T* t, const T* targetEnd, uint32_t limit) {
    size_t most = limit;
    if (sourceEnd) most = std::min(most, size_t(sourceEnd - s));
    if (t && targetEnd) most = std::min(most, targetEnd > t ? size_t(targetEnd - t) : 0);
    return most;
}

// ---------------------------------------------------------------------------

// The common loop. A null target position counts instead of writing: `counted`
// grows by the units the output needs. Null ends mean no end; readEnd is where
// the source is known to be readable up to (null when that is not known).
// The positions, the count and the limit live in locals while it runs: a
// UTF-8 target is bytes, whose writes could alias them in memory. Inlined in
// each caller, so that the wrappers' constant flags and choice of counting
// fold into the loop.
template <class From, class To>
[[gnu::always_inline]] inline uint32_t Step(const typename From::Unit*& sourcePos,
                                            const typename From::Unit* sourceEnd,
                                            const typename From::Unit* readEnd,
                                            typename To::Unit*& targetPos,
                                            typename To::Unit* targetEnd, size_t& countedRef,
                                            uint32_t& limitRef, uint32_t flags) {
    const auto* s = sourcePos;
    auto* t = targetPos;
    size_t counted = countedRef;
    uint32_t limit = limitRef;
    auto finish = [&](uint32_t result) {
        sourcePos = s;
        targetPos = t;
        countedRef = counted;
        limitRef = limit;
        return result;
    };
    const bool counting = t == nullptr;
    const bool passNul = flags & kUTFConvertNul;
    constexpr uint32_t kShortRun = 4;
    uint32_t verbatimInRow = 0;
    for (;;) {
        if (sourceEnd && s >= sourceEnd) return finish(kUTFSourceEnd);
        if (limit == 0) return finish(kUTFLimitReached);
        if (To::kFullFirst && !counting && targetEnd && t >= targetEnd)
            return finish(kUTFTargetFull);
        if (*s == 0 && !passNul) return finish(kUTFReachedNul);
        if (IsRunUnit<Verbatim<From, To>>(*s, passNul)) {
            // The checks above are all a verbatim unit needs. A few in a row
            // (as in mixed text) are cheapest taken one by one; a longer run is
            // taken to its end at once.
            size_t n = 1;
            if (++verbatimInRow > kShortRun) {
                n = VerbatimRun<Verbatim<From, To>>(s, readEnd, t,
                                                    RunRoom(s, sourceEnd, t, targetEnd, limit),
                                                    passNul);
            } else if (!counting) {
                if (targetEnd && t >= targetEnd) return finish(kUTFTargetFull);
                *t = typename To::Unit(*s);
            }
            if (n == 0) return finish(kUTFTargetFull);  // no room for even one
            s += n;
            if (counting) counted += n;
            else t += n;
            limit -= uint32_t(n);
            continue;
        }
        verbatimInRow = 0;
        const auto* start = s;
        uint32_t ch = 0;
        switch (From::Next(s, sourceEnd, flags, ch)) {
        case Read::kTake:
            break;
        case Read::kDrop:
            continue;  // a strict result that the later end of the loop replaces
        case Read::kIllegal:
            s = start;
            return finish(kUTFSourceIllegal);
        case Read::kPartial:
            s = start;
            return finish(kUTFSourcePartial);
        }
        const size_t n = To::Length(ch);
        if (counting) {
            counted += n;
        } else {
            if (targetEnd && (t >= targetEnd || size_t(targetEnd - t) < n)) {
                s = start;
                return finish(kUTFTargetFull);
            }
            To::Put(t, ch, n);
            t += n;
        }
        --limit;
    }
}

// The public form: counting leaves the byte count in the target position.
template <class From, class To>
uint32_t StepPublic(const typename From::Unit** sourceStart, const typename From::Unit* sourceEnd,
                    typename To::Unit** targetStart, typename To::Unit* targetEnd,
                    uint32_t* limit, uint32_t flags) {
    if (!sourceStart || !*sourceStart) return kUTFSourceEnd;
    uint32_t none = 0xFFFFFFFFu;
    uint32_t& left = limit ? *limit : none;
    typename To::Unit* t = targetStart ? *targetStart : nullptr;
    size_t counted = 0;
    const uint32_t result = Step<From, To>(*sourceStart, sourceEnd, sourceEnd, t, targetEnd,
                                           counted, left, flags & kPublicFlags);
    if (targetStart) {
        *targetStart = t ? t
                         : reinterpret_cast<typename To::Unit*>(
                               uintptr_t(counted * sizeof(typename To::Unit)));
    }
    return result;
}

// Where a whole-string source is known to be readable up to: its end, or else
// its NUL for UTF-8 (found by the C library's fast scan; the other unit sizes
// go without word reads).
template <class S>
const S* ReadableEnd(const S* source, const S* sourceEnd) {
    if (sourceEnd) return sourceEnd;
    if constexpr (sizeof(S) == 1)
        return source + std::strlen(reinterpret_cast<const char*>(source));
    return nullptr;
}

bool SkipsIllegal(uint32_t result) {
    return result == kUTFSourceIllegal || result == kUTFSourcePartial;
}

// Converts a whole string, strictly; each illegal source unit becomes one
// U+0013 while there is room for it. Like Step, inlined in each wrapper so
// that the loop is built for the wrapper's own flags.
template <class From, class To>
[[gnu::always_inline]] inline void* ConvertWhole(void* destination, const void* source,
                                                 const void* sourceEnd, uint32_t size,
                                                 uint32_t limit, uint8_t terminate,
                                                 uint32_t flags) {
    using T = typename To::Unit;
    using S = typename From::Unit;
    auto* out = static_cast<T*>(destination);
    if (!out || !source) return destination;
    T* end = nullptr;
    if (size != 0xFFFFFFFFu) {
        size_t units = size / sizeof(T);
        if (terminate) {
            if (units == 0) return destination;  // no room even for the terminator
            --units;
        }
        end = out + units;
    }
    const auto* s = static_cast<const S*>(source);
    const auto* sEnd = static_cast<const S*>(sourceEnd);
    const S* readEnd = ReadableEnd(s, sEnd);
    T* t = out;
    size_t unused = 0;
    for (;;) {
        if (!SkipsIllegal(Step<From, To>(s, sEnd, readEnd, t, end, unused, limit, flags))) break;
        ++s;
        if (end && t >= end) break;
        *t++ = T(kIllegalMark);
        --limit;
    }
    if (terminate) *t = 0;
    return destination;
}

template <class From, class To>
[[gnu::always_inline]] inline uint32_t CountWhole(const void* source, const void* sourceEnd,
                                                  uint32_t flags) {
    using S = typename From::Unit;
    if (!source) return 0;
    const auto* s = static_cast<const S*>(source);
    const auto* sEnd = static_cast<const S*>(sourceEnd);
    const S* readEnd = ReadableEnd(s, sEnd);
    uint32_t limit = 0xFFFFFFFFu;
    size_t units = 0;
    for (;;) {
        typename To::Unit* t = nullptr;
        if (!SkipsIllegal(Step<From, To>(s, sEnd, readEnd, t, nullptr, units, limit, flags)))
            break;
        ++s;
        ++units;
    }
    return uint32_t(units * sizeof(typename To::Unit));
}

constexpr uint32_t kWhole = kUTFStrict;
constexpr uint32_t kWholeBounded = kUTFStrict | kFinalEnd;

}  // namespace

uint32_t ConvertUTF32toUTF16(const uint32_t** sourceStart, const uint32_t* sourceEnd,
                             uint16_t** targetStart, uint16_t* targetEnd, uint32_t* limit,
                             uint32_t flags) {
    return StepPublic<UTF32ForUTF16, ToUTF16FullFirst>(sourceStart, sourceEnd, targetStart,
                                                       targetEnd, limit, flags);
}

uint32_t ConvertUTF16toUTF32(const uint16_t** sourceStart, const uint16_t* sourceEnd,
                             uint32_t** targetStart, uint32_t* targetEnd, uint32_t* limit,
                             uint32_t flags) {
    return StepPublic<FromUTF16, ToUTF32>(sourceStart, sourceEnd, targetStart, targetEnd, limit,
                                          flags);
}

uint32_t ConvertUTF16toUTF8(const uint16_t** sourceStart, const uint16_t* sourceEnd,
                            uint8_t** targetStart, uint8_t* targetEnd, uint32_t* limit,
                            uint32_t flags) {
    return StepPublic<FromUTF16, ToUTF8>(sourceStart, sourceEnd, targetStart, targetEnd, limit,
                                         flags);
}

uint32_t ConvertUTF8toUTF16(const uint8_t** sourceStart, const uint8_t* sourceEnd,
                            uint16_t** targetStart, uint16_t* targetEnd, uint32_t* limit,
                            uint32_t flags) {
    return StepPublic<UTF8ForUTF16, ToUTF16>(sourceStart, sourceEnd, targetStart, targetEnd,
                                             limit, flags);
}

uint32_t ConvertUTF32toUTF8(const uint32_t** sourceStart, const uint32_t* sourceEnd,
                            uint8_t** targetStart, uint8_t* targetEnd, uint32_t* limit,
                            uint32_t flags) {
    return StepPublic<FromUTF32, ToUTF8>(sourceStart, sourceEnd, targetStart, targetEnd, limit,
                                         flags);
}

uint32_t ConvertUTF8toUTF32(const uint8_t** sourceStart, const uint8_t* sourceEnd,
                            uint32_t** targetStart, uint32_t* targetEnd, uint32_t* limit,
                            uint32_t flags) {
    return StepPublic<UTF8ForUTF32, ToUTF32>(sourceStart, sourceEnd, targetStart, targetEnd,
                                             limit, flags);
}

uint8_t isLegalUTF8(const uint8_t* source, int32_t length) {
    return source && LegalUTF8(source, length);
}

uint8_t isLegalUTF8Sequence(const uint8_t* source, const uint8_t* sourceEnd) {
    if (!source || !sourceEnd || source >= sourceEnd) return 0;
    const uint32_t length = TrailingBytes(*source) + 1;
    if (size_t(sourceEnd - source) < length) return 0;
    return LegalUTF8(source, int32_t(length));
}

// The size argument of the count_* functions never changes the count.
uint32_t count_UTF8_to_UTF16(const void* source, uint32_t) {
    return CountWhole<UTF8ForUTF16, ToUTF16>(source, nullptr, kWhole);
}
uint32_t count_UTF16_to_UTF8(const void* source, uint32_t) {
    return CountWhole<FromUTF16, ToUTF8>(source, nullptr, kWhole);
}
uint32_t count_UTF32_to_UTF16(const void* source, uint32_t) {
    return CountWhole<UTF32ForUTF16, ToUTF16FullFirst>(source, nullptr, kWhole);
}
uint32_t count_UTF16_to_UTF32(const void* source, uint32_t) {
    return CountWhole<FromUTF16, ToUTF32>(source, nullptr, kWhole);
}

void* convert_UTF8_to_UTF16(void* destination, const void* source, uint32_t size, uint32_t limit,
                            uint8_t terminate) {
    return ConvertWhole<UTF8ForUTF16, ToUTF16>(destination, source, nullptr, size, limit,
                                               terminate, kWhole);
}
void* convert_UTF16_to_UTF8(void* destination, const void* source, uint32_t size, uint32_t limit,
                            uint8_t terminate) {
    return ConvertWhole<FromUTF16, ToUTF8>(destination, source, nullptr, size, limit, terminate,
                                           kWhole);
}
void* convert_UTF32_to_UTF16(void* destination, const void* source, uint32_t size,
                             uint32_t limit, uint8_t terminate) {
    return ConvertWhole<UTF32ForUTF16, ToUTF16FullFirst>(destination, source, nullptr, size,
                                                         limit, terminate, kWhole);
}
void* convert_UTF16_to_UTF32(void* destination, const void* source, uint32_t size,
                             uint32_t limit, uint8_t terminate) {
    return ConvertWhole<FromUTF16, ToUTF32>(destination, source, nullptr, size, limit, terminate,
                                            kWhole);
}

uint32_t count_UTF8_to_UTF16_bounded(const void* source, const void* sourceEnd) {
    return CountWhole<UTF8ForUTF16, ToUTF16>(source, sourceEnd, kWholeBounded);
}
uint32_t count_UTF16_to_UTF8_bounded(const void* source, const void* sourceEnd) {
    return CountWhole<FromUTF16, ToUTF8>(source, sourceEnd, kWholeBounded);
}
uint32_t count_UTF32_to_UTF16_bounded(const void* source, const void* sourceEnd) {
    return CountWhole<UTF32ForUTF16, ToUTF16FullFirst>(source, sourceEnd, kWholeBounded);
}
uint32_t count_UTF16_to_UTF32_bounded(const void* source, const void* sourceEnd) {
    return CountWhole<FromUTF16, ToUTF32>(source, sourceEnd, kWholeBounded);
}

void* convert_UTF8_to_UTF16_bounded(void* destination, const void* source, const void* sourceEnd,
                                    uint32_t size, uint32_t limit, uint8_t terminate) {
    return ConvertWhole<UTF8ForUTF16, ToUTF16>(destination, source, sourceEnd, size, limit,
                                               terminate, kWholeBounded);
}
void* convert_UTF16_to_UTF8_bounded(void* destination, const void* source, const void* sourceEnd,
                                    uint32_t size, uint32_t limit, uint8_t terminate) {
    return ConvertWhole<FromUTF16, ToUTF8>(destination, source, sourceEnd, size, limit, terminate,
                                           kWholeBounded);
}
void* convert_UTF32_to_UTF16_bounded(void* destination, const void* source, const void* sourceEnd,
                                     uint32_t size, uint32_t limit, uint8_t terminate) {
    return ConvertWhole<UTF32ForUTF16, ToUTF16FullFirst>(destination, source, sourceEnd, size,
                                                         limit, terminate, kWholeBounded);
}
void* convert_UTF16_to_UTF32_bounded(void* destination, const void* source, const void* sourceEnd,
                                     uint32_t size, uint32_t limit, uint8_t terminate) {
    return ConvertWhole<FromUTF16, ToUTF32>(destination, source, sourceEnd, size, limit, terminate,
                                            kWholeBounded);
}
