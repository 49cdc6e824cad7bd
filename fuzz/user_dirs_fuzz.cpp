// Reads untrusted text as the user's folder settings ("user-dirs.dirs"). A value is the text
// between the quotes of the first line that sets the key (its "$HOME" replaced), never more.
// Input: the settings text.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sys_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kSysUserDirsMaxBytes) return 0;
    const char* text = reinterpret_cast<const char*>(data);
    const std::string home = "/home/player";
    for (const char* key : {"XDG_DOCUMENTS_DIR", "XDG_MUSIC_DIR", ""}) {
        std::string value = SysUserDirsValue(text, size, key, home);
        if (value.find('\0') != std::string::npos || value.find('\n') != std::string::npos ||
            value.find('"') != std::string::npos)
            abort();
        // The value lies in the text, or home and what follows "$HOME" there.
        const std::string all(text, size);
        if (!value.empty() && all.find(value) == std::string::npos &&
            (value.compare(0, home.size(), home) != 0 ||
             all.find("$HOME" + value.substr(home.size())) == std::string::npos))
            abort();
    }
    return 0;
}
