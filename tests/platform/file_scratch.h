// A scratch folder for the host file layer's tests, removed afterwards.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sys_file.h"
#include "platform/sys_listing.h"
#include "tessera/core.h"

// A four-character code from its text.
constexpr uint32_t FourCC(const char (&s)[5]) {
    // The first character lands in the top byte, so "ALRT" gives 0x414C5254. Going through uint8_t
    // first keeps a negative char from sign-extending over the bytes above it.
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
           uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

// Gives each test its own empty folder, known both as a host path in root_ and as a file record in
// folder_. Touch and OnDisk go straight to the host, so a test can set up or check files
// independently of the layer it exercises.
class FileScratch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(PlatformOpen(), 0);
        SysFileLayerOpen();
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char pattern[] = "/tmp/sysfile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        char real[PATH_MAX];
        ASSERT_NE(realpath(pattern, real), nullptr);
        root_ = real;
        ASSERT_EQ(SysSpecFromPath(root_.c_str(), &folder_), 0);
    }
    void TearDown() override {
        // Write permission comes back first, since a folder that a test made read-only would stop
        // rm from emptying it.
        std::string command = "chmod -R u+w '" + root_ + "' && rm -rf '" + root_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    std::string Path(const std::string& name) const { return root_ + "/" + name; }
    void Touch(const std::string& name, const std::string& bytes = "") const {
        int fd = open(Path(name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << name;
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        close(fd);
    }
    bool OnDisk(const std::string& name) const {
        struct stat s;
        // lstat does not follow links, so a dangling symbolic link still counts as present.
        return lstat(Path(name).c_str(), &s) == 0;
    }
    static const uint8_t* U(const std::string& s) {
        return reinterpret_cast<const uint8_t*>(s.data());
    }
    // The record of a Mac Roman name in the scratch folder (without looking it up).
    SysFileSpec Item(const std::string& mac) const {
        SysFileSpec spec;
        EXPECT_EQ(SysSpecMake(folder_, U(mac), mac.size(), &spec), 0) << mac;
        return spec;
    }
    // Names come in index order, each closed by a bar: items "a" and "b" give "a|b|", an empty
    // folder gives "".
    std::string Listing() const {
        std::string all;
        uint32_t count = 0;
        EXPECT_EQ(SysListingCount(folder_, &count), 0);
        for (uint32_t i = 0; i < count; ++i) {
            SysFileSpec item;
            uint8_t name[256];
            size_t length = 0;
            EXPECT_EQ(SysListingItem(folder_, i, &item, name, &length, nullptr), 0);
            all += std::string(reinterpret_cast<char*>(name), length) + "|";
        }
        return all;
    }

    std::string root_;
    SysFileSpec folder_;
};
