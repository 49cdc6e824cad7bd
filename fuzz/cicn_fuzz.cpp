// 'cicn' colour icons from resource files: any bytes decode or are refused without reading
// past them, and what decodes is one colour and one mask bit per pixel of its bounds.
#include <cstdlib>
#include <vector>

#include "platform/sys_cicn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);  // exactly size bytes, so ASan sees over-reads
    SysColorIcon icon;
    if (SysColorIconDecode(copy.data(), copy.size(), &icon)) {
        const size_t count = size_t(icon.width) * size_t(icon.height);
        if (icon.width <= 0 || icon.height <= 0 || icon.pixels.size() != count || icon.mask.size() != count)
            abort();
        for (uint8_t m : icon.mask)
            if (m > 1) abort();
    } else if (icon.width != 0 || !icon.pixels.empty() || !icon.mask.empty()) {
        abort();
    }
    return 0;
}
