// The host UI on the SDL back end under a real X server (CI runs this test under
// xvfb-run; without a display it skips): the user's keymap read from the server, the
// desktop clipboard, cursors, and a dialog driven by SDL's own events.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sys_clock.h"
#include "platform/sys_cursor_show.h"
#include "platform/sys_dialog_window.h"
#include "platform/sys_keymap.h"
#include "platform/sys_keymap_x11.h"
#include "platform/sys_mac_event.h"
#include "platform/sys_scrap.h"
#include "platform/sys_video.h"
#include "platform/sys_video_sdl.h"
#include "tessera/input.h"

namespace {

bool HaveDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

class SdlHostUi : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!HaveDisplay()) return;
        setenv("TESSERA_VIDEO", "sdl", 1);
        ASSERT_EQ(PlatformOpen(), kTSNoError);
        opened_ = SysVideoOpen() && SysVideoCurrent() == SysVideoSdlBackend();
    }
    static void TearDownTestSuite() {
        if (opened_) SysVideoClose();
        SysFlushMacEvents();
    }
    void SetUp() override {
        if (!HaveDisplay()) GTEST_SKIP() << "no display";
        ASSERT_TRUE(opened_);
    }
    static bool opened_;
};
bool SdlHostUi::opened_ = false;

TEST_F(SdlHostUi, KeymapComesFromTheServer) {
    const uint32_t before = SysKeymapGeneration();
    ASSERT_EQ(SysKeymapUseServer(nullptr), kTSNoError);
    EXPECT_NE(SysKeymapGeneration(), before);
    EXPECT_EQ(KeyToAscii(0x0B, kInputShift), 'A');  // Xvfb's keymap is a US one
    EXPECT_EQ(SysKeymapUseServer(":4242"), kTSErrUnsupported);  // no such server
}

TEST_F(SdlHostUi, ClipboardIsTheDesktops) {
    ASSERT_TRUE(SysScrapPutText("caf\x8E\rdone", 9));
    char* utf8 = SDL_GetClipboardText();
    ASSERT_TRUE(utf8);
    EXPECT_STREQ(utf8, "caf\xC3\xA9\ndone");
    SDL_free(utf8);
    SDL_SetClipboardText("x\ny");
    std::string text;
    ASSERT_TRUE(SysScrapGetText(&text));
    EXPECT_EQ(text, "x\ry");
}

TEST_F(SdlHostUi, CursorsAndADialogDrivenBySdlEvents) {
    SysSetThemeCursor(kSysCursorIBeam);
    SysInitCursor();
    EXPECT_EQ(SysCursorCurrent().theme, kSysCursorArrow);

    std::vector<SysDialogItem> items(1);
    items[0].type = kSysButtonItem;
    items[0].bounds = Rect{10, 10, 30, 70};
    items[0].text = "OK";
    SysDialog* d = SysNewDialog(Rect{50, 50, 150, 250}, "dialog", true, kSysMovableModalProc, true, 0, items);
    ASSERT_TRUE(d);
    // Return through SDL's own queue hits the default button.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_RETURN;
    key.key.state = SDL_PRESSED;
    SDL_PushEvent(&key);
    int16_t item = 0;
    const uint64_t deadline = SysClockMicroseconds() + 2000000;
    while (!item && SysClockMicroseconds() < deadline) SysModalDialog(d, nullptr, &item);
    EXPECT_EQ(item, 1);
    SysDisposeDialog(d);
}

}  // namespace
