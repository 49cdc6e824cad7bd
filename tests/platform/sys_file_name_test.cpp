// The name boundary: Mac Roman names inside, UTF-8 on disk, "/" kept as ":".
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/sys_file.h"
#include "platform/sys_name.h"
#include "tessera/core.h"

namespace {

// Checks the conversion between inner Mac Roman names and UTF-8 names on disk, in both directions,
// along with case folding and the mapping of errno values. Two static wrappers turn the
// buffer-based calls into string-based ones, so the tables can list inputs and results side by
// side. They also start their outputs with junk, which makes a failing conversion prove that it
// clears its result. The platform is opened before each fixture test, while the errno table runs
// without it.
class SysFileName : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(PlatformOpen(), 0); }
    static int32_t ToDisk(const std::string& mac, std::string* disk) {
        // Room for 255 bytes and the terminator. The error rows expect an empty string, so a
        // failure that left "junk" in place would be caught.
        char out[256] = "junk";
        int32_t error =
            SysNameToDisk(reinterpret_cast<const uint8_t*>(mac.data()), mac.size(), out);
        *disk = out;
        return error;
    }
    static int32_t FromDisk(const std::string& disk, std::string* mac) {
        uint8_t out[256];
        // The nonzero start shows that a failure sets the length to 0; otherwise the string below
        // would take 99 unset bytes.
        size_t length = 99;
        int32_t error = SysNameFromDisk(disk.data(), disk.size(), out, &length);
        *mac = std::string(reinterpret_cast<char*>(out), length);
        return error;
    }
};

// A name must fit within 255 in three forms: its own bytes, its UTF-8 bytes and its escaped
// characters. The slash rows isolate the last, since an escaped slash takes three characters: 85 *
// 3 = 255 passes and 86 * 3 = 258 fails, though both are short on disk.
TEST_F(SysFileName, MacToDiskTable) {
    struct Case {
        std::string mac;
        int32_t error;
        std::string disk;
    } cases[] = {
        {"plain.txt", 0, "plain.txt"},
        {"a/b", 0, "a:b"},                // a decoded slash is a legal name byte
        {"%25", 0, "%25"},                // escapes were undone before the boundary
        {"\x8E" "t\x8E", 0, "\xC3\xA9t\xC3\xA9"},  // é in Mac Roman
        {"...", 0, "..."},
        {".hidden", 0, ".hidden"},
        {"", -7201, ""},
        {".", -7201, ""},
        {"..", -7201, ""},
        {std::string("a\0b", 3), -7201, ""},
        {"a:b", -7201, ""},               // the old separator never reaches a name
        {"._sidecar", -7201, ""},
        {std::string(255, 'a'), 0, std::string(255, 'a')},
        {std::string(256, 'a'), -7201, ""},
        {std::string(85, '/'), 0, std::string(85, ':')},  // 255 characters escaped
        {std::string(86, '/'), -7201, ""},                // 258 escaped
        {std::string(100, '\xD0'), -7201, ""},            // en dashes: 300 bytes of UTF-8
    };
    for (const Case& c : cases) {
        std::string disk;
        EXPECT_EQ(ToDisk(c.mac, &disk), c.error) << c.mac;
        EXPECT_EQ(disk, c.disk) << c.mac;
    }
}

// Refusal is strict because a name that decoded loosely could not be turned back into the same
// bytes on disk. The overlong form is the sharpest case: accepting it would let two different disk
// names become one inner name.
TEST_F(SysFileName, DiskToMacTable) {
    struct Case {
        std::string disk;
        int32_t error;
        std::string mac;
    } cases[] = {
        {"a:b", 0, "a/b"},
        {"\xC3\xA9", 0, "\x8E"},
        {"\xE2\x80\x93", 0, "\xD0"},       // en dash
        {"\xC3", -7201, ""},               // cut sequence
        {"\xC0\xAF", -7201, ""},           // overlong "/"
        {"\xED\xA0\x80", -7201, ""},       // a surrogate
        {"\xFF", -7201, ""},
        {"\xE4\xB8\x80", -7201, ""},       // a character Mac Roman lacks
        {"._x", -7201, ""},
        {".", -7201, ""},
        {"..", -7201, ""},
        {std::string(85, ':'), 0, std::string(85, '/')},
        {std::string(86, ':'), -7201, ""},  // escapes to 258 characters
        {std::string(255, 'z'), 0, std::string(255, 'z')},
    };
    for (const Case& c : cases) {
        std::string mac;
        EXPECT_EQ(FromDisk(c.disk, &mac), c.error) << c.disk;
        EXPECT_EQ(mac, c.mac) << c.disk;
    }
}

// Takes each byte value to disk and back, so no two accepted bytes can share a disk form.
TEST_F(SysFileName, EveryAcceptedByteComesBack) {
    int accepted = 0;
    for (int b = 1; b < 256; ++b) {
        // The leading "x" keeps the byte from being the whole name or its first character, so "."
        // is tested as an ordinary byte and not as a reserved name.
        std::string mac = "x" + std::string(1, char(b));
        std::string disk, back;
        // Refused bytes such as ":" are skipped here; the tables cover the refusals.
        if (ToDisk(mac, &disk) != 0) continue;
        ++accepted;
        ASSERT_EQ(FromDisk(disk, &back), 0) << b;
        EXPECT_EQ(back, mac) << b;
    }
    // Without this floor, a converter that refused every byte would pass the loop untested.
    EXPECT_GE(accepted, 200);  // ASCII and most of the upper half
}

TEST_F(SysFileName, EscapedLength) {
    // The zero byte is appended separately and the literal's length is given, so the name has nine
    // bytes. Only "a" stays as it is; the other eight take three characters each, giving 25.
    std::string name = std::string("a%/:\\\t\n\r", 8) + std::string(1, '\0');
    EXPECT_EQ(SysNameEscapedLength(reinterpret_cast<const uint8_t*>(name.data()), name.size()),
              1u + 8u * 3u);
}

// Folding maps a lower case letter to its upper case form one byte to one byte, and leaves
// capitals and signs alone. Folded names therefore keep their length, which is why names of
// different length cannot be equal.
TEST_F(SysFileName, FoldingCoversMacRomanLetters) {
    EXPECT_EQ(SysNameFoldByte('a'), 'A');
    EXPECT_EQ(SysNameFoldByte('Z'), 'Z');
    EXPECT_EQ(SysNameFoldByte(0x8A), 0x80);  // ä -> Ä
    EXPECT_EQ(SysNameFoldByte(0x8E), 0x83);  // é -> É
    EXPECT_EQ(SysNameFoldByte(0xCF), 0xCE);  // œ -> Œ
    EXPECT_EQ(SysNameFoldByte(0xD8), 0xD9);  // ÿ -> Ÿ
    EXPECT_EQ(SysNameFoldByte('/'), '/');
    auto eq = [](const std::string& a, const std::string& b) {
        return SysNameEqualFolded(reinterpret_cast<const uint8_t*>(a.data()), a.size(),
                                  reinterpret_cast<const uint8_t*>(b.data()), b.size());
    };
    // Both sides fold to "READ" followed by 0x83, so case is ignored for the accented letter too.
    EXPECT_TRUE(eq("Read\x8E", "rEAD\x83"));
    EXPECT_FALSE(eq("e", "\x8E"));  // accents still count
    EXPECT_FALSE(eq("ab", "abc"));
}

// Several errno values share one code, such as EACCES and EPERM at -54, so the mapping cannot be
// reversed. ENOTEMPTY and EBUSY both give the -47 that deleting a full folder reports.
TEST(SysFileErrno, Table) {
    struct Case {
        int error;
        int32_t code;
    } cases[] = {
        {0, 0},          {ENOENT, -43}, {EEXIST, -48},       {EACCES, -54},  {EPERM, -54},
        {EROFS, -44},    {ENOTEMPTY, -47}, {EBUSY, -47},     {EISDIR, -1302}, {ENOTDIR, -120},
        {ENAMETOOLONG, -37}, {EMFILE, -42}, {ENFILE, -42},   {ENOMEM, -41},  {ENOSPC, -34},
        {EIO, -36},      {ELOOP, -36},  {EXDEV, -36},
    };
    for (const Case& c : cases) EXPECT_EQ(SysFileErrnoToMac(c.error), c.code) << c.error;
}

}  // namespace
