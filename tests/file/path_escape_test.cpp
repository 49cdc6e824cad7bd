// Escaped names: decoding components, encoding names, and the trip to the disk and back.
#include <cstring>
#include <string>

#include "tessera/internal/file.h"
#include "file_scratch.h"

namespace {

std::string Decode(const std::string& escaped, TSError* error) {
    uint8_t name[256];
    *error = _FT_PathNameInput(name, escaped.data(), uint32_t(escaped.size()));
    return std::string(reinterpret_cast<char*>(name + 1), name[0]);
}

std::string Encode(const std::string& raw, TSError* error) {
    uint8_t name[256];
    name[0] = uint8_t(raw.size());
    std::memcpy(name + 1, raw.data(), raw.size());
    char out[256];
    std::memset(out, 'x', sizeof out);
    *error = _FT_PathNameOutput(out, name);
    return out;
}

TEST(PathEscape, DecodeTable) {
    struct Case {
        std::string in;
        TSError error;
        std::string out;
    } cases[] = {
        {"plain", 0, "plain"},
        {"a%2Fb", 0, "a/b"},
        {"a%2fb", 0, "a/b"},           // either case of hex digit
        {"100%25", 0, "100%"},
        {"%3A", 0, "%3A"},             // a colon is never decoded
        {"%3a", 0, "%3a"},
        {"x%4", 0, "x%4"},             // too short: the percent sign stands for itself
        {"%zz", 0, "%zz"},
        {"%", 0, "%"},
        {"%00", 0, std::string(1, '\0')},
        {"..", 0, ".."},               // no dot components: an ordinary name here
        {"a:b", kFTErrBadName, ""},
        {"a\\b", kFTErrBadName, ""},
        {std::string(255, 'n'), 0, std::string(255, 'n')},
        {std::string(256, 'n'), kFTErrBadName, ""},  // over the limit: refused, not cut
        {std::string(86, '%') + "2F", kFTErrBadName, ""},  // 85 '%' + "%2F": escapes to 258
    };
    for (const Case& c : cases) {
        TSError e;
        std::string out = Decode(c.in, &e);
        EXPECT_EQ(e, c.error) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
    }
    // Reading stops at a NUL inside the bytes.
    TSError e;
    EXPECT_EQ(Decode(std::string("ab\0cd", 5), &e), "ab");
}

TEST(PathEscape, EncodeTableAndRoundTrip) {
    struct Case {
        std::string raw;
        std::string escaped;
    } cases[] = {
        {"a/b%c", "a%2Fb%25c"},
        {"x\\z", "x%5Cz"},
        {std::string("\0\t\n\r", 4), "%00%09%0A%0D"},
        {"\xA5 caf\x8E", "\xA5 caf\x8E"},  // Mac Roman bytes stand for themselves
    };
    for (const Case& c : cases) {
        TSError e;
        EXPECT_EQ(Encode(c.raw, &e), c.escaped);
        EXPECT_EQ(e, 0);
        EXPECT_EQ(Decode(c.escaped, &e), c.raw);
        EXPECT_EQ(e, 0);
    }
    // 85 slashes escape to 255 characters; 86 would be cut, so they give "" and -7201.
    TSError e;
    EXPECT_EQ(Encode(std::string(85, '/'), &e).size(), 255u);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(Encode(std::string(86, '/'), &e), "");
    EXPECT_EQ(e, kFTErrBadName);
}

class PathEscapeDisk : public fttest::Scratch {};

FT_FileInfo Request(const char* name) {
    FT_FileInfo info = {};
    std::strncpy(info.name, name, sizeof info.name - 1);
    info.writable = 1;
    return info;
}

// A decoded "/" is a name byte: stored as ":" on disk, listed back as %2F.
TEST_F(PathEscapeDisk, SlashTravelsAsColonOnDisk) {
    FT_FileInfo request = Request("a%2Fb");
    ASSERT_EQ(FT_FileCreate(ScratchId(), &request), 0);
    EXPECT_TRUE(Exists("a:b"));
    FT_FileInfo info;
    ASSERT_EQ(FT_FileIndex(ScratchId(), 0, &info, 0), 0);
    EXPECT_STREQ(info.name, "a%2Fb");
    EXPECT_EQ(FT_FileGetFlags(ScratchId(), Id("a%2Fb"), nullptr, 0), 0);
    char form[1024];
    ASSERT_EQ(FT_PathToString(ScratchId(), 0, form, sizeof form), 0);
    std::string expected = std::string(form) + "/a%2Fb";
    FT_Path item;
    ASSERT_EQ(FT_PathCreate(ScratchId(), Id("a%2Fb"), &item), 0);
    ASSERT_EQ(FT_PathToString(reinterpret_cast<FT_PathID>(item), 0, form, sizeof form), 0);
    EXPECT_EQ(form, expected);
}

TEST_F(PathEscapeDisk, NamesTheDiskRefuses) {
    for (const char* name : {"%00", ".", "..", "._sidecar", "a:b", ""}) {
        FT_FileInfo request = Request(name);
        EXPECT_EQ(FT_FileCreate(ScratchId(), &request), kFTErrBadName) << name;
        EXPECT_EQ(FT_FileGetFlags(ScratchId(), Id(name), nullptr, 0),
                  *name ? kFTErrBadName : 0) << name;  // "" is no component at all
    }
    FT_FileInfo info;
    EXPECT_EQ(FT_FileIndex(ScratchId(), 0, &info, 0), kFTErrNotFound);
}

}  // namespace
