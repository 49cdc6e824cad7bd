// File tool against the plain system calls: FT_FileIndex over a folder of 10,000 files
// against readdir + lstat, and sequential FT_FileRead in 64 KiB pieces against pread. Each
// pair runs in one benchmark; ratio_vs_ref is our time over the reference's.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys_volume.h"
#include "tessera/file.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFiles = 10000;
constexpr uint32_t kPiece = 64 * 1024;
constexpr uint32_t kBigFile = 64u << 20;

// One scratch folder for the whole run, removed at exit.
struct Scratch {
    std::string root;
    FT_Path folder = nullptr;  // the folder of kFiles files
    FT_Path big = nullptr;     // the folder holding the large file

    Scratch() {
        char pattern[] = "/tmp/tessera-file-bench-XXXXXX";
        if (!mkdtemp(pattern)) abort();
        root = pattern;
        mkdir((root + "/many").c_str(), 0700);
        for (int i = 0; i < kFiles; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "/many/file%05d.dat", i);
            int fd = open((root + name).c_str(), O_CREAT | O_WRONLY, 0600);
            if (fd < 0 || write(fd, name, 8) != 8) abort();
            close(fd);
        }
        int fd = open((root + "/big.dat").c_str(), O_CREAT | O_WRONLY, 0600);
        std::vector<char> block(1 << 20, 'b');
        for (uint32_t done = 0; done < kBigFile; done += uint32_t(block.size())) {
            if (write(fd, block.data(), block.size()) != ssize_t(block.size())) abort();
        }
        close(fd);
        if (FT_Open() != 0) abort();
        std::string base = std::string("/") + kSysRootVolumeName + root;
        if (FT_PathCreate(0, FT_PathID((base + "/many").c_str()), &folder) != 0) abort();
        if (FT_PathCreate(0, FT_PathID(base.c_str()), &big) != 0) abort();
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

void BM_FileIndexVsReaddir(benchmark::State& state) {
    Scratch& s = Shared();
    const std::string folder = s.root + "/many";
    Paired(
        state,
        [&] {
            FT_FileInfo info;
            uint64_t total = 0;
            for (uint32_t i = 0; FT_FileIndex(FT_PathID(s.folder), i, &info, 0) == 0; ++i) {
                total += info.size;
            }
            benchmark::DoNotOptimize(total);
        },
        [&] {
            DIR* dir = opendir(folder.c_str());
            uint64_t total = 0;
            struct stat st;
            while (dirent* entry = readdir(dir)) {
                if (entry->d_name[0] == '.') continue;
                if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                    total += uint64_t(st.st_size);
                }
            }
            closedir(dir);
            benchmark::DoNotOptimize(total);
        });
}
BENCHMARK(BM_FileIndexVsReaddir)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FileReadVsPread(benchmark::State& state) {
    Scratch& s = Shared();
    std::vector<char> buffer(kPiece);
    const std::string path = s.root + "/big.dat";
    Paired(
        state,
        [&] {
            FT_File file;
            if (FT_FileOpen(FT_PathID(s.big), FT_PathID("big.dat"), 0, &file) != 0) abort();
            for (uint32_t at = 0; at < kBigFile; at += kPiece) FT_FileRead(file, kPiece, buffer.data());
            benchmark::DoNotOptimize(buffer.data());
            FT_FileClose(file);
        },
        [&] {
            int fd = open(path.c_str(), O_RDONLY);
            for (uint32_t at = 0; at < kBigFile; at += kPiece) {
                if (pread(fd, buffer.data(), kPiece, at) != ssize_t(kPiece)) abort();
            }
            benchmark::DoNotOptimize(buffer.data());
            close(fd);
        });
}
BENCHMARK(BM_FileReadVsPread)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
