/*
 * Converts clipboard text each way in one pass, a character at a time, into a new string. Incoming
 * bytes are measured by SequenceLength, checked, decoded and mapped to one Mac Roman byte;
 * outgoing bytes are mapped to a code point and encoded by AppendUTF8. A null pointer gives an
 * empty string.
 */
#include "platform/sys_clipboard_text.h"

#include "tessera/core.h"

namespace {

// Length of the UTF-8 sequence a lead byte starts, 0 for a byte that starts none.
size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

uint32_t Decode(const unsigned char* p, size_t n) {
    if (n == 1) return p[0];
    // The shift leaves the lead byte's payload bits: for C3 A9, n is 2, the mask is 1F, and 03
    // then 29 give E9.
    uint32_t c = p[0] & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) c = (c << 6) | (p[i] & 0x3F);
    return c;
}

void AppendUTF8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string SysClipboardFromDesktop(const char* utf8, size_t length) {
    std::string out;
    if (!utf8) return out;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    const unsigned char* end = p + length;
    out.reserve(length);
    while (p < end) {
        size_t n = SequenceLength(*p);
        // The length test comes first so that the validity check stays within the buffer. Only one
        // byte is skipped, so a cut-off E2 80 at the end gives two substitutes.
        if (n == 0 || size_t(end - p) < n || (n > 1 && !isLegalUTF8Sequence(p, p + n))) {
            out += char(UnicodePoint2Char8(0xFFFD));  // the substitute
            ++p;
            continue;
        }
        const uint32_t c = Decode(p, n);
        p += n;
        if (c == '\r' && p < end && *p == '\n') continue;  // CR LF: the LF gives the CR
        out += c == '\n' ? '\r' : c < 0x80 ? char(c) : UnicodePoint2Char8(c);
    }
    return out;
}

std::string SysClipboardToDesktop(const char* macRoman, size_t length) {
    std::string out;
    if (!macRoman) return out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const unsigned char b = static_cast<unsigned char>(macRoman[i]);
        AppendUTF8(out, b == '\r' ? '\n' : b < 0x80 ? b : Char8_2UnicodePoint(b));
    }
    return out;
}
