// The text a resolver reads and writes: names with a port, and reverse answers.
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "net/resolver.h"

namespace tessera::net {

namespace {

// Turns the text of a request into host and port, and a reverse answer plus port back into text.
// The functions share no state, and ports cross their interfaces in network order.
bool IsSeparator(char c) { return c == ':' || c == ',' || c == ' '; }

}  // namespace

bool ResolverParseName(const char* name, size_t size, char host[256], uint16_t* port) {
    size_t length = strnlen(name, size);
    size_t cut = 0;
    while (cut < length && !IsSeparator(name[cut])) ++cut;
    const size_t kept = cut < 255 ? cut : 255;
    std::memcpy(host, name, kept);
    host[kept] = '\0';
    *port = 0;
    if (cut == length) return true;
    size_t i = cut + 1;
    while (i < length && name[i] == ' ') ++i;
    uint32_t value = 0;
    // Testing after each digit stops value before it can wrap: 65535 passes, 65536 fails. Host and
    // a zero port are already written by then.
    for (; i < length && name[i] >= '0' && name[i] <= '9'; ++i) {
        value = value * 10 + uint32_t(name[i] - '0');
        if (value > 65535) return false;
    }
    *port = htons(uint16_t(value));
    return true;
}

void ResolverFormatName(const char* answer, uint16_t port, char name[256]) {
    size_t length = strnlen(answer, 255);
    if (length > 0 && answer[length - 1] == '.') --length;
    std::memcpy(name, answer, length);
    name[length] = '\0';
    // The space left shrinks with length: at 255 characters only the NUL fits and no port is
    // added.
    if (port != 0) std::snprintf(name + length, 256 - length, ":%u", unsigned(ntohs(port)));
}

bool ResolverNumericHost(const char* host, uint32_t* address) {
    in_addr parsed{};
    if (inet_pton(AF_INET, host, &parsed) != 1) return false;
    *address = parsed.s_addr;
    return true;
}

}  // namespace tessera::net
