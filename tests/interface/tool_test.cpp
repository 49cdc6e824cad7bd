// The tool's entry: opening registers BORDER, events reach the views of their windows,
// idle time survives views disposed meanwhile, cursors and sounds; and the BORDER item
// drawn on the virtual back end.
#include <string>
#include <vector>

#include "file/file_scratch.h"
#include "interface/sound_channel.h"
#include "markup_support.h"
#include "platform/sys_cursor_show.h"
#include "platform/sys_resource.h"
#include "support/resource_writer.h"
#include "support/fonts.h"
#include "tessera/internal/interface.h"
#include "tessera/system.h"

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new pttest::OpenPlatform);

std::vector<std::string> gMessages;
IT_View gVictim = nullptr;

TSError Proc(IT_View view, uintptr_t, uint32_t message, const char*, int32_t, const char*) {
    gMessages.push_back(std::to_string(message));
    // Idle time of one view disposes another one, and itself.
    if (message == IT_VIEWMSG_IDLE && gVictim && gVictim != view) {
        IT_ViewDispose(gVictim);
        IT_ViewDispose(view);
    }
    return 0;
}

class Tool : public fttest::Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        tstest::PinHostFonts();  // known metrics, and no font service left holding memory
        ASSERT_EQ(IT_Open(), 0);
        gMessages.clear();
        gVictim = nullptr;
        const Rect bounds{40, 40, 240, 240};
        window_ = SYS_WindowCreate(&bounds, "tool");
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        IT_Close();
        if (window_) SYS_WindowDispose(window_);
        Scratch::TearDown();
    }
    IT_View Load(const std::string& markup) {
        Write("t.iml", markup);
        IT_View view = nullptr;
        EXPECT_EQ(IT_ViewCreate(window_, nullptr, Proc, 0, 0, &view), 0);
        EXPECT_EQ(IT_ViewChange(view, ScratchId(), Id("t.iml"), nullptr, nullptr), 0);
        return view;
    }
    DT_Color Pixel(IT_View view, int32_t x, int32_t y) {
        DT_Color c{};
        EXPECT_EQ(DT_GetPixel(view->surface, x, y, &c), 0);
        return c;
    }
    WindowRef window_ = nullptr;
};

bool Same(const DT_Color& a, uint32_t rgb) {
    return a.red == ((rgb >> 16) & 0xFF) && a.green == ((rgb >> 8) & 0xFF) && a.blue == (rgb & 0xFF);
}

TEST_F(Tool, OpeningRegistersBorderAndClosingDisposesTheViews) {
    EXPECT_EQ(IT_IsOpen(), 1);
    EXPECT_EQ(IT_ItemHandlerLookup(nullptr, "border"), IT_BorderHandler);
    EXPECT_EQ(IT_Open(), 0);
    IT_View view = Load("<INTERFACE><PAGE><BORDER RECT=0,0,10,10></BORDER></PAGE></INTERFACE>");
    IT_Close();
    EXPECT_EQ(IT_IsOpen(), 0);
    EXPECT_FALSE(IT_ViewExists(view));
    EXPECT_EQ(gIT_HandlerList, nullptr);
    EXPECT_EQ(gIT_CursorID, -1);
}

TEST_F(Tool, IdleSurvivesViewsDisposedDuringItsWalk) {
    IT_View a = Load("<INTERFACE><PAGE></PAGE></INTERFACE>");
    IT_View b = Load("<INTERFACE><PAGE></PAGE></INTERFACE>");
    gVictim = a;  // b idles first (newest first) and disposes a and itself
    IT_Idle();
    EXPECT_FALSE(IT_ViewExists(a));
    EXPECT_FALSE(IT_ViewExists(b));
    EXPECT_EQ(gIT_ViewList, nullptr);
}

TEST_F(Tool, EventsReachTheViewOfTheirWindowAndBecomeNull) {
    IT_View view = Load("<INTERFACE><PAGE><BORDER RECT=0,0,50,50></BORDER></PAGE></INTERFACE>");
    EventRecord update{};
    update.what = updateEvt;
    update.message = reinterpret_cast<uintptr_t>(window_);
    ASSERT_EQ(IT_HandleMacEvent(&update, 0, nullptr), 0);
    EXPECT_EQ(update.what, nullEvent);
    EXPECT_TRUE(Same(Pixel(view, 0, 0), 0x000000));  // the border's outline was drawn
    EventRecord activate = update;
    activate.what = activateEvt;
    ASSERT_EQ(IT_HandleMacEvent(&activate, 0, nullptr), 0);
    EXPECT_EQ(activate.what, nullEvent);
    // A high-level event is the game's.
    EventRecord high{};
    high.what = kHighLevelEvent;
    ASSERT_EQ(IT_HandleMacEvent(&high, 0, nullptr), 0);
    EXPECT_EQ(high.what, kHighLevelEvent);
    // A key nobody takes beeps and is not handled.
    const int32_t beeps = SysBeepCount();
    EventRecord key{};
    key.what = keyDown;
    key.message = 'q';
    ASSERT_EQ(IT_HandleMacEvent(&key, 0, nullptr), 0);
    EXPECT_EQ(SysBeepCount(), beeps + 1);
    EXPECT_EQ(key.what, keyDown);
}

TEST_F(Tool, CursorsChangeOnlyWhenTheyDiffer) {
    ASSERT_EQ(IT_SetCursor(5), 0);
    const int32_t changes = SysCursorCurrent().changes;
    ASSERT_EQ(IT_SetCursor(5), 0);
    ASSERT_EQ(IT_SetCursor(-1), 0);
    EXPECT_EQ(SysCursorCurrent().changes, changes);
    EXPECT_EQ(gIT_CursorID, 5);
    EXPECT_EQ(SysCursorCurrent().image.hotH, 7);
    EXPECT_EQ(IT_SetCursor(1234), kTSErrNotFound);
    EXPECT_EQ(gIT_CursorID, 5);
    ASSERT_EQ(IT_SetCursor(4), 0);
    EXPECT_EQ(SysCursorCurrent().theme, kSysCursorWatch);
}

TEST_F(Tool, ACursorResourceIsKeptWhileItShows) {
    std::vector<uint8_t> curs(68, 0);
    for (int row = 0; row < 16; ++row) {
        curs[2 * row] = 0x80;            // the left column black
        curs[32 + 2 * row + 1] = 0xFF;   // opaque on the right half
    }
    curs[65] = 3;  // hot spot row 3, column 9
    curs[67] = 9;
    const std::vector<uint8_t> fork = tstest::WriteResourceFork({{TS_FOURCC('C', 'U', 'R', 'S'), 300, curs}});
    const int16_t file = SysResOpenBytes(fork.data(), fork.size());
    ASSERT_GT(file, 0);
    ASSERT_EQ(IT_SetCursor(300), 0);
    EXPECT_EQ(gIT_CursorID, 300);
    ASSERT_NE(gIT_Cursor, nullptr);
    const SysCursorImage& shown = SysCursorCurrent().image;
    EXPECT_EQ(shown.hotV, 3);
    EXPECT_EQ(shown.hotH, 9);
    EXPECT_EQ(shown.data[5], 0x8000);
    EXPECT_EQ(shown.mask[5], 0x00FF);
    EXPECT_EQ(reinterpret_cast<const SysCursorImage*>(*gIT_Cursor)->hotH, 9);
    // A damaged one (its hot spot outside the 16 x 16 picture) is no cursor.
    curs[67] = 16;
    SysResClose(file);
    const std::vector<uint8_t> bad = tstest::WriteResourceFork({{TS_FOURCC('C', 'U', 'R', 'S'), 301, curs}});
    const int16_t badFile = SysResOpenBytes(bad.data(), bad.size());
    EXPECT_EQ(IT_SetCursor(301), kTSErrNotFound);
    EXPECT_EQ(gIT_CursorID, 300);
    SysResClose(badFile);
    // The arrow frees the copy.
    ASSERT_EQ(IT_SetCursor(0), 0);
    EXPECT_EQ(gIT_Cursor, nullptr);
    EXPECT_EQ(SysCursorCurrent().theme, kSysCursorArrow);
}

TEST_F(Tool, AnUnknownSoundAllocatesNothing) {
    EXPECT_EQ(IT_PlaySound("no such sound", 0), kTSErrNotFound);
    EXPECT_EQ(IT_PlaySound(nullptr, 31999), kTSErrNotFound);
    EXPECT_EQ(gIT_SoundList, nullptr);
}

TEST_F(Tool, BordersFillOutlineChipAndTitle) {
    IT_View view = Load(
        "<INTERFACE BGCOLOR=#FFFFFF><PAGE>"
        "<BORDER RECT=10,10,110,60 BGCOLOR=#00FF00 TITLE=\"A title\" CHIPPED></BORDER>"
        "<BORDER RECT=10,80,30,100 TITLE=\"too narrow\" LINE=none INDENT=2 BGCOLOR=#0000FF></BORDER>"
        "<BORDER RECT=10,120,110,120></BORDER>"
        "</PAGE></INTERFACE>");
    ASSERT_EQ(_IT_ViewHandleDraw(view, nullptr, 0), 0);
    EXPECT_TRUE(Same(Pixel(view, 30, 30), 0x00FF00));   // fill
    EXPECT_TRUE(Same(Pixel(view, 10, 30), 0x000000));   // left outline
    EXPECT_TRUE(Same(Pixel(view, 105, 55), 0xFFFFFF));  // the chipped corner stays bare
    EXPECT_TRUE(Same(Pixel(view, 12, 10), 0x000000));   // top edge before the title gap
    EXPECT_FALSE(Same(Pixel(view, 60, 10), 0x000000) && Same(Pixel(view, 50, 10), 0x000000) &&
                 Same(Pixel(view, 40, 10), 0x000000));  // the gap interrupts the top edge
    EXPECT_TRUE(Same(Pixel(view, 20, 90), 0x0000FF));   // no outline, a bevel inside
    EXPECT_FALSE(Same(Pixel(view, 10, 80), 0x000000));
    EXPECT_TRUE(Same(Pixel(view, 50, 120), 0x000000));  // a rule
    uint8_t enabled = 9;
    ASSERT_EQ(IT_ViewGetItemEnabled(view, 0, &enabled), 0);
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(IT_ViewSetItemText(view, 0, "x"), kTSErrUnsupported);
    // A very long title is measured in a bounded number of steps and still fits.
    const std::string title(5000, 'W');
    ASSERT_EQ(IT_ViewSetItemTitle(view, 0, title.c_str()), 0);
    ASSERT_EQ(_IT_ViewHandleDraw(view, nullptr, 0), 0);
    EXPECT_TRUE(Same(Pixel(view, 10, 30), 0x000000));
}

}  // namespace
