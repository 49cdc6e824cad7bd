// Names between the disk and the library, both ways: untrusted bytes as an on-disk (UTF-8)
// name, as every listing reads one, and as a library (Mac Roman) name on its way to disk. A
// name that crosses comes back exactly; the escaped length stays within its limit; folding
// is the same for equal names.
// Input: the name's bytes.
#include <cstdlib>
#include <cstring>

#include "platform/sys_name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1024) return 0;
    const char* disk = reinterpret_cast<const char*>(data);

    uint8_t mac[257];
    size_t macLength = 0;
    if (SysNameFromDisk(disk, size, mac, &macLength) == 0) {
        if (macLength == 0 || macLength > 255 || mac[macLength] != 0) abort();
        if (SysNameEscapedLength(mac, macLength) > kSysNameMaxEscaped) abort();
        char back[kSysNameMaxBytes + 2];
        if (SysNameToDisk(mac, macLength, back) != 0) abort();
        if (std::strlen(back) != size || std::memcmp(back, disk, size) != 0) abort();
        if (!SysNameEqualFolded(mac, macLength, mac, macLength)) abort();
    }

    char onDisk[kSysNameMaxBytes + 2];
    if (SysNameToDisk(data, size, onDisk) == 0) {
        size_t length = std::strlen(onDisk);
        if (length == 0 || length > kSysNameMaxBytes) abort();
        uint8_t again[257];
        size_t againLength = 0;
        if (SysNameFromDisk(onDisk, length, again, &againLength) != 0) abort();
        if (againLength != size || std::memcmp(again, data, size) != 0) abort();
    }

    // Folding: a name equals its folded form, and folding twice changes nothing more.
    uint8_t folded[1024];
    for (size_t i = 0; i < size; ++i) {
        folded[i] = SysNameFoldByte(data[i]);
        if (SysNameFoldByte(folded[i]) != folded[i]) abort();
    }
    if (!SysNameEqualFolded(data, size, folded, size)) abort();
    return 0;
}
