// Whole-file loads and tree walks against the plain system calls: FT_FileLoad against open +
// fstat + read of the whole file, and FT_FileIterate over 10,000 files in 100 folders against
// nftw. Each pair runs in one benchmark; "ratio" is our time over the reference's (below 1
// is faster).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/paired.h"
#include "support/scratch.h"
#include "tessera/file.h"

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr uint32_t kLoadFile = 16u << 20;

struct Fixture {
    tsbench::ScratchFolder scratch{"tessera-tree-bench"};
    FT_Path tree = nullptr;
    FT_Path top = nullptr;

    Fixture() {
        scratch.MakeFolder("tree");
        for (int f = 0; f < kFolders; ++f) {
            char folder[32];
            std::snprintf(folder, sizeof folder, "tree/folder%03d", f);
            scratch.MakeFiles(folder, kFilesPerFolder);
        }
        scratch.MakeFile("load.dat", kLoadFile, 'l');
        tree = scratch.Path("tree");
        top = scratch.Path("");
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// 16 MiB comes from fresh pages the first time and from reused memory after; the pair's
// untimed first run puts both sides on reused memory.
void BM_FileLoadVsRead(benchmark::State& state) {
    Fixture& s = Shared();
    const std::string path = s.scratch.Host("load.dat");
    tsbench::Paired(
        state,
        [&] {
            Indirect data = nullptr;
            if (FT_FileLoad(FT_PathID(s.top), FT_PathID("load.dat"), 0xFFFFFFFFu, 0, &data) != 0) abort();
            benchmark::DoNotOptimize(*data);
            IndirectDeallocate(data);
        },
        [&] {
            int fd = open(path.c_str(), O_RDONLY);
            struct stat st;
            if (fd < 0 || fstat(fd, &st) != 0) abort();
            char* data = static_cast<char*>(malloc(size_t(st.st_size)));
            if (read(fd, data, size_t(st.st_size)) != st.st_size) abort();
            benchmark::DoNotOptimize(data);
            free(data);
            close(fd);
        });
}
BENCHMARK(BM_FileLoadVsRead)->Unit(benchmark::kMillisecond)->Iterations(20);

uint64_t gSeen = 0;

TSError CountItem(FT_PathID, const char*, FT_FileInfo* info, uint32_t, uint32_t, uintptr_t) {
    gSeen += info->size;
    return 0;
}

int CountEntry(const char*, const struct stat* st, int, struct FTW*) {
    gSeen += uint64_t(st->st_size);
    return 0;
}

// options: the walk's; chunk-file detection (the default) reads the start of every file.
void WalkVsNftw(benchmark::State& state, uint32_t options) {
    Fixture& s = Shared();
    const std::string path = s.scratch.Host("tree");
    tsbench::Paired(
        state,
        [&] {
            gSeen = 0;
            if (FT_FileIterate(FT_PathID(s.tree), CountItem, 0, options) != 0) abort();
            benchmark::DoNotOptimize(gSeen);
        },
        [&] {
            gSeen = 0;
            if (nftw(path.c_str(), CountEntry, 32, FTW_PHYS) != 0) abort();
            benchmark::DoNotOptimize(gSeen);
        });
}

void BM_WalkVsNftw(benchmark::State& state) {
    WalkVsNftw(state, FT_ITERATE_RECURSIVE | FT_ITERATE_NOCHUNKS);
}
BENCHMARK(BM_WalkVsNftw)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WalkDetectingChunksVsNftw(benchmark::State& state) {
    WalkVsNftw(state, FT_ITERATE_RECURSIVE);
}
BENCHMARK(BM_WalkDetectingChunksVsNftw)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
