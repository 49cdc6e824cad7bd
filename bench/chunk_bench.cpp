// Reading the chunks of a chunk file in a real file, each opened by name and read in 64 KiB
// pieces, against pread of the same regions. ratio is our time over the reference's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "file/chunk_format.h"
#include "support/paired.h"
#include "platform/sys_volume.h"
#include "tessera/file.h"

namespace {


// One pass reads 64 chunks of 256 KiB, 16 MiB in all, as 256 pieces. kPiece must divide
// kChunkSize, because the read loops ask for whole pieces.
constexpr int kChunks = 64;
constexpr uint32_t kChunkSize = 256 * 1024;
constexpr uint32_t kPiece = 64 * 1024;

// Where a chunk's data lies, in bytes from the start of the chunk file.
struct Region {
    uint32_t offset, length;
};

// Builds the chunk file through the library, then reads its directory with plain system calls so
// that the reference can reach the same data. A failed step aborts, so no benchmark times a
// half-built file.
struct Scratch {
    std::string root, file;
    FT_Path chunkFile = nullptr;  // registered: keeps the chunk file loaded
    std::vector<Region> regions;

    Scratch() {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/tessera-chunk-bench-XXXXXX";
        if (!mkdtemp(pattern)) abort();
        root = pattern;
        file = root + "/c.chnk";
        if (FT_Open() != 0) abort();
        // The library's paths begin with the volume name, while file keeps the plain path for
        // open. Since root starts with a slash, no separator is added.
        std::string base = std::string("/") + kSysRootVolumeName + root;
        FT_FileInfo request;
        std::memset(&request, 0, sizeof request);
        std::strcpy(request.name, "c.chnk");
        // With both folder and chunkFile set, the request makes the container. The chunks reuse it
        // with these two flags cleared.
        request.exists = request.writable = request.folder = request.chunkFile = 1;
        request.size = kChunks;
        if (FT_FileCreate(FT_PathID(base.c_str()), &request) != 0) abort();
        std::string chunks = base + "/c.chnk";
        std::vector<char> bytes(kChunkSize, 'c');
        for (int i = 0; i < kChunks; ++i) {
            // Gives chunk00 to chunk63. Both benchmarks rebuild these names, so the format must
            // match theirs.
            std::snprintf(request.name, sizeof request.name, "chunk%02d", i);
            request.folder = request.chunkFile = 0;
            if (FT_FileCreate(FT_PathID(chunks.c_str()), &request) != 0) abort();
            FT_File f;
            std::string path = chunks + "/" + request.name;
            if (FT_FileOpen(0, FT_PathID(path.c_str()), 1, &f) != 0) abort();
            if (FT_FileWrite(f, kChunkSize, bytes.data()) != 0) abort();
            FT_FileClose(f);
        }
        if (FT_PathCreate(0, FT_PathID(chunks.c_str()), &chunkFile) != 0) abort();
        // Runs after each chunk has been written and closed, since it looks at the file from
        // outside the library.
        ReadRegions();
    }
    ~Scratch() {
        // The library is closed before the directory it worked in is removed.
        FT_Close();
        (void)!std::system(("rm -rf '" + root + "'").c_str());
    }
    // The regions as the directory records them.
    void ReadRegions() {
        int fd = open(file.c_str(), O_RDONLY);
        // The header is big-endian: the directory's offset is at byte 8 and its slot count at byte
        // 16.
        uint8_t header[20];
        if (pread(fd, header, 20, 0) != 20) abort();
        uint32_t directory = ftchunk::GetBE32(header + 8);
        uint32_t count = ftchunk::GetBE32(header + 16);
        // Slots are 80 bytes each, so 64 of them take 5,120 bytes.
        std::vector<uint8_t> slots(count * 80);
        if (pread(fd, slots.data(), slots.size(), directory) != ssize_t(slots.size())) abort();
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* s = &slots[i * 80];
            // A slot whose first byte is zero is skipped. Otherwise the offset is at byte 68 and
            // the length at byte 72. Regions stay in slot order, with no sorting by name.
            if (s[0]) regions.push_back({ftchunk::GetBE32(s + 68), ftchunk::GetBE32(s + 72)});
        }
        close(fd);
        // Guarantees that the reference visits as many regions as the library opens chunks.
        if (regions.size() != kChunks) abort();
    }
};

// BM_OpenChunkReadVsPread has a local vector called open, which hides the system call there. This
// function still reaches it.
int OpenForReading(const std::string& path) { return open(path.c_str(), O_RDONLY); }

// The file is built on the first call, outside the timed lambdas, then shared by both benchmarks
// and removed at exit.
Scratch& Shared() {
    static Scratch scratch;
    return scratch;
}

void BM_ChunkReadVsPread(benchmark::State& state) {
    Scratch& s = Shared();
    std::vector<char> buffer(kPiece);
    tsbench::Paired(
        state,
        [&] {
            char name[16];
            for (int i = 0; i < kChunks; ++i) {
                std::snprintf(name, sizeof name, "chunk%02d", i);
                FT_File f;
                // The name is resolved against the registered chunk file, so each pass pays for 64
                // lookups, opens and closes.
                if (FT_FileOpen(FT_PathID(s.chunkFile), FT_PathID(name), 0, &f) != 0) abort();
                // No offset is passed: each read continues where the last one stopped, so four
                // reads cover the chunk.
                for (uint32_t at = 0; at < kChunkSize; at += kPiece)
                    FT_FileRead(f, kPiece, buffer.data());
                FT_FileClose(f);
            }
            benchmark::DoNotOptimize(buffer.data());
        },
        [&] {
            // The reference opens the file once per pass, against 64 opens on our side, so the
            // ratio includes the cost of opening by name.
            int fd = open(s.file.c_str(), O_RDONLY);
            for (const Region& r : s.regions) {
                for (uint32_t at = 0; at < r.length; at += kPiece) {
                    // A short read aborts, which also requires region lengths to be multiples of
                    // kPiece.
                    if (pread(fd, buffer.data(), kPiece, r.offset + at) != ssize_t(kPiece)) abort();
                }
            }
            close(fd);
            benchmark::DoNotOptimize(buffer.data());
        });
}
BENCHMARK(BM_ChunkReadVsPread)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same reads with every chunk opened beforehand: the cost of the read path alone.
void BM_OpenChunkReadVsPread(benchmark::State& state) {
    Scratch& s = Shared();
    std::vector<char> buffer(kPiece);
    std::vector<FT_File> open(kChunks);
    char name[16];
    for (int i = 0; i < kChunks; ++i) {
        std::snprintf(name, sizeof name, "chunk%02d", i);
        if (FT_FileOpen(FT_PathID(s.chunkFile), FT_PathID(name), 0, &open[i]) != 0) abort();
    }
    int fd = OpenForReading(s.file);
    tsbench::Paired(
        state,
        [&] {
            for (FT_File f : open) {
                // The previous pass left the mark at the end of the chunk. Without the rewind,
                // later passes would have nothing left to read. pread needs no such step, as it
                // carries its own offset.
                FT_FileSetMark(f, 0);
                for (uint32_t at = 0; at < kChunkSize; at += kPiece)
                    FT_FileRead(f, kPiece, buffer.data());
            }
            benchmark::DoNotOptimize(buffer.data());
        },
        [&] {
            for (const Region& r : s.regions) {
                for (uint32_t at = 0; at < r.length; at += kPiece) {
                    if (pread(fd, buffer.data(), kPiece, r.offset + at) != ssize_t(kPiece)) abort();
                }
            }
            benchmark::DoNotOptimize(buffer.data());
        });
    close(fd);
    // The handles stay open across the passes and are closed here, well before Scratch closes the
    // library at exit.
    for (FT_File f : open) FT_FileClose(f);
}
BENCHMARK(BM_OpenChunkReadVsPread)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
