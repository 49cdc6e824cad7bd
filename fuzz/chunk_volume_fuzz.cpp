// Untrusted bytes as a chunk file, twice: through the format layer over a store in memory
// (load, walk recursively, read every chunk, edit every level, load again), and mounted as an
// in-memory volume through the public calls (list and read everything, edit, list again).
// Beyond not crashing: what an edit wrote reads back, and a file that loaded still loads
// after the edits.
// Input: the chunk file image; its last byte picks which edits run.
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "file/chunk_format.h"
#include "tessera/file.h"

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
        if (offset + count > kMaxEnd || offset + count > kGrowthLimit) return kFTErrPosition;
        if (offset + count > bytes.size()) bytes.resize(offset + count);
        std::memcpy(bytes.data() + offset, buffer, count);
        return kTSNoError;
    }
    TSError GetSize(uint64_t* size) override {
        *size = bytes.size();
        return kTSNoError;
    }
    TSError SetSize(uint64_t size) override {
        if (size > kGrowthLimit) return kTSErrMemory;
        bytes.resize(size);
        return kTSNoError;
    }
    // Keeps one run's memory small; the library's own limit is 4 GiB.
    static constexpr uint64_t kGrowthLimit = 64u << 20;
};

struct Tables {
    explicit Tables(ChunkStore& store) : dir(store, header, directory) {}
    ~Tables() { dir.Unload(); }
    Indirect header = nullptr;
    Indirect directory = nullptr;
    Directory dir;
};

const uint8_t* N(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

// A write that succeeded reads back.
void ExpectData(Directory& d, uint32_t index, uint32_t at, const char* bytes, uint32_t count) {
    char back[16];
    if (d.ReadData(index, at, count, back) != kTSNoError || std::memcmp(back, bytes, count) != 0)
        abort();
}

void ReadEvery(Directory& d) {
    static uint8_t buffer[4096];
    for (uint32_t n = 0, i; d.NthInUse(n, &i); n++) {
        Entry e = d.Get(i);
        for (uint32_t at = 0; at < e.length; at += sizeof buffer) {
            uint32_t count = e.length - at < sizeof buffer ? e.length - at : sizeof buffer;
            if (d.ReadData(i, at, count, buffer) != kTSNoError) break;
        }
        d.ReadData(i, e.length, 1, buffer);  // one past the end: refused
    }
}

void Edit(Directory& d, uint8_t ops) {
    uint32_t index = 0;
    if (ops & 1) {
        if (d.Create(N("fuzz"), 4, kFlagExists | kFlagWritable, 'TEXT', 0, &index) == kTSNoError &&
            d.WriteData(index, 0, 5, "hello") == kTSNoError) {
            ExpectData(d, index, 0, "hello", 5);
        }
    }
    if ((ops & 2) && d.NthInUse(0, &index)) {
        uint32_t length = d.Get(index).length;
        if (d.WriteData(index, length, 3, "abc") == kTSNoError) ExpectData(d, index, length, "abc", 3);
        if (d.SetLength(index, length / 2) == kTSNoError && d.Get(index).length != length / 2)
            abort();
    }
    if ((ops & 4) && d.NthInUse(1, &index)) d.Rename(index, N("renamed"), 7, kFlagExists, 0);
    if ((ops & 8) && d.NthInUse(0, &index)) d.Delete(index);
    if (ops & 16) {
        // Fill the directory so that it doubles.
        for (uint32_t left = d.SlotCount() - d.InUseCount() + 1; left > 0 && left < 64; left--) {
            uint8_t name[64];
            uint32_t length = 0;
            if (d.UniqueName("n", nullptr, name, &length) != kTSNoError) break;
            if (d.Create(name, length, kFlagExists | kFlagWritable, 0, 0, nullptr) != kTSNoError)
                break;
        }
    }
    if (ops & 32) d.Create(N("sub"), 3, kFlagExists | kFlagWritable | kFlagFolder, 0, 2, nullptr);
}

void Walk(Directory& d, uint32_t depth, uint8_t ops) {
    ReadEvery(d);
    for (uint32_t n = 0, i; d.NthInUse(n, &i); n++) {
        if (!(d.Get(i).flags & kFlagFolder)) continue;
        EntryStore inner(d, i);
        Tables nested(inner);
        if (nested.dir.Load(depth + 1) == kTSNoError) Walk(nested.dir, depth + 1, ops);
    }
    Edit(d, ops);
    ReadEvery(d);
}

FT_PathID Id(const void* p) { return reinterpret_cast<FT_PathID>(p); }

void ReadChunk(FT_Path folder, const char* name) {
    FT_File f = nullptr;
    if (FT_FileOpen(Id(folder), Id(name), 0, &f) != kTSNoError) return;
    static uint8_t buffer[4096];
    uint32_t eof = 0;
    FT_FileGetEOF(f, &eof);
    for (uint32_t at = 0; at < eof; at += sizeof buffer) {
        uint32_t n = eof - at < sizeof buffer ? eof - at : uint32_t(sizeof buffer);
        if (FT_FileRead(f, n, buffer) != kTSNoError) break;
    }
    FT_FileClose(f);
}

void EditVolume(FT_Path folder, uint8_t ops) {
    FT_FileInfo r;
    std::memset(&r, 0, sizeof r);
    std::strcpy(r.name, "fz");
    r.exists = 1;
    r.writable = 1;
    if (ops & 1) FT_FileCreate(Id(folder), &r);
    FT_File f = nullptr;
    if (FT_FileOpen(Id(folder), Id("fz"), 1, &f) == kTSNoError) {
        char back[6];
        if (FT_FileWrite(f, 6, "fuzzed") == kTSNoError &&
            (FT_FileSetMark(f, 0) != kTSNoError || FT_FileRead(f, 6, back) != kTSNoError ||
             std::memcmp(back, "fuzzed", 6) != 0)) {
            abort();
        }
        uint32_t eof = 0;
        if ((ops & 2) && FT_FileSetEOF(f, 2) == kTSNoError &&
            (FT_FileGetEOF(f, &eof) != kTSNoError || eof != 2)) {
            abort();
        }
        FT_FileClose(f);
    }
    FT_FileInfo first;
    if ((ops & 4) && FT_FileIndex(Id(folder), 0, &first, 0) == kTSNoError) {
        FT_FileInfo renamed = first;
        std::strcpy(renamed.name, "moved");
        FT_FileSetFlags(Id(folder), Id(first.name), &renamed);
    }
    if ((ops & 8) && FT_FileIndex(Id(folder), 0, &first, 0) == kTSNoError) {
        FT_FileDelete(Id(folder), Id(first.name));
    }
    char unique[256];
    if (ops & 16) FT_FileUniqueName(Id(folder), "u", nullptr, unique);
}

void WalkVolume(FT_Path folder, uint32_t depth, uint8_t ops) {
    FT_FileInfo info;
    for (uint32_t i = 0; i < 1024 && FT_FileIndex(Id(folder), i, &info, 0) == kTSNoError; i++) {
        if (!info.folder) {
            ReadChunk(folder, info.name);
            continue;
        }
        FT_Path sub = nullptr;
        if (depth < 20 && FT_PathCreate(Id(folder), Id(info.name), &sub) == kTSNoError) {
            WalkVolume(sub, depth + 1, ops);
            FT_PathDispose(sub);
        }
    }
    EditVolume(folder, ops);
}

void Mounted(const uint8_t* data, size_t size, uint8_t ops) {
    static bool open = FT_Open() == kTSNoError;
    if (!open) return;
    Indirect h = IndirectInitialize(data, uint32_t(size));
    if (!h) return;
    FT_Path volume = nullptr;
    if (FT_VirtualPathMount(h, 1, &volume) == kTSNoError) {
        FT_FileInfo info;
        FT_FileGetFlags(Id(volume), 0, &info, 0);
        WalkVolume(volume, 0, ops);
        WalkVolume(volume, 0, 0);
        FT_PathDispose(volume);
    }
    IndirectDeallocate(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    Mounted(data, size, size ? data[size - 1] : 0);
    MemoryStore store;
    store.bytes.assign(data, data + size);
    uint8_t ops = size ? data[size - 1] : 0;
    {
        Tables t(store);
        if (t.dir.Load(0) != kTSNoError) {
            if (size == 0 && Format(store, ops) == kTSNoError && t.dir.Load(0) == kTSNoError) {
                Edit(t.dir, 0xFF);
            }
            return 0;
        }
        Walk(t.dir, 0, ops);
    }
    Tables again(store);
    if (again.dir.Load(0) != kTSNoError) abort();  // it loaded before the edits
    ReadEvery(again.dir);
    return 0;
}
