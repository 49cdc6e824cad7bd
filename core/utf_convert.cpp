// Step converters between UTF-8, UTF-16 and UTF-32, and the whole-string
// wrappers that turn illegal input into U+0013.
#include "core/utf_convert.h"

#include <cstddef>

namespace {

// Set only by the bounded wrappers: the source end is the end of the text, so a
// high surrogate just before it has no partner to wait for.
constexpr uint32_t kFinalEnd = 0x80000000u;
constexpr uint32_t kPublicFlags = kUTFStrict | kUTFConvertNul;

constexpr uint32_t kReplacement = 0xFFFD;
constexpr uint32_t kIllegalMark = 0x13;

bool IsSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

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
        if ((flags & kUTFStrict) && IsSurrogate(ch)) return Read::kIllegal;
        return Read::kTake;
    }
};

struct FromUTF16 {
    using Unit = uint16_t;
    static Read Next(const Unit*& s, const Unit* end, uint32_t flags, uint32_t& ch) {
        const bool strict = flags & kUTFStrict;
        ch = *s++;
        if (IsHighSurrogate(ch)) {
            if (!end || s < end) {
                const uint32_t low = *s;
                if (IsLowSurrogate(low)) {
                    ch = 0x10000 + ((ch - 0xD800) << 10) + (low - 0xDC00);
                    ++s;
                } else if (strict) {
                    return Read::kIllegal;
                }
            } else if (strict && (flags & kFinalEnd)) {
                return Read::kIllegal;
            }
        } else if (IsLowSurrogate(ch) && strict) {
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

struct FromUTF8 {
    using Unit = uint8_t;
    static Read Sequence(const Unit*& s, const Unit* end, uint32_t& ch) {
        const uint32_t extra = TrailingBytes(*s);
        if (!HasMore(s, end, extra)) return Read::kPartial;
        if (!LegalUTF8(s, int32_t(extra + 1))) return Read::kIllegal;
        ch = DecodeUTF8(s, extra);
        s += extra + 1;
        return Read::kTake;
    }
};

// UTF-8 into UTF-16: surrogates and values past the last plane need a rule.
struct UTF8ForUTF16 : FromUTF8 {
    static Read Next(const Unit*& s, const Unit* end, uint32_t flags, uint32_t& ch) {
        const Read r = Sequence(s, end, ch);
        if (r != Read::kTake) return r;
        const bool strict = flags & kUTFStrict;
        if (IsSurrogate(ch) && strict) return Read::kIllegal;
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

// The common loop. A null target position counts instead of writing: `counted`
// grows by the units the output needs. Null ends mean no end.
template <class From, class To>
uint32_t Step(const typename From::Unit*& s, const typename From::Unit* sourceEnd,
              typename To::Unit*& t, typename To::Unit* targetEnd, size_t& counted,
              uint32_t& limit, uint32_t flags) {
    const bool counting = t == nullptr;
    for (;;) {
        if (sourceEnd && s >= sourceEnd) return kUTFSourceEnd;
        if (limit == 0) return kUTFLimitReached;
        if (To::kFullFirst && !counting && targetEnd && t >= targetEnd) return kUTFTargetFull;
        if (*s == 0 && !(flags & kUTFConvertNul)) return kUTFReachedNul;
        const auto* start = s;
        uint32_t ch = 0;
        switch (From::Next(s, sourceEnd, flags, ch)) {
        case Read::kTake:
            break;
        case Read::kDrop:
            continue;  // a strict result that the later end of the loop replaces
        case Read::kIllegal:
            s = start;
            return kUTFSourceIllegal;
        case Read::kPartial:
            s = start;
            return kUTFSourcePartial;
        }
        const size_t n = To::Length(ch);
        if (counting) {
            counted += n;
        } else {
            if (targetEnd && (t >= targetEnd || size_t(targetEnd - t) < n)) {
                s = start;
                return kUTFTargetFull;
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
    const uint32_t result = Step<From, To>(*sourceStart, sourceEnd, t, targetEnd, counted, left,
                                           flags & kPublicFlags);
    if (targetStart) {
        *targetStart = t ? t
                         : reinterpret_cast<typename To::Unit*>(
                               uintptr_t(counted * sizeof(typename To::Unit)));
    }
    return result;
}

bool SkipsIllegal(uint32_t result) {
    return result == kUTFSourceIllegal || result == kUTFSourcePartial;
}

// Converts a whole string, strictly; each illegal source unit becomes one
// U+0013 while there is room for it.
template <class From, class To>
void* ConvertWhole(void* destination, const void* source, const void* sourceEnd, uint32_t size,
                   uint32_t limit, uint8_t terminate, uint32_t flags) {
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
    T* t = out;
    size_t unused = 0;
    for (;;) {
        if (!SkipsIllegal(Step<From, To>(s, sEnd, t, end, unused, limit, flags))) break;
        ++s;
        if (end && t >= end) break;
        *t++ = T(kIllegalMark);
        --limit;
    }
    if (terminate) *t = 0;
    return destination;
}

template <class From, class To>
uint32_t CountWhole(const void* source, const void* sourceEnd, uint32_t flags) {
    using S = typename From::Unit;
    if (!source) return 0;
    const auto* s = static_cast<const S*>(source);
    const auto* sEnd = static_cast<const S*>(sourceEnd);
    uint32_t limit = 0xFFFFFFFFu;
    size_t units = 0;
    for (;;) {
        typename To::Unit* t = nullptr;
        if (!SkipsIllegal(Step<From, To>(s, sEnd, t, nullptr, units, limit, flags))) break;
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
