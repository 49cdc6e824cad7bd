// URLs, header fields and status lines from a router: the outputs stay within
// their 256-byte fields and are always terminated.
#include <cstdlib>
#include <cstring>
#include <string>

#include "tessera/tracker.h"

namespace {

void CheckField(const char* field) {
    if (!std::memchr(field, 0, 256)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    // Parts separated by NUL bytes: url, base, header name; the whole as a message.
    std::string url = input.c_str();
    std::string rest = url.size() < input.size() ? input.substr(url.size() + 1) : std::string();
    std::string base = rest.c_str();
    std::string name = base.size() < rest.size() ? rest.substr(base.size() + 1).c_str() : "LOCATION";

    char host[256], port[256], path[256];
    std::memset(host, 'x', 256);
    std::memset(port, 'x', 256);
    std::memset(path, 'x', 256);
    if (parse_url(url.c_str(), base.empty() ? nullptr : base.c_str(), host, port, path) == 1) {
        CheckField(host);
        CheckField(port);
        CheckField(path);
    }
    char value[256];
    int32_t found = parse_header(input.c_str(), name.c_str(), value);
    CheckField(value);
    if (!found && value[0]) abort();
    int32_t status = parse_response(input.c_str());
    if (status < -1) abort();
    (void)mystricmp(url.c_str(), base.c_str());
    return 0;
}
