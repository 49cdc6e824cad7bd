// A scratch folder under the temporary directory, reached through the file tool as a
// registered path, for the file tool's tests.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sys_volume.h"
#include "tessera/file.h"

namespace fttest {

// Sets up a fresh folder and an open file tool for each test, then tears both down. Write, Read
// and Exists reach the disk through root_ and bypass the tool, so a test can check the tool's
// results against the disk itself.
class Scratch : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessera-file-XXXXXX";
        // mkdtemp fills in the X's in place, hence the mutable string. A failed assertion here
        // skips the test body, but TearDown still runs.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = std::filesystem::canonical(pattern).string();
        ASSERT_EQ(FT_Open(), 0);
        // root_ is absolute, so its own leading slash separates it from the volume name.
        std::string volumePath = std::string("/") + kSysRootVolumeName + root_;
        ASSERT_EQ(FT_PathCreate(0, Id(volumePath.c_str()), &scratch_), 0);
    }

    void TearDown() override {
        FT_Close();
        std::error_code ec;
        // Locked items (no owner write bit) must not keep the folder from going.
        for (auto& entry : std::filesystem::recursive_directory_iterator(root_, ec)) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(root_, ec);
    }

    // The id is just the string's address, so the string must outlive its use.
    static FT_PathID Id(const char* s) { return reinterpret_cast<FT_PathID>(s); }
    FT_PathID ScratchId() const { return reinterpret_cast<FT_PathID>(scratch_); }
    std::string Host(const std::string& rel) const { return root_ + "/" + rel; }

    void Write(const std::string& rel, const std::string& bytes) const {
        // The temporary stream closes with this statement, so the bytes are written before any
        // later read.
        std::ofstream(Host(rel), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& rel) const {
        std::ifstream in(Host(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string& rel) const {
        std::error_code ec;
        // A dangling link counts as existing, since links are not followed.
        return std::filesystem::exists(std::filesystem::symlink_status(Host(rel), ec));
    }

    std::string root_;
    FT_Path scratch_ = nullptr;
};

}  // namespace fttest
