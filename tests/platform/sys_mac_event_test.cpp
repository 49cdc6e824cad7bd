// The classic event queue over the event source, on the virtual back end.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sys_host_window.h"
#include "platform/sys_input_state.h"
#include "platform/sys_keymap.h"
#include "platform/sys_mac_event.h"
#include "platform/sys_video.h"
#include "platform/sys_video_virtual.h"
#include "tessera/system.h"

namespace {

// Feeds raw events to the platform and reads them back as classic EventRecords, checking kind,
// message, position, modifiers and the order of delivery. Input enters either through Post, which
// wraps SYS_PostEvent, or through SysVirtualScript, which queues what the tracking loops of
// SysTrackGoAway and SysDragWindow will read; it leaves through SYS_GetMacEvent. The fixture opens
// the platform before the video back end, fixes the keymap and empties the queues, so each test
// starts with only its own events. An assertion that fails inside Post returns from Post alone,
// and the test goes on.
void Post(int32_t kind, uint32_t key = 0, SysWindow* w = nullptr, int32_t x = 0, int32_t y = 0,
          uint32_t modifiers = 0) {
    SYS_Event e{};
    e.kind = kind;
    e.key = key;
    e.window = w;
    e.x = x;
    e.y = y;
    e.modifiers = modifiers;
    ASSERT_EQ(SYS_PostEvent(&e), 0);
}

class MacEvents : public ::testing::Test {
protected:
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
        SYS_SetQuitEventHandler(nullptr);
        PlatformClose();
    }
    // A window whose first update is already handled.
    static SysWindow* Window(bool goAway = true) {
        // Rect takes top, left, bottom, right: the content starts at h 200, v 100, which the
        // expected desktop positions below build on.
        SysWindow* w = SysNewWindow(Rect{100, 200, 300, 400}, "w", true, kSysDocumentProc, goAway, 0);
        SysWindowValidate(w, nullptr);
        return w;
    }
    // Takes events until none matches the mask. An update event comes back until its window is
    // drawn, so with everyEvent the loop ends only if no window has an update pending.
    static std::vector<uint16_t> Kinds(uint16_t mask = everyEvent) {
        std::vector<uint16_t> out;
        for (EventRecord r; SYS_GetMacEvent(mask, &r);) out.push_back(r.what);
        return out;
    }
};

TEST_F(MacEvents, KeysCarryCharacterAndKeyCode) {
    Post(kSYS_EventKeyDown, 0x38);  // shift
    Post(kSYS_EventKeyDown, 0x00);  // A
    Post(kSYS_EventKeyRepeat, 0x00);
    Post(kSYS_EventKeyUp, 0x00);
    Post(kSYS_EventKeyUp, 0x38);
    Post(kSYS_EventKeyDown, 0x24);  // return
    EventRecord r;
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));
    EXPECT_EQ(r.what, keyDown);  // shift itself
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));
    EXPECT_EQ(r.what, keyDown);
    // The key code sits above the character: key 0x00 with 'A' is 0x0041, and return below is 0x24
    // and 0x0D, 0x240D. Post passed no modifiers, so the shift comes from the earlier key-down of
    // 0x38.
    EXPECT_EQ(r.message, 0x0041u);
    EXPECT_EQ(r.modifiers, shiftKey);
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));
    EXPECT_EQ(r.what, autoKey);
    EXPECT_EQ(r.message, 0x0041u);
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));
    EXPECT_EQ(r.what, keyUp);
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));
    EXPECT_EQ(r.what, keyUp);
    EXPECT_EQ(r.modifiers, 0);
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));
    EXPECT_EQ(r.message, 0x240Du);
}

TEST_F(MacEvents, DeadKeyComposesAcrossEvents) {
    Post(kSYS_EventKeyDown, 0x0E, nullptr, 0, 0, optionKey);  // option-e: dead acute
    Post(kSYS_EventKeyDown, 0x0E);
    EventRecord r;
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));
    // A dead key still yields an event, with character 0; the accent is held for the next
    // key-down.
    EXPECT_EQ(r.message & 0xFF, 0u);
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));
    EXPECT_EQ(r.message & 0xFF, 0x8Eu);  // é
}

TEST_F(MacEvents, MouseEventsInDesktopCoordinatesWithTheButtonState) {
    SysWindow* w = Window();
    Post(kSYS_EventMouseDown, 1, w, 10, 20);
    Post(kSYS_EventMouseMove, 0, w, 11, 20);
    Post(kSYS_EventMouseUp, 1, w, 12, 20);
    EventRecord r;
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));
    EXPECT_EQ(r.what, mouseDown);
    EXPECT_EQ(r.where.h, 210);
    EXPECT_EQ(r.where.v, 120);
    // btnState is set while the button is down, so the mouse-up carries 0.
    EXPECT_EQ(r.modifiers, btnState);
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));  // moves have no classic kind
    EXPECT_EQ(r.what, mouseUp);
    EXPECT_EQ(r.where.h, 212);
    EXPECT_EQ(r.modifiers, 0);
    EXPECT_FALSE(SYS_GetMacEvent(everyEvent, &r));
    EXPECT_EQ(r.what, nullEvent);
    EXPECT_EQ(r.where.h, 212);
}

TEST_F(MacEvents, ClassicPriorityAndMasks) {
    SysWindow* a = Window();
    SysWindow* b = Window();
    SysInvalWindowRect(a, Rect{0, 0, 10, 10});
    // Posted with the key first and the activations last, yet the activations must come out first,
    // in the order posted; the update, which was pending before any of them, comes last.
    Post(kSYS_EventKeyDown, 0x00);
    Post(kSYS_EventMouseDown, 1, b, 1, 1);
    Post(kSYS_EventActivate, 0, b);
    Post(kSYS_EventDeactivate, 0, a);
    EventRecord r;
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));
    EXPECT_EQ(r.what, activateEvt);
    EXPECT_EQ(r.message, reinterpret_cast<uintptr_t>(b));
    EXPECT_EQ(r.modifiers & activeFlag, activeFlag);
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));
    EXPECT_EQ(r.what, activateEvt);
    EXPECT_EQ(r.modifiers & activeFlag, 0);
    // Only mouse-downs: the key waits.
    ASSERT_TRUE(SYS_GetMacEvent(1u << mouseDown, &r));
    EXPECT_EQ(r.what, mouseDown);
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));
    EXPECT_EQ(r.what, keyDown);
    // Updates last, while the region is not empty.
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));
    EXPECT_EQ(r.what, updateEvt);
    EXPECT_EQ(r.message, reinterpret_cast<uintptr_t>(a));
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));
    EXPECT_EQ(r.what, updateEvt);  // not yet drawn
    SysBeginUpdate(a);
    SysEndUpdate(a);
    EXPECT_EQ(Kinds(), std::vector<uint16_t>{});
}

TEST_F(MacEvents, DisposedWindowsLeaveNoEvents) {
    SysWindow* a = Window();
    Post(kSYS_EventActivate, 0, a);
    SYS_GetMacEvent(0, nullptr);  // into the classic queue
    // The queued activation holds the window's address in its message, so disposal has to take it
    // out of the queue as well.
    SysWindowDispose(a);
    EXPECT_EQ(Kinds(), std::vector<uint16_t>{});
}

TEST_F(MacEvents, SuspendAndResumeFollowTheFrontProcess) {
    SysVirtualSetFrontProcess(false);
    EventRecord r;
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));
    EXPECT_EQ(r.what, osEvt);
    // The high byte 1 marks a suspend or resume; bit 0 is clear for suspend and set for resume.
    // One change of front process gives one event.
    EXPECT_EQ(r.message, 0x01000000u);
    EXPECT_FALSE(SYS_GetMacEvent(everyEvent, &r));
    SysVirtualSetFrontProcess(true);
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));
    EXPECT_EQ(r.message, 0x01000001u);
}

TEST_F(MacEvents, CloseButtonIsAClickInTheCloseBox) {
    SysWindow* w = Window(true);
    SysWindow* plain = Window(false);
    // Both windows are made at the same place and this one is in front, so it is moved away to let
    // SysFindWindow reach w.
    SysWindowMove(plain, 600, 100);
    Post(kSYS_EventClose, 0, plain);  // no close box: dropped
    Post(kSYS_EventClose, 0, w);
    EventRecord r;
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));
    EXPECT_EQ(r.what, mouseDown);
    SysWindow* found = nullptr;
    EXPECT_EQ(SysFindWindow(r.where, &found), kSysInGoAway);
    EXPECT_EQ(found, w);
    EXPECT_TRUE(SysTrackGoAway(w, r.where));
    EXPECT_FALSE(SYS_GetMacEvent(everyEvent, &r));
    // A real click released outside the box does not close.
    SysWindowSelect(w);
    const SysBox box = SysWindowGoAwayBox(w);
    Post(kSYS_EventMouseDown, 1, nullptr, box.left + 2, box.top + 2);
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));
    SysVideoEvent up;
    up.kind = kSysEventMouseUp;
    up.x = box.left - 40;
    up.y = box.top;
    // The release is queued before tracking starts, since SysTrackGoAway reads on until the button
    // comes up; 40 pixels left of the box counts as outside.
    SysVirtualScript(up);
    EXPECT_FALSE(SysTrackGoAway(w, r.where));
}

TEST_F(MacEvents, QuitRequestIsTheQuitAppleEvent) {
    // Static, so the lambda can reach it without a capture and still convert to a plain function
    // pointer.
    static int calls = 0;
    Post(kSYS_EventQuit);
    EventRecord r;
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent & ~highLevelEventMask, &r) == 0);
    ASSERT_TRUE(SYS_GetMacEvent(highLevelEventMask, &r));
    EXPECT_EQ(r.what, kHighLevelEvent);
    EXPECT_EQ(r.message, 0x61657674u);  // 'aevt'
    EXPECT_EQ(SYS_ProcessAppleEvent(&r), -1708);
    SYS_SetQuitEventHandler([](const EventRecord*) -> TSError {
        ++calls;
        return 0;
    });
    EXPECT_EQ(SYS_ProcessAppleEvent(&r), 0);
    EXPECT_EQ(calls, 1);
    EventRecord other = r;
    // The message alone does not identify a quit request: with where changed the event is another
    // one, refused even with a handler set.
    other.where.h = 0;
    EXPECT_EQ(SYS_ProcessAppleEvent(&other), -1708);
}

TEST_F(MacEvents, WaitTimesOutWithANullEvent) {
    EventRecord r;
    EXPECT_EQ(SYS_WaitMacEvent(everyEvent, &r, 2), 0);
    EXPECT_EQ(r.what, nullEvent);
    SYS_Event bad{};
    bad.kind = 99;
    EXPECT_EQ(SYS_PostEvent(&bad), -50);
    EXPECT_EQ(SYS_PostEvent(nullptr), -50);
}

TEST_F(MacEvents, DragFollowsTheMouse) {
    SysWindow* w = Window();
    const SysBox drag = SysWindowDragBox(w);
    Post(kSYS_EventMouseDown, 1, nullptr, drag.left + 50, drag.top + 5);
    EventRecord r;
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));
    SysWindow* found = nullptr;
    ASSERT_EQ(SysFindWindow(r.where, &found), kSysInDrag);
    // Three steps of 10 right and 1 down, the last one the release, queued beforehand because
    // SysDragWindow runs until the button is up. The frame ends at 200 + 30 and 100 + 3.
    for (int i = 1; i <= 3; ++i) {
        SysVideoEvent move;
        move.kind = i < 3 ? kSysEventMouseMove : kSysEventMouseUp;
        move.x = drag.left + 50 + 10 * i;
        move.y = drag.top + 5 + i;
        SysVirtualScript(move);
    }
    SysDragWindow(w, r.where);
    EXPECT_EQ(w->frame.left, 230);
    EXPECT_EQ(w->frame.top, 103);
}

}  // namespace

namespace {

TEST_F(MacEvents, SelectingAndHidingMoveTheActivation) {
    SysWindow* a = Window();
    SysWindow* b = Window();  // in front
    // No event is posted here; selecting queues a deactivate for b and then an activate for a.
    SysSelectWindow(a);
    EventRecord r;
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));
    EXPECT_EQ(r.message, reinterpret_cast<uintptr_t>(b));
    EXPECT_EQ(r.modifiers & activeFlag, 0);
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));
    EXPECT_EQ(r.message, reinterpret_cast<uintptr_t>(a));
    EXPECT_EQ(r.modifiers & activeFlag, activeFlag);
    SysSelectWindow(a);  // already in front: nothing
    EXPECT_EQ(Kinds(), std::vector<uint16_t>{});
    SysShowHideWindow(a, false);
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));
    EXPECT_EQ(r.message, reinterpret_cast<uintptr_t>(a));
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));
    EXPECT_EQ(r.message, reinterpret_cast<uintptr_t>(b));
    EXPECT_EQ(r.modifiers & activeFlag, activeFlag);
}

TEST_F(MacEvents, UpdatesEraseToTheContentColourInsideTheUpdateOnly) {
    SysWindow* w = Window();
    SysPortEraseRect(&w->port, Rect{0, 0, 100, 100});  // white
    SysSetWindowContentColor(w, RGBColor{0, 0xFFFF, 0});
    SysInvalWindowRect(w, Rect{0, 0, 10, 10});
    SysBeginUpdate(w);
    // The rectangle reaches (50, 50), but the update region is only 10 by 10, so that pixel keeps
    // its white.
    SysPortPaintRect(&w->port, Rect{0, 0, 100, 100});  // drawing stays inside the update
    SysEndUpdate(w);
    EXPECT_EQ(SysPortGetPixel(&w->port, 50, 50).red, 0xFFFF);
    EXPECT_EQ(SysPortGetPixel(&w->port, 5, 5).green, 0);  // painted black
    SysInvalWindowRect(w, Rect{20, 20, 30, 30});
    SysBeginUpdate(w);
    SysEndUpdate(w);
    // Nothing was drawn in this update, so the green of the erase shows at (25, 25), while (35,
    // 35) lies outside and stays white.
    const RGBColor c = SysPortGetPixel(&w->port, 25, 25);
    EXPECT_EQ(c.red, 0);
    EXPECT_EQ(c.green, 0xFFFF);
    EXPECT_EQ(SysPortGetPixel(&w->port, 35, 35).red, 0xFFFF);
}

}  // namespace

namespace {

TEST_F(MacEvents, AQuickSecondClickIsNotStillDown) {
    SysWindow* w = Window();
    Post(kSYS_EventMouseDown, 1, w, 10, 10);
    Post(kSYS_EventMouseUp, 1, w, 10, 10);
    Post(kSYS_EventMouseDown, 1, w, 10, 10);
    EventRecord r;
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));  // the first click; the rest is taken in
    EXPECT_EQ(r.what, mouseDown);
    EXPECT_TRUE(SysButton());
    // SysButton tells the present state, while SysStillDown also needs no later mouse event
    // waiting; once the up and the second down are fetched, it is true.
    EXPECT_FALSE(SysStillDown());  // pressed again since
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));
    ASSERT_TRUE(SYS_GetMacEvent(everyEvent, &r));
    EXPECT_TRUE(SysStillDown());
}

}  // namespace
