// Drawing contexts on host windows: drawing reaches the window's pixels and the screen
// at a flush, and the invalid-region calls edit the window's update region.
#include <gtest/gtest.h>

#include <vector>

#include "display_fixtures.h"
#include "platform/sys_device.h"
#include "platform/sys_video.h"
#include "platform/sys_video_virtual.h"
#include "tessera/display.h"
#include "tessera/internal/display.h"
#include "tessera/system.h"

namespace {

// Google Test owns the registered environment and sets it up once, before the first test runs.
// Registering it in a global's initialiser puts that ahead of any test.
const ::testing::Environment* const kDisplay =
    ::testing::AddGlobalTestEnvironment(new tstest::OpenDisplay);

// The values come out as left, top, right, bottom, unlike a Rect, which begins with top. A vector
// can be compared in one step and is printed in full on a mismatch.
std::vector<int32_t> Bounds(DT_Region r) {
    const SysBox b = SysRegionBounds(r);
    return {b.left, b.top, b.right, b.bottom};
}

class WindowContext : public ::testing::Test {
protected:
    void SetUp() override {
        // A Rect lists top, left, bottom, right, so this window is 60 wide and 40 high.
        const Rect bounds{0, 0, 40, 60};
        window = SYS_WindowCreate(&bounds, "w");
        ASSERT_NE(window, nullptr);
        context = DT_ContextCreate(window, 0);
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override {
        // The context goes first because it draws into the window.
        DT_ContextDispose(context);
        SYS_WindowDispose(window);
    }
    WindowRef window = nullptr;
    DT_Context context = nullptr;
};

TEST_F(WindowContext, DrawingReachesTheWindowAtFlush) {
    const DT_Color red{0xFF, 0xFF, 0, 0};
    const DT_Rect r{5, 6, 15, 16};
    ASSERT_EQ(DT_SetFillColor(context, &red), kTSNoError);
    ASSERT_EQ(DT_PaintRect(context, &r), kTSNoError);
    // The buffer holds rows of 60 pixels, so 6 * 60 + 5 is the rectangle's top left pixel and the
    // one before it must still be white. Both are read before the flush: painting changes the
    // buffer at once, and only the screen waits.
    EXPECT_EQ(window->buffer[6 * 60 + 5], 0xFFFF0000u);
    EXPECT_EQ(window->buffer[6 * 60 + 4], 0xFFFFFFFFu);
    const int32_t before = SysVirtualPresentCount(window);
    ASSERT_EQ(DT_ContextFlush(context), kTSNoError);
    EXPECT_EQ(SysVirtualPresentCount(window), before + 1);
    // Only the painted rectangle is presented, not the whole window.
    const SysBox shown = SysVirtualLastPresented(window);
    EXPECT_EQ((std::vector<int32_t>{shown.left, shown.top, shown.right, shown.bottom}),
              (std::vector<int32_t>{5, 6, 15, 16}));
}

TEST_F(WindowContext, InvalidRegionEditsTheUpdateRegion) {
    DT_Region update = DT_GetInvalidRegion(context);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(Bounds(update), (std::vector<int32_t>{0, 0, 60, 40}));
    // The region returned belongs to the caller, so each one fetched is disposed.
    DT_RegionDispose(update);

    // A new window is invalid all over, so without this reset the rectangle added next would
    // change nothing.
    ASSERT_EQ(DT_ResetInvalidRegion(context), kTSNoError);
    const DT_Rect a{10, 10, 20, 20};
    ASSERT_EQ(DT_AddInvalidRect(context, &a), kTSNoError);
    const DT_Rect left{10, 10, 15, 20};
    ASSERT_EQ(DT_AddValidRect(context, &left), kTSNoError);
    update = DT_GetInvalidRegion(context);
    // Validating x 10 to 15 takes the left half out of the added square, which leaves 15 to 20.
    EXPECT_EQ(Bounds(update), (std::vector<int32_t>{15, 10, 20, 20}));
    DT_RegionDispose(update);
}

}  // namespace

namespace {

// Another window placed at some distance from a 100 x 100 window at (100, 100).
struct ObscuredCase {
    const char* what;
    int32_t level;
    int32_t gap;      // pixels between the other window's right edge and the window
    bool visible;
    uint8_t obscured;
};

TEST(WindowQueries, ObscuredByWhatLiesInFront) {
    // How close counts as obscured depends on the other window's level: a normal window counts at
    // 15 pixels but not at 25, a utility window at 5 but not at 15. The menu bar doesn't count
    // even when touching, nor does a hidden window that overlaps.
    const ObscuredCase cases[] = {
        {"normal window close by", kSysLevelNormal, 15, true, 1},
        {"normal window far off", kSysLevelNormal, 25, true, 0},
        {"utility window close by", kSysLevelUtility, 5, true, 1},
        {"utility window off its margin", kSysLevelUtility, 15, true, 0},
        {"menu bar touching", kSysLevelMenuBar, 0, true, 0},
        {"hidden window on top", kSysLevelNormal, -50, false, 0},
    };
    for (const ObscuredCase& c : cases) {
        SCOPED_TRACE(c.what);
        SysWindow* window = SysWindowCreate({100, 100, 200, 200}, "w", kSysLevelNormal);
        // The gap sets the other window's right edge: 15 gives 85, while -50 gives 150 and so
        // overlaps the window by 50 pixels.
        SysWindow* other = SysWindowCreate({0, 100, 100 - c.gap, 200}, "o", c.level);
        ASSERT_TRUE(window && other);
        SysWindowSelect(other);
        SysWindowShow(other, c.visible);
        EXPECT_EQ(_DT_IsWindowObscured(window), c.obscured);
        SysWindowSelect(window);
        // Selecting brings the window ahead of others at its own level, so the check is limited to
        // normal windows.
        if (c.level == kSysLevelNormal) EXPECT_EQ(_DT_IsWindowObscured(window), 0);
        SysWindowDispose(other);
        SysWindowDispose(window);
    }
    EXPECT_EQ(_DT_IsWindowObscured(nullptr), 1);
}

TEST(WindowQueries, BlittableNeedsFrontVisibleAndNoUpdate) {
    SysWindow* w = SysWindowCreate({0, 0, 50, 50}, "w", kSysLevelNormal);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(_DT_IsWindowBlittable(w), 0);  // waits for its first update
    // A null region validates the whole window, which ends the wait for its first update.
    SysWindowValidate(w, nullptr);
    EXPECT_EQ(_DT_IsWindowBlittable(w), 1);
    SysVirtualSetFrontProcess(false);
    EXPECT_EQ(_DT_IsWindowBlittable(w), 0);
    // The front process is restored before the window is hidden, so that the next 0 can only come
    // from hiding, and so that later tests don't inherit the setting.
    SysVirtualSetFrontProcess(true);
    SysWindowShow(w, false);
    EXPECT_EQ(_DT_IsWindowBlittable(w), 0);
    EXPECT_EQ(_DT_MacWindowToScreen(w), SysDeviceMain());
    SysWindowMove(w, 20000, 20000);  // off every screen
    // A window on no screen still gets a device, the main one, so callers receive an answer for
    // any position.
    EXPECT_EQ(_DT_MacWindowToScreen(w), SysDeviceMain());
    SysWindowDispose(w);
}

}  // namespace
