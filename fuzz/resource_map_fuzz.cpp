// Untrusted bytes as a resource fork: opened as a resource file, every resource looked up by
// type and id and by name, in the current file and through the chain, with and without
// loading, measured, read in part at the edges, then released or detached.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/sys_memory.h"
#include "platform/sys_resource.h"

namespace {

void Check(bool condition) {
    if (!condition) abort();
}

// Reads a few ranges around the edges of a resource and compares them with its bytes.
void ReadEdges(char** h, const uint8_t* resource, uint32_t length) {
    uint8_t buffer[64];
    struct Range {
        uint64_t offset, count;
    } ranges[] = {{0, length < 64 ? length : 64}, {length / 2, 1}, {length ? length - 1 : 0, 1},
                  {length, 0}, {length, 1}, {0, uint64_t(length) + 1}, {0xFFFFFFFF, 2}};
    for (const Range& r : ranges) {
        bool inside = r.offset + r.count <= length && r.count <= sizeof buffer;
        if (r.count > sizeof buffer) continue;
        int32_t error = SysResReadPartial(h, uint32_t(r.offset), buffer, uint32_t(r.count));
        Check(inside ? error == 0 : error == kSysResErrOutOfBounds);
        if (inside && r.count) Check(std::memcmp(buffer, resource + r.offset, r.count) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = (SysResResetApplication("/nonexistent/fuzzed-program"), true);
    (void)once;
    int16_t ref = SysResOpenBytes(data, size);
    SysResMap map;
    int32_t parsed = SysResParseMap(data, size, &map);
    Check((ref > 0) == (parsed == 0));
    if (ref <= 0) return 0;

    size_t n = 0;
    for (const SysResEntry& entry : map.entries) {
        bool load = (n & 1) == 0;
        SysResSetLoad(load);
        char** h = SysResGet1(entry.type, entry.id);
        SysResSetLoad(true);
        char** chained = SysResGet(entry.type, entry.id);
        // With duplicate ids the first of them answers.
        const SysResEntry* first = &entry;
        for (const SysResEntry& e : map.entries)
            if (e.type == entry.type && e.id == entry.id) {
                first = &e;
                break;
            }
        uint32_t start = 0, length = 0;
        bool intact = SysResDataRange(data, size, map, *first, &start, &length) == 0;
        if (entry.name >= 0) {
            std::vector<uint8_t> name(data + entry.name, data + entry.name + 1 + data[entry.name]);
            char** named = SysResGet1Named(entry.type, name.data());
            Check(named != nullptr || SysResError() == kSysResErrDamaged);
            SysResGetNamed(entry.type, name.data());
        }
        if (h) {
            int64_t onDisk = SysResSizeOnDisk(h);
            Check(intact ? onDisk == length : onDisk == -1);
            if (onDisk >= 0 && chained == h) {
                Check(SysHandleRecordOf(h)->size == length);
                ReadEdges(h, data + start, length);
            }
            if (n % 3 == 0) {
                Check(SysResDetach(h) == 0);
                SysHandleDispose(h);
            } else if (n % 3 == 1) {
                Check(SysResRelease(h) == 0);
            }
        }
        ++n;
    }
    Check(SysResClose(ref) == 0);
    Check(SysResCurrent() == 0);
    return 0;
}
