// The SDL back end under a real X server (CI runs this test alone under xvfb-run; without
// a display it skips): windows shown through SDL's surfaces, SDL's events in the event
// source, and SDL leaving the signals alone.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>
#include <signal.h>

#include <cstdlib>

#include <cstring>
#include "platform/sys_clock.h"
#include "platform/sys_video.h"
#include "platform/sys_video_sdl.h"
#include "tessera/display.h"
#include "tessera/internal/display.h"
#include "tessera/system.h"

namespace {

// A DISPLAY that is set but empty counts as no display, the same as one that is unset.
bool HaveDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

// The back end is opened once for the whole suite, while each test gets a window of its own. Tests
// reach SDL's side of that window through SysSdlWindowOf and compare it with what the library
// reports.
class SdlVideo : public ::testing::Test {
protected:
    // Without a display nothing is opened and opened_ stays false, so the suite's teardown closes
    // nothing. A failed ASSERT here only leaves this function; the check of opened_ in SetUp is
    // what then fails each test.
    static void SetUpTestSuite() {
        if (!HaveDisplay()) return;
        setenv("TESSERA_VIDEO", "sdl", 1);
        ASSERT_EQ(DT_Open(), kTSNoError);  // the library's handlers are in place
        // With a null new action sigaction only reads. The reading has to fall between DT_Open and
        // SysVideoOpen: it then holds the library's own handler, the one that must survive SDL's
        // start.
        sigaction(SIGINT, nullptr, &before_);
        opened_ = SysVideoOpen() && SysVideoCurrent() == SysVideoSdlBackend();
    }
    static void TearDownTestSuite() {
        if (opened_) SysVideoClose();
    }
    void SetUp() override {
        if (!HaveDisplay()) GTEST_SKIP() << "no display";
        ASSERT_TRUE(opened_);
        // Rect runs top, left, bottom, right, so the window is 94 - 30 = 64 wide and 88 - 40 = 48
        // high.
        const Rect bounds{40, 30, 88, 94};
        window = SYS_WindowCreate(&bounds, "sdl test");
        ASSERT_NE(window, nullptr);
        // Events left from creating this window or from an earlier test are dropped, so a test
        // sees only what it causes itself.
        while (SYS_GetNextEvent(nullptr)) {
        }
    }
    // GoogleTest runs this after a skipped or failed SetUp too, when window may still be null.
    void TearDown() override { SYS_WindowDispose(window); }

    // Pumps until an event of the kind comes (at most about 2 s).
    bool WaitFor(int32_t kind, SYS_Event* out) {
        const uint64_t deadline = SysClockMicroseconds() + 2000000;
        while (SysClockMicroseconds() < deadline) {
            SYS_Event e{};
            // Events of other kinds are taken and thrown away, so a test must wait for its events
            // in the order it caused them. The short waits let the loop look at the deadline again
            // when nothing comes.
            if (SYS_WaitNextEvent(&e, 50) && e.kind == kind) {
                *out = e;
                return true;
            }
        }
        return false;
    }

    WindowRef window = nullptr;
    static inline struct sigaction before_ {};
    static inline bool opened_ = false;
};

TEST_F(SdlVideo, StartLeavesTheSignalsAlone) {
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, before_.sa_handler);
}

TEST_F(SdlVideo, BlitReachesTheWindowSurface) {
    // The draw method is a global, put back before the first assertion so that a failure cannot
    // leave it changed for later tests.
    const int32_t saved = gDrawMethod;
    gDrawMethod = 0;
    DT_Surface surface = DT_SurfaceCreateFromWindow(window);
    gDrawMethod = saved;
    ASSERT_NE(surface, nullptr);
    const DT_Color red{255, 255, 0, 0};
    // Left and top come first here, unlike in Rect: x starts at 4 and y at 6, so pixel (5, 7) lies
    // inside. Read top first, x would start at 6 and the pixel checked below would be missed.
    const DT_Rect r{4, 6, 20, 16};
    ASSERT_EQ(DT_SetFillColor(surface, &red), kTSNoError);
    ASSERT_EQ(DT_PaintRect(surface, &r), kTSNoError);
    ASSERT_EQ(DT_SurfaceBlitRects(surface, 1, &r), kTSNoError);

    // SDL owns this surface and frees it with the window, so the test must not free it. The lock
    // is needed before its pixels are read directly.
    SDL_Surface* shown = SDL_GetWindowSurface(SysSdlWindowOf(window));
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(SDL_LockSurface(shown), 0);
    // Reads one pixel as 0xRRGGBB whatever the surface's format. Rows are stepped by pitch, which
    // counts bytes and may exceed width times pixel size; only BytesPerPixel bytes are copied, so
    // the last pixel of the surface is not read past.
    auto pixel = [&](int x, int y) {
        const auto* row = static_cast<const uint8_t*>(shown->pixels) + y * shown->pitch;
        uint32_t v = 0;
        std::memcpy(&v, row + x * shown->format->BytesPerPixel, shown->format->BytesPerPixel);
        uint8_t cr, cg, cb;
        SDL_GetRGB(v, shown->format, &cr, &cg, &cb);
        return (uint32_t(cr) << 16) | (uint32_t(cg) << 8) | cb;
    };
    EXPECT_EQ(pixel(5, 7), 0xFF0000u);
    // A pixel outside the painted rectangle, which shows that the red is not simply everywhere.
    EXPECT_NE(pixel(30, 30), 0xFF0000u);
    SDL_UnlockSurface(shown);
    DT_SurfaceDispose(surface);
}

// Size and visibility are read back from SDL itself, not from the library's own record of the
// window.
TEST_F(SdlVideo, SizeAndPlaceReachSdl) {
    ASSERT_EQ(SYS_WindowSetSize(window, 70, 50), kTSNoError);
    int width = 0, height = 0;
    SDL_GetWindowSize(SysSdlWindowOf(window), &width, &height);
    EXPECT_EQ(width, 70);
    EXPECT_EQ(height, 50);
    SysWindowShow(window, false);
    EXPECT_TRUE(SDL_GetWindowFlags(SysSdlWindowOf(window)) & SDL_WINDOW_HIDDEN);
    SysWindowShow(window, true);
    EXPECT_TRUE(SDL_GetWindowFlags(SysSdlWindowOf(window)) & SDL_WINDOW_SHOWN);
}

TEST_F(SdlVideo, SdlEventsComeOutOfTheEventSource) {
    // SDL names the target of an event by window ID, so each pushed event carries this one for the
    // back end to find the window by.
    const uint32_t id = SDL_GetWindowID(SysSdlWindowOf(window));
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = id;
    key.key.keysym.scancode = SDL_SCANCODE_A;
    key.key.keysym.mod = KMOD_LSHIFT;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    SYS_Event e{};
    ASSERT_TRUE(WaitFor(kSYS_EventKeyDown, &e));
    EXPECT_EQ(e.window, window);
    EXPECT_EQ(e.key, 0x00u);  // the classic code of A
    // SDL's KMOD_LSHIFT is 0x0001; the event source reports shift as 0x0200, so the modifiers are
    // translated, not passed through.
    EXPECT_EQ(e.modifiers, 0x0200u);

    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.windowID = id;
    click.button.button = 1;
    click.button.x = 12;
    click.button.y = 9;
    ASSERT_EQ(SDL_PushEvent(&click), 1);
    ASSERT_TRUE(WaitFor(kSYS_EventMouseDown, &e));
    EXPECT_EQ(e.window, window);
    // Places are relative to the window: it was created at left 30, top 40, and neither is added
    // to the 12 and 9.
    EXPECT_EQ(e.x, 12);
    EXPECT_EQ(e.y, 9);
    // For mouse events the key field carries the button number.
    EXPECT_EQ(e.key, 1u);

    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = id;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    ASSERT_EQ(SDL_PushEvent(&close), 1);
    ASSERT_TRUE(WaitFor(kSYS_EventClose, &e));
    EXPECT_EQ(e.window, window);

    // A quit belongs to no window, so only its kind is checked.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    ASSERT_TRUE(WaitFor(kSYS_EventQuit, &e));
}

TEST_F(SdlVideo, ResizeFromTheDesktopWaitsForTheLock) {
    SysWindow* w = window;
    // While the bits are locked the caller holds a pointer into the buffer, so a new size must not
    // take effect until the unlock.
    ASSERT_NE(SysWindowLockBits(w), nullptr);
    SDL_Event grow{};
    grow.type = SDL_WINDOWEVENT;
    grow.window.windowID = SDL_GetWindowID(SysSdlWindowOf(window));
    grow.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    // For a size change SDL puts the new width in data1 and the height in data2.
    grow.window.data1 = 80;
    grow.window.data2 = 60;
    ASSERT_EQ(SDL_PushEvent(&grow), 1);
    // Pumping hands SDL's event to the library without taking anything from the event source. The
    // frame still has its first width, 94 - 30 = 64.
    SYS_Pump();
    EXPECT_EQ(w->frame.right - w->frame.left, 64);  // held by the lock
    SysWindowUnlockBits(w);
    SYS_Event e{};
    // After the unlock the held size is applied, and the event and the frame agree on 80.
    ASSERT_TRUE(WaitFor(kSYS_EventResize, &e));
    EXPECT_EQ(e.x, 80);
    EXPECT_EQ(e.y, 60);
    EXPECT_EQ(w->frame.right - w->frame.left, 80);
}

}  // namespace

namespace {

// Displays through SDL: Xvfb may refuse mode and gamma changes; those must fail cleanly.
TEST_F(SdlVideo, DisplaysComeFromSdl) {
    DT_Display* records[16] = {};
    DT_DisplayInfo infos[16] = {};
    const uint32_t total = DT_DisplayList(records, infos);
    ASSERT_GE(total, 1u);
    DT_DisplayInfo info;
    ASSERT_EQ(DT_DisplayGetInfo(0, &info), kTSNoError);
    EXPECT_GT(info.bounds.right, info.bounds.left);
    EXPECT_EQ(info.flags & kDTDisplayMain, uint32_t(kDTDisplayMain));
    EXPECT_EQ(info.flags & kDTDisplayPalette, 0u);
    EXPECT_GE(DT_DisplayCountModes(0), 1u);
    EXPECT_EQ(DT_IsMenuBarVisible(), 0);  // SDL has no menu bar
    EXPECT_EQ(DT_HideMenuBar(), kTSNoError);
    DT_Palette p{};
    p.count = 1;
    // Setting colours is refused because the display has no palette, as the flag check above
    // shows.
    EXPECT_EQ(DT_DisplaySetColors(0, &p), kDTErrSystem);
    DT_DisplayMode mode;
    ASSERT_EQ(DT_DisplayGetModeByIndex(0, 0, &mode), kTSNoError);
    // Outside full screen a different mode cannot be switched to.
    if (mode.modeID != info.modeID) EXPECT_EQ(DT_DisplaySetMode(0, mode.modeID, 1, 0, 0), kDTErrSystem);

    WindowRef blanking = nullptr;
    const DT_Color black{255, 0, 0, 0};
    ASSERT_EQ(DT_FullscreenEnter(0, &blanking, &black), kTSNoError);
    ASSERT_NE(blanking, nullptr);
    ASSERT_NE(SysSdlWindowOf(blanking), nullptr);
    // Either answer will do, since the X server decides; what counts is that a refusal comes back
    // as an error code and the test can go on.
    const TSError switched = DT_DisplaySetMode(0, mode.modeID, 1, 0, 0);
    EXPECT_TRUE(switched == kTSNoError || switched == kDTErrSystem) << switched;
    const TSError faded = DT_DisplayFade(0, 50, 0, 0);
    EXPECT_TRUE(faded == kTSNoError || faded == kDTErrSystem || faded == kTSErrMemory) << faded;
    // Goes back to 100 whatever the first fade returned, so that a fade that worked does not
    // outlast the test.
    DT_DisplayFade(0, 100, 0, 0);
    EXPECT_EQ(DT_FullscreenLeave(), kTSNoError);
    // Leaving full screen also disposes the blanking window, so the caller must not use or dispose
    // it afterwards.
    EXPECT_FALSE(SysWindowIsLive(blanking));
}

}  // namespace
