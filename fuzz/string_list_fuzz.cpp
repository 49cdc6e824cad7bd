// 'STR#' string lists from resource files: any bytes decode or are refused without reading
// past them, and what decodes holds no more than the bytes could.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sys_string_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);  // exactly size bytes, so ASan sees over-reads
    std::vector<std::string> strings;
    if (SysStringListDecode(copy.data(), copy.size(), &strings)) {
        size_t total = 2;
        for (const std::string& s : strings) total += 1 + s.size();
        if (total > size) abort();
    } else if (!strings.empty()) {
        abort();
    }
    return 0;
}
