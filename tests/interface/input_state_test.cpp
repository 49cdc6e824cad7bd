// Polling the mouse and keys, and classic events converted, on the virtual back end.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/sys_host_window.h"
#include "platform/sys_input_state.h"
#include "platform/sys_keymap.h"
#include "platform/sys_mac_event.h"
#include "platform/sys_video.h"
#include "platform/sys_video_virtual.h"
#include "tessera/input.h"

namespace {

// Queues one input event. For mouse events x and y count from the content corner of w, or from the
// screen corner when w is null, and key carries the button number.
void Post(int32_t kind, uint32_t key = 0, SysWindow* w = nullptr, int32_t x = 0, int32_t y = 0) {
    SysVideoEvent e;
    e.kind = kind;
    e.key = key;
    e.window = w;
    e.x = x;
    e.y = y;
    SysVideoPostEvent(e);
}

class InputState : public ::testing::Test {
protected:
    // Both queues are emptied last, after the platform, video and layout are set up, so a test
    // starts with no waiting events.
    void SetUp() override {
        ASSERT_EQ(PlatformOpen(), kTSNoError);
        ASSERT_TRUE(SysVideoOpen());
        ASSERT_EQ(SysKeymapUseNames("us", "mac", nullptr), kTSNoError);
        while (SysVideoNextEvent(nullptr)) {}
        SysFlushMacEvents();
    }
    void TearDown() override {
        SysVideoClose();
        SysFlushMacEvents();
        PlatformClose();
    }
};

// The list follows system key codes, not the order of pressing: A is 0x00 and comes before shift,
// 0x38, though shift went down first. A zero ends the list.
TEST_F(InputState, ShiftAndAListInKeyCodeOrder) {
    Post(kSysEventKeyDown, 0x38);  // shift
    Post(kSysEventKeyDown, 0x00);  // A
    KeyState state;
    EXPECT_EQ(InputReadKeyState(nullptr, &state), 1);
    EXPECT_EQ(state.keys[0], 0x0B);
    EXPECT_EQ(state.keys[1], 0x81);
    EXPECT_EQ(state.keys[2], 0);
    EXPECT_EQ(state.modifiers, 0x80000002u);
    Post(kSysEventKeyUp, 0x38);
    Post(kSysEventKeyUp, 0x00);
    EXPECT_EQ(InputReadKeyState(nullptr, &state), 0);
    EXPECT_EQ(state.keys[0], 0);
    EXPECT_EQ(state.modifiers, kInputHardware);
}

// Keys are listed by bytes of eight codes, from the high bit down in each: 0x3D and 0x3C share
// byte 7, while 0x51 sits in byte 10 and comes last.
TEST_F(InputState, RightHandModifiersSetTheSameBits) {
    Post(kSysEventKeyDown, 0x3C);  // right shift
    Post(kSysEventKeyDown, 0x3D);  // right option
    Post(kSysEventKeyDown, 0x51);  // keypad equals
    KeyState state;
    ASSERT_EQ(InputReadKeyState(nullptr, &state), 1);
    EXPECT_EQ(state.keys[0], 0x8B);  // bit 7 first: 0x3D before 0x3C
    EXPECT_EQ(state.keys[1], 0x89);
    EXPECT_EQ(state.keys[2], 0x50);
    EXPECT_EQ(state.modifiers, kInputHardware | kInputShift | kInputOption);
}

// Twenty keys are held but sixteen fit, so the list has no closing zero here; a reader must also
// stop at the array's end.
TEST_F(InputState, AtMostSixteenKeys) {
    for (uint32_t k = 0; k < 20; ++k) Post(kSysEventKeyDown, k);
    KeyState state;
    ASSERT_EQ(InputReadKeyState(nullptr, &state), 1);
    for (VirtKey key : state.keys) EXPECT_NE(key, 0);
}

TEST_F(InputState, MouseInAWindowAndOverTheDesk) {
    // Rect is top, left, bottom, right, so the content corner is at x 200, y 100, and the move to
    // 10, 20 below gives the global point 210, 120.
    SysWindow* w = SysNewWindow(Rect{100, 200, 300, 400}, "w", true, kSysDocumentProc, true, 0);
    ASSERT_TRUE(w);
    Post(kSysEventMouseMove, 0, w, 10, 20);
    MouseEvent m;
    EXPECT_EQ(InputReadMouseState(nullptr, &m), 0);
    EXPECT_EQ(m.global.x, 210);
    EXPECT_EQ(m.global.y, 120);
    EXPECT_EQ(m.local.x, 10);
    EXPECT_EQ(m.local.y, 20);
    EXPECT_EQ(m.window, w);
    EXPECT_EQ(m.modifiers, kInputHardware);

    SysPortSetOrigin(&w->port, 5, 7);  // local coordinates follow the port's origin
    EXPECT_EQ(InputReadMouseState(nullptr, &m), 0);
    EXPECT_EQ(m.local.x, 15);
    EXPECT_EQ(m.local.y, 27);

    Post(kSysEventMouseMove, 0, nullptr, 20, 30);  // the desk
    EXPECT_EQ(InputReadMouseState(nullptr, &m), 0);
    EXPECT_EQ(m.window, nullptr);
    EXPECT_EQ(m.local.x, 20);
    EXPECT_EQ(m.local.y, 30);
    EXPECT_EQ(InputReadMouseState(w, &m), 0);  // a given window measures from its content
    EXPECT_EQ(m.window, w);
    // Global 20 less the content's left edge 200 plus the origin 5 gives -175: a point outside the
    // window is not clipped.
    EXPECT_EQ(m.local.x, 20 - 200 + 5);

    Post(kSysEventMouseMove, 0, w, 30, -10);  // the drag bar: the window, not its content
    EXPECT_EQ(InputReadMouseState(nullptr, &m), 0);
    EXPECT_EQ(m.window, w);
    // Outside the content, local falls back to the global position, 200 + 30 = 230, although the
    // window is still reported.
    EXPECT_EQ(m.local.x, m.global.x);
}

TEST_F(InputState, ButtonStillDownUntilAnotherButtonEventWaits) {
    SysWindow* w = SysNewWindow(Rect{0, 0, 100, 100}, "w", true, kSysDocumentProc, false, 0);
    Post(kSysEventMouseDown, 1, w, 5, 5);
    MouseEvent m;
    EXPECT_EQ(InputReadMouseState(nullptr, &m), 1);  // the mouse-down waits: not "still"
    EXPECT_EQ(m.modifiers, kInputHardware | kInputButton);
    // The visible window queued an update ahead of the mouse-down, so two events must be taken
    // before no button event waits.
    ASSERT_TRUE(SysVideoNextEvent(nullptr));  // the update
    ASSERT_TRUE(SysVideoNextEvent(nullptr));  // the mouse-down, handled
    EXPECT_EQ(InputReadMouseState(nullptr, &m), 1);
    EXPECT_EQ(m.modifiers, kInputHardware | kInputButton | kInputStillDown);
    Post(kSysEventMouseUp, 1, w, 5, 5);
    EXPECT_EQ(InputReadMouseState(nullptr, &m), 0);
    EXPECT_EQ(m.modifiers, kInputHardware);
}

TEST_F(InputState, ScriptedTrackingLoopEnds) {
    SysWindow* w = SysNewWindow(Rect{0, 0, 100, 100}, "w", true, kSysDocumentProc, false, 0);
    Post(kSysEventMouseDown, 1, w, 5, 5);
    while (SysVideoNextEvent(nullptr)) {}
    // Scripted events are not posted to the queue here; polling the mouse has to bring them in.
    // The moves leave the button down, and the release ends the loop.
    for (int i = 0; i < 3; ++i) {
        SysVideoEvent move;
        move.kind = kSysEventMouseMove;
        move.window = w;
        move.x = 6 + i;
        SysVirtualScript(move);
    }
    SysVideoEvent up;
    up.kind = kSysEventMouseUp;
    up.window = w;
    up.x = 50;
    SysVirtualScript(up);
    int polls = 0;
    MouseEvent m;
    while (InputReadMouseState(w, &m) && polls < 100) ++polls;
    EXPECT_LT(polls, 100);
    EXPECT_EQ(SysVirtualScriptLeft(), 0);
    EXPECT_EQ(m.local.x, 50);
}

EventRecord Record(uint16_t what, uintptr_t message, uint16_t modifiers, Point where = {}) {
    EventRecord r{};
    r.what = what;
    r.message = message;
    r.modifiers = modifiers;
    r.where = where;
    return r;
}

// The message holds the character in its low byte and the system key in the next: 0x0E8E gives
// character 0x8E, signed 142 - 256 = -114, and key 0x0E, which maps to virtual key 0x03. Key-up
// and mouse-down return 0 with the modifiers converted and the other fields zeroed.
TEST_F(InputState, KeyEventConversion) {
    const struct {
        EventRecord event;
        uint8_t result;
        KeyEvent key;
    } table[] = {
        {Record(keyDown, 0x0061, 0), 1, {0x61, 0x0B, 0x00, 0x61, 0}},
        {Record(autoKey, 0x0E8E, optionKey), 1, {0x8E, 0x03, 0x0E, -114, kInputOption | kInputAutoKey}},
        {Record(keyDown, 0x3C00, shiftKey | btnState), 1, {0, 0x89, 0x3C, 0, kInputShift | kInputButton}},
        {Record(keyUp, 0x0061, cmdKey), 0, {0, 0, 0, 0, kInputCommand}},
        {Record(mouseDown, 0, controlKey | alphaLock), 0, {0, 0, 0, 0, kInputControl | kInputCapsLock}},
    };
    for (const auto& row : table) {
        KeyEvent k;
        // Junk goes into each byte first, so a field the conversion leaves unwritten fails the
        // comparison.
        std::memset(&k, 0xAA, sizeof k);
        EXPECT_EQ(MacEventToKeyEvent(&row.event, &k), row.result) << row.event.what;
        EXPECT_EQ(k.character, row.key.character);
        EXPECT_EQ(k.virtKey, row.key.virtKey);
        EXPECT_EQ(k.sysKey, row.key.sysKey);
        EXPECT_EQ(k.sCharacter, row.key.sCharacter);
        EXPECT_EQ(k.modifiers, row.key.modifiers);
    }
}

TEST_F(InputState, MouseEventConversion) {
    SysWindow* w = SysNewWindow(Rect{100, 200, 300, 400}, "w", true, kSysDocumentProc, false, 0);
    MouseEvent m;
    // Point is vertical first: 110, 230 means x 230, y 110, which is 30, 10 from the content
    // corner at 200, 100.
    EventRecord down = Record(mouseDown, 0, shiftKey | btnState, Point{110, 230});
    EXPECT_EQ(MacEventToMouseEvent(&down, &m), 1);
    EXPECT_EQ(m.global.x, 230);
    EXPECT_EQ(m.local.x, 30);
    EXPECT_EQ(m.local.y, 10);
    EXPECT_EQ(m.window, nullptr);
    EXPECT_EQ(m.modifiers, kInputShift | kInputButton);
    // y 90 is above the content top at 100, so local keeps the global value instead of becoming
    // -10.
    down.where = Point{90, 230};  // the drag bar: not the content
    EXPECT_EQ(MacEventToMouseEvent(&down, &m), 1);
    EXPECT_EQ(m.local.y, 90);
    // A mouse-up converts its modifiers but not its position, which comes back as zero.
    const EventRecord up = Record(mouseUp, 0, cmdKey, Point{110, 230});
    EXPECT_EQ(MacEventToMouseEvent(&up, &m), 0);
    EXPECT_EQ(m.modifiers, kInputCommand);
    EXPECT_EQ(m.global.x, 0);
    (void)w;
}

}  // namespace
