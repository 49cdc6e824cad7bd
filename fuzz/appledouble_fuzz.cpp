// Reads untrusted AppleDouble sidecar bytes: entry lookup, the Finder
// information of a file and of a folder, and the whole entry list, which must
// build back into bytes that read the same.
#include <cstdlib>
#include <vector>

#include "platform/sys_sidecar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (uint32_t id : {kSysEntryResourceFork, kSysEntryFinderInfo, 0u, 0xFFFFFFFFu}) {
        uint32_t offset = 0, length = 0;
        if (SysSidecarFindEntry(data, size, id, &offset, &length) &&
            uint64_t(offset) + length > size)
            abort();
    }
    SysFinderInfo info;
    if (SysSidecarParseFinderInfo(data, size, true, &info) && (info.type || info.creator)) abort();
    bool file = SysSidecarParseFinderInfo(data, size, false, &info);
    std::vector<SysSidecarEntry> entries;
    if (!SysSidecarEntries(data, size, &entries)) return 0;
    std::vector<uint8_t> rebuilt = SysSidecarBuild(entries);
    std::vector<SysSidecarEntry> again;
    if (!SysSidecarEntries(rebuilt.data(), rebuilt.size(), &again)) abort();
    if (again.size() != entries.size()) abort();
    for (size_t i = 0; i < again.size(); ++i)
        if (again[i].id != entries[i].id || again[i].bytes != entries[i].bytes) abort();
    SysFinderInfo second;
    if (SysSidecarParseFinderInfo(rebuilt.data(), rebuilt.size(), false, &second) != file) abort();
    if (file && (second.type != info.type || second.creator != info.creator ||
                 second.flags != info.flags))
        abort();
    return 0;
}
