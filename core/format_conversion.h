// Reading one conversion specification of a format, shared by the byte-string
// and the UTF-16 formatters (their format characters differ only in width).
#ifndef TESSERA_CORE_FORMAT_CONVERSION_H
#define TESSERA_CORE_FORMAT_CONVERSION_H

#include <cstdarg>
#include <cstdint>

#include "tessera/core.h"
#include "tessera/internal/core.h"

namespace format {

struct Spec {
    uint32_t flags = 0;
    uint32_t width = kStringFormatNone;
    uint32_t precision = kStringFormatNone;
    bool wide = false;     // "ll", "L" or "q"
    bool letterL = false;  // a single "l" (wide characters and texts in UTF-16)
};

// A run of decimal digits, stopping short of the "none" value however long it is.
template <typename Unit>
uint32_t ReadDigits(const Unit*& f) {
    uint32_t value = 0;
    for (; *f >= '0' && *f <= '9'; ++f) {
        uint32_t next = value * 10u + uint32_t(*f - '0');
        value = (value > 0x19999999u || next >= kStringFormatNone) ? kStringFormatNone - 1 : next;
    }
    return value;
}

// Reads flags, width, precision and size; leaves f on the conversion character,
// which is the terminator when the format ends inside the specification.
template <typename Unit>
Spec ReadSpec(const Unit*& f, va_list& ap) {
    Spec spec;
    for (;; ++f) {
        switch (*f) {
            case '0': spec.flags |= kStringFormatZero; continue;
            case '-': spec.flags |= kStringFormatLeft; continue;
            case '+': spec.flags |= kStringFormatPlus; continue;
            case ' ': spec.flags |= kStringFormatBlank; continue;
            case '#': spec.flags |= kStringFormatAlternate; continue;
        }
        break;
    }
    if (*f == '*') {
        spec.width = uint32_t(va_arg(ap, int32_t));
        ++f;
    } else if (*f >= '0' && *f <= '9') {
        spec.width = ReadDigits(f);
    }
    if (*f == '.') {
        ++f;
        if (*f == '*') {
            spec.precision = uint32_t(va_arg(ap, int32_t));
            ++f;
        } else {
            spec.precision = ReadDigits(f);
        }
    }
    if (*f == 'h') {
        ++f;
    } else if (*f == 'l') {
        spec.letterL = true;
        ++f;
        if (*f == 'l') {
            spec.wide = true;
            ++f;
        }
    } else if (*f == 'L' || *f == 'q') {
        spec.wide = true;
        ++f;
    }
    return spec;
}

// The sign, then the digits of an integer conversion, both into scratch; digits
// names the characters of the digit values (the byte formatter has two cases).
inline void FormatInteger(char* scratch, const Spec& spec, uint32_t conversion, va_list& ap,
                          const char* digits) {
    uint64_t value;
    bool negative = false;
    if (conversion == 'd' || conversion == 'i') {
        int64_t v = spec.wide ? va_arg(ap, int64_t) : int64_t(va_arg(ap, int32_t));
        negative = v < 0;
        value = negative ? 0 - uint64_t(v) : uint64_t(v);
    } else {
        value = spec.wide ? va_arg(ap, uint64_t) : uint64_t(va_arg(ap, uint32_t));
    }
    char* s = scratch;
    if (negative)
        *s++ = '-';
    else if (value && (spec.flags & kStringFormatPlus) && conversion != 'o' && conversion != 'x' &&
             conversion != 'X')
        *s++ = '+';
    *s = 0;
    const uint32_t base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
    _StringFormatNumber(scratch, value, base, digits, spec.flags, spec.width, spec.precision);
}

}  // namespace format

#endif
