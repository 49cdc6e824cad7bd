// The AppleDouble format: header, entry descriptors, entries. Big-endian.
#include "platform/sys_sidecar.h"

#include <cstring>

namespace {

constexpr size_t kHeaderSize = 26;  // magic, version, 16 filler bytes, entry count
constexpr size_t kDescriptorSize = 12;
constexpr size_t kFinderInfoSize = 32;

uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}
void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v >> 8), p[1] = uint8_t(v); }

// The entry count of a valid header, or -1.
int32_t EntryCount(const uint8_t* bytes, size_t size) {
    if (!bytes || size < kHeaderSize) return -1;
    if (Get32(bytes) != kSysAppleDoubleMagic || Get32(bytes + 4) != kSysAppleDoubleVersion)
        return -1;
    uint16_t n = Get16(bytes + 24);
    // The whole descriptor table must fit, so the loops over n can read each descriptor without a
    // check of their own. Two entries need 26 + 2 * 12 = 50 bytes.
    if (uint64_t(kHeaderSize) + uint64_t(n) * kDescriptorSize > size) return -1;
    return n;
}

// Descriptor i; false when the entry reaches past size.
bool Descriptor(const uint8_t* bytes, size_t size, int32_t i, uint32_t* id, uint32_t* offset,
                uint32_t* length) {
    // Precondition: i is below EntryCount's result; only the entry's range is checked here, not
    // the descriptor's.
    const uint8_t* d = bytes + kHeaderSize + size_t(i) * kDescriptorSize;
    *id = Get32(d);
    *offset = Get32(d + 4);
    *length = Get32(d + 8);
    // Added in 64 bits, since offset 0xFFFFFFFF with length 1 would wrap to 0 in 32 bits and pass.
    return uint64_t(*offset) + uint64_t(*length) <= size;
}

}  // namespace

bool SysSidecarFindEntry(const uint8_t* bytes, size_t size, uint32_t id, uint32_t* offset,
                         uint32_t* length) {
    // A bad header gives -1, so the loop does not run and the result is the same false as for an
    // absent entry.
    int32_t n = EntryCount(bytes, size);
    for (int32_t i = 0; i < n; ++i) {
        uint32_t entryId, entryOffset, entryLength;
        bool inside = Descriptor(bytes, size, i, &entryId, &entryOffset, &entryLength);
        // The id is compared before the bounds, so a damaged entry of another kind does not hide
        // this one.
        if (entryId != id) continue;
        // The first entry with the id decides; a later duplicate is not tried.
        if (!inside) return false;
        *offset = entryOffset;
        *length = entryLength;
        return true;
    }
    return false;
}

bool SysSidecarParseFinderInfo(const uint8_t* bytes, size_t size, bool folder,
                               SysFinderInfo* out) {
    uint32_t offset, length;
    if (!SysSidecarFindEntry(bytes, size, kSysEntryFinderInfo, &offset, &length)) return false;
    if (length < kFinderInfoSize) return false;
    const uint8_t* e = bytes + offset;
    out->type = folder ? 0 : Get32(e);
    out->creator = folder ? 0 : Get32(e + 4);
    out->flags = Get16(e + 8);
    return true;
}

bool SysSidecarEntries(const uint8_t* bytes, size_t size, std::vector<SysSidecarEntry>* out) {
    out->clear();
    int32_t n = EntryCount(bytes, size);
    // A valid header with no entries is no error: it gives true and an empty list.
    if (n < 0) return false;
    // Entries that together claim more bytes than there are overlap: damaged, and copying
    // them out could take many times the sidecar's size.
    uint64_t claimed = 0;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t id, offset, length;
        if (!Descriptor(bytes, size, i, &id, &offset, &length)) return false;
        // In 100 bytes, two entries at offset 40 with length 60 each pass Descriptor, but together
        // claim 120 and are refused.
        claimed += length;
        if (claimed > size) return false;
    }
    // Copying starts only after every descriptor has passed, so the result needs no second check
    // and a failure leaves out empty.
    for (int32_t i = 0; i < n; ++i) {
        uint32_t id, offset, length;
        Descriptor(bytes, size, i, &id, &offset, &length);
        out->push_back({id, std::vector<uint8_t>(bytes + offset, bytes + offset + length)});
    }
    return true;
}

std::vector<uint8_t> SysSidecarBuild(const std::vector<SysSidecarEntry>& entries) {
    size_t total = kHeaderSize + entries.size() * kDescriptorSize;
    for (const auto& e : entries) total += e.bytes.size();
    // Zeroed, which also fills the 16 filler bytes that are not written below.
    std::vector<uint8_t> out(kHeaderSize + entries.size() * kDescriptorSize, 0);
    out.reserve(total);
    Put32(out.data(), kSysAppleDoubleMagic);
    Put32(out.data() + 4, kSysAppleDoubleVersion);
    Put16(out.data() + 24, uint16_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        // Taken afresh for each entry and not used after the insert, which may move the buffer.
        uint8_t* d = out.data() + kHeaderSize + i * kDescriptorSize;
        Put32(d, entries[i].id);
        // The entry's bytes go to the present end. With two entries the first starts at 26 + 24 =
        // 50; if it has 10 bytes, the second starts at 60.
        Put32(d + 4, uint32_t(out.size()));
        Put32(d + 8, uint32_t(entries[i].bytes.size()));
        out.insert(out.end(), entries[i].bytes.begin(), entries[i].bytes.end());
    }
    return out;
}

std::vector<uint8_t> SysSidecarFinderInfoBytes(const SysFinderInfo& info, bool folder) {
    std::vector<uint8_t> bytes(kFinderInfoSize, 0);
    // A folder's first 8 bytes stay 0, as they hold no type or creator.
    if (!folder) {
        Put32(bytes.data(), info.type);
        Put32(bytes.data() + 4, info.creator);
    }
    Put16(bytes.data() + 8, info.flags);
    return bytes;
}
