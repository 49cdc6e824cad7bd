// Window and screen surfaces: the stores each drawing method picks, the check at the
// first lock after a resize, copies to the window and scrolling.
#include <gtest/gtest.h>

#include <vector>

#include "display_fixtures.h"
#include "platform/sys_color_table.h"
#include "platform/sys_device.h"
#include "platform/sys_pixmap.h"
#include "platform/sys_video.h"
#include "platform/sys_video_virtual.h"
#include "tessera/display.h"
#include "tessera/internal/display.h"
#include "tessera/system.h"

namespace {

// The initializer is there for its call: it registers the environment during static
// initialization, before the tests run. Googletest owns the object from then on, so nothing here
// deletes it.
const ::testing::Environment* const kDisplay =
    ::testing::AddGlobalTestEnvironment(new tstest::OpenDisplay);

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;

// Both overloads give left, top, right, bottom, so the two box types compare with each other and a
// failure prints all four edges.
std::vector<int32_t> Of(const DT_Rect& r) { return {r.left, r.top, r.right, r.bottom}; }
std::vector<int32_t> Of(const SysBox& b) { return {b.left, b.top, b.right, b.bottom}; }

// A 60 x 40 window and the drawing method a test asks for, put back afterwards.
class Surfaces : public ::testing::Test {
protected:
    void SetUp() override {
        // Rect lists top, left, bottom, right, unlike the DT_Rect values below: 140 - 100 gives 40
        // rows and 160 - 100 gives 60 columns.
        const Rect bounds{100, 100, 140, 160};
        window = SYS_WindowCreate(&bounds, "w");
        ASSERT_NE(window, nullptr);
    }
    // The surface goes before the window it was made for. A test that disposes its surface itself
    // must set the member to null, or it would be disposed again here.
    void TearDown() override {
        DT_SurfaceDispose(surface);
        SYS_WindowDispose(window);
        gDrawMethod = savedMethod;
    }
    // The method has to be set before the surface is created, because creation picks the store.
    // The old surface is overwritten, not disposed, so a loop must dispose it before the next
    // call. Null bounds make the surface follow the window; a rectangle fixes its size.
    DT_Surface Make(int32_t method, const DT_Rect* bounds = nullptr) {
        gDrawMethod = method;
        surface = DT_SurfaceCreateLikeWindow(window, bounds);
        return surface;
    }
    // A failed ASSERT leaves only this helper; the calling test is marked failed but runs on.
    void Paint(const DT_Rect& r, const DT_Color& c) {
        ASSERT_EQ(DT_SetFillColor(surface, &c), kTSNoError);
        ASSERT_EQ(DT_PaintRect(surface, &r), kTSNoError);
    }
    // Rows in the window buffer are packed without padding, and the width is read from the frame
    // on each call, so the index stays right after a resize. At width 60, pixel (2, 3) is element
    // 3 * 60 + 2 = 182.
    uint32_t WindowPixel(int32_t x, int32_t y) const {
        const int32_t width = window->frame.right - window->frame.left;
        return window->buffer[y * width + x];
    }
    // Reads one pixel of a 32-bit surface through its own lock. The base address belongs to the
    // top left corner of the bounds, and rowBytes counts bytes, so the row is found with a byte
    // pointer before the cast. The value is taken before the unlock.
    uint32_t ImagePixel(int32_t x, int32_t y) {
        DT_ImageInfo info{};
        EXPECT_EQ(DT_ImageLock(surface, nullptr, &info, nullptr), kTSNoError);
        const auto* row = static_cast<const uint8_t*>(info.baseAddress) + (y - info.bounds.top) * info.rowBytes;
        const uint32_t v = reinterpret_cast<const uint32_t*>(row)[x - info.bounds.left];
        DT_ImageUnlock(surface, nullptr);
        return v;
    }
    WindowRef window = nullptr;
    DT_Surface surface = nullptr;
    // Initialized when the fixture is constructed, which is before Make can change the global.
    int32_t savedMethod = gDrawMethod;
};

TEST(ScreenSurface, MainScreenHasItsDepthAndBounds) {
    DT_Surface s = DT_SurfaceCreateFromScreen(SysDeviceMain());
    ASSERT_NE(s, nullptr);
    const DT_ImageRecord* r = _DT_SurfaceGetImage(s);
    EXPECT_EQ(r->depth, SysDeviceMain()->depth);
    EXPECT_EQ(Of(r->bounds), Of(SysDeviceMain()->rect));
    EXPECT_EQ(r->kind, kDTImagePrivate);
    EXPECT_EQ(r->device, SysDeviceMain());
    EXPECT_EQ(r->window, nullptr);
    // Starts at 1 so that the 0 expected below proves the check wrote its answer.
    uint8_t changed = 1;
    EXPECT_EQ(DT_SurfaceCheck(s, &changed), kTSNoError);
    EXPECT_EQ(changed, 0);
    DT_SurfaceDispose(s);
    const DT_Rect part{0, 0, 8, 4};
    s = DT_SurfaceCreateLikeScreen(nullptr, &part);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Of(_DT_SurfaceGetImage(s)->bounds), Of(part));
    DT_SurfaceDispose(s);
}

TEST_F(Surfaces, EachMethodPicksItsStore) {
    struct Case {
        int32_t method, kind;
        bool toScreen;
    };
    // Method 7 shows that a value outside 0 to 2 ends up with the private store, kind 0.
    for (const Case c : {Case{0, 0, false}, Case{1, 1, false}, Case{2, 2, true}, Case{7, 0, false}}) {
        SCOPED_TRACE(c.method);
        ASSERT_NE(Make(c.method), nullptr);
        const DT_ImageRecord* r = _DT_SurfaceGetImage(surface);
        EXPECT_EQ(r->kind, c.kind);
        EXPECT_EQ(r->depth, 32);
        EXPECT_EQ(Of(r->bounds), (std::vector<int32_t>{0, 0, 60, 40}));
        EXPECT_EQ(r->window, window);
        // kDTImageToScreen is a bit number, not a mask, hence the shift.
        EXPECT_EQ((r->flags >> kDTImageToScreen) & 1, c.toScreen ? 1u : 0u);
        EXPECT_EQ(r->flags & 1u, 1u);  // follows the window
        // Kind 1 must share the window's own pixmap, and the other kinds must not.
        EXPECT_EQ(c.kind == 1, r->pixMap == window->pixMap);
        DT_SurfaceDispose(surface);
        surface = nullptr;
    }
}

TEST_F(Surfaces, OwnBufferIsAddressedAndBlitOnlyShows) {
    ASSERT_NE(Make(1), nullptr);
    DT_ImageInfo info{};
    ASSERT_EQ(DT_ImageLock(surface, nullptr, &info, nullptr), kTSNoError);
    EXPECT_EQ(info.baseAddress, reinterpret_cast<uint8_t*>(window->buffer));
    EXPECT_EQ(info.rowBytes, 60 * 4);
    DT_ImageUnlock(surface, nullptr);

    Paint(DT_Rect{2, 3, 6, 8}, DT_Color{255, 255, 0, 0});
    EXPECT_EQ(WindowPixel(2, 3), kRed);
    SysWindowFlush(window);  // what the paint marked is shown apart
    // Counted after the flush, so the paint's own update is not taken for the blit's.
    const int32_t before = SysVirtualPresentCount(window);
    const DT_Rect rects[2] = {{0, 0, 10, 10}, {20, 20, 30, 25}};
    ASSERT_EQ(DT_SurfaceBlitRects(surface, 2, rects), kTSNoError);
    EXPECT_EQ(SysVirtualPresentCount(window), before + 1);
    // Two rectangles make one present, of the box around both: right comes from 30 and bottom from
    // 25 of the second.
    EXPECT_EQ(Of(SysVirtualLastPresented(window)), (std::vector<int32_t>{0, 0, 30, 25}));
}

TEST_F(Surfaces, PrivateWorldReachesTheWindowOnlyWhenCopied) {
    ASSERT_NE(Make(0), nullptr);
    Paint(DT_Rect{2, 3, 6, 8}, DT_Color{255, 255, 0, 0});
    EXPECT_EQ(WindowPixel(2, 3), kWhite);
    EXPECT_EQ(ImagePixel(2, 3) & 0xFFFFFF, kRed & 0xFFFFFF);
    const int32_t before = SysVirtualPresentCount(window);
    // The copy shifts by (30, 20), so the painted pixel (2, 3) arrives at (32, 23) while the
    // window's own (2, 3) stays white.
    const DT_Rect src{0, 0, 10, 10}, dst{30, 20, 40, 30};
    ASSERT_EQ(DT_SurfaceCopyRects(surface, 1, &src, &dst), kTSNoError);
    EXPECT_EQ(WindowPixel(32, 23), kRed);
    EXPECT_EQ(WindowPixel(2, 3), kWhite);
    EXPECT_EQ(SysVirtualPresentCount(window), before + 1);
    EXPECT_EQ(Of(SysVirtualLastPresented(window)), Of(dst));
    ASSERT_EQ(DT_SurfaceBlit(surface), kTSNoError);
    EXPECT_EQ(WindowPixel(2, 3), kRed);
}

TEST_F(Surfaces, CopyOfNothingDoesNothing) {
    ASSERT_NE(Make(0), nullptr);
    const int32_t before = SysVirtualPresentCount(window);
    EXPECT_EQ(DT_SurfaceCopyRects(surface, 0, nullptr, nullptr), kTSNoError);
    // A negative count is treated like zero, even with no array.
    EXPECT_EQ(DT_SurfaceBlitRects(surface, -3, nullptr), kTSNoError);
    EXPECT_EQ(SysVirtualPresentCount(window), before);
    DT_Surface screen = DT_SurfaceCreateFromScreen(nullptr);
    const DT_Rect r{0, 0, 1, 1};
    EXPECT_EQ(DT_SurfaceBlitRects(screen, 1, &r), kDTErrSystem);  // no window to copy to
    DT_SurfaceDispose(screen);
}

TEST_F(Surfaces, ResizeIsSeenAtTheNextFirstLock) {
    for (int32_t method : {0, 1}) {
        SCOPED_TRACE(method);
        ASSERT_NE(Make(method), nullptr);
        ASSERT_EQ(SYS_WindowSetSize(window, 80, 50), kTSNoError);
        uint8_t rebuilt = 0;
        DT_ImageInfo info{};
        ASSERT_EQ(DT_ImageLock(surface, nullptr, &info, &rebuilt), kTSNoError);
        EXPECT_EQ(rebuilt, 1);
        EXPECT_EQ(Of(info.bounds), (std::vector<int32_t>{0, 0, 80, 50}));
        // While the lock holds the window's pixels, the window keeps its size.
        if (method == 1) EXPECT_EQ(SYS_WindowSetSize(window, 90, 50), kTSErrState);
        DT_ImageUnlock(surface, nullptr);
        // Drawing after the repair lands in the new store.
        Paint(DT_Rect{70, 45, 80, 50}, DT_Color{255, 255, 0, 0});
        // For method 0 this copies the pixels to the window; for method 1 they are already there.
        // The next check therefore holds for both.
        ASSERT_EQ(DT_SurfaceBlit(surface), kTSNoError);
        // The pixel (75, 47) lies outside the old 60 x 40 area, so it can only come from the
        // resized store.
        EXPECT_EQ(WindowPixel(75, 47), kRed);
        rebuilt = 1;
        ASSERT_EQ(DT_ImageLock(surface, nullptr, &info, &rebuilt), kTSNoError);
        EXPECT_EQ(rebuilt, 0);
        DT_ImageUnlock(surface, nullptr);
        DT_SurfaceDispose(surface);
        surface = nullptr;
        // Back to the starting size, so that the second method also meets a real resize.
        ASSERT_EQ(SYS_WindowSetSize(window, 60, 40), kTSNoError);
    }
}

TEST_F(Surfaces, ExplicitRectangleKeepsItsSize) {
    const DT_Rect part{10, 5, 30, 25};
    ASSERT_NE(Make(0, &part), nullptr);
    ASSERT_EQ(SYS_WindowSetSize(window, 80, 50), kTSNoError);
    uint8_t changed = 1;
    ASSERT_EQ(DT_SurfaceCheck(surface, &changed), kTSNoError);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(Of(_DT_SurfaceGetImage(surface)->bounds), Of(part));
}

TEST_F(Surfaces, RepairUnderALockIsRefused) {
    ASSERT_NE(Make(0), nullptr);
    DT_ImageInfo info{};
    ASSERT_EQ(DT_ImageLock(surface, nullptr, &info, nullptr), kTSNoError);
    ASSERT_EQ(SYS_WindowSetSize(window, 80, 50), kTSNoError);  // a private store does not hold the window
    uint8_t changed = 0;
    EXPECT_EQ(DT_SurfaceCheck(surface, &changed), kDTErrLocked);
    // The refused repair must leave the store in place, since the lock holder still uses this
    // address. After the unlock the same check succeeds and reports the change.
    EXPECT_EQ(_DT_SurfaceGetImage(surface)->baseAddress, info.baseAddress);
    DT_ImageUnlock(surface, nullptr);
    EXPECT_EQ(DT_SurfaceCheck(surface, &changed), kTSNoError);
    EXPECT_EQ(changed, 1);
}

TEST(PlainImageCheck, NewColoursKeepThePixels) {
    const DT_Rect bounds{0, 0, 4, 4};
    tstest::Image image(bounds, 8);
    ASSERT_NE(image.image, nullptr);
    DT_ImageInfo info{};
    ASSERT_EQ(DT_ImageLock(image, nullptr, &info, nullptr), kTSNoError);
    static_cast<uint8_t*>(info.baseAddress)[0] = 7;
    DT_ImageUnlock(image, nullptr);
    DT_ImageRecord* r = _DT_SurfaceGetImage(image);
    r->pixMap->pmTable->table[7].rgb = RGBColor{0x1234, 0x5678, 0x9ABC};
    // The new seed marks the table as changed; the check then has to refresh the image's palette.
    r->pixMap->pmTable->seed = SysColorTableNewSeed();
    uint8_t changed = 0;
    ASSERT_EQ(DT_SurfaceCheck(image, &changed), kTSNoError);
    EXPECT_EQ(changed, 1);
    // The palette keeps the high byte of each 16-bit component: 0x1234 becomes 0x12.
    EXPECT_EQ(r->palette.colors[7].red, 0x12);
    ASSERT_EQ(DT_ImageLock(image, nullptr, &info, nullptr), kTSNoError);
    // The pixel still holds index 7; only the colour that index stands for has changed.
    EXPECT_EQ(static_cast<uint8_t*>(info.baseAddress)[0], 7);
    DT_ImageUnlock(image, nullptr);
}

TEST_F(Surfaces, ScrollMovesPixelsAndLeavesTheStripWhite) {
    for (int32_t method : {0, 1}) {
        SCOPED_TRACE(method);
        ASSERT_NE(Make(method), nullptr);
        EXPECT_EQ(DT_SurfaceScroll(surface, 0, 0), kTSNoError);
        Paint(DT_Rect{0, 0, 60, 40}, DT_Color{255, 255, 0, 0});
        // Moves the pixels 5 right and 3 up, which uncovers columns 0 to 4 and rows 37 to 39. The
        // four reads sit on both sides of each edge: x 4 and 5, y 36 and 37.
        ASSERT_EQ(DT_SurfaceScroll(surface, 5, -3), kTSNoError);
        EXPECT_EQ(ImagePixel(4, 10), kWhite);
        EXPECT_EQ(ImagePixel(5, 10) & 0xFFFFFF, kRed & 0xFFFFFF);
        EXPECT_EQ(ImagePixel(20, 36) & 0xFFFFFF, kRed & 0xFFFFFF);
        EXPECT_EQ(ImagePixel(20, 37), kWhite);
        DT_SurfaceDispose(surface);
        surface = nullptr;
    }
}

TEST_F(Surfaces, DeadWindowGivesNoSurface) {
    EXPECT_EQ(DT_SurfaceCreateFromWindow(nullptr), nullptr);
}

}  // namespace
