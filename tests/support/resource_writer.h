// Builds classic resource forks for fixtures: the 256-byte header block, the data area and a
// map with type list, reference lists and name list, all big-endian.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tstest {

struct ResourceFixture {
    uint32_t type;
    int16_t id;
    std::vector<uint8_t> data;
    bool named = false;
    std::string name;  // at most 255 bytes
};

// Types appear in the map in the order of their first resource; references in the order given.
std::vector<uint8_t> WriteResourceFork(const std::vector<ResourceFixture>& resources);

// Offsets into a fork that WriteResourceFork made, for tests that damage it.
struct ResourceForkLayout {
    uint32_t dataOffset, mapOffset, dataLength, mapLength;
    uint32_t typeList;  // absolute offset of the type list's count
    uint32_t nameList;  // absolute offset of the name list
};
ResourceForkLayout ReadResourceForkLayout(const std::vector<uint8_t>& fork);

void PutBig16(std::vector<uint8_t>& bytes, size_t at, uint16_t value);
void PutBig32(std::vector<uint8_t>& bytes, size_t at, uint32_t value);

}  // namespace tstest
