// Fixtures shared by tests of the core's text functions.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tessera/core.h"

namespace tstest {

// Opens the platform once for the whole test program (the text tables need it).
class OpenPlatform : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(PlatformOpen(), kTSNoError); }
};

// An Indirect holding exactly the given bytes, freed with the fixture.
struct Buffer {
    Indirect h;
    explicit Buffer(const std::string& bytes)
        : h(IndirectInitialize(bytes.data(), uint32_t(bytes.size()))) {}
    Buffer(const uint8_t* bytes, size_t size) : h(IndirectInitialize(bytes, uint32_t(size))) {}
    ~Buffer() { IndirectDeallocate(h); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    std::string Bytes() const { return std::string(*h, IndirectGetSize(h)); }
    std::u16string Units() const {
        std::u16string units(IndirectGetSize(h) / 2, u'\0');
        std::memcpy(units.data(), *h, units.size() * 2);
        return units;
    }
};

// A hash table's entries in order as "KEY<op>VALUE" words, the operator shown as '0' when none.
inline std::string HashDump(Hash* h) {
    std::string out;
    const char* key;
    const char* value;
    for (uint32_t i = 0; HashIndex(h, i, &key, &value); ++i) {
        if (!out.empty()) out += ' ';
        out += key;
        out += value[-1] ? char(value[-1]) : '0';
        out += value;
    }
    return out;
}

}  // namespace tstest
