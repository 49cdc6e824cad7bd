// Links from markup: the classification that decides what reaches the browser, the
// splitting into file and page, and the URL written for the opener, which must hold only
// printable ASCII with well-formed escapes.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tessera/internal/interface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool opened = PlatformOpen() == 0;
    if (!opened) return 0;
    const std::string link(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    const bool url = _IT_LinkIsURL(link.c_str()) != 0;
    if (url && strncasecmp(link.c_str(), "http://", 7) != 0 &&
        strncasecmp(link.c_str(), "https://", 8) != 0 && strncasecmp(link.c_str(), "mailto:", 7) != 0)
        std::abort();
    char* file = nullptr;
    char* page = nullptr;
    const TSError err = _IT_ViewDissectLink(nullptr, link.c_str(), &file, &page);
    if (err == 0 && file && std::strchr(file, '#')) std::abort();
    if (err != 0 && (file || page)) std::abort();
    std::free(file);
    std::free(page);
    const std::string encoded = _IT_EncodeURL(link.c_str());
    for (size_t i = 0; i < encoded.size(); ++i) {
        const auto c = static_cast<unsigned char>(encoded[i]);
        if (c <= 0x20 || c >= 0x7F) std::abort();
        if (c == '%' && !(i + 2 < encoded.size() + 0 && std::isxdigit(encoded[i + 1]) &&
                          std::isxdigit(encoded[i + 2])))
            std::abort();
    }
    return 0;
}
