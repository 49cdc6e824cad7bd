// The chunk file format: a big-endian header, a directory of fixed-size slots, and one
// contiguous data region per chunk. The code here works over an abstract byte store so that
// one implementation serves real files, memory buffers and chunks nested in chunks.
#pragma once
#include <cstdint>

#include "tessera/file.h"

namespace ftchunk {

// Layout. Every number is an unsigned 32-bit big-endian word.
constexpr uint32_t kHeaderSize = 20;  // magic, header size, directory offset, entry size, count
constexpr uint32_t kEntrySize = 80;   // name[64], flags, offset, length, type
constexpr uint32_t kNameField = 64;
constexpr uint32_t kNameMax = 63;
constexpr uint32_t kDefaultCount = 10;
constexpr uint32_t kMaxFormatCount = 1000;
constexpr uint32_t kMaxDepth = 16;         // nested chunk files below the outermost one
constexpr uint64_t kMaxEnd = 0xFFFFFFFFu;  // ends of files are 32-bit
constexpr uint32_t kScratchMax = 32768;
constexpr uint32_t kUniqueTries = 65536;

enum : uint32_t {
    kHeaderMagic = 0,
    kHeaderSizeField = 4,
    kHeaderDirectory = 8,
    kHeaderEntrySize = 12,
    kHeaderCount = 16,
};
enum : uint32_t { kEntryFlags = 64, kEntryOffset = 68, kEntryLength = 72, kEntryType = 76 };
constexpr uint32_t kFlagExists = 1u << 0;
constexpr uint32_t kFlagWritable = 1u << 1;
constexpr uint32_t kFlagFolder = 1u << 2;
constexpr uint32_t kFlagInvisible = 1u << 3;

inline uint32_t GetBE32(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}
inline void PutBE32(void* p, uint32_t v) {
    auto* b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v >> 24);
    b[1] = uint8_t(v >> 16);
    b[2] = uint8_t(v >> 8);
    b[3] = uint8_t(v);
}

// The stream a chunk file lives in. Offsets and sizes are 64-bit so that callers never wrap;
// a store refuses anything past 4 GiB.
class ChunkStore {
public:
    virtual ~ChunkStore() = default;
    virtual TSError Read(uint64_t offset, void* buffer, uint32_t count) = 0;
    virtual TSError Write(uint64_t offset, const void* buffer, uint32_t count) = 0;
    virtual TSError GetSize(uint64_t* size) = 0;
    virtual TSError SetSize(uint64_t size) = 0;
};

// The fixed part of a header, as numbers.
struct HeaderInfo {
    uint32_t headerSize;
    uint32_t directoryOffset;
    uint32_t entrySize;
    uint32_t entryCount;
};

// Checks the first 20 bytes of a stream of the given size: the magic, a header of at least 20
// bytes that ends before the directory, entries of at least 80 bytes, at least one entry, and
// a directory that fits in the stream (64-bit sums). -7206 otherwise.
TSError CheckHeader(const uint8_t* bytes, uint64_t streamSize, HeaderInfo* out);
// The same test on a store (its first 20 bytes).
TSError ReadHeader(ChunkStore& store, HeaderInfo* out);
// The chunk-file test on bytes in memory; count, when given, receives the slots (0 when not).
bool BytesAreChunky(const uint8_t* bytes, uint64_t size, uint32_t* count);

// Writes an empty chunk file into an empty store: 1 to 1000 slots as asked, else 10.
TSError Format(ChunkStore& store, uint32_t count);
// The slots Format makes for a requested count.
uint32_t FormatCount(uint32_t count);

// The space policy for a region of a store: a region that ends the store grows or shrinks in
// place, one elsewhere shrinks in place or moves to the end to grow. newOffset is 0 when the
// new length is 0.
TSError Resize(ChunkStore& store, uint32_t offset, uint32_t oldLength, uint32_t newLength,
               uint32_t* newOffset);

// A decoded slot.
struct Entry {
    char name[kNameField];  // NUL-terminated
    uint32_t nameLength;
    uint32_t flags;
    uint32_t offset;
    uint32_t length;
    uint32_t type;
};

// The header and directory of a loaded chunk file, held in two buffers that belong to the
// caller (an open file object keeps them). Each change is made in the buffers and written
// through to the store at once. Names here are plain bytes with a length.
class Directory {
public:
    Directory(ChunkStore& store, Indirect& header, Indirect& directory)
        : store_(store), header_(header), directory_(directory) {}

    // Reads and checks header and directory; depth counts the chunk files around this one
    // (more than kMaxDepth: -7206). Every slot's name must end within its 64 bytes, and every
    // chunk in use must have its data after the header and inside the stream, or offset 0
    // and length 0 without data; no two regions, the directory's included, share a byte.
    TSError Load(uint32_t depth);
    void Unload();
    bool Loaded() const { return header_ && directory_; }

    uint32_t SlotCount() const;
    uint32_t InUseCount() const;
    // The first slot with that name (an empty name finds the first free slot).
    bool Lookup(const uint8_t* name, uint32_t length, uint32_t* index) const;
    // The slot of the n-th chunk in use, in directory order.
    bool NthInUse(uint32_t n, uint32_t* index) const;
    Entry Get(uint32_t index) const;
    // The first 80 bytes of a slot, big-endian as stored.
    void Raw(uint32_t index, uint8_t out[kEntrySize]) const;

    // A new chunk, named by at most the first 63 bytes of name; the directory doubles when
    // full. A folder is formatted with folderCount slots (1 to 1000, else 10) and must be
    // writable (-7209 after its slot is written).
    TSError Create(const uint8_t* name, uint32_t length, uint32_t flags, uint32_t type,
                   uint32_t folderCount, uint32_t* index);
    // Clears the slot and gives its region back by the space policy.
    TSError Delete(uint32_t index);
    // A new name (cut to 63 bytes) and the exists, writable and invisible flags and the type;
    // the folder bit and the data stay.
    TSError Rename(uint32_t index, const uint8_t* name, uint32_t length, uint32_t flags,
                   uint32_t type);
    // prefix + four hex digits + suffix, cut to 63 bytes, that no chunk has.
    TSError UniqueName(const char* prefix, const char* suffix, uint8_t* out, uint32_t* outLength);

    // A chunk's data. Every access checks the region against the header and the stream.
    TSError Region(uint32_t index, uint32_t* offset, uint32_t* length);
    TSError ReadData(uint32_t index, uint32_t position, uint32_t count, void* buffer);
    TSError WriteData(uint32_t index, uint32_t position, uint32_t count, const void* buffer);
    TSError SetLength(uint32_t index, uint32_t length);

    ChunkStore& Store() { return store_; }

private:
    uint8_t* Header() const { return reinterpret_cast<uint8_t*>(*header_); }
    uint8_t* Slot(uint32_t index) const;
    uint32_t EntrySize() const;
    TSError WriteHeader();
    TSError WriteSlot(uint32_t index);
    TSError Grow(uint32_t* slot);
    TSError CheckSlots(uint64_t streamSize) const;

    ChunkStore& store_;
    Indirect& header_;
    Indirect& directory_;
};

// One chunk of a loaded directory, as a store of its own (for nested chunk files).
class EntryStore : public ChunkStore {
public:
    EntryStore(Directory& directory, uint32_t index) : dir_(directory), index_(index) {}
    TSError Read(uint64_t offset, void* buffer, uint32_t count) override;
    TSError Write(uint64_t offset, const void* buffer, uint32_t count) override;
    TSError GetSize(uint64_t* size) override;
    TSError SetSize(uint64_t size) override;

private:
    Directory& dir_;
    uint32_t index_;
};

// A name for a new chunk: not empty, no NUL (-7201 otherwise); length receives the stored
// length, at most 63.
TSError CutName(const uint8_t* name, uint32_t length, uint32_t* cut);

}  // namespace ftchunk
