// Controls, pop-up menus and the port's bottleneck procedures, with scripted mice.
#include <gtest/gtest.h>

#include "platform/sys_control.h"
#include "platform/sys_font.h"
#include "platform/sys_host_window.h"
#include "platform/sys_mac_event.h"
#include "platform/sys_menu.h"
#include "platform/sys_port_procs.h"
#include "platform/sys_video.h"
#include "platform/sys_video_virtual.h"

namespace {

// Exercises controls in a virtual window and checks both the part code that comes back and the
// value left behind. A tracking test first calls Script, which consumes the button-down and queues
// the rest of the gesture, and then SysTrackControl, which plays that gesture out. Points and
// rectangles name the vertical coordinate first, while the pixel calls take the horizontal one
// first. TearDown does not dispose of the window itself, because some tests have already done so.
class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SysVideoOpen());
        SysFontUseFake({"Geneva"});
        w = SysNewWindow(Rect{100, 100, 300, 400}, "w", true, kSysDocumentProc, false, 0);
        ASSERT_TRUE(w);
        // Events caused by opening the window are drained here so that they cannot mix with a
        // test's script.
        while (SysVideoNextEvent(nullptr)) {}
    }
    void TearDown() override {
        SysVideoClose();
        SysFlushMacEvents();
        SysFontUseBackend(nullptr);
    }
    // The button goes down at local (h, v), the mouse passes the points, and is let go.
    void Script(std::initializer_list<Point> path) {
        SysVideoEvent down;
        down.kind = kSysEventMouseDown;
        down.window = w;
        down.x = path.begin()->h;
        down.y = path.begin()->v;
        SysVideoPostEvent(down);
        // The press is taken off the queue at once, as tracking starts with the button already
        // down.
        while (SysVideoNextEvent(nullptr)) {}
        size_t i = 0;
        for (Point p : path) {
            SysVideoEvent e;
            // Only the last point is a release. Two points give a move and then an up, while a
            // single point gives just the up.
            e.kind = ++i == path.size() ? kSysEventMouseUp : kSysEventMouseMove;
            e.window = w;
            e.x = p.h;
            e.y = p.v;
            SysVirtualScript(e);
        }
    }
    SysWindow* w = nullptr;
};

TEST_F(Controls, CheckBoxTogglesWhenLetGoInside) {
    SysControl* box = SysNewControl(w, Rect{10, 10, 30, 120}, "Sound", true, 0, 0, 1, kSysCheckBoxProc, 7);
    ASSERT_TRUE(box);
    EXPECT_EQ(SysTestControl(box, Point{15, 15}), kSysPartCheckBox);
    EXPECT_EQ(SysTestControl(box, Point{5, 15}), 0);
    Script({Point{15, 15}, Point{16, 16}});
    EXPECT_EQ(SysTrackControl(box, Point{15, 15}), kSysPartCheckBox);
    EXPECT_EQ(SysGetControlValue(box), 1);
    // Column 200 is past the box's right edge at 120, so the release selects nothing and the value
    // stays 1.
    Script({Point{15, 15}, Point{15, 200}});  // dragged out before letting go
    EXPECT_EQ(SysTrackControl(box, Point{15, 15}), 0);
    EXPECT_EQ(SysGetControlValue(box), 1);
    // Only the place of the release matters: leaving and returning still toggles the value, here
    // from 1 back to 0.
    Script({Point{15, 15}, Point{15, 200}, Point{16, 16}});  // back in
    EXPECT_EQ(SysTrackControl(box, Point{15, 15}), kSysPartCheckBox);
    EXPECT_EQ(SysGetControlValue(box), 0);
}

TEST_F(Controls, DisabledAndHiddenControlsAnswerNoPart) {
    SysControl* b = SysNewControl(w, Rect{10, 10, 30, 80}, "OK", true, 0, 0, 1, kSysPushButtonProc, 0);
    SysControl* radio = SysNewControl(w, Rect{40, 10, 60, 80}, "One", true, 0, 0, 1, kSysRadioButtonProc, 0);
    int16_t part = 0;
    EXPECT_EQ(SysFindControl(w, Point{45, 20}, &part), radio);
    EXPECT_EQ(part, kSysPartCheckBox);
    SysHiliteControl(b, kSysHiliteDisabled);
    EXPECT_EQ(SysTestControl(b, Point{15, 15}), 0);
    SysHiliteControl(b, 0);
    SysSetControlVisibility(b, false, true);
    EXPECT_EQ(SysTestControl(b, Point{15, 15}), 0);
    SysSetControlVisibility(b, true, false);
    EXPECT_EQ(SysTestControl(b, Point{15, 15}), kSysPartButton);
    // The control was made with a range of 0 to 1, so 9 becomes 1.
    SysSetControlValue(radio, 9);  // pinned to the range
    EXPECT_EQ(SysGetControlValue(radio), 1);
    Script({Point{45, 20}});
    EXPECT_EQ(SysTrackControl(radio, Point{45, 20}), kSysPartCheckBox);
    EXPECT_EQ(SysGetControlValue(radio), 1);  // radio buttons only turn on
    // Only the liveness check may take these pointers from here on, since the controls are gone.
    SysWindowDispose(w);  // the controls go with it
    EXPECT_FALSE(SysControlIsLive(b));
    EXPECT_FALSE(SysControlIsLive(radio));
}

TEST_F(Controls, PopupSelectsTheLineLetGoOn) {
    SysMenu* menu = SysNewMenu(-30000, "");
    SysInsertMenu(menu, -1);
    // Semicolons part the lines, a lone hyphen makes a separator, and a leading parenthesis
    // disables its line without becoming part of the text.
    const char lines[] = "Red;-;(Green;Blue";
    // The length leaves out the terminating null that sizeof counts.
    SysAppendMenu(menu, lines, sizeof lines - 1);
    ASSERT_EQ(SysCountMenuItems(menu), 4);
    EXPECT_TRUE(menu->items[1].separator);
    EXPECT_FALSE(menu->items[2].enabled);
    EXPECT_EQ(SysGetMenuItemText(menu, 3), "Green");
    SysSetMenuItemText(menu, 4, "Blue;(x", 7);  // set texts are taken as they are
    EXPECT_EQ(SysGetMenuItemText(menu, 4), "Blue;(x");
    // For a pop-up, the argument that is the minimum for other controls carries the menu's number.
    SysControl* pop = SysNewControl(w, Rect{10, 10, 30, 150}, "", true, 0, -30000, 0, kSysPopupMenuProc, 0);
    ASSERT_TRUE(pop);
    EXPECT_EQ(SysGetMenuHandle(-30000), nullptr);  // the control owns it now
    // Passed in as 0, the value starts at the first line.
    EXPECT_EQ(SysGetControlValue(pop), 1);
    // Lines of 16 pixels below the control: line 4 at rows 78-93.
    Script({Point{15, 15}, Point{80, 20}});
    EXPECT_EQ(SysTrackControl(pop, Point{15, 15}), kSysPartMenu);
    EXPECT_EQ(SysGetControlValue(pop), 4);
    Script({Point{15, 15}, Point{65, 20}});  // disabled line: nothing
    EXPECT_EQ(SysTrackControl(pop, Point{15, 15}), 0);
    EXPECT_EQ(SysGetControlValue(pop), 4);
    EXPECT_EQ(SysMenuKey('q'), 0);
}

int gErases = 0;
// Returning true without drawing suppresses the erase, while other verbs go on to the standard
// procedure, so frames still appear.
bool NoErase(SysPort* port, int16_t verb, const Rect& r) {
    if (verb == kSysErase) {
        ++gErases;
        return true;
    }
    return SysStdRect(port, verb, r);
}

TEST_F(Controls, ControlsDrawThroughThePortProcedures) {
    SysPort* port = &w->port;
    // A red background makes a missing erase visible, as the button's inside would otherwise look
    // the same either way.
    port->back = RGBColor{0xFFFF, 0, 0};
    SysPortEraseRect(port, Rect{0, 0, 100, 100});
    SysControl* b = SysNewControl(w, Rect{10, 10, 30, 80}, "OK", true, 0, 0, 1, kSysPushButtonProc, 0);
    const SysPortProcs procs{NoErase, nullptr};
    SysSetPortProcs(port, &procs);
    SysDrawControl(b);
    EXPECT_GT(gErases, 0);
    const RGBColor inside = SysPortGetPixel(port, 14, 26);  // the background stays
    EXPECT_EQ(inside.red, 0xFFFF);
    EXPECT_EQ(inside.green, 0);
    // Column 10 is the button's left edge; zero red there shows that the frame was drawn over the
    // red.
    const RGBColor frame = SysPortGetPixel(port, 10, 20);
    EXPECT_EQ(frame.red, 0);
    SysSetPortProcs(port, nullptr);  // the standard erase whitens the button
    port->back = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    SysDrawControl(b);
    // Green tells the two backgrounds apart, since red is at full strength in both: 0 before,
    // 0xFFFF once the white erase has run.
    EXPECT_EQ(SysPortGetPixel(port, 14, 26).green, 0xFFFF);
    EXPECT_EQ(SysGetPortProcs(port), nullptr);
}

TEST_F(Controls, CurrentPortForgetsADisposedWindow) {
    SysSetPort(&w->port);
    EXPECT_EQ(SysGetPort(), &w->port);
    SysWindowDispose(w);
    // The port lives inside the window, so keeping it as current would leave a dangling pointer.
    EXPECT_EQ(SysGetPort(), nullptr);
}

}  // namespace
