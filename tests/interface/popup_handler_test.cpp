// POPUP items: menu lines from ITEM elements (inside the popup, or following a popup
// without content), the default line, choosing by text and with the mouse, the shortcut
// flash, and menus freed with the item.
#include <string>
#include <vector>

#include "file/file_scratch.h"
#include "markup_support.h"
#include "mouse_events.h"
#include "platform/sys_control.h"
#include "platform/sys_font.h"
#include "platform/sys_menu.h"
#include "platform/sys_video.h"
#include "platform/sys_video_virtual.h"
#include "tessera/internal/interface.h"
#include "tessera/system.h"

namespace {

// Pages holding POPUP elements are written to a scratch file and loaded into a view, and the tests
// then talk to the resulting items through _IT_ItemCallback messages. What a popup shows is read
// from its control's menu, found by probing the window and asking the item which control it owns.
// Mouse choices are fed from scripted events and the shortcut flash is sampled from an idle
// procedure. Views, handlers and the window are torn down after each test, in that order.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new pttest::OpenPlatform);

class Popups : public fttest::Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        SysFontUseFake({"Geneva"});  // control titles measure without the host's fonts
        ASSERT_EQ(DT_Open(), 0);
        const Rect bounds{0, 0, 120, 160};
        window_ = SYS_WindowCreate(&bounds, "popups");
        ASSERT_NE(window_, nullptr);
        ASSERT_EQ(IT_ItemHandlerInstall(nullptr, "POPUP", IT_PopupHandler), 0);
    }
    void TearDown() override {
        while (gIT_ViewList) IT_ViewDispose(gIT_ViewList);
        // The views are gone by now, so no item is left that still needs its handler or the
        // window.
        _IT_HandlerListDispose(&gIT_HandlerList);
        if (window_) SYS_WindowDispose(window_);
        Scratch::TearDown();
    }
    // Wraps the markup in a one-page interface, loads it into a new view and returns the items in
    // list order. A failed load gives an empty vector, so callers check the size before indexing.
    // view_ is overwritten on each call; an earlier view stays on the global list until it is
    // disposed there.
    std::vector<IT_Item> Open(const std::string& page) {
        Write("p.iml", "<INTERFACE WIDTH=160 HEIGHT=120><PAGE NAME=p>" + page + "</PAGE></INTERFACE>");
        EXPECT_EQ(IT_ViewCreate(window_, nullptr, nullptr, 0, 0, &view_), 0);
        EXPECT_EQ(IT_ViewChange(view_, ScratchId(), Id("p.iml"), nullptr, nullptr), 0);
        std::vector<IT_Item> items;
        for (IT_Item i = view_ && view_->list ? view_->list->items : nullptr; i; i = i->next) items.push_back(i);
        return items;
    }
    // The menu's lines, separators as "-".
    std::vector<std::string> Lines(IT_Item item) {
        // Stays null when no control found in the window belongs to the item, and the result is
        // then an empty list.
        SysControl* control = nullptr;
        for (SysControl* c : Controls())
            if (Owns(item, c)) control = c;
        std::vector<std::string> lines;
        if (!control) return lines;
        for (const SysMenuItem& line : control->menu->items) lines.push_back(line.separator ? "-" : line.text);
        return lines;
    }
    bool Owns(IT_Item item, SysControl* c) {
        // Starts at 0, so an item that leaves the message unanswered counts as not owning the
        // control.
        uint8_t owns = 0;
        _IT_ItemCallback(view_, item, IT_MSG_OWNS, reinterpret_cast<uintptr_t>(c), &owns);
        return owns;
    }
    // Probes the window on a two-pixel grid and keeps each control once, in the order met from the
    // top left. A control can only be found where SysFindControl reports it, so a disposed one
    // drops out. The bounds repeat the 160 by 120 window of SetUp and must change with it.
    std::vector<SysControl*> Controls() {
        std::vector<SysControl*> found;
        for (int16_t y = 0; y < 120; y += 2)
            for (int16_t x = 0; x < 160; x += 2) {
                int16_t part = 0;
                SysControl* c = SysFindControl(window_, Point{y, x}, &part);
                if (c && std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
            }
        return found;
    }
    uintptr_t Value(IT_Item item) {
        // 99 is no line number used here, so a handler that answers without storing a value is
        // noticed.
        uintptr_t v = 99;
        EXPECT_EQ(_IT_ItemCallback(view_, item, IT_MSG_GETVALUE, 0, &v), 0);
        return v;
    }
    std::string Data(IT_Item item) {
        Indirect out = IndirectAllocate(0);
        EXPECT_EQ(_IT_ItemCallback(view_, item, IT_MSG_GETDATA, 0, out), 0);
        std::string text(*out, IndirectGetSize(out));
        IndirectDeallocate(out);
        return text;
    }
    TSError SetData(IT_Item item, const char* text) {
        Indirect in = IndirectInitialize(text, static_cast<uint32_t>(strlen(text)));
        TSError err = _IT_ItemCallback(view_, item, IT_MSG_SETDATA, reinterpret_cast<uintptr_t>(in), nullptr);
        // The buffer is freed as soon as the message returns, so the item has to take its own copy
        // of what it needs.
        IndirectDeallocate(in);
        return err;
    }
    WindowRef window_ = nullptr;
    IT_View view_ = nullptr;
};

}  // namespace

TEST_F(Popups, TheDefaultItemIsTheStartingLine) {
    auto items = Open("<POPUP RECT='10,10,150,30'><ITEM TITLE='Easy;(hard'><ITEM TITLE='-'>"
                      "<ITEM TITLE=Expert DEFAULT></POPUP>");
    ASSERT_EQ(items.size(), 1u);
    // Menu syntax characters in a title are shown as they are.
    EXPECT_EQ(Lines(items[0]), (std::vector<std::string>{"Easy;(hard", "-", "Expert"}));
    EXPECT_EQ(Value(items[0]), 3u);
    EXPECT_EQ(Data(items[0]), "Expert");
    // Text that matches no line is an error and leaves the current choice alone.
    EXPECT_EQ(SetData(items[0], "Medium"), kTSErrNotFound);
    EXPECT_EQ(Value(items[0]), 3u);
    EXPECT_EQ(SetData(items[0], "Easy;(hard"), 0);
    EXPECT_EQ(Value(items[0]), 1u);
    EXPECT_EQ(_IT_ItemCallback(view_, items[0], IT_MSG_SETVALUE, 3, nullptr), 0);
    EXPECT_EQ(Data(items[0]), "Expert");
}

TEST_F(Popups, EachPopupTakesOnlyItsOwnItems) {
    // The outer vector has one entry per popup, in item order. An ITEM without a title is a
    // separator, read back as "-", and a popup that finds no items shows the single line "none".
    // In the last case the end of the DIV stops the first popup's walk, so the ITEM after it
    // belongs to no popup.
    struct Case {
        const char* markup;
        std::vector<std::vector<std::string>> lines;
    } const cases[] = {
        {"<POPUP RECT='0,0,70,20'><ITEM TITLE=a></POPUP><POPUP RECT='80,0,150,20'><ITEM TITLE=b><ITEM></POPUP>",
         {{"a"}, {"b", "-"}}},
        // Self-closed popups take the following siblings up to the next popup.
        {"<POPUP RECT='0,0,70,20'/><ITEM TITLE=a/><ITEM TITLE=b/><POPUP RECT='80,0,150,20'/><ITEM TITLE=c/>",
         {{"a", "b"}, {"c"}}},
        // Nor does a walk run into a popup that the markup nested in an ITEM.
        {"<POPUP RECT='0,0,70,20'/><ITEM TITLE=a><ITEM TITLE=b><POPUP RECT='80,0,150,20'/><ITEM TITLE=c>",
         {{"a", "b"}, {"c"}}},
        {"<DIV><POPUP RECT='0,0,70,20'/><ITEM TITLE=a></DIV><ITEM TITLE=outside>"
         "<POPUP RECT='80,0,150,20'></POPUP>",
         {{"a"}, {"none"}}},
    };
    for (const Case& c : cases) {
        auto items = Open(c.markup);
        ASSERT_EQ(items.size(), c.lines.size()) << c.markup;
        for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(Lines(items[i]), c.lines[i]) << c.markup << " #" << i;
        // The cases reuse the same rectangles, so the old controls must go before the next page is
        // probed.
        IT_ViewDispose(view_);
    }
}

TEST_F(Popups, MenusGoWithTheirItems) {
    auto items = Open("<POPUP RECT='0,0,70,20'><ITEM TITLE=a></POPUP>");
    ASSERT_EQ(items.size(), 1u);
    // Shows that there was a control to begin with, so that finding none after the disposal means
    // something.
    ASSERT_EQ(Controls().size(), 1u);
    IT_ViewDispose(view_);
    EXPECT_TRUE(Controls().empty());
    for (int16_t id = -30000; id < -29990; ++id) EXPECT_EQ(SysGetMenuHandle(id), nullptr) << id;
    // A language popup in a view without a localisation index offers one language: hidden.
    items = Open("<POPUP LANGUAGE RECT='0,0,70,20'></POPUP>");
    ASSERT_EQ(items.size(), 1u);
    // Starts at 1, so only an explicit answer of hidden passes.
    uint8_t visible = 1;
    _IT_ItemCallback(view_, items[0], IT_MSG_GETVISIBLE, 0, &visible);
    EXPECT_EQ(visible, 0);
}

TEST_F(Popups, AChoiceWithTheMouseSetsTheLineLetGoOn) {
    // The lines show below the popup, 16 pixels each: 30-46, 46-62 (the separator), 62-78.
    auto items = Open("<POPUP RECT='10,10,150,30'><ITEM TITLE=a><ITEM TITLE=-><ITEM TITLE=c></POPUP>");
    ASSERT_EQ(items.size(), 1u);
    struct Case {
        int32_t x, y;  // where the button is let go, after passing over the first line
        uint8_t handled;
        uintptr_t value;
        const char* data;
    } const cases[] = {
        {40, 70, 1, 3, "c"},
        {40, 50, 0, 3, "c"},   // the separator chooses nothing
        {155, 38, 0, 3, "c"},  // nor does a release beside the lines
        {40, 38, 1, 1, "a"},
    };
    for (const Case& c : cases) {
        ittest::PostMouse(kSysEventMouseDown, window_, 20, 20, false);
        // Drains the press from the queue, so that the tracking meets just the scripted moves and
        // the release.
        while (SysVideoNextEvent(nullptr)) {}
        ittest::PostMouse(kSysEventMouseMove, window_, 40, 38, true);
        ittest::PostMouse(kSysEventMouseMove, window_, c.x, c.y, true);
        ittest::PostMouse(kSysEventMouseUp, window_, c.x, c.y, true);
        MouseEvent m{};
        m.local = {20, 20};
        IT_ActionRecord record{};
        EXPECT_EQ(_IT_ItemCallback(view_, items[0], IT_MSG_TRACK, reinterpret_cast<uintptr_t>(&m), &record), 0);
        EXPECT_EQ(record.handled, c.handled) << c.y;
        EXPECT_EQ(Value(items[0]), c.value) << c.y;
        EXPECT_EQ(Data(items[0]), c.data) << c.y;
        // Nothing left over means that the tracking read on to the release and did not stop early.
        EXPECT_EQ(SysVirtualScriptLeft(), 0);
    }
}

namespace {

SysControl* gFlashed = nullptr;
std::vector<int> gHilites;

// Runs as an idle procedure and records the control's highlight while a wait is going on. It does
// nothing without a control to watch and stops after four samples, so a long wait cannot grow the
// list.
void SampleHilite() {
    if (gFlashed && gHilites.size() < 4) gHilites.push_back(SysGetControlHilite(gFlashed));
}

}  // namespace

TEST_F(Popups, AShortcutFlashesThePopup) {
    ASSERT_EQ(SystemSetIdleProc(SampleHilite), 0);  // the flash's wait runs the idle procedures
    auto items = Open("<POPUP KEYS=g RECT='10,10,150,30'><ITEM TITLE=a></POPUP>");
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(Controls().size(), 1u);
    gFlashed = Controls()[0];
    gHilites.clear();
    // Taken before the key, since the flash must put back whatever highlight was there.
    const uint8_t before = SysGetControlHilite(gFlashed);
    KeyEvent key{};
    key.character = 'g';
    key.sCharacter = 'g';
    key.modifiers = kInputCommand;
    IT_ActionRecord record{};
    EXPECT_EQ(_IT_ViewHandleKey(view_, &key, &record), 0);
    ASSERT_FALSE(gHilites.empty());
    // The first sample falls inside the flash, so it has to show the button part lit.
    EXPECT_EQ(gHilites[0], kSysPartButton);
    EXPECT_EQ(SysGetControlHilite(gFlashed), before);
    // The idle procedure is still installed, so the pointer is cleared before TearDown disposes
    // the control it refers to.
    gFlashed = nullptr;
}
