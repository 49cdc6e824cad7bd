// Attribute value forms shared by every reader of markup: numbers, alignments, colours,
// rectangles and flags, read from 8-bit or UTF-16 values and written as 8-bit text.
#include <cstdio>

#include "interface/markup_node.h"

namespace {

// One character of an 8-bit or UTF-16 value; 0 at the end (a null value is empty).
struct Reader {
    const void* value;
    bool wide;
    // Counts units, not bytes, so one index serves both widths.
    size_t at = 0;
    uint32_t Peek() const {
        if (!value) return 0;
        return wide ? static_cast<const uint16_t*>(value)[at] : static_cast<const uint8_t*>(value)[at];
    }
    uint32_t Next() {
        const uint32_t c = Peek();
        // The end is never stepped over, so further calls keep returning 0.
        if (c) ++at;
        return c;
    }
};

uint32_t Upper(uint32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// The word must be given in upper case, as only the value is folded, and only for ASCII letters.
// The whole value has to match; a shorter one fails on its terminating 0.
bool EqualsWord(uint8_t unicode, const void* value, const char* word) {
    Reader r{value, unicode != 0};
    for (; *word; ++word)
        if (Upper(r.Next()) != uint8_t(*word)) return false;
    return r.Peek() == 0;
}

int HexDigit(uint32_t c) {
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
    // A character that is no hex digit counts as 0 and does not make the colour invalid.
    return 0;
}

}  // namespace

extern "C" {

// "12px" gives 12, "-5" gives -5, "10,20" gives 10 and "px12" gives 0. Blanks are not skipped, so
// a leading one also gives 0. A null or empty value is 0.
int32_t _IT_ParseAttributeGetNumber(uint8_t unicode, const void* value) {
    Reader r{value, unicode != 0};
    uint32_t number = 0;  // wraps beyond 32 bits, as the sign does
    bool negative = false;
    for (uint32_t c; (c = r.Next()) != 0;) {
        if (c >= '0' && c <= '9') {
            number = number * 10u + (c - '0');
        } else if (c == ',') {
            break;
        } else if (number != 0) {
            // Once the number is above zero, a foreign character ends it; before that it makes the
            // whole value 0.
            break;
        } else if (c == '-') {
            negative = true;
        } else {
            return 0;
        }
    }
    // Negated while still unsigned, so the smallest value, -2147483648, causes no signed overflow.
    return int32_t(negative ? 0u - number : number);
}

char* _IT_ParseAttributeSetNumber(char* buffer, int32_t number) {
    std::snprintf(buffer, 256, "%ld", long(number));
    return buffer;
}

// Other words, and a null value, give 0, which _IT_ParseAttributeSetAlign writes as CENTER.
int32_t _IT_ParseAttributeGetAlign(uint8_t unicode, const void* value) {
    if (EqualsWord(unicode, value, "RIGHT")) return 1;
    if (EqualsWord(unicode, value, "LEFT")) return -1;
    return 0;
}

char* _IT_ParseAttributeSetAlign(char* buffer, int32_t align) {
    std::snprintf(buffer, 256, "%s", align == -1 ? "LEFT" : align == 1 ? "RIGHT" : "CENTER");
    return buffer;
}

DT_Color _IT_ParseAttributeGetColor(uint8_t unicode, const void* value) {
    Reader r{value, unicode != 0};
    // A UTF-16 value needs a "#", and what stands before it is skipped. An 8-bit value may lack
    // it: "FF0000" is red there but white in UTF-16.
    if (unicode) {
        uint32_t c;
        while ((c = r.Next()) != 0 && c != '#') {
        }
        if (!c) return DT_Color{255, 255, 255, 255};
    } else {
        while (r.Peek() == '#') r.Next();
    }
    uint32_t digits[6];
    size_t count = 0;
    for (uint32_t c; (c = r.Next()) != 0;) {
        // White is the answer to a malformed value, here one with more than six characters.
        if (count == 6) return DT_Color{255, 255, 255, 255};
        digits[count++] = c;
    }
    // Each digit stands for a doubled one, which is a factor of 17: "#F80" gives 255, 136, 0, the
    // same as "#FF8800".
    if (count == 3)
        return DT_Color{255, uint8_t(HexDigit(digits[0]) * 17), uint8_t(HexDigit(digits[1]) * 17),
                        uint8_t(HexDigit(digits[2]) * 17)};
    if (count == 6)
        return DT_Color{255, uint8_t(HexDigit(digits[0]) * 16 + HexDigit(digits[1])),
                        uint8_t(HexDigit(digits[2]) * 16 + HexDigit(digits[3])),
                        uint8_t(HexDigit(digits[4]) * 16 + HexDigit(digits[5]))};
    return DT_Color{255, 255, 255, 255};
}

// A null colour is written as black. The first component of DT_Color is not written, and reading
// the text back sets it to 255.
char* _IT_ParseAttributeSetColor(char* buffer, const DT_Color* color) {
    std::snprintf(buffer, 256, "#%02X%02X%02X", color ? color->red : 0, color ? color->green : 0,
                  color ? color->blue : 0);
    return buffer;
}

DT_Rect* _IT_ParseAttributeGetRect(DT_Rect* out, uint8_t unicode, const void* value) {
    if (!out) return out;
    Reader r{value, unicode != 0};
    uint32_t parts[4] = {0, 0, 0, 0};
    for (uint32_t& part : parts) {
        bool negative = false;
        uint32_t c;
        // Characters other than digits, "-" and the comma are passed over, so "10, 20" reads as 10
        // and 20.
        while ((c = r.Next()) != 0 && c != ',') {
            if (c >= '0' && c <= '9')
                part = part * 10u + (c - '0');
            else if (c == '-' && part == 0)
                negative = true;
        }
        if (negative) part = 0u - part;
        // Parts that are missing stay 0: "5,6" gives 5, 6, 0, 0. Text after a fourth comma is not
        // read.
        if (!c) break;
    }
    out->left = int32_t(parts[0]);
    out->top = int32_t(parts[1]);
    out->right = int32_t(parts[2]);
    out->bottom = int32_t(parts[3]);
    return out;
}

char* _IT_ParseAttributeSetRect(char* buffer, const DT_Rect* rect) {
    const DT_Rect r = rect ? *rect : DT_Rect{0, 0, 0, 0};
    std::snprintf(buffer, 256, "%ld,%ld,%ld,%ld", long(r.left), long(r.top), long(r.right),
                  long(r.bottom));
    return buffer;
}

// Only FALSE and NONE, in either case, switch a flag off. An empty or null value counts as on.
uint32_t _IT_ParseAttributeGetFlag(uint8_t unicode, const void* value) {
    return EqualsWord(unicode, value, "FALSE") || EqualsWord(unicode, value, "NONE") ? 0 : 1;
}

}  // extern "C"
