// The display layer's windows, window list and event source, on the virtual back end.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/sys_clock.h"
#include "platform/sys_video.h"
#include "platform/sys_video_virtual.h"
#include "tessera/system.h"

namespace {

// The video layer is opened and closed around each test, so windows and events do not pass from
// one to the next. The queue is emptied after opening, which lets tests compare whole event lists.
class SysVideo : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SysVideoOpen());
        while (SysVideoNextEvent(nullptr)) {}
    }
    void TearDown() override { SysVideoClose(); }

    // Walks the window list from the front window to the back one.
    static std::vector<SysWindow*> List() {
        std::vector<SysWindow*> out;
        for (SysWindow* w = SysWindowFront(); w; w = SysWindowNext(w)) out.push_back(w);
        return out;
    }
    // Takes every waiting event and returns the kinds in order. Tests also call it just to empty
    // the queue and ignore the result.
    static std::vector<int32_t> Kinds() {
        std::vector<int32_t> out;
        for (SysVideoEvent e; SysVideoNextEvent(&e);) out.push_back(e.kind);
        return out;
    }
};

TEST_F(SysVideo, VirtualIsChosenForTests) { EXPECT_STREQ(SysVideoCurrent()->name, "virtual"); }

TEST_F(SysVideo, ListOrderFollowsLevelsAndSelection) {
    SysWindow* a = SysWindowCreate({0, 0, 10, 10}, "a", 0);
    SysWindow* floating = SysWindowCreate({0, 0, 10, 10}, "f", 1);
    SysWindow* b = SysWindowCreate({0, 0, 10, 10}, "b", 0);
    ASSERT_TRUE(a && b && floating);
    // A new window goes to the front of its own level only: b, made last, comes before a but stays
    // behind the level 1 window.
    EXPECT_EQ(List(), (std::vector<SysWindow*>{floating, b, a}));
    // Selecting works within the level as well, so a passes b but not the floating window.
    SysWindowSelect(a);
    EXPECT_EQ(List(), (std::vector<SysWindow*>{floating, a, b}));
    SysWindowDispose(floating);
    // The pointer is stale by now, so the answer has to come from the list of windows and not from
    // the memory it points to.
    EXPECT_FALSE(SysWindowIsLive(floating));
    EXPECT_EQ(List(), (std::vector<SysWindow*>{a, b}));
    SysWindowDispose(floating);  // a second dispose is ignored
    EXPECT_EQ(SysWindowOfPort(&b->port), b);
}

TEST_F(SysVideo, RefusedCreatesLeaveNothing) {
    // The box runs left, top, right, bottom, so this one is 0 wide.
    EXPECT_EQ(SysWindowCreate({0, 0, 0, 10}, "empty", 0), nullptr);
    // A width of 40000 is more than a signed 16-bit coordinate can hold (32767).
    EXPECT_EQ(SysWindowCreate({0, 0, 40000, 10}, "wide", 0), nullptr);
    // Makes just the next create fail inside the back end. The last line of the test shows that
    // the one after it works again.
    SysVirtualFailWindowCreates(1);
    EXPECT_EQ(SysWindowCreate({0, 0, 10, 10}, "refused", 0), nullptr);
    EXPECT_EQ(SysWindowFront(), nullptr);
    EXPECT_TRUE(Kinds().empty());
    EXPECT_NE(SysWindowCreate({0, 0, 10, 10}, "next", 0), nullptr);
}

TEST_F(SysVideo, NewWindowIsWhiteAndWaitsForUpdate) {
    SysWindow* w = SysWindowCreate({100, 50, 130, 70}, "w", 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->buffer[0], 0xFFFFFFFFu);
    // The port has its own origin: a frame from 100 to 130 and from 50 to 70 gives a port of 30 by
    // 20 starting at 0, and the update region below uses the same coordinates.
    EXPECT_EQ(w->port.portRect.right, 30);
    EXPECT_EQ(w->port.portRect.bottom, 20);
    SysRegion* update = SysRegionNew();
    ASSERT_TRUE(SysWindowGetUpdate(w, update));
    const SysBox b = SysRegionBounds(update);
    EXPECT_EQ((std::vector<int32_t>{b.left, b.top, b.right, b.bottom}), (std::vector<int32_t>{0, 0, 30, 20}));
    // Null validates the whole window. The update event queued at creation stays in the queue all
    // the same, as the last check shows.
    ASSERT_TRUE(SysWindowValidate(w, nullptr));
    ASSERT_TRUE(SysWindowGetUpdate(w, update));
    EXPECT_TRUE(SysRegionIsEmpty(update));
    SysRegionDispose(update);
    EXPECT_EQ(Kinds(), (std::vector<int32_t>{kSysEventUpdate}));
}

TEST_F(SysVideo, ResizeKeepsSharedPixelsAndInvalidatesTheRest) {
    SysWindow* w = SysWindowCreate({0, 0, 4, 4}, "w", 0);
    ASSERT_NE(w, nullptr);
    // Both the update region and the queue are cleared first, so what is found later comes from
    // the resize alone.
    SysWindowValidate(w, nullptr);
    Kinds();
    // A row of the buffer is as long as the window is wide, so (3, 1) is word 1 * 4 + 3 = 7 now
    // and word 1 * 6 + 3 = 9 after the resize. The pixels must be moved row by row, not copied as
    // one block.
    w->buffer[1 * 4 + 3] = 0xFF112233u;  // (3, 1)
    ASSERT_TRUE(SysWindowResize(w, 6, 3));
    EXPECT_EQ(w->buffer[1 * 6 + 3], 0xFF112233u);
    EXPECT_EQ(w->buffer[1 * 6 + 5], 0xFFFFFFFFu);
    EXPECT_EQ(w->port.portRect.right, 6);
    EXPECT_EQ(w->port.portRect.bottom, 3);
    SysRegion* update = SysRegionNew();
    ASSERT_TRUE(SysWindowGetUpdate(w, update));
    const SysBox b = SysRegionBounds(update);
    // Only the new columns 4 and 5 need drawing, over the 3 rows that are left; the lost fourth
    // row adds nothing.
    EXPECT_EQ((std::vector<int32_t>{b.left, b.top, b.right, b.bottom}), (std::vector<int32_t>{4, 0, 6, 3}));
    SysRegionDispose(update);
    SysVideoEvent e;
    ASSERT_TRUE(SysVideoNextEvent(&e));
    EXPECT_EQ(e.kind, kSysEventResize);
    EXPECT_EQ(e.x, 6);
    EXPECT_EQ(e.y, 3);
    // A refused size returns false, or -50 from the public call, and leaves the frame as it was.
    EXPECT_FALSE(SysWindowResize(w, 0, 3));
    EXPECT_EQ(SYS_WindowSetSize(w, 40000, 3), -50);
    EXPECT_EQ(w->frame.right, 6);
}

TEST_F(SysVideo, FlushShowsWhatWasDrawnOnce) {
    SysWindow* w = SysWindowCreate({0, 0, 50, 40}, "w", 0);
    ASSERT_NE(w, nullptr);
    SysWindowFlush(w);
    // A new window waits for an update, yet nothing has been drawn, so the flush presents nothing.
    // Pending updates and drawn areas are kept apart.
    EXPECT_EQ(SysVirtualPresentCount(w), 0);
    // Rect is top, left, bottom, right and SysBox is left, top, right, bottom, so {5, 10, 15, 30}
    // comes back as {10, 5, 30, 15}. The second flush has nothing new and is not counted.
    ASSERT_TRUE(SysPortPaintRect(&w->port, Rect{5, 10, 15, 30}));
    SysWindowFlush(w);
    SysWindowFlush(w);
    EXPECT_EQ(SysVirtualPresentCount(w), 1);
    const SysBox shown = SysVirtualLastPresented(w);
    EXPECT_EQ((std::vector<int32_t>{shown.left, shown.top, shown.right, shown.bottom}),
              (std::vector<int32_t>{10, 5, 30, 15}));
    EXPECT_EQ(w->buffer[5 * 50 + 10], 0xFF000000u);
}

TEST_F(SysVideo, EventsComeInOrderAndDieWithTheirWindow) {
    SysWindow* a = SysWindowCreate({0, 0, 10, 10}, "a", 0);
    SysWindow* b = SysWindowCreate({0, 0, 10, 10}, "b", 0);
    // Drops the update events of the two new windows, so the queue holds just the three posted
    // below.
    Kinds();
    SysVideoEvent e;
    e.kind = kSysEventKeyDown;
    e.window = a;
    e.key = 12;
    SysVideoPostEvent(e);
    e.window = b;
    e.kind = kSysEventClose;
    SysVideoPostEvent(e);
    e.kind = kSysEventKeyUp;
    e.window = a;
    SysVideoPostEvent(e);
    // Both events of a go with it, the one before b's close and the one after; the event between
    // them is kept.
    SysWindowDispose(a);
    SYS_Event out;
    ASSERT_EQ(SYS_GetNextEvent(&out), 1);
    EXPECT_EQ(out.kind, kSYS_EventClose);
    EXPECT_EQ(out.window, b);
    EXPECT_NE(out.when, 0u);
    EXPECT_EQ(SYS_GetNextEvent(&out), 0);
}

TEST_F(SysVideo, WaitEndsAtDeadlineOrAtAnEvent) {
    // The deadline is a point on the clock in microseconds, not a duration: here 1 ms from now,
    // with nothing in the queue.
    EXPECT_FALSE(SysVideoWaitEvent(SysClockMicroseconds() + 1000));
    // Posts from a second thread while the test thread waits. The 60 s deadline is only a bound
    // for failure; the wait is expected to end as soon as the event arrives.
    std::thread poster([] {
        SysVideoEvent e;
        e.kind = kSysEventQuit;
        SysVideoPostEvent(e);
    });
    EXPECT_TRUE(SysVideoWaitEvent(SysClockMicroseconds() + 60000000));
    poster.join();
    SYS_Event out;
    // Waiting does not take the event, so it is still there for a call with no time to wait.
    EXPECT_EQ(SYS_WaitNextEvent(&out, 0), 1);
    EXPECT_EQ(out.kind, kSYS_EventQuit);
}

TEST_F(SysVideo, PublicWindowCalls) {
    const Rect bounds{10, 20, 30, 60};  // top, left, bottom, right
    WindowRef w = SYS_WindowCreate(&bounds, "game");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(SYS_FrontWindow(), w);
    EXPECT_EQ(SYS_NextWindow(w), nullptr);
    EXPECT_EQ(w->frame.left, 20);
    EXPECT_EQ(w->frame.bottom, 30);
    SYS_WindowShow(w, 0);
    EXPECT_FALSE(w->visible);
    EXPECT_EQ(SYS_WindowSetSize(w, 8, 9), 0);
    SYS_WindowDispose(w);
    EXPECT_EQ(SYS_FrontWindow(), nullptr);
    EXPECT_EQ(SYS_WindowCreate(nullptr, "x"), nullptr);
    SYS_Pump();
}

}  // namespace
