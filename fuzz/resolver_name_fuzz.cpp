// Reads names handed to a resolver (a host part, then a port after ":", "," or a blank) and
// writes reverse answers from the name service as element names. Whatever the bytes: the
// host part and the answer stay within 255 bytes and their terminator, a bad port is told
// apart, and a host part holds no separator.
// Input: two bytes of port, then the text (read both as a name and as a service's answer).
#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/resolver.h"

using namespace tessera::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint16_t port = uint16_t(data[0] | data[1] << 8);
    // A copy of exactly the text's size, with no terminator, as a caller's element may be.
    std::vector<char> text(data + 2, data + size);
    text.reserve(1);  // never a null pointer, even for no text
    char host[256];
    std::memset(host, 'x', sizeof host);
    uint16_t parsed = 0;
    const bool ok = ResolverParseName(text.data(), text.size(), host, &parsed);
    const size_t hostLength = strnlen(host, sizeof host);
    if (hostLength > 255) abort();
    if (std::strpbrk(host, ":, ")) abort();
    if (!ok && parsed != 0) abort();
    uint32_t numeric = 0;
    if (ResolverNumericHost(host, &numeric)) {
        char back[INET_ADDRSTRLEN];
        in_addr a{numeric};
        if (!inet_ntop(AF_INET, &a, back, sizeof back) || std::strcmp(back, host) != 0) abort();
    }
    // The service's answer is NUL-terminated within its 256 bytes.
    std::string answer(text.begin(), text.end());
    answer.resize(answer.size() < 255 ? answer.size() : 255);
    char name[256];
    ResolverFormatName(answer.c_str(), port, name);
    if (strnlen(name, sizeof name) > 255) abort();
    return 0;
}
