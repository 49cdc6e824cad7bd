// Dialog templates and item lists from resource files: any bytes decode or are refused
// without reading past them, and what decodes holds only what the bytes could hold.
#include <cstdlib>
#include <vector>

#include "platform/sys_dialog_items.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);  // exactly size bytes, so ASan sees over-reads
    std::vector<SysDialogItem> items;
    if (SysDialogItemsDecode(copy.data(), copy.size(), &items)) {
        size_t text = 0;
        for (const SysDialogItem& item : items) text += item.text.size();
        if (2 + items.size() * 14 + text > size) abort();
    } else if (!items.empty()) {
        abort();
    }
    SysDialogTemplate t;
    if (SysDialogTemplateDecode(copy.data(), copy.size(), &t) && t.title.size() + 21 > size) abort();
    return 0;
}
