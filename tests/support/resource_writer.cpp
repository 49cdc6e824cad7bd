/*
 * Assembles a resource fork in memory from a list of fixtures and reads its main offsets back. The
 * data area, the names and the type and reference lists are built as separate byte vectors,
 * because each reference needs offsets into the first two. The pieces are then joined behind a
 * header whose offsets follow from their sizes.
 */
#include "support/resource_writer.h"

#include <stdexcept>

namespace tstest {

namespace {

constexpr uint32_t kHeaderBlock = 256;
// The map's fixed part: a 16-byte header copy, 4 bytes for the next map, and four 2-byte fields.
constexpr uint32_t kMapFixed = 28;

// Keeps the low 16 bits of v and drops the rest, which Add32 and the 24-bit data offsets below
// rely on.
void Add16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void Add32(std::vector<uint8_t>& out, uint32_t v) {
    Add16(out, v >> 16);
    Add16(out, v);
}
uint32_t Big16(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at]) << 8 | b[at + 1]; }
uint32_t Big32(const std::vector<uint8_t>& b, size_t at) { return Big16(b, at) << 16 | Big16(b, at + 2); }

}  // namespace

// Access through at() throws std::out_of_range for a position past the end, so a fork is never
// grown by a patch.
void PutBig16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes.at(at) = uint8_t(value >> 8);
    bytes.at(at + 1) = uint8_t(value);
}

void PutBig32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    PutBig16(bytes, at, uint16_t(value >> 16));
    PutBig16(bytes, at + 2, uint16_t(value));
}

std::vector<uint8_t> WriteResourceFork(const std::vector<ResourceFixture>& resources) {
    std::vector<uint32_t> types;
    for (const auto& r : resources) {
        bool seen = false;
        for (uint32_t t : types) seen = seen || t == r.type;
        if (!seen) types.push_back(r.type);
    }

    // Data area, remembering each resource's offset in it.
    std::vector<uint8_t> data;
    std::vector<uint32_t> dataAt;
    for (const auto& r : resources) {
        // The offset points at the length word, not at the bytes after it: data of 3 and 5 bytes
        // gives offsets 0 and 7.
        dataAt.push_back(uint32_t(data.size()));
        Add32(data, uint32_t(r.data.size()));
        data.insert(data.end(), r.data.begin(), r.data.end());
    }
    if (data.size() > 0xFFFFFF) throw std::length_error("data area too large for 24-bit offsets");

    // Names, remembering each one's offset in the name list.
    std::vector<uint8_t> names;
    std::vector<uint32_t> nameAt;
    for (const auto& r : resources) {
        // 0xFFFF marks a resource without a name. One that is named with an empty string still
        // gets an offset and a length byte of 0.
        nameAt.push_back(r.named ? uint32_t(names.size()) : 0xFFFF);
        if (!r.named) continue;
        if (r.name.size() > 255) throw std::length_error("resource name over 255 bytes");
        names.push_back(uint8_t(r.name.size()));
        names.insert(names.end(), r.name.begin(), r.name.end());
    }

    // Type list, then the reference lists in type order.
    std::vector<uint8_t> typeList;
    // Counts are stored less one, so an empty resource list is written as 0xFFFF.
    Add16(typeList, uint32_t(types.size()) - 1);
    // Reference lists are located from the start of the type list, past its 2-byte count and 8
    // bytes per type. With two types the first list is at 18, and if it has three references the
    // next is at 54.
    uint32_t refAt = 2 + 8 * uint32_t(types.size());
    std::vector<uint8_t> refs;
    for (uint32_t t : types) {
        uint32_t count = 0;
        for (size_t i = 0; i < resources.size(); ++i) {
            if (resources[i].type != t) continue;
            ++count;
            Add16(refs, uint16_t(resources[i].id));
            Add16(refs, nameAt[i]);
            refs.push_back(0);  // attributes
            // The top byte of the 24-bit data offset; the next line adds the lower two.
            refs.push_back(uint8_t(dataAt[i] >> 16));
            Add16(refs, dataAt[i]);
            Add32(refs, 0);
        }
        Add32(typeList, t);
        Add16(typeList, count - 1);
        Add16(typeList, refAt);
        refAt += 12 * count;
    }

    uint32_t dataOffset = kHeaderBlock;
    uint32_t mapOffset = dataOffset + uint32_t(data.size());
    // Counted from the start of the map, unlike the reference list offsets.
    uint32_t nameListOffset = kMapFixed + uint32_t(typeList.size() + refs.size());
    uint32_t mapLength = nameListOffset + uint32_t(names.size());

    std::vector<uint8_t> header;
    Add32(header, dataOffset);
    Add32(header, mapOffset);
    Add32(header, uint32_t(data.size()));
    Add32(header, mapLength);

    std::vector<uint8_t> out(header);
    out.resize(kHeaderBlock, 0);
    out.insert(out.end(), data.begin(), data.end());
    // The map opens with the same 16 bytes as the file.
    out.insert(out.end(), header.begin(), header.end());
    Add32(out, 0);    // next map
    Add16(out, 0);    // file reference
    Add16(out, 0);    // attributes
    Add16(out, kMapFixed);
    Add16(out, nameListOffset);
    out.insert(out.end(), typeList.begin(), typeList.end());
    out.insert(out.end(), refs.begin(), refs.end());
    out.insert(out.end(), names.begin(), names.end());
    return out;
}

ResourceForkLayout ReadResourceForkLayout(const std::vector<uint8_t>& fork) {
    ResourceForkLayout l{};
    l.dataOffset = Big32(fork, 0);
    l.mapOffset = Big32(fork, 4);
    l.dataLength = Big32(fork, 8);
    l.mapLength = Big32(fork, 12);
    // The two offsets sit at 24 and 26 in the map and are relative to it, so the map's position is
    // added to make them absolute.
    l.typeList = l.mapOffset + Big16(fork, l.mapOffset + 24);
    l.nameList = l.mapOffset + Big16(fork, l.mapOffset + 26);
    return l;
}

}  // namespace tstest
