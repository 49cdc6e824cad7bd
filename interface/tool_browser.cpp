// Opening links in the desktop's browser: only web and mail links, written as UTF-8 with
// their own %XX escapes kept.
#include <cctype>
#include <string>
#include <vector>

#include "interface/item_internal.h"
#include "interface/sound_channel.h"
#include "platform/sys_url.h"

namespace {

bool Hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Mac Roman text as UTF-8.
std::string Utf8(const char* text) {
    // The byte count is halved to get units, with one more for the terminator.
    std::vector<UString> u(C2UStringByteCount(text) / 2 + 1);
    C2UStringCopySafe(u.data(), text, uint32_t(u.size() * 2), kUnicodeNoLimit);
    std::string out(UString2UTF8ByteCount(u.data()) + 1, '\0');
    UString2UTF8CopySafe(out.data(), u.data(), uint32_t(out.size()), kUnicodeNoLimit);
    // Cuts the buffer at its terminator; leftover zero bytes would otherwise be escaped as %00 by
    // _IT_EncodeURL.
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

}  // namespace

// Works on UTF-8 bytes, so one accented letter becomes several escapes. For example "a b%20c%"
// gives "a%20b%20c%25": the blank is escaped, the complete escape is kept, and the lone percent
// sign at the end becomes %25.
std::string _IT_EncodeURL(const char* url) {
    static const char kDigits[] = "0123456789ABCDEF";
    const std::string utf8 = Utf8(url);
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // The length test comes before the two digits are read, so a percent sign near the end
        // reads nothing past it.
        const bool escape = c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' ||
                            (c == '%' && !(i + 2 < utf8.size() && Hex(utf8[i + 1]) &&
                                           Hex(utf8[i + 2])));
        if (!escape) {
            out += char(c);
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    return out;
}

TSError IT_OpenBrowser(const char* url) {
    if (!url || !url[0]) return kTSErrParam;
    // The link is judged as given, before encoding; a refused one beeps and never reaches the
    // opener.
    if (!_IT_LinkIsURL(url)) {
        SysBeep(7);
        return kITErrBadLink;
    }
    return SysUrlOpen(_IT_EncodeURL(url).c_str());
}
