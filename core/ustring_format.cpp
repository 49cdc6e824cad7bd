// The library's formatter writing UTF-16: the rules of StringFormatVarg, with
// space counted in bytes and characters and texts counted in characters.
#include <cstring>

#include "core/format_conversion.h"
#include "core/ustring_unit.h"

namespace {

constexpr uint32_t kNumberScratch = 256;
constexpr uint32_t kTextScratch = 256;  // units
const char kUpperDigits[] = "0123456789ABCDEF";
const UString kNullText[] = {'<', 'N', 'U', 'L', 'L', '>', 0};

using format::Spec;
using format::ReadSpec;

// The output and what is left of its room. Once a character has not fit,
// nothing more is written, so the text is only ever cut at its end.
struct Output {
    UString* p;
    uint64_t bytes;  // room left before the terminator
    uint32_t chars;  // characters left, kUnicodeNoLimit for no limit
    bool full = false;

    bool Done() const { return full || bytes == 0 || chars == 0; }

    // A plain format character never takes the last 2 bytes of the room.
    bool Put(uint32_t c, bool plain) {
        const uint64_t need = uint64_t(ustring::UnitsOf(c)) * 2u;
        if (full || chars == 0 || bytes < need || (plain && bytes == need)) {
            full = true;
            return false;
        }
        p = ustring::Write(p, c);
        bytes -= need;
        if (chars != kUnicodeNoLimit) --chars;
        return true;
    }
};

// Texts a field shows, read one character at a time.
struct UnicodeText {
    const UString* s;
    uint32_t Next(size_t& i) const {
        size_t units;
        uint32_t c = ustring::Read(s + i, &units);
        i += units;
        return c;
    }
    uint64_t Count() const { return unicode_charcount(s); }
};

struct MacRomanText {
    const char* s;
    uint32_t Next(size_t& i) const {
        const uint8_t b = uint8_t(s[i]);
        if (b == 0) return 0;
        ++i;
        return Char8_2UnicodePoint(b);
    }
    uint64_t Count() const { return std::strlen(s); }
};

struct AsciiText {
    const char* s;
    uint32_t Next(size_t& i) const { return s[i] ? uint8_t(s[i++]) : 0u; }
    uint64_t Count() const { return std::strlen(s); }
};

// The string field rule in characters: the field is the width (or the text's
// length) cut to the character limit, holding at most the precision of the
// text, padded with blanks on the left (or the right with "-").
template <class Text>
void PutField(Output& out, const Text& text, uint32_t flags, uint32_t width, uint32_t precision) {
    uint64_t w = width == kStringFormatNone ? text.Count() : width;
    if (w > out.chars) w = out.chars;
    const uint64_t p = (precision != kStringFormatNone && precision < w) ? precision : w;
    size_t i = 0;
    uint64_t k = 0;
    for (size_t j = 0; k < p && text.Next(j);) ++k;
    if (!(flags & kStringFormatLeft))
        for (uint64_t n = k; n < w; ++n)
            if (!out.Put(' ', false)) return;
    for (uint64_t n = 0; n < k; ++n)
        if (!out.Put(text.Next(i), false)) return;
    if (flags & kStringFormatLeft)
        for (uint64_t n = k; n < w; ++n)
            if (!out.Put(' ', false)) return;
}

// A length-prefixed byte string through the Mac Roman table, up to a 0 byte.
const UString* LengthPrefixedText(UString* scratch, const uint8_t* p) {
    if (!p) return kNullText;
    uint32_t n = 0;
    for (; n < p[0] && n < kTextScratch - 1 && p[1 + n]; ++n) scratch[n] = Char8_2UnicodePoint(p[1 + n]);
    scratch[n] = 0;
    return scratch;
}

UString* Format(UString* destination, uint64_t bytes, uint32_t limit, const UString* format,
                va_list args) {
    va_list ap;
    va_copy(ap, args);
    Output out{destination, bytes, limit};
    const UString* f = format;
    size_t units;
    while (!out.Done() && *f) {
        if (*f != '%') {
            if (!out.Put(ustring::Read(f, &units), true)) break;
            f += units;
            continue;
        }
        if (f[1] == '%') {
            if (!out.Put('%', true)) break;
            f += 2;
            continue;
        }
        const UString* start = f++;
        Spec spec = ReadSpec(f, ap);
        const UString conversion = *f;
        char number[kNumberScratch];
        number[0] = 0;
        switch (conversion) {
            case 'd':
            case 'i':
            case 'u':
            case 'o':
            case 'x':
            case 'X':
                format::FormatInteger(number, spec, conversion, ap, kUpperDigits);
                PutField(out, AsciiText{number}, 0, kStringFormatNone, kStringFormatNone);
                break;
            case 'p':
                std::memcpy(number, "0x", 3);
                _StringFormatNumber(number, uint64_t(uintptr_t(va_arg(ap, void*))), 16, kUpperDigits, 0,
                                    kStringFormatNone, 2 * sizeof(void*));
                PutField(out, AsciiText{number}, 0, kStringFormatNone, kStringFormatNone);
                break;
            case 'c': {
                const uint32_t value = va_arg(ap, uint32_t);
                out.Put(spec.letterL ? value : Char8_2UnicodePoint(uint8_t(value)), false);
                break;
            }
            case 's':
                if (spec.letterL) {
                    const UString* text = va_arg(ap, const UString*);
                    PutField(out, UnicodeText{text ? text : kNullText}, spec.flags, spec.width,
                             spec.precision);
                } else if (spec.flags & kStringFormatAlternate) {
                    UString scratch[kTextScratch];
                    PutField(out, UnicodeText{LengthPrefixedText(scratch, va_arg(ap, const uint8_t*))},
                             spec.flags, spec.width, spec.precision);
                } else if (const char* text = va_arg(ap, const char*)) {
                    PutField(out, MacRomanText{text}, spec.flags, spec.width, spec.precision);
                } else {
                    PutField(out, UnicodeText{kNullText}, spec.flags, spec.width, spec.precision);
                }
                break;
            case 'n':
                *va_arg(ap, int32_t*) = int32_t(out.p - destination);
                break;
            default:
                // Copied as written, up to the terminator when the format ends here.
                for (const UString* c = start; *c && c <= f; c += units)
                    if (!out.Put(ustring::Read(c, &units), true)) break;
                break;
        }
        if (*f) f += ustring::IsHigh(*f) && ustring::IsLow(f[1]) ? 2 : 1;
    }
    *out.p = 0;
    va_end(ap);
    return destination;
}

}  // namespace

UString* UnicodeFormatVarg(UString* destination, uint32_t size, uint32_t limit,
                           const UString* format, va_list args) {
    const uint32_t even = size & ~1u;
    if (even < 2) return destination;
    return Format(destination, even - 2u, limit, format, args);
}

UString* UnicodeFormatSafe(UString* destination, uint32_t size, uint32_t limit,
                           const UString* format, ...) {
    va_list ap;
    va_start(ap, format);
    UnicodeFormatVarg(destination, size, limit, format, ap);
    va_end(ap);
    return destination;
}

UString* UnicodeFormat(UString* destination, const UString* format, ...) {
    va_list ap;
    va_start(ap, format);
    Format(destination, UINT64_MAX, kUnicodeNoLimit, format, ap);
    va_end(ap);
    return destination;
}
