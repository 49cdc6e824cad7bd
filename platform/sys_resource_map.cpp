/*
 * Turns the big-endian map of a resource fork into a flat list of entries, and later locates the
 * data and compares the names of single entries. Parse checks the header, the type list and all
 * reference lists before it reads any reference. The length in front of each resource's data is
 * checked only in SysResDataRange, so one bad resource does not make the whole fork unusable.
 * Entries hold offsets, not pointers, so later calls need the same bytes that were parsed.
 */
#include "platform/sys_resource_map.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {

// These sizes are 64-bit so that the offset sums built from them cannot wrap at 32 bits.
constexpr uint64_t kHeaderSize = 16;
constexpr uint64_t kMapFixedSize = 28;  // header copy, reserved, file ref, attributes, 2 offsets
constexpr uint64_t kTypeSize = 8;
// Id, name offset, attributes and a 24-bit data offset take the first 8 bytes; the last 4 are not
// read.
constexpr uint64_t kReferenceSize = 12;
constexpr uint16_t kNoName = 0xFFFF;

// The readers check no bounds; callers must have shown that the bytes exist.
uint32_t Get16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Get24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | Get24(p + 1); }

// A count stored minus one; 0xFFFF stands for none.
uint32_t StoredCount(uint32_t field) { return (field + 1) & 0xFFFF; }

struct Span {
    uint64_t start, end;
};

// Reads one type's references; names must end within the map.
int32_t ReadReferences(const uint8_t* bytes, uint64_t mapEnd, uint64_t names,
                       uint32_t type, uint64_t list, uint32_t count, uint64_t dataStart,
                       std::vector<SysResEntry>* out) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* ref = bytes + list + uint64_t(i) * kReferenceSize;
        SysResEntry entry{};
        entry.type = type;
        // Ids are signed: the stored value 0xFF80 becomes -128.
        entry.id = int16_t(Get16(ref));
        entry.attributes = ref[4];
        entry.name = -1;
        uint32_t nameOffset = Get16(ref + 2);
        if (nameOffset != kNoName) {
            uint64_t at = names + nameOffset;
            // The first test allows the length byte to be read, the second makes the text end
            // within the map. With mapEnd 200 and a name at 195, a length of 4 ends exactly at 200
            // and passes, while 5 is refused.
            if (at >= mapEnd || at + 1 + bytes[at] > mapEnd) return kSysResErrDamaged;
            entry.name = int64_t(at);
        }
        // The stored offset counts from the start of the data area. The entry keeps the offset
        // from the start of the fork, which leads to the 4-byte length before the data.
        uint64_t data = dataStart + Get24(ref + 5);
        if (data > UINT32_MAX) return kSysResErrDamaged;
        entry.data = uint32_t(data);
        out->push_back(entry);
    }
    return 0;
}

int32_t Parse(const uint8_t* bytes, size_t size, SysResMap* out) {
    if (size < kHeaderSize) return kSysResErrDamaged;
    uint64_t dataStart = Get32(bytes), map = Get32(bytes + 4);
    uint64_t dataEnd = dataStart + Get32(bytes + 8), mapEnd = map + Get32(bytes + 12);
    // The last test guarantees the fixed part of the map, so the two offsets at 24 and 26 can be
    // read below.
    if (dataEnd > size || mapEnd > size || mapEnd - map < kMapFixedSize) return kSysResErrDamaged;

    uint64_t types = map + Get16(bytes + map + 24);
    uint64_t names = map + Get16(bytes + map + 26);
    // Leaves room for the type count. A name list starting right at the map's end is accepted, as
    // a map without names needs no bytes there.
    if (types + 2 > mapEnd || names > mapEnd) return kSysResErrDamaged;
    uint32_t typeCount = StoredCount(Get16(bytes + types));
    uint64_t typesEnd = types + 2 + typeCount * kTypeSize;
    if (typesEnd > mapEnd) return kSysResErrDamaged;

    // Each type's reference list must lie in the map, apart from the type list and the
    // other lists; a crafted map could otherwise list the same bytes many times over.
    std::vector<Span> spans;
    spans.reserve(typeCount + 1);
    spans.push_back({types, typesEnd});
    for (uint32_t t = 0; t < typeCount; ++t) {
        const uint8_t* entry = bytes + types + 2 + t * kTypeSize;
        // List offsets count from the type count field, not from the start of the map.
        uint64_t list = types + Get16(entry + 6);
        // A stored count of 2 means 3 references, so the list takes 36 bytes.
        uint64_t end = list + StoredCount(Get16(entry + 4)) * kReferenceSize;
        if (end > mapEnd) return kSysResErrDamaged;
        // An empty list covers no bytes and cannot overlap anything, so its offset does not
        // matter.
        if (end > list) spans.push_back({list, end});
    }
    // Once sorted by start, comparing neighbours is enough to find an overlap. Lists may touch:
    // one ending at 100 and another starting at 100 pass.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].start < spans[i - 1].end) return kSysResErrDamaged;

    // The cast loses nothing, as dataEnd is at most size, which SysResParseMap has limited to 32
    // bits.
    out->dataEnd = uint32_t(dataEnd);
    out->entries.clear();
    for (uint32_t t = 0; t < typeCount; ++t) {
        const uint8_t* entry = bytes + types + 2 + t * kTypeSize;
        int32_t error = ReadReferences(bytes, mapEnd, names, Get32(entry), types + Get16(entry + 6),
                                       StoredCount(Get16(entry + 4)), dataStart, &out->entries);
        if (error) return error;
    }
    return 0;
}

}  // namespace

int32_t SysResParseMap(const uint8_t* bytes, size_t size, SysResMap* out) {
    // Offsets are 32-bit: a larger fork cannot be addressed, and its size would be cut.
    if (size > UINT32_MAX) return kSysResErrDamaged;
    try {
        int32_t error = Parse(bytes, size, out);
        // A failure part way through the references leaves some entries behind, so they are
        // dropped and the caller sees none.
        if (error) out->entries.clear();
        return error;
    } catch (const std::bad_alloc&) {
        out->entries.clear();
        return kSysResErrMemory;
    }
}

int32_t SysResDataRange(const uint8_t* bytes, size_t size, const SysResMap& map,
                        const SysResEntry& entry, uint32_t* start, uint32_t* length) {
    // The start and length are written only on success. With end 100 and an entry at 90, the data
    // begins at 94 and may hold up to 6 bytes.
    uint64_t end = std::min<uint64_t>(map.dataEnd, size);
    if (uint64_t(entry.data) + 4 > end) return kSysResErrDamaged;
    uint64_t bytesAt = uint64_t(entry.data) + 4;
    uint64_t count = Get32(bytes + entry.data);
    // Written as a subtraction, which cannot go below zero because the test above has shown that
    // bytesAt is at most end.
    if (count > end - bytesAt) return kSysResErrDamaged;
    *start = uint32_t(bytesAt);
    *length = uint32_t(count);
    return 0;
}

bool SysResNameEquals(const uint8_t* bytes, const SysResEntry& entry, const uint8_t* name) {
    if (entry.name < 0 || !name) return false;
    const uint8_t* own = bytes + entry.name;
    // The lengths are compared first, so memcmp reads no further than either name reaches. Parsing
    // has already shown that the entry's own name ends within the map.
    return own[0] == name[0] && std::memcmp(own + 1, name + 1, name[0]) == 0;
}
