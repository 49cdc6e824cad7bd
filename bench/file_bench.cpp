// File tool against the plain system calls: FT_FileIndex over a folder of 10,000 files
// against readdir + lstat, and sequential FT_FileRead in 64 KiB pieces against pread. Each
// pair runs in one benchmark; "ratio" is our time over the reference's (below 1 is faster).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/paired.h"
#include "support/scratch.h"
#include "tessera/file.h"

namespace {

constexpr int kFiles = 10000;
constexpr uint32_t kPiece = 64 * 1024;
// A whole multiple of kPiece: 64 MiB / 64 KiB = 1024 pieces, so the read loops end exactly at the
// end of the file and no short piece occurs.
constexpr uint32_t kBigFile = 64u << 20;

struct Fixture {
    tsbench::ScratchFolder scratch{"tessera-file-bench"};
    FT_Path folder = nullptr;  // the folder of kFiles files
    FT_Path big = nullptr;     // the folder holding the large file

    Fixture() {
        scratch.MakeFiles("many", kFiles);
        scratch.MakeFile("big.dat", kBigFile, 'b');
        folder = scratch.Path("many");
        // big.dat lies directly in the scratch folder, so this path names that folder and the file
        // name is given separately when the file is opened.
        big = scratch.Path("");
    }
};

// The static is built on the first call, so the files are created once, only when a benchmark
// needs them, and are shared by both benchmarks.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_FileIndexVsReaddir(benchmark::State& state) {
    Fixture& s = Shared();
    const std::string folder = s.scratch.Host("many");
    tsbench::Paired(
        state,
        [&] {
            FT_FileInfo info;
            uint64_t total = 0;
            // The count of files is not asked for: the index rises from 0 until the call returns
            // something other than 0, and that ends the walk.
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
                // Drops the "." and ".." entries that readdir also returns, along with other names
                // that start with a dot.
                if (entry->d_name[0] == '.') continue;
                // With AT_SYMLINK_NOFOLLOW this is lstat relative to the open folder, which saves
                // building a full path for each entry.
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
    Fixture& s = Shared();
    std::vector<char> buffer(kPiece);
    const std::string path = s.scratch.Host("big.dat");
    tsbench::Paired(
        state,
        [&] {
            FT_File file;
            if (FT_FileOpen(FT_PathID(s.big), FT_PathID("big.dat"), 0, &file) != 0) abort();
            // No offset is passed, so the reads rely on the open file's own position moving on by
            // a piece each time; the reference gives pread its offset explicitly.
            for (uint32_t at = 0; at < kBigFile; at += kPiece) FT_FileRead(file, kPiece, buffer.data());
            benchmark::DoNotOptimize(buffer.data());
            FT_FileClose(file);
        },
        [&] {
            int fd = open(path.c_str(), O_RDONLY);
            for (uint32_t at = 0; at < kBigFile; at += kPiece) {
                // A short read would make the reference look faster than it is, so anything but a
                // full piece stops the program.
                if (pread(fd, buffer.data(), kPiece, at) != ssize_t(kPiece)) abort();
            }
            benchmark::DoNotOptimize(buffer.data());
            close(fd);
        });
}
BENCHMARK(BM_FileReadVsPread)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
