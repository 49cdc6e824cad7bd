// The address picker's host check over any text: it never grows the text, an invalid empty
// text stays empty, and a valid result is its own normal form and reads as a resolver name.
#include <cstdlib>
#include <cstring>

#include "net/resolver.h"
#include "tessera/internal/net.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 255) return 0;
    unsigned char text[256];
    text[0] = uint8_t(size);
    std::memcpy(text + 1, data, size);
    const bool valid = _TCPIPValidateString(text) != 0;
    if (text[0] > size) abort();
    if (valid && text[0] == 0) abort();
    if (!valid) return 0;
    unsigned char again[256];
    std::memcpy(again, text, 256);
    if (!_TCPIPValidateString(again) || std::memcmp(again, text, size_t(text[0]) + 1) != 0) abort();
    char host[256];
    uint16_t port = 0;
    if (!tessera::net::ResolverParseName(reinterpret_cast<char*>(text + 1), text[0], host, &port)) abort();
    return 0;
}
