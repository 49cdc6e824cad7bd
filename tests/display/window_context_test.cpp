// Drawing contexts on host windows: drawing reaches the window's pixels and the screen
// at a flush, and the invalid-region calls edit the window's update region.
#include <gtest/gtest.h>

#include <vector>

#include "display_fixtures.h"
#include "platform/sys_video.h"
#include "platform/sys_video_virtual.h"
#include "tessera/display.h"
#include "tessera/system.h"

namespace {

const ::testing::Environment* const kDisplay =
    ::testing::AddGlobalTestEnvironment(new tstest::OpenDisplay);

std::vector<int32_t> Bounds(DT_Region r) {
    const SysBox b = SysRegionBounds(r);
    return {b.left, b.top, b.right, b.bottom};
}

class WindowContext : public ::testing::Test {
protected:
    void SetUp() override {
        const Rect bounds{0, 0, 40, 60};
        window = SYS_WindowCreate(&bounds, "w");
        ASSERT_NE(window, nullptr);
        context = DT_ContextCreate(window, 0);
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override {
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
    EXPECT_EQ(window->buffer[6 * 60 + 5], 0xFFFF0000u);
    EXPECT_EQ(window->buffer[6 * 60 + 4], 0xFFFFFFFFu);
    const int32_t before = SysVirtualPresentCount(window);
    ASSERT_EQ(DT_ContextFlush(context), kTSNoError);
    EXPECT_EQ(SysVirtualPresentCount(window), before + 1);
    const SysBox shown = SysVirtualLastPresented(window);
    EXPECT_EQ((std::vector<int32_t>{shown.left, shown.top, shown.right, shown.bottom}),
              (std::vector<int32_t>{5, 6, 15, 16}));
}

TEST_F(WindowContext, InvalidRegionEditsTheUpdateRegion) {
    DT_Region update = DT_GetInvalidRegion(context);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(Bounds(update), (std::vector<int32_t>{0, 0, 60, 40}));
    DT_RegionDispose(update);

    ASSERT_EQ(DT_ResetInvalidRegion(context), kTSNoError);
    const DT_Rect a{10, 10, 20, 20};
    ASSERT_EQ(DT_AddInvalidRect(context, &a), kTSNoError);
    const DT_Rect left{10, 10, 15, 20};
    ASSERT_EQ(DT_AddValidRect(context, &left), kTSNoError);
    update = DT_GetInvalidRegion(context);
    EXPECT_EQ(Bounds(update), (std::vector<int32_t>{15, 10, 20, 20}));
    DT_RegionDispose(update);
}

}  // namespace
