// The host check of the address picker's TCP/IP panel: a host name or dotted address with
// an optional port, checked and put in normal form as the user types.
#include <cstddef>
#include <cstring>

#include "tessera/internal/net.h"

namespace {

bool IsHostCharacter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }

bool IsPortSeparator(unsigned char c) { return IsBlank(c) || c == ':' || c == ','; }

}  // namespace

extern "C" uint8_t _TCPIPValidateString(unsigned char* text) {
    const size_t length = text[0];
    const unsigned char* in = text + 1;
    if (length == 0) return 0;
    unsigned char out[256];
    size_t written = 0;
    size_t i = 0;
    while (i < length && IsBlank(in[i])) ++i;
    while (i < length && IsHostCharacter(in[i])) out[written++] = in[i++];
    bool valid = true;
    if (i < length) {
        while (i < length && IsPortSeparator(in[i])) ++i;
        if (i < length) {
            // Never longer than the text: either a separator was skipped, or the character
            // that stopped the host is neither a separator nor a digit and no digit follows.
            out[written++] = ':';
            uint32_t value = 0;
            for (size_t digits = 0; digits < 5 && i < length && in[i] >= '0' && in[i] <= '9'; ++digits) {
                value = value * 10 + uint32_t(in[i] - '0');
                out[written++] = in[i++];
            }
            while (i < length && IsBlank(in[i])) ++i;
            valid = value <= 65535 && i == length;
        }
    }
    // Blanks and separators alone leave nothing to resolve.
    if (written == 0) valid = false;
    std::memcpy(text + 1, out, written);
    text[0] = uint8_t(written);
    return valid ? 1 : 0;
}
