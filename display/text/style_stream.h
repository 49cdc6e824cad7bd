// The flattened form of UTF-16 text with style runs (the style-run stream) and the
// TextEdit style table, as the styled-text conversions read and write them. Every field
// is in host byte order and 32-bit fields lie on 2-byte boundaries (no padding):
//
//   header (24 bytes): u16 version 0; u32 text length in UTF-16 units; u32 0; u32 0;
//     u32 run count; u32 offset of the first run (24); u16 0
//   run: u32 length in units; u32 style block size; style block
//   style block: u16 0; u32 attribute count; u32 0; u32 0; then attributes
//     {u32 tag; u32 value size; value bytes}
//
//   style table: i16 count; count entries of 20 bytes {i32 start; i16 line height;
//     i16 ascent; i16 font; u8 face; u8 0; i16 size; u16 red, green, blue}
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace stylestream {

constexpr size_t kHeaderSize = 24;
constexpr size_t kRunHeaderSize = 8;
constexpr size_t kBlockHeaderSize = 14;
constexpr size_t kAttributeHeaderSize = 8;
constexpr size_t kEntrySize = 20;
constexpr size_t kMaxEntries = 1600;
constexpr size_t kMaxTextBytes = 32000;
constexpr size_t kNameMax = 256;

// Attribute tags.
constexpr uint32_t kTagBold = 256, kTagItalic = 257, kTagUnderline = 258, kTagCondense = 259,
                   kTagExtend = 260, kTagFont = 261, kTagSize = 262, kTagColor = 263;
// The face bit of each face tag, in tag order from kTagBold.
constexpr uint8_t kFaceBits[5] = {0x01, 0x02, 0x04, 0x20, 0x40};

template <typename T>
T Get(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void Put(std::string* out, T v) {
    out->append(reinterpret_cast<const char*>(&v), sizeof v);
}

template <typename T>
void PutAt(std::string* out, size_t at, T v) {
    std::memcpy(&(*out)[at], &v, sizeof v);
}

struct Attribute {
    uint32_t tag = 0;
    const uint8_t* value = nullptr;
    uint32_t size = 0;
};

struct Run {
    uint32_t length = 0;  // UTF-16 units
    std::vector<Attribute> attributes;
};

// Reads a stream of size bytes; false for one whose header, runs, blocks or attributes
// do not fit in it, or whose run count is not that of its runs.
bool Read(const uint8_t* stream, size_t size, std::vector<Run>* runs);

// A header for no runs yet.
std::string NewStream();
// Appends a run (its block from attributes written in order) and counts it in the header.
void AppendRun(std::string* stream, uint32_t length, const std::vector<Attribute>& attributes);

// One style table entry.
struct Entry {
    int32_t start = 0;
    int16_t height = 0, ascent = 0, font = 0;
    uint8_t face = 0;
    int16_t size = 0;
    uint16_t red = 0, green = 0, blue = 0;
};

void PutEntry(std::string* table, const Entry& e);
Entry GetEntry(const uint8_t* p);

}  // namespace stylestream
