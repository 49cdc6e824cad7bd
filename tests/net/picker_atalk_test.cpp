// The picker's lists and its AppleTalk panel, which this system can never use: the keys of a
// list, the focus frame and rows drawn, and the panel's failures without a stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/picker_list.h"
#include "net/picker_panel.h"
#include "platform/sys_dialog_window.h"
#include "platform/sys_font.h"
#include "platform/sys_mac_event.h"
#include "platform/sys_video.h"
#include "support/core_fixtures.h"
#include "tessera/internal/net.h"

namespace {

using namespace tessera::net;

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);

// Builds a 14-item dialog for the list and panel calls. Those calls number items from 1, so
// items[11] is item 12, the list's place, and items[13] is item 14, which holds the focus for it.
// A test that moves an entry here must change the numbers it passes too.
class PickerLists : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SysVideoOpen());
        SysFontUseFake({"Geneva"});
        std::vector<SysDialogItem> items(14);
        for (SysDialogItem& item : items) item = {kSysStaticTextItem, Rect{0, 0, 4, 4}, "", 0};
        items[9] = {kSysStaticTextItem, Rect{20, 20, 36, 200}, "", 0};  // no zone pop-up control
        items[11] = {kSysUserItem, Rect{60, 20, 140, 200}, "", 0};
        // Left edge 1020 is far outside the 300-pixel-wide dialog, so the field can hold the focus
        // without being seen.
        items[13] = {kSysEditTextItem, Rect{60, 1020, 76, 1100}, "", 0};
        dialog = SysNewDialog(Rect{40, 40, 240, 340}, "Picker", true, 1, false, 0, items);
        ASSERT_TRUE(dialog);
    }
    // The dialog goes before the video it is drawn on, and flushing the events keeps leftovers
    // from reaching the next test.
    void TearDown() override {
        SysDisposeDialog(dialog);
        SysVideoClose();
        SysFlushMacEvents();
        SysFontUseBackend(nullptr);
    }
    DialogRef dialog = nullptr;
};

TEST_F(PickerLists, KeysAimAtRows) {
    ListRef list = PickerListNew(dialog, Rect{60, 20, 140, 200}, 16);
    ASSERT_TRUE(list);
    EXPECT_EQ(PickerListKeyTarget(list, 31), -1);  // no rows: nothing to aim at
    for (const char* row : {"one", "two", "three"}) PickerListAddRow(list, row);
    struct Case { int32_t selected; uint8_t key; int32_t target; };
    // Keys 1 and 4 aim at the first and last row; 28 and 30 go one row up, 29 and 31 one down,
    // stopping at the ends, so 31 on row 2 stays at 2. With nothing selected (-1), 30 gives row 0
    // and 31 the last row. A key that is not the list's gives -2, distinct from the -1 of an empty
    // list.
    const Case cases[] = {{-1, 1, 0}, {-1, 4, 2}, {-1, 30, 0}, {-1, 31, 2}, {1, 28, 0}, {1, 29, 2},
                          {2, 31, 2}, {0, 1, 0}, {0, 30, 0}, {1, 65, -2}};
    for (const Case& c : cases) {
        list->selected = c.selected;
        EXPECT_EQ(PickerListKeyTarget(list, c.key), c.target) << int(c.selected) << " " << int(c.key);
    }
    PickerListDispose(list);
}

TEST_F(PickerLists, FocusFrameAndRowsDrawn) {
    ListRef list = PickerListNew(dialog, Rect{60, 20, 140, 200}, 40);
    ASSERT_TRUE(list);
    list->drawing = true;
    list->definition = _PickerListDef;
    const std::string record = std::string("\x9a\x10\x06TCP/IP", 9);
    PickerListAddRow(list, record);
    PickerListSelect(list, 0);
    SysPort* port = &dialog->window->port;
    dialog->focusItem = 14;
    _DrawListFocus(dialog, 14, list);
    EXPECT_EQ(SysPortGetPixel(port, 16, 100).red, 0);  // left edge of the frame, black
    EXPECT_EQ(SysPortGetPixel(port, 218, 100).red, 0);  // right edge, past the scroll bar
    // The same call draws or erases the frame depending on whether the dialog's focus is on the
    // given item, so a change of focus needs the call again.
    dialog->focusItem = 0;
    _DrawListFocus(dialog, 14, list);
    EXPECT_EQ(SysPortGetPixel(port, 16, 100).red, 0xFFFF);
    _DrawItemList(dialog, 12, list);
    EXPECT_EQ(SysPortGetPixel(port, 19, 100).red, 0);  // the item's frame
    EXPECT_EQ(SysPortGetPixel(port, 100, 120).red, 0xFFFF);  // below the last row: erased
    PickerListDispose(list);
}

TEST_F(PickerLists, AppleTalkPanelWithoutAStack) {
    EXPECT_EQ(_PickerATalkAvailable(), 0);
    ASSERT_EQ(_PickerATalkPreflight("Game"), kTSNoError);
    // The calls after this one run on a panel whose load failed, and each must still give a plain
    // "no" instead of relying on loaded state.
    EXPECT_NE(_PickerATalkLoad(dialog, 9, 4260), kTSNoError);  // no zones: the stack is not loaded
    EXPECT_EQ(_PickerATalkValidate(dialog, 9), 0);
    EXPECT_EQ(_ATalkNavigateNames(31), 0);
    unsigned char help[256] = {0};
    _PickerATalkDesc(dialog, 9, help, 10);
    EXPECT_GT(help[0], 0);
    Address address;
    // Starts non-empty so that the empty string expected later proves the failed resolve cleared
    // it.
    char name[256] = "x";
    int16_t alert = 0;
    TSError error = 0;
    EXPECT_EQ(_PickerATalkResolve(dialog, 9, &address, name), 0);
    EXPECT_STREQ(name, "");
    PickerLastAlert(&alert, &error);
    EXPECT_EQ(alert, 4269);
    EXPECT_EQ(error, kTSErrFailed);
    _PickerATalkUnload(dialog, 9);
    _PickerATalkPostflight();
}

}  // namespace
