// The classic resource-fork format, read from bytes in memory with every offset checked.
//
// Layout (all fields big-endian): a 16-byte header (data offset, map offset, data length,
// map length); the data area, one u32 length and the bytes per resource; the map: a copy of
// the header, 4 reserved bytes, u16 file reference, u16 attributes, u16 offset of the type
// list and u16 offset of the name list (both from the start of the map). The type list is a
// u16 count minus 1, then per type the code, a u16 count minus 1 and the u16 offset of its
// reference list from the start of the type list. A reference is 12 bytes: i16 id, u16 name
// offset from the start of the name list (0xFFFF for none), u8 attributes, a 24-bit data offset
// from the start of the data area and 4 reserved bytes. Names are length-prefixed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Classic result codes the reader reports.
enum : int32_t {
    kSysResErrIO = -36,
    kSysResErrMemory = -41,        // memory full: the file tool's table makes it its memory code
    kSysResErrFileMissing = -43,
    kSysResErrDamaged = -185,      // damaged map or resource
    kSysResErrOutOfBounds = -190,  // a partial read outside the resource
    kSysResErrNotFound = -192,
    kSysResErrNoFile = -193        // no such open resource file, or no resource fork
};

struct SysResEntry {
    uint32_t type;
    int16_t id;
    uint8_t attributes;
    int64_t name;   // offset of the name's length byte in the fork, -1 when unnamed
    uint32_t data;  // offset of the resource's length word in the fork
};

struct SysResMap {
    uint32_t dataEnd = 0;  // end of the data area in the fork
    std::vector<SysResEntry> entries;  // in map order: types in turn, each type's references
};

// Checks the header and the map of a fork and lists its resources: 0, or kSysResErrDamaged.
// Reference lists may not overlap each other or the type list, so the entries listed never
// outnumber the map's bytes / 12. Data lengths are checked later, per resource.
int32_t SysResParseMap(const uint8_t* bytes, size_t size, SysResMap* out);

// Where a resource's bytes lie: 0, or kSysResErrDamaged when they pass the data area.
int32_t SysResDataRange(const uint8_t* bytes, size_t size, const SysResMap& map,
                        const SysResEntry& entry, uint32_t* start, uint32_t* length);

// True when the entry's name equals the length-prefixed name.
bool SysResNameEquals(const uint8_t* bytes, const SysResEntry& entry, const uint8_t* name);
