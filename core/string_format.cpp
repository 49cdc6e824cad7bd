// The library's formatter. Its rules differ from printf's on purpose (see the
// header); format strings throughout the library are written for them.
#include <cstring>
#include <type_traits>

#include "core/format_conversion.h"
#include "tessera/core.h"
#include "tessera/internal/core.h"

namespace {

constexpr uint32_t kScratchSize = 256;
const char kLowerDigits[] = "0123456789abcdef";
const char kUpperDigits[] = "0123456789ABCDEF";

using format::Spec;
using format::ReadSpec;

uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }

// The digits of value, lowest first; returns how many (0 has one). The base
// may be a compile-time constant, which spares the 64-bit division.
template <class Base>
uint32_t ReverseDigits(char* out, uint64_t value, const char* digits, Base base) {
    uint32_t count = 0;
    do {
        out[count++] = digits[value % base];
        value /= base;
    } while (value);
    return count;
}

template <uint64_t kBase>
using Constant = std::integral_constant<uint64_t, kBase>;

// A length-prefixed string, copied into scratch with a terminator.
const char* LengthPrefixedText(char* scratch, const uint8_t* p) {
    if (!p) return "<NULL>";
    // The length byte is at most 255, so the text and its terminator just fit the 256 bytes of
    // scratch.
    std::memcpy(scratch, p + 1, p[0]);
    scratch[p[0]] = 0;
    return scratch;
}

}  // namespace

void _StringFormatNumber(char* scratch, uint64_t value, uint32_t base, const char* digits,
                         uint32_t flags, uint32_t width, uint32_t precision) {
    // The digit tables have 16 entries, and base 1 would never bring the value down to 0. A base
    // out of range leaves scratch as it was.
    if (base < 2 || base > 16) return;
    // The number is appended to the string already in scratch, such as a "0x" prefix, so scratch
    // must hold a terminated string on entry. If none ends within the first 255 bytes, room
    // becomes 0.
    const void* end = std::memchr(scratch, 0, kScratchSize - 1);
    size_t used = end ? size_t(static_cast<const char*>(end) - scratch) : kScratchSize - 1;
    char* out = scratch + used;
    // Whatever the caller asked, the text with what is already there fits in the scratch.
    uint32_t room = kScratchSize - 1 - uint32_t(used);
    // A zero with precision 0 and the blank flag becomes a single space, whatever the width.
    if (precision == 0 && value == 0 && (flags & kStringFormatBlank)) {
        if (room) *out++ = ' ';
        *out = 0;
        return;
    }
    // Base 2 is the longest case: 64 digits for a 64-bit value.
    char reversed[64];
    uint32_t count;
    switch (base) {  // constant divisors for the common bases
        case 10: count = ReverseDigits(reversed, value, digits, Constant<10>()); break;
        case 16: count = ReverseDigits(reversed, value, digits, Constant<16>()); break;
        case 8: count = ReverseDigits(reversed, value, digits, Constant<8>()); break;
        default: count = ReverseDigits(reversed, value, digits, uint64_t(base)); break;
    }
    // Precision is the least number of digits and width the least size of the whole field. Neither
    // cuts digits off, since both are raised to what the number needs.
    uint32_t length = precision == kStringFormatNone ? 1 : Min(precision, room);
    if (length < count) length = count;
    uint32_t field = width == kStringFormatNone ? length : Min(width, room);
    if (field < length) field = length;
    if (field > room) return;  // only when room is below 64 and the digits would not fit
    char fill = (flags & kStringFormatZero) ? '0' : ' ';
    // Fill comes first, then the precision's zeros, then the digits: 42 with width 6 and precision
    // 4 has length 4 and field 6, giving two fill characters, "00" and "42".
    std::memset(out, fill, field - length);
    std::memset(out + field - length, '0', length - count);
    out += field - count;
    while (count) *out++ = reversed[--count];
    *out = 0;
}

char* _StringFormatString(char* out, const char* text, uint32_t* space, uint32_t flags,
                          uint32_t width, uint32_t precision) {
    // Width is the exact size of the field, not a minimum: "hello" with width 3 comes out as
    // "hel". Without a width the text's own length is used, and then the text must be terminated.
    // In both cases the field is cut to *space.
    uint32_t w = width;
    if (w == kStringFormatNone) {
        size_t length = std::strlen(text);
        w = length < *space ? uint32_t(length) : *space;
    }
    w = Min(w, *space);
    // Precision limits how many bytes of text are taken, while the field stays w wide: "hello"
    // with width 6 and precision 2 gives four spaces and "he", or "he" and four spaces with the
    // left flag.
    uint32_t p = (precision != kStringFormatNone && precision < w) ? precision : w;
    const void* end = std::memchr(text, 0, p);
    uint32_t k = end ? uint32_t(static_cast<const char*>(end) - text) : p;
    if (flags & kStringFormatLeft) {
        std::memcpy(out, text, k);
        std::memset(out + k, ' ', w - k);
    } else {
        std::memset(out, ' ', w - k);
        std::memcpy(out + w - k, text, k);
    }
    *space -= w;
    return out + w;
}

char* StringFormatVarg(char* destination, uint32_t size, const char* format, va_list args) {
    if (size == 0) return destination;
    va_list ap;
    // Arguments are read from a copy, so the caller's list is not advanced and remains the
    // caller's to end.
    va_copy(ap, args);
    // One byte is held back for the terminator, so the final write always has a place.
    uint32_t space = size - 1;
    char* out = destination;
    const char* f = format;
    // Once space is used up the rest of the format is not read, so a later %n stores nothing.
    while (space && *f) {
        if (*f != '%') {
            uint32_t n = 0;
            while (n < space && f[n] && f[n] != '%') ++n;
            // A run of plain text goes out in one copy. n is at least 1, because the loop has just
            // seen a byte that is neither % nor the terminator, with space left.
            std::memcpy(out, f, n);
            out += n;
            f += n;
            space -= n;
            continue;
        }
        if (f[1] == '%') {
            *out++ = '%';
            f += 2;
            --space;
            continue;
        }
        const char* start = f++;
        Spec spec = ReadSpec(f, ap);
        char scratch[kScratchSize];
        scratch[0] = 0;
        char conversion = *f;
        switch (conversion) {
            case 'd':
            case 'i':
            case 'u':
            case 'o':
            case 'x':
            case 'X':
                format::FormatInteger(scratch, spec, uint8_t(conversion), ap,
                                       conversion == 'X' ? kUpperDigits : kLowerDigits);
                // The spec was already handed to FormatInteger, so the finished text is copied
                // without width or flags and only cut to the space left.
                out = _StringFormatString(out, scratch, &space, 0, kStringFormatNone, kStringFormatNone);
                break;
            case 'p':
                // Three bytes include the terminator, after which _StringFormatNumber appends. The
                // precision gives two digits for each byte of a pointer, so addresses line up.
                std::memcpy(scratch, "0x", 3);
                _StringFormatNumber(scratch, uint64_t(uintptr_t(va_arg(ap, void*))), 16, kUpperDigits, 0,
                                    kStringFormatNone, 2 * sizeof(void*));
                out = _StringFormatString(out, scratch, &space, 0, kStringFormatNone, kStringFormatNone);
                break;
            case 'c':
                *out++ = char(va_arg(ap, int32_t));
                // Exactly one byte is written, even a 0, and the width is ignored; the loop
                // condition ensures there is room.
                --space;
                break;
            case 's': {
                const char* text;
                // The alternate flag selects a string with a length byte in front; its copy in
                // scratch lives until the call below has written it out.
                if (spec.flags & kStringFormatAlternate) {
                    text = LengthPrefixedText(scratch, va_arg(ap, const uint8_t*));
                } else {
                    text = va_arg(ap, const char*);
                    if (!text) text = "<NULL>";
                }
                out = _StringFormatString(out, text, &space, spec.flags, spec.width, spec.precision);
                break;
            }
            case 'n':
                *va_arg(ap, int32_t*) = int32_t(out - destination);
                break;
            default:
                // Copied as written, up to the terminator when the format ends here.
                for (const char* c = start; space && *c && c <= f; ++c) {
                    *out++ = *c;
                    --space;
                }
                break;
        }
        // Steps over the conversion character, but stays on the terminator when the format ends
        // inside a specification.
        if (*f) ++f;
    }
    *out = 0;
    va_end(ap);
    return destination;
}

char* StringFormatSafe(char* destination, uint32_t size, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    StringFormatVarg(destination, size, format, ap);
    va_end(ap);
    return destination;
}

char* StringFormat(char* destination, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    // The size is the largest possible and sets no practical limit, so destination must have room
    // for the whole result.
    StringFormatVarg(destination, 0xFFFFFFFFu, format, ap);
    va_end(ap);
    return destination;
}
