// Whole-file loads and tree walks against the plain system calls: FT_FileLoad against open +
// fstat + read of the whole file, and FT_FileIterate over 10,000 files in 100 folders against
// nftw. Each pair runs in one benchmark; ratio_vs_ref is our time over the reference's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sys_volume.h"
#include "tessera/file.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr uint32_t kLoadFile = 16u << 20;

struct Scratch {
    std::string root;
    FT_Path tree = nullptr;
    FT_Path top = nullptr;

    Scratch() {
        char pattern[] = "/tmp/tessera-tree-bench-XXXXXX";
        if (!mkdtemp(pattern)) abort();
        root = pattern;
        mkdir((root + "/tree").c_str(), 0700);
        for (int f = 0; f < kFolders; ++f) {
            char folder[64];
            std::snprintf(folder, sizeof folder, "/tree/folder%03d", f);
            mkdir((root + folder).c_str(), 0700);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                char name[96];
                std::snprintf(name, sizeof name, "%s/file%03d.dat", folder, i);
                int fd = open((root + name).c_str(), O_CREAT | O_WRONLY, 0600);
                if (fd < 0 || write(fd, name, 8) != 8) abort();
                close(fd);
            }
        }
        int fd = open((root + "/load.dat").c_str(), O_CREAT | O_WRONLY, 0600);
        std::vector<char> block(1 << 20, 'l');
        for (uint32_t done = 0; done < kLoadFile; done += uint32_t(block.size())) {
            if (write(fd, block.data(), block.size()) != ssize_t(block.size())) abort();
        }
        close(fd);
        if (FT_Open() != 0) abort();
        std::string base = std::string("/") + kSysRootVolumeName + root;
        if (FT_PathCreate(0, FT_PathID((base + "/tree").c_str()), &tree) != 0) abort();
        if (FT_PathCreate(0, FT_PathID(base.c_str()), &top) != 0) abort();
    }
    ~Scratch() {
        FT_Close();
        (void)!std::system(("rm -rf '" + root + "'").c_str());
    }
};

Scratch& Shared() {
    static Scratch scratch;
    return scratch;
}

template <typename Ours, typename Reference>
void Paired(benchmark::State& state, Ours ours, Reference reference) {
    double oursSeconds = 0, referenceSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        ours();
        auto middle = Clock::now();
        reference();
        auto end = Clock::now();
        oursSeconds += std::chrono::duration<double>(middle - start).count();
        referenceSeconds += std::chrono::duration<double>(end - middle).count();
    }
    state.counters["ratio_vs_ref"] = oursSeconds / referenceSeconds;
}

void BM_FileLoadVsRead(benchmark::State& state) {
    Scratch& s = Shared();
    const std::string path = s.root + "/load.dat";
    Paired(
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
BENCHMARK(BM_FileLoadVsRead)->Unit(benchmark::kMillisecond)->Iterations(5);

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
    Scratch& s = Shared();
    const std::string path = s.root + "/tree";
    Paired(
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
