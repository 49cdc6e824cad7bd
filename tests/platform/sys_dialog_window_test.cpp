// Dialog templates, dialogs from resources and the modal step, on the virtual back end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sys_dialog_window.h"
#include "platform/sys_font.h"
#include "platform/sys_keymap.h"
#include "platform/sys_mac_event.h"
#include "platform/sys_resource.h"
#include "platform/sys_video.h"
#include "platform/sys_video_virtual.h"
#include "support/resource_writer.h"

namespace {

// Encodes dialog templates and item lists as big-endian bytes, decodes them directly, and then
// loads the same bytes through a resource fork to build live dialogs. The helpers feed each other:
// Put16 writes the words, PutItem the items, and the two Sample functions whole resources. The
// fixture opens the virtual back end and the fork around each dialog test, and the modal test
// posts events that the dialog step takes up one at a time. Put16 itself writes the high byte
// first, so 300 becomes 0x01 0x2C.
void Put16(std::vector<uint8_t>& b, int v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// Writes four zero bytes, the rectangle as top, left, bottom, right, then the type, a length byte
// and the data. The length is a single byte, so data must stay within 255 bytes.
void PutItem(std::vector<uint8_t>& b, Rect r, uint8_t type, const std::vector<uint8_t>& data) {
    b.insert(b.end(), 4, 0);
    Put16(b, r.top);
    Put16(b, r.left);
    Put16(b, r.bottom);
    Put16(b, r.right);
    b.push_back(type);
    b.push_back(uint8_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    // Odd data gets a pad byte that the length does not count, so the next item starts at an even
    // offset: "Music" has length 5 but takes 6 bytes.
    if (data.size() & 1) b.push_back(0);
}

std::vector<uint8_t> Text(const char* s) { return std::vector<uint8_t>(s, s + strlen(s)); }

// OK button, a check box, a disabled static text, an icon of ID 300.
std::vector<uint8_t> SampleItems() {
    std::vector<uint8_t> b;
    // The list stores its count less one, so 3 announces four items.
    Put16(b, 3);
    PutItem(b, Rect{60, 100, 80, 160}, kSysButtonItem, Text("OK"));
    PutItem(b, Rect{10, 10, 30, 150}, kSysCheckBoxItem, Text("Music"));
    PutItem(b, Rect{35, 10, 50, 150}, kSysStaticTextItem | kSysItemDisabled, Text("Hello"));
    // The icon's two data bytes are its ID, 0x012C = 300. Their even length also means no pad byte
    // ends the list, which the loop over short cuts relies on.
    PutItem(b, Rect{0, 0, 32, 32}, kSysIconItem, {0x01, 0x2C});
    return b;
}

// The item list's ID is a parameter so that one template can point at a good list or a broken one.
std::vector<uint8_t> SampleTemplate(int16_t itemsId) {
    std::vector<uint8_t> b;
    for (int v : {100, 100, 200, 300}) Put16(b, v);
    Put16(b, kSysMovableModalProc);
    // The first byte makes the dialog visible and the last four are the big-endian refCon, 42.
    b.insert(b.end(), {1, 0, 0, 0, 0, 0, 0, 42});
    Put16(b, itemsId);
    // Length byte of the title; it must match the five characters of "Setup".
    b.push_back(5);
    for (char c : std::string("Setup")) b.push_back(uint8_t(c));
    return b;
}

TEST(DialogItems, DecodeAndRefuseEveryShortCut) {
    const std::vector<uint8_t> bytes = SampleItems();
    std::vector<SysDialogItem> items;
    ASSERT_TRUE(SysDialogItemsDecode(bytes.data(), bytes.size(), &items));
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].text, "OK");
    EXPECT_EQ(items[1].type, kSysCheckBoxItem);
    EXPECT_EQ(items[1].bounds.right, 150);
    EXPECT_EQ(items[2].type, kSysStaticTextItem | kSysItemDisabled);
    EXPECT_EQ(items[3].resourceId, 300);
    // The last item's data ends the bytes: any shorter cut misses part of an item.
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(SysDialogItemsDecode(bytes.data(), n, &items)) << n;
    // The list held four items after the good decode, so this shows that a failed decode empties
    // its output.
    EXPECT_TRUE(items.empty());
    std::vector<uint8_t> empty{0xFF, 0xFF};  // count - 1 = -1: no items
    EXPECT_TRUE(SysDialogItemsDecode(empty.data(), empty.size(), &items));
    // Read as a signed word this is -32768; below zero only -1 is accepted, as the empty list.
    std::vector<uint8_t> negative{0x80, 0x00};
    EXPECT_FALSE(SysDialogItemsDecode(negative.data(), negative.size(), &items));
    std::vector<uint8_t> shortId;  // an icon whose data cannot hold its ID
    Put16(shortId, 0);
    PutItem(shortId, Rect{}, kSysIconItem, {0x01});
    EXPECT_FALSE(SysDialogItemsDecode(shortId.data(), shortId.size(), &items));
}

TEST(DialogItems, TemplateDecode) {
    const std::vector<uint8_t> bytes = SampleTemplate(128);
    SysDialogTemplate t;
    ASSERT_TRUE(SysDialogTemplateDecode(bytes.data(), bytes.size(), &t));
    EXPECT_EQ(t.bounds.right, 300);
    EXPECT_EQ(t.procId, kSysMovableModalProc);
    EXPECT_TRUE(t.visible);
    EXPECT_EQ(t.refCon, 42u);
    EXPECT_EQ(t.itemsId, 128);
    EXPECT_EQ(t.title, "Setup");
    // The title's last character ends the template, so each prefix lacks something the decoder
    // needs.
    for (size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(SysDialogTemplateDecode(bytes.data(), n, &t)) << n;
}

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(PlatformOpen(), kTSNoError);
        ASSERT_TRUE(SysVideoOpen());
        SysFontUseFake({"Geneva"});
        ASSERT_EQ(SysKeymapUseNames("us", nullptr, nullptr), kTSNoError);
        // Types are 'DLOG' and 'DITL'. Template 128 leads to the good list 129. Template 130 is
        // sound itself but leads to list 131, which announces six items (5 + 1) and then holds
        // only two bytes.
        fork = tstest::WriteResourceFork({{0x444C4F47, 128, SampleTemplate(129)},
                                          {0x4449544C, 129, SampleItems()},
                                          {0x444C4F47, 130, SampleTemplate(131)},
                                          {0x4449544C, 131, {0x00, 0x05, 1, 2}}});
        ref = SysResOpenBytes(fork.data(), fork.size());
        ASSERT_GT(ref, 0);
    }
    void TearDown() override {
        SysResClose(ref);
        SysVideoClose();
        // Drops events a test left behind, so they cannot reach the next test's modal steps.
        SysFlushMacEvents();
        SysFontUseBackend(nullptr);
        PlatformClose();
    }
    // Kept in the fixture so the bytes outlive the open fork, which TearDown closes first.
    std::vector<uint8_t> fork;
    int16_t ref = 0;
};

TEST_F(Dialogs, FromResourcesWithErrors) {
    // Starts at a nonzero value so that the 0 expected below proves that success writes it too.
    int32_t err = 1;
    SysDialog* d = SysGetNewDialog(128, &err);
    ASSERT_TRUE(d) << err;
    EXPECT_EQ(err, 0);
    EXPECT_EQ(SysGetWindowKind(d->window), kSysDialogKind);
    EXPECT_EQ(SysGetWRefCon(d->window), 42u);
    EXPECT_EQ(SysGetWTitle(d->window), "Setup");
    EXPECT_EQ(SysDialogOfWindow(d->window), d);
    // Item numbers start at 1, so 1 is the OK button and 3 the static text, which has no control.
    // With four items, both 0 and 5 lie outside.
    ASSERT_TRUE(SysGetDialogItem(d, 1)->control);
    EXPECT_TRUE(SysGetDialogItem(d, 1)->control->isDefault);
    EXPECT_EQ(SysGetDialogItem(d, 3)->control, nullptr);
    EXPECT_EQ(SysGetDialogItem(d, 5), nullptr);
    EXPECT_EQ(SysGetDialogItem(d, 0), nullptr);
    SysDisposeDialog(d);
    // A missing template and a damaged item list give different errors: -192 here, -185 below.
    EXPECT_EQ(SysGetNewDialog(127, &err), nullptr);
    EXPECT_EQ(err, -192);
    EXPECT_EQ(SysGetNewDialog(130, &err), nullptr);  // its item list is cut short
    EXPECT_EQ(err, -185);
}

TEST_F(Dialogs, DialogGoesWithItsWindowAsAPlainWindow) {
    SysDialog* d = SysGetNewDialog(128, nullptr);
    ASSERT_TRUE(d);
    // The pointer is dangling after the window goes; it is only passed to the liveness check and
    // not dereferenced here.
    SysControl* c = SysGetDialogItem(d, 2)->control;
    SysWindowDispose(d->window);  // not through the dialog: nothing leaks (ASan)
    EXPECT_FALSE(SysControlIsLive(c));
}

// The modal loop as callers run it: steps until an item is hit or the events run out.
int16_t RunModal(SysDialog* d, SysModalFilter filter = nullptr) {
    int16_t item = 0;
    // The cap of eight steps ends the loop when no item is ever hit, in which case the result is
    // 0.
    for (int i = 0; i < 8 && !item; ++i) SysModalDialog(d, filter, &item);
    return item;
}

TEST_F(Dialogs, ModalStepReportsItemsAndTheFilterComesFirst) {
    SysDialog* d = SysGetNewDialog(128, nullptr);
    ASSERT_TRUE(d);
    // Starts at -1 because a step without a hit must write 0 rather than leave the value alone.
    int16_t item = -1;
    SysModalDialog(d, nullptr, &item);  // its first update: drawn, no item
    EXPECT_EQ(item, 0);
    SysModalDialog(d, nullptr, &item);  // nothing: a null event, no wait
    EXPECT_EQ(item, 0);

    SYS_Event click{};  // the check box, let go at once
    click.kind = kSYS_EventMouseDown;
    click.window = d->window;
    // Point (20, 15) lies in the check box, which spans 10 to 150 across and 10 to 30 down.
    click.x = 20;
    click.y = 15;
    SYS_PostEvent(&click);
    SysVideoEvent up;
    up.kind = kSysEventMouseUp;
    up.window = d->window;
    up.x = 20;
    up.y = 15;
    // The release has to be scripted before the step, because that one call follows the press
    // through to its release and reports the item.
    SysVirtualScript(up);
    SysModalDialog(d, nullptr, &item);
    EXPECT_EQ(item, 2);
    // The test never sets the value, so the step itself has toggled the check box.
    EXPECT_EQ(SysGetControlValue(SysGetDialogItem(d, 2)->control), 1);

    click.x = 20;
    // Inside the static text's 35 to 50 rows, yet its disabled flag keeps it from being reported.
    click.y = 40;  // the disabled text
    SYS_PostEvent(&click);
    EXPECT_EQ(RunModal(d), 0);

    SYS_Event key{};
    key.kind = kSYS_EventKeyDown;
    key.key = 0x24;  // return: the default item
    SYS_PostEvent(&key);
    EXPECT_EQ(RunModal(d), 1);

    key.key = 0x35;  // escape, which this filter takes for item 1 too
    SYS_PostEvent(&key);
    // The filter sees the translated event, so it compares the character in the low byte of the
    // message, 0x1B, and not key code 0x35. Returning true ends the step with the item in hit;
    // false hands the event on to the dialog.
    EXPECT_EQ(RunModal(d, [](SysDialog*, EventRecord* e, int16_t* hit) {
                  if (e->what != keyDown || (e->message & 0xFF) != 0x1B) return false;
                  *hit = 1;
                  return true;
              }),
              1);
    SysDisposeDialog(d);
}

}  // namespace
