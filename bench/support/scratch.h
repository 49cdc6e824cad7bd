// A scratch folder under /tmp for the file benchmarks, with the file tool open; the folder
// goes, with everything in it, when the fixture does.
#pragma once
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sys_volume.h"
#include "tessera/file.h"

namespace tsbench {

class ScratchFolder {
public:
    // prefix names the folder in /tmp, for whoever finds one left behind.
    explicit ScratchFolder(const char* prefix) {
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        if (!mkdtemp(pattern.data())) abort();
        root_ = pattern;
        if (FT_Open() != 0) abort();
    }
    ~ScratchFolder() {
        FT_Close();
        (void)!std::system(("rm -rf '" + root_ + "'").c_str());
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The host path of rel, a path under the folder ("" for the folder itself).
    std::string Host(const std::string& rel) const { return rel.empty() ? root_ : root_ + "/" + rel; }

    void MakeFolder(const std::string& rel) const {
        if (mkdir(Host(rel).c_str(), 0700) != 0) abort();
    }
    // A new folder of count files of 8 bytes each, file00000.dat and on.
    void MakeFiles(const std::string& folder, int count) const {
        MakeFolder(folder);
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/file%05d.dat", i);
            int fd = open((Host(folder) + name).c_str(), O_CREAT | O_WRONLY, 0600);
            if (fd < 0 || write(fd, name, 8) != 8) abort();
            close(fd);
        }
    }
    // A file of size bytes (a multiple of 1 MiB), all of them fill.
    void MakeFile(const std::string& rel, uint32_t size, char fill) const {
        int fd = open(Host(rel).c_str(), O_CREAT | O_WRONLY, 0600);
        if (fd < 0) abort();
        std::vector<char> block(1 << 20, fill);
        for (uint32_t done = 0; done < size; done += uint32_t(block.size())) {
            if (write(fd, block.data(), block.size()) != ssize_t(block.size())) abort();
        }
        close(fd);
    }
    // A registered path to rel; the file tool's close disposes it.
    FT_Path Path(const std::string& rel) const {
        std::string path = std::string("/") + kSysRootVolumeName + Host(rel);
        FT_Path out = nullptr;
        if (FT_PathCreate(0, FT_PathID(path.c_str()), &out) != 0) abort();
        return out;
    }

private:
    std::string root_;
};

}  // namespace tsbench
