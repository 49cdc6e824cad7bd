// 'ALRT' alert templates from resource files: any bytes decode or are refused without
// reading past them; what decodes has a rectangle that is not inverted.
#include <cstdlib>
#include <vector>

#include "platform/sys_alert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);  // exactly size bytes, so ASan sees over-reads
    SysAlertTemplate t;
    if (SysAlertTemplateDecode(copy.data(), copy.size(), &t)) {
        if (size < 12 || t.bounds.bottom < t.bounds.top || t.bounds.right < t.bounds.left) abort();
    } else if (t.itemsId != 0 || t.stages != 0 || t.bounds.bottom != 0) {
        abort();
    }
    return 0;
}
