// The picker's dialog item utilities on a dialog of the virtual back end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sys_dialog_window.h"
#include "platform/sys_font.h"
#include "platform/sys_mac_event.h"
#include "platform/sys_video.h"
#include "tessera/internal/picker.h"

namespace {

// Four items, one for each case the tests need: two buttons with controls, a disabled static text
// and an edit field. The utilities count from 1, so items[0] is item 1 in the tests.
std::vector<SysDialogItem> Items() {
    std::vector<SysDialogItem> items(4);
    items[0] = {kSysButtonItem, Rect{100, 200, 120, 260}, "OK", 0};
    items[1] = {kSysButtonItem, Rect{100, 120, 120, 180}, "Cancel", 0};
    items[2] = {kSysStaticTextItem | kSysItemDisabled, Rect{10, 10, 40, 100}, "help", 0};
    items[3] = {kSysEditTextItem, Rect{50, 10, 66, 200}, "host", 0};
    return items;
}

// Opens the platform itself for each test, then video, font and dialog in that order. TearDown
// disposes of the dialog while video is still open and closes the platform last.
class PickerItems : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(PlatformOpen(), kTSNoError);
        ASSERT_TRUE(SysVideoOpen());
        SysFontUseFake({"Geneva"});
        dialog = SysNewDialog(Rect{40, 40, 170, 320}, "Picker", true, 1, false, 0, Items());
        ASSERT_TRUE(dialog);
    }
    void TearDown() override {
        SysDisposeDialog(dialog);
        SysVideoClose();
        SysFlushMacEvents();
        SysFontUseBackend(nullptr);
        PlatformClose();
    }
    // The text comes back with its length in the first byte and no terminator to rely on, so 256
    // bytes hold the longest possible 255 characters.
    static std::string Read(DialogRef d, int16_t item) {
        unsigned char text[256];
        _GetDialogItemString(d, item, text);
        return std::string(reinterpret_cast<char*>(text + 1), text[0]);
    }
    DialogRef dialog = nullptr;
};

TEST_F(PickerItems, PropertiesReadAndReplacedOneAtATime) {
    EXPECT_EQ(_GetDialogItemType(dialog, 3), kSysStaticTextItem | kSysItemDisabled);
    EXPECT_EQ(_GetDialogItemType(dialog, 9), 0);
    EXPECT_TRUE(_GetDialogItemControl(dialog, 1));
    EXPECT_EQ(_GetDialogItemHandle(dialog, 1), static_cast<void*>(_GetDialogItemControl(dialog, 1)));
    EXPECT_FALSE(_GetDialogItemControl(dialog, 4));
    EXPECT_EQ(Read(dialog, 1), "OK");
    EXPECT_EQ(Read(dialog, 4), "host");

    // Enabling removes just the disabled bit and disabling adds it; the item's kind must survive
    // both.
    _EnableDialogItem(dialog, 3, 1);
    EXPECT_EQ(_GetDialogItemType(dialog, 3), kSysStaticTextItem);
    _EnableDialogItem(dialog, 4, 0);
    EXPECT_EQ(_GetDialogItemType(dialog, 4), kSysEditTextItem | kSysItemDisabled);

    Rect r{};
    const Rect moved{100, 1200, 120, 1260};
    _SetDialogItemRect(dialog, 1, &moved);
    _GetDialogItemRect(dialog, 1, &r);
    EXPECT_EQ(r.left, 1200);
    // The control keeps bounds of its own, so moving the item has to move them as well.
    EXPECT_EQ(_GetDialogItemControl(dialog, 1)->bounds.left, 1200);
    EXPECT_EQ(Read(dialog, 1), "OK");  // the rest kept

    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the "e" of "example" would become part of the length byte. 0x0b is 11, the length of the
    // text.
    const unsigned char text[] = "\x0b" "example.net";
    // The last argument, 1, also moves the focus to the item and selects its text; the selection
    // end of 32000 simply lies past any text.
    _SetDialogItemString(dialog, 4, text, 1);
    EXPECT_EQ(Read(dialog, 4), "example.net");
    EXPECT_EQ(dialog->focusItem, 4);
    EXPECT_EQ(dialog->selEnd, 32000);
    const std::string longText(300, 'a');
    SysSetDialogItemText(dialog, 4, longText.data(), longText.size());
    EXPECT_EQ(Read(dialog, 4), std::string(255, 'a'));  // at most 255
}

TEST_F(PickerItems, ButtonsEnableFlashAndActivation) {
    ControlRef ok = _GetDialogItemControl(dialog, 1);
    _EnableDialogButton(dialog, 1, 0);
    EXPECT_EQ(SysGetControlHilite(ok), kSysHiliteInactive);
    // A dimmed button is not flashed and the call returns 0. Once enabled it returns 1 and leaves
    // the button at its normal hilite.
    EXPECT_EQ(_HiliteDialogButton(dialog, 1), 0);
    _EnableDialogButton(dialog, 1, 1);
    EXPECT_EQ(_HiliteDialogButton(dialog, 1), 1);
    EXPECT_EQ(SysGetControlHilite(ok), 0);

    ControlRef cancel = _GetDialogItemControl(dialog, 2);
    // Cancel starts out disabled rather than merely inactive, so the test can tell a restored
    // state from one that was just switched on.
    SysHiliteControl(cancel, kSysHiliteDisabled);
    char** saved = nullptr;
    // Deactivating saves each button's hilite in a record handed back through the pointer;
    // activating puts the values back and sets the pointer to null. The two calls must therefore
    // be paired on the same variable.
    _ActivateDialog(dialog, 0, &saved);
    ASSERT_TRUE(saved);
    EXPECT_EQ(SysGetControlHilite(ok), kSysHiliteInactive);
    EXPECT_EQ(SysGetControlHilite(cancel), kSysHiliteInactive);
    _ActivateDialog(dialog, 1, &saved);
    EXPECT_FALSE(saved);
    EXPECT_EQ(SysGetControlHilite(ok), 0);
    EXPECT_EQ(SysGetControlHilite(cancel), kSysHiliteDisabled);
}

TEST_F(PickerItems, DrawingStaysInsideTheItem) {
    _UseDialogFont(dialog, 1, 9);
    const unsigned char help[] = "\x2d" "Type a host name or address, then a port.xxxx";
    for (int16_t justification : {0, 1, -1}) _DrawItemStringAlign(dialog, 3, help, justification);
    _DrawItemFrame(dialog, 4, 0);
    _DrawItemIconID(dialog, 4, 4250);
    _InvalDialogItem(dialog, 4, 1);
    _DrawItemString(dialog, 12, help);  // no such item: nothing
    // The size chosen at the start must still be set on the port after all the drawing calls.
    EXPECT_EQ(dialog->window->port.txSize, 9);
}

}  // namespace
