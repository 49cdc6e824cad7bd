// Reads untrusted name tables (every installed font file brings one): whatever the
// bytes, nothing is read outside the table, a refused table leaves no records, and
// at most one Mac Roman copy is made per record of the table.
#include <cstdlib>
#include <vector>

#include "platform/sys_font_names.h"
#include "tessera/core.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PlatformOpen();  // the Mac Roman tables
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<SysFontName> names;
    if (!SysFontReadNames(data, size, &names)) {
        if (!names.empty()) abort();
        return 0;
    }
    const size_t count = size_t(data[2]) << 8 | data[3];
    if (names.size() > 2 * count) abort();
    for (const SysFontName& name : names) {
        if (name.bytes.size() > size) abort();
        std::string mac;
        if (name.platform == kSysNamePlatformWindows) SysFontNameToMacRoman(name.bytes, &mac);
        if (mac.size() > name.bytes.size() / 2) abort();
    }
    return 0;
}
