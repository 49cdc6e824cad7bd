// 'ALRT' alert templates: decoding with the length and rectangle checked, and lookups
// through the chain where a malformed template counts as missing.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sys_alert.h"
#include "platform/sys_resource.h"
#include "support/resource_writer.h"
#include "tessera/core.h"

namespace {

// Checks that a twelve-byte template decodes to its fields, first straight from memory and then
// through an open resource fork. Both tests start from these bytes and damage copies of them. A
// refused template must also leave itemsId at zero, so a caller cannot mistake an earlier result
// for a new one.
const std::vector<uint8_t> kTemplate = {0x00, 0x28, 0x00, 0x30, 0x00, 0x96, 0x01, 0x68, 0x10, 0xA3, 0x55, 0x44};

TEST(AlertTemplate, DecodesAndRefusesShortOrInverted) {
    SysAlertTemplate t;
    ASSERT_TRUE(SysAlertTemplateDecode(kTemplate.data(), kTemplate.size(), &t));
    // Fields are big-endian words: 0x0028 is 40, 0x0168 is 360 and 0x10A3 is 4259.
    EXPECT_EQ(t.bounds.top, 40);
    EXPECT_EQ(t.bounds.left, 48);
    EXPECT_EQ(t.bounds.bottom, 150);
    EXPECT_EQ(t.bounds.right, 360);
    EXPECT_EQ(t.itemsId, 4259);
    EXPECT_EQ(t.stages, 0x5544);
    std::vector<uint8_t> positioned = kTemplate;
    positioned.insert(positioned.end(), {0x30, 0x0A});  // a position word is ignored
    EXPECT_TRUE(SysAlertTemplateDecode(positioned.data(), positioned.size(), &t));
    for (size_t cut = 0; cut < kTemplate.size(); ++cut) {
        EXPECT_FALSE(SysAlertTemplateDecode(kTemplate.data(), cut, &t)) << cut;
        // The decode before the loop left 4259 here, so zero proves that failure clears the
        // output.
        EXPECT_EQ(t.itemsId, 0);
    }
    for (size_t at : {size_t(4), size_t(6)}) {  // bottom above top, right left of left
        std::vector<uint8_t> bad = kTemplate;
        // 16 at offset 4 puts the bottom above the top of 40; at offset 6 it puts the right edge
        // left of 48.
        tstest::PutBig16(bad, at, 0x0010);
        EXPECT_FALSE(SysAlertTemplateDecode(bad.data(), bad.size(), &t)) << at;
    }
    EXPECT_FALSE(SysAlertTemplateDecode(nullptr, 12, &t));
}

TEST(AlertTemplate, ThroughTheChain) {
    ASSERT_EQ(PlatformOpen(), kTSNoError);
    // Ten bytes hold the rectangle and the item list number but lack the stages word.
    const std::vector<uint8_t> shortTemplate(kTemplate.begin(), kTemplate.begin() + 10);
    const std::vector<uint8_t> fork =
        tstest::WriteResourceFork({{0x414C5254, 4259, kTemplate}, {0x414C5254, 4269, shortTemplate}});
    const int16_t ref = SysResOpenBytes(fork.data(), fork.size());
    ASSERT_GT(ref, 0);
    SysAlertTemplate t;
    EXPECT_TRUE(SysGetAlertTemplate(4259, &t));
    EXPECT_EQ(t.itemsId, 4259);
    EXPECT_FALSE(SysGetAlertTemplate(4269, &t));  // malformed: as if missing
    EXPECT_EQ(t.itemsId, 0);
    EXPECT_FALSE(SysGetAlertTemplate(4270, &t));
    SysResClose(ref);
    PlatformClose();
}

}  // namespace
