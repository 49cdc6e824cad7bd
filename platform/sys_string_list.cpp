// 'STR#' string lists from the resource chain.
#include "platform/sys_string_list.h"

#include "platform/sys_resource.h"

// Strings are copied as raw bytes, without conversion. Bytes left over after the last counted
// string are ignored.
bool SysStringListDecode(const void* bytes, size_t size, std::vector<std::string>* out) {
    out->clear();
    const auto* b = static_cast<const uint8_t*>(bytes);
    if (size < 2) return false;
    const size_t count = size_t(b[0]) << 8 | b[1];
    size_t at = 2;
    for (size_t i = 0; i < count; ++i) {
        // The first test protects both the read of b[at] and the subtraction. For 00 01 03 and
        // three characters, size is 6 and at is 2, leaving 3 bytes, just enough.
        if (at >= size || size - at - 1 < b[at]) {
            out->clear();
            return false;
        }
        out->emplace_back(reinterpret_cast<const char*>(b + at + 1), b[at]);
        at += 1 + size_t(b[at]);
    }
    return true;
}

bool SysGetIndString(int16_t id, uint16_t index, std::string* out) {
    out->clear();
    constexpr uint32_t kSTRList = 0x53545223;  // 'STR#'
    std::vector<uint8_t> bytes;
    std::vector<std::string> strings;
    if (SysResReadAll(kSTRList, id, &bytes) != 0 || !SysStringListDecode(bytes.data(), bytes.size(), &strings))
        return false;
    // Zero must be refused before index - 1 is used.
    if (index == 0 || index > strings.size()) return false;
    *out = strings[index - 1];
    return true;
}
