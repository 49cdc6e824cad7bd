#include "core/ustring_macroman.h"

#include "platform/sys_utf16.h"

namespace macroman {

size_t FromUnicode(char* d, size_t room, const UString* s, const UString* end, uint32_t limit,
                   bool stopAtZero, const UString** next) {
    size_t written = 0;
    const UString* p = s;
    for (; (!d || written < room) && limit; --limit) {
        if (end ? p >= end : !*p) break;
        uint32_t c = *p;
        if (c == 0 && stopAtZero) break;
        ++p;
        // A pair is one character, which Mac Roman lacks; the low half must be
        // inside the text, so a high surrogate at the end is read alone.
        if (SysIsHighSurrogate(c) && (!end || p < end) && SysIsLowSurrogate(*p)) {
            c = SysCombineSurrogates(c, *p);
            ++p;
        }
        if (d) d[written] = UnicodePoint2Char8(c);
        ++written;
    }
    if (next) *next = p;
    return written;
}

size_t ToUnicode(UString* d, size_t room, const char* s, const char* end, uint32_t limit) {
    size_t written = 0;
    for (; written < room && limit; --limit) {
        if (end && s + written >= end) break;
        const uint8_t b = uint8_t(s[written]);
        if (!b) break;
        d[written++] = Char8_2UnicodePoint(b);
    }
    return written;
}

}  // namespace macroman
