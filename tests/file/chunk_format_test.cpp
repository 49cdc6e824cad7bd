// The chunk file format over a byte store in memory: exact layout, directory growth, the
// space policy, names, and refusal of crafted headers and directories.
#include "file/chunk_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace ftchunk;

class MemoryStore : public ChunkStore {
public:
    std::vector<uint8_t> bytes;
    TSError Read(uint64_t offset, void* buffer, uint32_t count) override {
        if (offset + count > bytes.size()) return kFTErrPosition;
        std::memcpy(buffer, bytes.data() + offset, count);
        return kTSNoError;
    }
    TSError Write(uint64_t offset, const void* buffer, uint32_t count) override {
        if (offset + count > bytes.size()) bytes.resize(offset + count);
        std::memcpy(bytes.data() + offset, buffer, count);
        return kTSNoError;
    }
    TSError GetSize(uint64_t* size) override {
        *size = bytes.size();
        return kTSNoError;
    }
    TSError SetSize(uint64_t size) override {
        bytes.resize(size);
        return kTSNoError;
    }
};

// A store that only has a size, for the limits near 4 GiB.
class SizeOnlyStore : public ChunkStore {
public:
    explicit SizeOnlyStore(uint64_t size) : size_(size) {}
    TSError Read(uint64_t, void*, uint32_t) override { return kTSNoError; }
    TSError Write(uint64_t, const void*, uint32_t) override { return kTSNoError; }
    TSError GetSize(uint64_t* size) override {
        *size = size_;
        return kTSNoError;
    }
    TSError SetSize(uint64_t size) override {
        size_ = size;
        return kTSNoError;
    }
    uint64_t size_;
};

// A directory over its own buffers.
struct Loaded {
    explicit Loaded(ChunkStore& store) : dir(store, header, directory) {}
    ~Loaded() { dir.Unload(); }
    Indirect header = nullptr;
    Indirect directory = nullptr;
    Directory dir;
};

const uint8_t* N(const char* s) { return reinterpret_cast<const uint8_t*>(s); }
uint32_t L(const char* s) { return uint32_t(std::strlen(s)); }

uint32_t Word(const std::vector<uint8_t>& b, size_t at) { return GetBE32(b.data() + at); }

TSError CreateFile(Directory& d, const std::string& name, uint32_t* index = nullptr) {
    return d.Create(N(name.c_str()), L(name.c_str()), kFlagExists | kFlagWritable,
                    TS_FOURCC('T', 'E', 'X', 'T'), 0, index);
}

std::string ReadAll(Directory& d, uint32_t index) {
    std::string s(d.Get(index).length, '\0');
    EXPECT_EQ(d.ReadData(index, 0, uint32_t(s.size()), s.data()), kTSNoError);
    return s;
}

TEST(ChunkFormat, FormatSizesAndHeaderBytes) {
    struct Case {
        uint32_t asked, slots;
    } cases[] = {{0, 10}, {1001, 10}, {1, 1}, {1000, 1000}, {UINT32_MAX, 10}};
    for (const Case& c : cases) {
        MemoryStore s;
        ASSERT_EQ(Format(s, c.asked), kTSNoError);
        ASSERT_EQ(s.bytes.size(), 20u + 80u * c.slots) << c.asked;
        EXPECT_EQ(std::memcmp(s.bytes.data(), "CHNK", 4), 0);
        EXPECT_EQ(Word(s.bytes, 4), 20u);
        EXPECT_EQ(Word(s.bytes, 8), 20u);
        EXPECT_EQ(Word(s.bytes, 12), 80u);
        EXPECT_EQ(Word(s.bytes, 16), c.slots);
        for (size_t i = 20; i < s.bytes.size(); i++) ASSERT_EQ(s.bytes[i], 0) << i;
        EXPECT_EQ(Format(s, 10), kFTErrNotChunkFile);  // only an empty stream is formatted
    }
}

TEST(ChunkFormat, SlotLayoutIsBigEndian) {
    MemoryStore s;
    ASSERT_EQ(Format(s, 2), kTSNoError);
    Loaded l(s);
    ASSERT_EQ(l.dir.Load(0), kTSNoError);
    uint32_t i = 0;
    ASSERT_EQ(l.dir.Create(N("map"), 3, kFlagExists | kFlagInvisible | 0xF0,
                           TS_FOURCC('D', 'A', 'T', 'A'), 0, &i),
              kTSNoError);
    ASSERT_EQ(l.dir.WriteData(i, 0, 5, "hello"), kTSNoError);
    const size_t slot = 20;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&s.bytes[slot])), "map");
    EXPECT_EQ(Word(s.bytes, slot + 64), kFlagExists | kFlagInvisible);  // unknown bits dropped
    EXPECT_EQ(Word(s.bytes, slot + 68), 180u);  // its region starts at the old end of file
    EXPECT_EQ(Word(s.bytes, slot + 72), 5u);
    EXPECT_EQ(Word(s.bytes, slot + 76), uint32_t(TS_FOURCC('D', 'A', 'T', 'A')));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&s.bytes[180]), 5), "hello");
}

// Ten chunks fill a 10-slot file; the 11th doubles the directory. Without data the directory
// is the last region and grows in place; with a chunk's data after it, it moves to the end.
TEST(ChunkFormat, EleventhChunkDoublesTheDirectory) {
    for (bool moved : {false, true}) {
        MemoryStore s;
        ASSERT_EQ(Format(s, 10), kTSNoError);
        {
            Loaded l(s);
            ASSERT_EQ(l.dir.Load(0), kTSNoError);
            for (int i = 0; i < 10; i++) ASSERT_EQ(CreateFile(l.dir, "c" + std::to_string(i)), 0);
            if (moved) ASSERT_EQ(l.dir.WriteData(0, 0, 4, "data"), kTSNoError);
            uint64_t before = s.bytes.size();
            uint32_t index = 0;
            ASSERT_EQ(CreateFile(l.dir, "c10", &index), kTSNoError);
            EXPECT_EQ(index, 10u);
            EXPECT_EQ(l.dir.SlotCount(), 20u);
            EXPECT_EQ(Word(s.bytes, 16), 20u);
            if (moved) {
                EXPECT_EQ(Word(s.bytes, 8), before);  // the old end of file
                EXPECT_EQ(s.bytes.size(), before + 1600);
                for (size_t i = 20; i < 820; i++) ASSERT_EQ(s.bytes[i], 0) << "old directory wiped";
            } else {
                EXPECT_EQ(Word(s.bytes, 8), 20u);
                EXPECT_EQ(s.bytes.size(), 20u + 1600);
            }
        }
        Loaded again(s);
        ASSERT_EQ(again.dir.Load(0), kTSNoError);
        EXPECT_EQ(again.dir.InUseCount(), 11u);
        for (int i = 0; i <= 10; i++) {
            std::string name = "c" + std::to_string(i);
            EXPECT_TRUE(again.dir.Lookup(N(name.c_str()), L(name.c_str()), nullptr)) << name;
        }
        if (moved) EXPECT_EQ(ReadAll(again.dir, 0), "data");
    }
}

TEST(ChunkFormat, SpacePolicy) {
    MemoryStore s;
    ASSERT_EQ(Format(s, 4), kTSNoError);
    Loaded l(s);
    ASSERT_EQ(l.dir.Load(0), kTSNoError);
    uint32_t a, b;
    ASSERT_EQ(CreateFile(l.dir, "a", &a), 0);
    ASSERT_EQ(CreateFile(l.dir, "b", &b), 0);
    ASSERT_EQ(l.dir.WriteData(a, 0, 3, "AAA"), kTSNoError);
    ASSERT_EQ(l.dir.WriteData(b, 0, 2, "BB"), kTSNoError);
    uint32_t aAt = l.dir.Get(a).offset, bAt = l.dir.Get(b).offset;
    EXPECT_EQ(bAt, aAt + 3);
    // The last region grows in place.
    ASSERT_EQ(l.dir.WriteData(b, 2, 2, "bb"), kTSNoError);
    EXPECT_EQ(l.dir.Get(b).offset, bAt);
    uint64_t size = s.bytes.size();
    // A region with another after it moves to the end to grow: the file grows by the whole
    // new length, the old bytes come along and the rest is zero.
    ASSERT_EQ(l.dir.SetLength(a, 6), kTSNoError);
    EXPECT_EQ(l.dir.Get(a).offset, size);
    EXPECT_EQ(s.bytes.size(), size + 6);
    EXPECT_EQ(ReadAll(l.dir, a), std::string("AAA\0\0\0", 6));
    EXPECT_EQ(ReadAll(l.dir, b), "BBbb");
    // Shrinking in the middle leaves the file as it is.
    size = s.bytes.size();
    ASSERT_EQ(l.dir.SetLength(b, 1), kTSNoError);
    EXPECT_EQ(s.bytes.size(), size);
    // Deleting a region that is not last keeps the length; deleting the last shortens.
    ASSERT_EQ(l.dir.Delete(b), kTSNoError);
    EXPECT_EQ(s.bytes.size(), size);
    ASSERT_EQ(l.dir.Delete(a), kTSNoError);
    EXPECT_EQ(s.bytes.size(), size - 6);
    // Shrinking to nothing gives offset 0.
    uint32_t c;
    ASSERT_EQ(CreateFile(l.dir, "c", &c), 0);
    ASSERT_EQ(l.dir.WriteData(c, 0, 1, "x"), kTSNoError);
    ASSERT_EQ(l.dir.SetLength(c, 0), kTSNoError);
    EXPECT_EQ(l.dir.Get(c).offset, 0u);
}

TEST(ChunkFormat, LimitsNearFourGiB) {
    uint32_t at = 0;
    SizeOnlyStore nearEnd(kMaxEnd - 10);
    EXPECT_EQ(Resize(nearEnd, 100, 10, 20, &at), kFTErrPosition);  // would move past 4 GiB
    EXPECT_EQ(nearEnd.size_, kMaxEnd - 10);
    EXPECT_EQ(Resize(nearEnd, uint32_t(kMaxEnd - 20), 10, 21, &at), kFTErrPosition);  // in place
    EXPECT_EQ(Resize(nearEnd, uint32_t(kMaxEnd - 20), 10, 20, &at), kTSNoError);
    EXPECT_EQ(nearEnd.size_, kMaxEnd);
    EXPECT_EQ(Resize(nearEnd, 0, 10, 20, &at), kFTErrNotChunkFile);  // data at offset 0
    EXPECT_EQ(Resize(nearEnd, uint32_t(kMaxEnd - 5), 10, 0, &at),
              kFTErrNotChunkFile);  // past the end

    MemoryStore s;
    ASSERT_EQ(Format(s, 1), kTSNoError);
    Loaded l(s);
    ASSERT_EQ(l.dir.Load(0), kTSNoError);
    uint32_t i;
    ASSERT_EQ(CreateFile(l.dir, "x", &i), 0);
    EXPECT_EQ(l.dir.WriteData(i, UINT32_MAX - 1, 2, "ab"), kFTErrPosition);
    EXPECT_EQ(l.dir.Get(i).length, 0u);
}

TEST(ChunkFormat, NamesAreCutTo63BytesBeforeTheyAreChecked) {
    MemoryStore s;
    ASSERT_EQ(Format(s, 0), kTSNoError);
    Loaded l(s);
    ASSERT_EQ(l.dir.Load(0), kTSNoError);
    std::string seventy(70, 'n');
    seventy[69] = 'A';
    ASSERT_EQ(CreateFile(l.dir, seventy), kTSNoError);
    EXPECT_EQ(l.dir.Get(0).nameLength, 63u);
    EXPECT_TRUE(l.dir.Lookup(N(seventy.c_str()), 63, nullptr));
    EXPECT_FALSE(l.dir.Lookup(N(seventy.c_str()), 70, nullptr));  // a longer name is not found
    std::string other = seventy;
    other[69] = 'B';  // differs only after the cut
    EXPECT_EQ(CreateFile(l.dir, other), kFTErrExists);
    EXPECT_EQ(l.dir.InUseCount(), 1u);

    EXPECT_EQ(l.dir.Create(N(""), 0, kFlagExists, 0, 0, nullptr), kFTErrBadName);
    EXPECT_EQ(l.dir.Create(N("a\0b"), 3, kFlagExists, 0, 0, nullptr), kFTErrBadName);

    // Renaming: to its own name changes flags and type only; onto another name is refused,
    // also when the names meet only after the cut.
    uint32_t t;
    ASSERT_EQ(CreateFile(l.dir, "t", &t), kTSNoError);
    ASSERT_EQ(l.dir.WriteData(t, 0, 2, "hi"), kTSNoError);
    ASSERT_EQ(l.dir.Rename(t, N("t"), 1, kFlagExists | kFlagFolder, TS_FOURCC('B', 'I', 'N', 'A')),
              kTSNoError);
    Entry e = l.dir.Get(t);
    EXPECT_EQ(e.flags, kFlagExists);  // the folder bit is not the caller's to change
    EXPECT_EQ(e.type, uint32_t(TS_FOURCC('B', 'I', 'N', 'A')));
    EXPECT_EQ(ReadAll(l.dir, t), "hi");
    EXPECT_EQ(l.dir.Rename(t, N(other.c_str()), 70, kFlagExists, 0), kFTErrExists);
    EXPECT_EQ(l.dir.Rename(t, N(""), 0, kFlagExists, 0), kFTErrBadName);
    ASSERT_EQ(l.dir.Rename(t, N("u"), 1, kFlagExists, 0), kTSNoError);
    Loaded again(s);
    ASSERT_EQ(again.dir.Load(0), kTSNoError);
    EXPECT_TRUE(again.dir.Lookup(N("u"), 1, nullptr));
    EXPECT_FALSE(again.dir.Lookup(N("t"), 1, nullptr));
}

// The only test here that takes unique names, so the shared counter starts at 0.
TEST(ChunkFormat, UniqueNames) {
    MemoryStore s;
    ASSERT_EQ(Format(s, 0), kTSNoError);
    Loaded l(s);
    ASSERT_EQ(l.dir.Load(0), kTSNoError);
    uint8_t out[256];
    uint32_t n = 0;
    ASSERT_EQ(l.dir.UniqueName("a", ".b", out, &n), kTSNoError);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "a1000.b");  // low digit first
    // A taken name is skipped: the counter now stands at 1, so 2 and 3 come next.
    ASSERT_EQ(CreateFile(l.dir, "a2000.b"), kTSNoError);
    ASSERT_EQ(l.dir.UniqueName("a", ".b", out, &n), kTSNoError);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "a3000.b");
    ASSERT_EQ(l.dir.UniqueName(nullptr, nullptr, out, &n), kTSNoError);
    EXPECT_EQ(n, 4u);

    std::string p200(200, 'p'), s51(51, 's');
    EXPECT_EQ(l.dir.UniqueName(p200.c_str(), s51.c_str(), out, &n), kFTErrBadName);
    for (const char* bad : {"a/", "a:", "a\\", "a%"}) {
        EXPECT_EQ(l.dir.UniqueName(bad, nullptr, out, &n), kFTErrBadName) << bad;
        EXPECT_EQ(l.dir.UniqueName(nullptr, bad, out, &n), kFTErrBadName) << bad;
    }
    // A prefix longer than a stored name: every try cuts to the same 63 bytes, so once that
    // name is taken the loop ends after its 65536 tries.
    std::string p70(70, 'q');
    ASSERT_EQ(l.dir.UniqueName(p70.c_str(), nullptr, out, &n), kTSNoError);
    EXPECT_EQ(n, 63u);
    ASSERT_EQ(l.dir.Create(out, n, kFlagExists, 0, 0, nullptr), kTSNoError);
    EXPECT_EQ(l.dir.UniqueName(p70.c_str(), nullptr, out, &n), kFTErrExists);
    EXPECT_EQ(n, 0u);
}

TEST(ChunkFormat, FoldersNestAndReloadWhole) {
    MemoryStore s;
    ASSERT_EQ(Format(s, 0), kTSNoError);
    {
        Loaded l(s);
        ASSERT_EQ(l.dir.Load(0), kTSNoError);
        uint32_t f;
        ASSERT_EQ(l.dir.Create(N("dir"), 3, kFlagExists | kFlagWritable | kFlagFolder, 0, 3, &f),
                  kTSNoError);
        EXPECT_EQ(l.dir.Get(f).length, 20u + 3 * 80);
        EntryStore inner(l.dir, f);
        Loaded nested(inner);
        ASSERT_EQ(nested.dir.Load(1), kTSNoError);
        EXPECT_EQ(nested.dir.SlotCount(), 3u);
        // Growing the nested file moves its region in the outer one.
        for (int i = 0; i < 4; i++) ASSERT_EQ(CreateFile(nested.dir, "n" + std::to_string(i)), 0);
        ASSERT_EQ(nested.dir.WriteData(3, 0, 3, "abc"), kTSNoError);
        // A folder without the writable bit is formatted first and takes its flags last.
        uint32_t ro;
        ASSERT_EQ(l.dir.Create(N("ro"), 2, kFlagExists | kFlagFolder, 0, 0, &ro), kTSNoError);
        EXPECT_EQ(l.dir.Get(ro).flags, kFlagExists | kFlagFolder);
        EntryStore roStore(l.dir, ro);
        Loaded roNested(roStore);
        EXPECT_EQ(roNested.dir.Load(1), kTSNoError);
    }
    Loaded l(s);
    ASSERT_EQ(l.dir.Load(0), kTSNoError);
    uint32_t f;
    ASSERT_TRUE(l.dir.Lookup(N("dir"), 3, &f));
    EntryStore inner(l.dir, f);
    Loaded nested(inner);
    ASSERT_EQ(nested.dir.Load(1), kTSNoError);
    EXPECT_EQ(nested.dir.InUseCount(), 4u);
    EXPECT_EQ(nested.dir.SlotCount(), 6u);
    EXPECT_EQ(ReadAll(nested.dir, 3), "abc");
}

TEST(ChunkFormat, AccessChecksTheLiveStream) {
    MemoryStore s;
    ASSERT_EQ(Format(s, 1), kTSNoError);
    Loaded l(s);
    ASSERT_EQ(l.dir.Load(0), kTSNoError);
    uint32_t i;
    ASSERT_EQ(CreateFile(l.dir, "x", &i), 0);
    ASSERT_EQ(l.dir.WriteData(i, 0, 8, "12345678"), kTSNoError);
    char b[8];
    EXPECT_EQ(l.dir.ReadData(i, 4, 5, b), kFTErrPosition);
    EXPECT_EQ(l.dir.ReadData(i, 8, 0, b), kTSNoError);
    s.bytes.resize(s.bytes.size() - 1);  // shortened behind the directory's back
    EXPECT_EQ(l.dir.ReadData(i, 0, 1, b), kFTErrNotChunkFile);
    EXPECT_EQ(l.dir.WriteData(i, 0, 1, b), kFTErrNotChunkFile);
    EXPECT_EQ(l.dir.SetLength(i, 1), kFTErrNotChunkFile);
    EXPECT_EQ(l.dir.Delete(i), kFTErrNotChunkFile);
}

// Bytes of a chunk file with one slot per entry given.
struct Slot {
    std::string name;
    uint32_t flags, offset, length;
};
std::vector<uint8_t> Image(uint32_t headerSize, uint32_t directory, uint32_t entrySize,
                           uint32_t count, const std::vector<Slot>& slots, size_t total) {
    std::vector<uint8_t> b(total);
    std::memcpy(b.data(), "CHNK", 4);
    PutBE32(&b[4], headerSize);
    PutBE32(&b[8], directory);
    PutBE32(&b[12], entrySize);
    PutBE32(&b[16], count);
    for (size_t i = 0; i < slots.size(); i++) {
        size_t at = directory + i * entrySize;
        std::memcpy(&b[at], slots[i].name.data(), slots[i].name.size());
        PutBE32(&b[at + 64], slots[i].flags);
        PutBE32(&b[at + 68], slots[i].offset);
        PutBE32(&b[at + 72], slots[i].length);
    }
    return b;
}

TEST(ChunkFormat, CraftedHeadersAreRefused) {
    const uint32_t E = kFlagExists;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"shorter than a header", std::vector<uint8_t>{'C', 'H', 'N', 'K', 0, 0, 0, 20}},
        {"bad magic",
         [] {
             auto b = Image(20, 20, 80, 1, {}, 100);
             b[0] = 'X';
             return b;
         }()},
        {"header below 20", Image(19, 20, 80, 1, {}, 100)},
        {"entries below 80", Image(20, 20, 79, 1, {}, 99)},
        {"no entries", Image(20, 20, 80, 0, {}, 100)},
        {"size x count overflows 32 bits", Image(20, 20, 0x10000, 0x10000, {}, 200)},
        {"size x count wraps to little", Image(20, 20, 0x80000000u, 2, {}, 200)},
        {"unbounded header", Image(0xFFFFFFF0u, 20, 80, 1, {}, 100)},
        {"directory overlaps the header", Image(40, 20, 80, 1, {}, 200)},
        {"directory past the end", Image(20, 20, 80, 2, {}, 179)},
        {"directory offset past the end", Image(20, 0xFFFFFFF0u, 80, 1, {}, 100)},
        {"name without NUL", Image(20, 20, 80, 1, {{std::string(64, 'x'), E, 0, 0}}, 100)},
        {"second name without NUL",
         Image(20, 20, 80, 2, {{"a", E, 0, 0}, {std::string(64, 'y'), E, 0, 0}}, 180)},
        {"data at offset 0", Image(20, 20, 80, 1, {{"a", E, 0, 10}}, 100)},
        {"data inside the header", Image(20, 20, 80, 1, {{"a", E, 10, 10}}, 100)},
        {"data past the end", Image(20, 20, 80, 1, {{"a", E, 90, 11}}, 100)},
        {"offset + length wraps", Image(20, 20, 80, 1, {{"a", E, 0xFFFFFFF0u, 0x20}}, 100)},
        {"no data but an offset", Image(20, 20, 80, 1, {{"a", E, 50, 0}}, 100)},
        // Each chunk is a stream of its own: shared bytes would let writes to one change the
        // other, and folders sharing one nested file multiply a walk level by level.
        {"two chunks share bytes",
         Image(20, 20, 80, 2, {{"a", E, 180, 10}, {"b", E, 189, 10}}, 200)},
        {"one chunk inside another",
         Image(20, 20, 80, 2, {{"a", E, 180, 20}, {"b", E, 185, 5}}, 200)},
        {"two folders on one nested file",
         Image(20, 20, 80, 2,
               {{"a", E | kFlagFolder, 180, 100}, {"b", E | kFlagFolder, 180, 100}}, 280)},
        {"chunk over the directory", Image(20, 20, 80, 1, {{"a", E, 90, 20}}, 110)},
    };
    for (const Case& c : cases) {
        MemoryStore s;
        s.bytes = c.bytes;
        Loaded l(s);
        EXPECT_EQ(l.dir.Load(0), kFTErrNotChunkFile) << c.what;
        EXPECT_FALSE(l.dir.Loaded()) << c.what;
    }
    // The same shapes that are sound load.
    MemoryStore ok;
    ok.bytes = Image(24, 30, 96, 2, {{"a", E, 24, 6}, {"b", E, 0, 0}}, 30 + 2 * 96);
    Loaded l(ok);
    EXPECT_EQ(l.dir.Load(0), kTSNoError);
    EXPECT_EQ(l.dir.InUseCount(), 2u);
    EXPECT_EQ(IndirectGetSize(l.header), 24u);
    // Regions that touch without sharing a byte, before and after the directory.
    MemoryStore touching;
    touching.bytes = Image(20, 40, 80, 2, {{"a", E, 20, 20}, {"b", E, 200, 7}}, 207);
    Loaded t(touching);
    EXPECT_EQ(t.dir.Load(0), kTSNoError);
}

// Counts the levels of nested chunk files below a directory, loading each folder's data as
// a chunk file one level deeper; the first refusal ends the walk.
TSError NestedDepth(Directory& d, uint32_t depth, uint32_t* deepest) {
    *deepest = depth;
    for (uint32_t n = 0, i; d.NthInUse(n, &i); n++) {
        if (!(d.Get(i).flags & kFlagFolder)) continue;
        EntryStore inner(d, i);
        Loaded nested(inner);
        TSError e = nested.dir.Load(depth + 1);
        if (e == kTSNoError) e = NestedDepth(nested.dir, depth + 1, deepest);
        if (e != kTSNoError) return e;
    }
    return kTSNoError;
}

// Each level is a chunk file whose only folder covers the rest of the image from 100 bytes
// on, which is again a chunk file: a file that nests as deep as its size allows.
std::vector<uint8_t> SelfNesting(uint32_t levels) {
    uint32_t total = levels * 100;
    std::vector<uint8_t> b(total);
    for (uint32_t level = 0; level < levels; level++) {
        uint8_t* at = &b[level * 100];
        std::memcpy(at, "CHNK", 4);
        PutBE32(at + 4, 20);
        PutBE32(at + 8, 20);
        PutBE32(at + 12, 80);
        PutBE32(at + 16, 1);
        if (level + 1 == levels) continue;
        at[20] = 'f';
        PutBE32(at + 20 + 64, kFlagExists | kFlagFolder);
        PutBE32(at + 20 + 68, 100);
        PutBE32(at + 20 + 72, total - level * 100 - 100);
    }
    return b;
}

TEST(ChunkFormat, NestingIsBounded) {
    for (uint32_t levels : {kMaxDepth + 1, kMaxDepth + 2, 200u}) {
        MemoryStore s;
        s.bytes = SelfNesting(levels);
        Loaded l(s);
        ASSERT_EQ(l.dir.Load(0), kTSNoError);
        uint32_t deepest = 0;
        TSError e = NestedDepth(l.dir, 0, &deepest);
        if (levels == kMaxDepth + 1) {
            EXPECT_EQ(e, kTSNoError);
            EXPECT_EQ(deepest, kMaxDepth);
        } else {
            EXPECT_EQ(e, kFTErrNotChunkFile) << levels;
            EXPECT_EQ(deepest, kMaxDepth) << levels;
        }
    }
}

TEST(ChunkFormat, ChunkFileTest) {
    MemoryStore s;
    ASSERT_EQ(Format(s, 7), kTSNoError);
    uint32_t count = 99;
    EXPECT_TRUE(BytesAreChunky(s.bytes.data(), s.bytes.size(), &count));
    EXPECT_EQ(count, 7u);
    EXPECT_FALSE(BytesAreChunky(s.bytes.data(), s.bytes.size() - 1, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(BytesAreChunky(nullptr, 0, &count));
}

}  // namespace
