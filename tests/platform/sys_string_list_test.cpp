// 'STR#' string lists: decoding with every length checked, and lookups through the chain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys_resource.h"
#include "platform/sys_string_list.h"
#include "support/resource_writer.h"
#include "tessera/core.h"

namespace {

// Builds counted string lists by hand and checks both ways of reading them: decoding raw bytes,
// and fetching one string by list id and index from an opened resource fork. The helper writes a
// two-byte big-endian count, then one length byte before each string, so a string can hold at most
// 255 bytes. The lookup test opens the platform before the fork and closes them in reverse order.
std::vector<uint8_t> List(const std::vector<std::string>& strings) {
    std::vector<uint8_t> b{uint8_t(strings.size() >> 8), uint8_t(strings.size())};
    for (const std::string& s : strings) {
        b.push_back(uint8_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
    return b;
}

TEST(StringList, DecodeAndRefuseEveryShortCut) {
    const std::vector<uint8_t> bytes = List({"TCP/IP", "", std::string(255, 'x')});
    std::vector<std::string> out;
    ASSERT_TRUE(SysStringListDecode(bytes.data(), bytes.size(), &out));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], "TCP/IP");
    EXPECT_EQ(out[1], "");
    EXPECT_EQ(out[2], std::string(255, 'x'));
    // Each proper prefix must fail, from zero bytes up to one byte short. The output still holds
    // strings from the decode above, so the first round also shows that failure clears it.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + cut);
        EXPECT_FALSE(SysStringListDecode(shorter.data(), shorter.size(), &out)) << cut;
        EXPECT_TRUE(out.empty());
    }
    // A count of more strings than the bytes hold is refused, trailing bytes are not.
    std::vector<uint8_t> extra = bytes;
    extra.push_back(7);
    EXPECT_TRUE(SysStringListDecode(extra.data(), extra.size(), &out));
    // This raises the low count byte from 3 to 4. The trailing 7 is then read as a fourth length
    // with no bytes behind it.
    extra[1] = 4;
    EXPECT_FALSE(SysStringListDecode(extra.data(), extra.size(), &out));
}

TEST(StringList, IndexedStringThroughTheChain) {
    ASSERT_EQ(PlatformOpen(), kTSNoError);
    // List 4202 promises two strings, but its first claims 3 bytes and has one.
    const std::vector<uint8_t> fork = tstest::WriteResourceFork(
        {{0x53545223, 4201, List({"first", "second"})}, {0x53545223, 4202, {0x00, 0x02, 3, 'a'}}});
    const int16_t ref = SysResOpenBytes(fork.data(), fork.size());
    ASSERT_GT(ref, 0);
    std::string s = "stale";
    EXPECT_TRUE(SysGetIndString(4201, 2, &s));
    EXPECT_EQ(s, "second");
    EXPECT_FALSE(SysGetIndString(4201, 3, &s));
    EXPECT_TRUE(s.empty());
    // Indexes start at 1, so 0 is refused like an index past the end.
    EXPECT_FALSE(SysGetIndString(4201, 0, &s));
    EXPECT_FALSE(SysGetIndString(4202, 1, &s));  // malformed: as if missing
    EXPECT_FALSE(SysGetIndString(4203, 1, &s));  // missing
    SysResClose(ref);
    PlatformClose();
}

}  // namespace
