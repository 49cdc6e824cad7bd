// Cursors: theme numbers, images from 'CURS' resources, hiding, on the virtual back end.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sys_cursor_show.h"
#include "platform/sys_resource.h"
#include "support/resource_writer.h"

namespace {

// Builds cursor resources byte by byte, opens them as an in-memory resource fork and checks which
// decode, then steps through the cursor state that theme, image, hide and show calls share. That
// second half depends on call order, since each expectation rests on the calls before it. In the
// record the image fills bytes 0 to 31, the mask 32 to 63, and the hot spot the last four.
std::vector<uint8_t> Curs(int16_t hotV, int16_t hotH, size_t size = 68) {
    std::vector<uint8_t> b(68, 0);
    b[0] = 0x80;   // top-left pixel black
    b[32] = 0x80;  // and opaque
    tstest::PutBig16(b, 64, uint16_t(hotV));
    tstest::PutBig16(b, 66, uint16_t(hotH));
    // Cutting comes after the writes, so they stay in bounds: a size of 60 loses the hot spot and
    // the last mask row pair.
    b.resize(size);
    return b;
}

TEST(Cursors, ThemesImagesAndHiding) {
    constexpr uint32_t kCURS = 0x43555253;
    std::vector<uint8_t> fork = tstest::WriteResourceFork(
        {{kCURS, 128, Curs(3, 7)}, {kCURS, 129, Curs(3, 7, 60)}, {kCURS, 130, Curs(16, 0)}});
    const int16_t ref = SysResOpenBytes(fork.data(), fork.size());
    ASSERT_GT(ref, 0);
    SysCursorImage image;
    ASSERT_TRUE(SysGetCursor(128, &image));
    EXPECT_EQ(image.data[0], 0x8000);
    EXPECT_EQ(image.mask[0], 0x8000);
    EXPECT_EQ(image.hotV, 3);
    EXPECT_EQ(image.hotH, 7);
    EXPECT_FALSE(SysGetCursor(129, &image));  // short
    EXPECT_FALSE(SysGetCursor(130, &image));  // hot spot outside
    EXPECT_FALSE(SysGetCursor(131, &image));  // missing
    SysResClose(ref);

    // A cursor set from an image has no theme number, hence -1.
    SysSetCursorImage(SysCursorImage{});
    EXPECT_EQ(SysCursorCurrent().theme, -1);
    SysSetThemeCursor(kSysCursorWatch);
    EXPECT_EQ(SysCursorCurrent().theme, kSysCursorWatch);
    // An unknown theme number falls back to the arrow.
    SysSetThemeCursor(9);
    EXPECT_EQ(SysCursorCurrent().theme, kSysCursorArrow);
    // Hiding nests: two hides less one show leave 1, which only the init call clears at once.
    SysHideCursor();
    SysHideCursor();
    SysShowCursor();
    EXPECT_EQ(SysCursorCurrent().hidden, 1);
    SysInitCursor();
    EXPECT_EQ(SysCursorCurrent().hidden, 0);
    SysShowCursor();  // never below shown
    EXPECT_EQ(SysCursorCurrent().hidden, 0);
}

}  // namespace
