// BUTTON, IMAGE and IMG items: system controls and their values, image buttons tracked
// with a scripted mouse, the placeholder drawn for a missing picture, and the shortcut flash.
#include <algorithm>
#include <string>
#include <vector>

#include "file/file_scratch.h"
#include "markup_support.h"
#include "mouse_events.h"
#include "interface/button_internal.h"
#include "interface/sound_channel.h"
#include "platform/sys_control.h"
#include "platform/sys_font.h"
#include "platform/sys_port.h"
#include "platform/sys_video.h"
#include "platform/sys_video_virtual.h"
#include "tessera/internal/interface.h"
#include "tessera/system.h"

namespace {

// Sends item messages to one handler and checks what comes back, with items made from real markup
// instead of by hand. The fixture installs that handler for three tags, and Open writes a page to
// a scratch file and shows it in a new view whose procedure records tracking messages in gSounds.
// The mouse test queues its events before it calls the handler, because tracking reads them inside
// that one call. The flash test looks at the screen from an idle procedure, since the pressed look
// is gone again by the time the key call returns.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new pttest::OpenPlatform);

std::vector<uint32_t> gSounds;

// Keeps just the messages from IT_VIEWMSG_PRESS to IT_VIEWMSG_RELEASE, so an action message cannot
// upset the exact comparisons. LEFT and BACK must be numbered between those two for the tracking
// test to see them.
TSError Proc(IT_View, uintptr_t, uint32_t message, const char*, int32_t, const char*) {
    if (message >= IT_VIEWMSG_PRESS && message <= IT_VIEWMSG_RELEASE) gSounds.push_back(message);
    return 0;
}

class Buttons : public fttest::Scratch {
protected:
    // A failed ASSERT leaves SetUp early, possibly with window_ still null, which is why TearDown
    // tests it before disposing.
    void SetUp() override {
        Scratch::SetUp();
        SysFontUseFake({"Geneva"});  // control titles measure without the host's fonts
        ASSERT_EQ(DT_Open(), 0);
        gSounds.clear();
        // Rect lists top, left, bottom, right, so this window is 160 wide and 120 high, the size
        // Open gives its interface.
        const Rect bounds{0, 0, 120, 160};
        window_ = SYS_WindowCreate(&bounds, "buttons");
        ASSERT_NE(window_, nullptr);
        // A null view puts the handler in the global list, where views made later find it;
        // TearDown empties that list again.
        for (const char* tag : {"BUTTON", "IMAGE", "IMG"})
            ASSERT_EQ(IT_ItemHandlerInstall(nullptr, tag, IT_ButtonHandler), 0);
    }
    // The head of the list is read anew on each pass, so the loop relies on IT_ViewDispose
    // unlinking the view. Views go first, while the handlers their items use and the window they
    // draw in still exist.
    void TearDown() override {
        while (gIT_ViewList) IT_ViewDispose(gIT_ViewList);
        _IT_HandlerListDispose(&gIT_HandlerList);
        if (window_) SYS_WindowDispose(window_);
        Scratch::TearDown();
    }
    // A view showing the page's markup; its items in document order.
    std::vector<IT_Item> Open(const std::string& page) {
        // The same file name is written over by each call, so a test may open several pages in
        // turn.
        Write("b.iml", "<INTERFACE WIDTH=160 HEIGHT=120><PAGE NAME=p>" + page + "</PAGE></INTERFACE>");
        EXPECT_EQ(IT_ViewCreate(window_, nullptr, Proc, 0, 0, &view_), 0);
        EXPECT_EQ(IT_ViewChange(view_, ScratchId(), Id("b.iml"), nullptr, nullptr), 0);
        std::vector<IT_Item> items;
        // A view that was not made, or has no item list, gives an empty vector; the caller's check
        // of the size then fails before an item is touched.
        for (IT_Item i = view_ && view_->list ? view_->list->items : nullptr; i; i = i->next) items.push_back(i);
        return items;
    }
    // priv is a handle, so one dereference gives the address of the block. The tests ask again for
    // each check instead of keeping the pointer.
    IT_ButtonState* State(IT_Item item) { return reinterpret_cast<IT_ButtonState*>(*item->priv); }
    // Starts from 99, which no test expects, so a handler that returns 0 without writing a value
    // is noticed.
    uintptr_t Value(IT_Item item) {
        uintptr_t v = 99;
        EXPECT_EQ(_IT_ItemCallback(view_, item, IT_MSG_GETVALUE, 0, &v), 0);
        return v;
    }
    // The handler fills an empty handle supplied here. The text is copied by the handle's size,
    // not up to a terminator, and before the handle is freed.
    std::string Data(IT_Item item) {
        Indirect out = IndirectAllocate(0);
        EXPECT_EQ(_IT_ItemCallback(view_, item, IT_MSG_GETDATA, 0, out), 0);
        std::string text(*out, IndirectGetSize(out));
        IndirectDeallocate(out);
        return text;
    }
    WindowRef window_ = nullptr;
    // Holds the view of the latest Open; TearDown finds views through gIT_ViewList and not through
    // this.
    IT_View view_ = nullptr;
};

}  // namespace

TEST_F(Buttons, ElementsWithoutPicturesBecomeSystemControls) {
    // No KIND gives a push button, and the KEYS of '+' is what makes it the default one. KIND is
    // written once in lower and once in upper case, and both must be recognised.
    auto items = Open("<BUTTON RECT='10,10,60,30' KEYS='+'>OK</BUTTON>"
                      "<BUTTON KIND=check VALUE=5 RECT='10,40,60,60'>Sound</BUTTON>"
                      "<BUTTON KIND=RADIO RECT='10,70,60,90'>One</BUTTON>");
    ASSERT_EQ(items.size(), 3u);
    const int16_t kinds[] = {kSysPushButtonProc, kSysCheckBoxProc, kSysRadioButtonProc};
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_NE(State(items[i])->control, nullptr);
        EXPECT_EQ(State(items[i])->control->kind, kinds[i]);
    }
    EXPECT_TRUE(State(items[0])->control->isDefault);
    EXPECT_EQ(Value(items[1]), 1u);  // VALUE 5 pinned to the check box's maximum
    // The new value travels in the parameter: 0 clears the box, and the 7 below is pinned to 1
    // just as VALUE=5 was.
    EXPECT_EQ(_IT_ItemCallback(view_, items[1], IT_MSG_SETVALUE, 0, nullptr), 0);
    EXPECT_EQ(Value(items[1]), 0u);
    EXPECT_EQ(_IT_ItemCallback(view_, items[1], IT_MSG_SETVALUE, 7, nullptr), 0);
    EXPECT_EQ(Value(items[1]), 1u);
    EXPECT_EQ(Data(items[1]), "1");
    Indirect text = IndirectInitialize("x", 1);
    EXPECT_EQ(_IT_ItemCallback(view_, items[1], IT_MSG_SETDATA, reinterpret_cast<uintptr_t>(text), nullptr),
              kTSErrUnsupported);
    IndirectDeallocate(text);
    // Begins at 0 so that a handler leaving the message unanswered fails the check.
    uint8_t owns = 0;
    _IT_ItemCallback(view_, items[2], IT_MSG_OWNS, reinterpret_cast<uintptr_t>(State(items[2])->control), &owns);
    EXPECT_EQ(owns, 1);
    // Without HREF or SCRIPT the controls are disabled.
    EXPECT_EQ(State(items[0])->control->hilite, kSysHiliteDisabled);
}

TEST_F(Buttons, PicturesAreReadPerImageElementWithFallbacks) {
    auto items = Open("<BUTTON HREF=go LIT=lit.png RECT='0,0,20,20'>"
                      "<IMAGE SRC=a.png SRC_RECT='1,2,3,4'></IMAGE><IMAGE SRC=b.png DIM=bd.png>"
                      "<IMAGE SRC=nested.png></IMAGE></IMAGE></BUTTON>"
                      "<IMG SRC=pic.png VALUE=3 RECT='30,0,50,20'>");
    ASSERT_EQ(items.size(), 2u);
    // The table has three entries for each direct IMAGE child, in the order normal, dim, lit: two
    // images give 6. The first has no DIM and repeats a.png, both take LIT from the BUTTON, and
    // the IMAGE nested in the second adds no entries.
    Indirect table = State(items[0])->images;
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(IndirectGetSize(table), 6 * sizeof(IT_ButtonImage));
    const auto* e = reinterpret_cast<const IT_ButtonImage*>(*table);
    const char* names[] = {"a.png", "a.png", "lit.png", "b.png", "bd.png", "lit.png"};
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(e[i].name, names[i]) << i;
    // SRC_RECT is read as left, top, right, bottom, so '1,2,3,4' has its right edge at 3.
    EXPECT_EQ(e[1].source.right, 3);  // the dim picture takes the normal source rect
    // With pictures the handler draws and tracks the button itself, so no system control is made.
    EXPECT_EQ(State(items[0])->control, nullptr);
    // The passive picture: hit inside, arrow cursor, empty data, its stored value.
    IT_Item pic = items[1];
    ASSERT_NE(State(pic)->images, nullptr);
    MouseEvent m{};
    m.local = {35, 5};
    uint8_t hit = 0;
    EXPECT_EQ(_IT_ItemCallback(view_, pic, IT_MSG_CLICKTEST, reinterpret_cast<uintptr_t>(&m), &hit), 0);
    EXPECT_EQ(hit, 1);
    int16_t cursor = -1;
    _IT_ItemCallback(view_, pic, IT_MSG_CURSOR, reinterpret_cast<uintptr_t>(&m), &cursor);
    EXPECT_EQ(cursor, 0);
    // The point, at x 35, lies outside this button's rectangle, yet the answer is 5: the cursor
    // message does no hit test of its own.
    _IT_ItemCallback(view_, items[0], IT_MSG_CURSOR, reinterpret_cast<uintptr_t>(&m), &cursor);
    EXPECT_EQ(cursor, 5);
    EXPECT_EQ(Data(pic), "");
    EXPECT_EQ(Value(pic), 3u);
    IT_ActionRecord record{};
    // No mouse events are queued for this call: a passive picture must return at once instead of
    // waiting for a release.
    EXPECT_EQ(_IT_ItemCallback(view_, pic, IT_MSG_TRACK, reinterpret_cast<uintptr_t>(&m), &record), 0);
    EXPECT_EQ(record.handled, 0);
    EXPECT_TRUE(gSounds.empty());
}

TEST_F(Buttons, TrackingReportsPressLeftBackAndRelease) {
    auto items = Open("<BUTTON HREF=go SRC=none.png RECT='10,10,50,30'></BUTTON>");
    ASSERT_EQ(items.size(), 1u);
    // Each case starts with a press at 20,20, inside the button. Moving within it adds no message,
    // and crossing the edge adds LEFT or BACK. In the last case the release comes outside, so
    // RELEASE is still reported but handled stays 0.
    struct Case {
        std::vector<std::pair<int, int>> moves;  // then released at the last point
        std::vector<uint32_t> sounds;
        uint8_t handled;
    } const cases[] = {
        {{{20, 20}, {20, 20}}, {IT_VIEWMSG_PRESS, IT_VIEWMSG_RELEASE}, 1},
        {{{20, 20}, {80, 80}, {20, 20}},
         {IT_VIEWMSG_PRESS, IT_VIEWMSG_LEFT, IT_VIEWMSG_BACK, IT_VIEWMSG_RELEASE}, 1},
        {{{80, 80}, {90, 90}}, {IT_VIEWMSG_PRESS, IT_VIEWMSG_LEFT, IT_VIEWMSG_RELEASE}, 0},
    };
    for (const Case& c : cases) {
        gSounds.clear();
        // The press is posted and drained first, because the handler learns of it through m; just
        // the moves and the release may remain for tracking to read.
        ittest::PostMouse(kSysEventMouseDown, window_, 20, 20, false);
        while (SysVideoNextEvent(nullptr)) {}
        for (auto [x, y] : c.moves) ittest::PostMouse(kSysEventMouseMove, window_, x, y, true);
        ittest::PostMouse(kSysEventMouseUp, window_, c.moves.back().first, c.moves.back().second, true);
        MouseEvent m{};
        m.local = {20, 20};
        IT_ActionRecord record{};
        EXPECT_EQ(_IT_ItemCallback(view_, items[0], IT_MSG_TRACK, reinterpret_cast<uintptr_t>(&m), &record), 0);
        EXPECT_EQ(gSounds, c.sounds);
        EXPECT_EQ(record.handled, c.handled);
        EXPECT_EQ(State(items[0])->state, 0u);
        // The release was posted last, so nothing left over means tracking read up to it, and no
        // event spills into the next case.
        EXPECT_EQ(SysVirtualScriptLeft(), 0);
    }
}

TEST_F(Buttons, AMissingPictureDrawsThePlaceholder) {
    const DT_Rect bounds{0, 0, 16, 16};
    DT_Surface surface = DT_SurfaceCreateLikeWindow(window_, &bounds);
    ASSERT_NE(surface, nullptr);
    DT_Context c = surface;
    const DT_Rect r{2, 2, 14, 14};
    for (uint32_t state : {0u, 1u}) {
        ASSERT_EQ(_IT_ButtonDraw(nullptr, c, &r, nullptr, 0, state), 0);
        auto at = [&](int x, int y) {
            DT_Color p{};
            DT_GetPixel(c, x, y, &p);
            return (uint32_t{p.red} << 16) | (uint32_t{p.green} << 8) | p.blue;
        };
        const uint32_t black = 0x000000, white = 0xFFFFFF, red = 0xC00000;
        const uint32_t frame = state ? white : black;
        // The rectangle's right and bottom edges are exclusive: with 14 as the limit, the last
        // frame pixel is at 13.
        EXPECT_EQ(at(2, 2), frame);
        EXPECT_EQ(at(13, 13), frame);
        EXPECT_EQ(at(1, 1), white) << "outside";  // a fresh surface is white
        // Inside the frame the light-grey pattern, anchored at the port's origin: red where
        // a bit is set, white where clear, all inverted when the state is not 0.
        std::string row, want;
        for (int x = 3; x < 11; ++x) {
            const uint32_t p = at(x, 4);
            row += p == red ? 'r' : p == white ? 'w' : p == (red ^ 0xFFFFFF) ? 'R' : p == black ? 'k' : '?';
            // Eight neighbouring pixels cover each bit of pattern row 4 once. The bit follows the
            // port's x, not the distance from the frame: x 3 tests mask 0x10 and x 8 tests 0x80.
            const bool set = gDT_PatternLtGray.pat[4 & 7] & (0x80 >> (x & 7));
            want += state ? (set ? 'R' : 'k') : (set ? 'r' : 'w');
        }
        EXPECT_EQ(row, want) << state;
    }
    DT_SurfaceDispose(surface);
}

namespace {

// What the shortcut flash shows while it waits (its wait runs the idle procedures).
SysControl* gFlashControl = nullptr;
SysWindow* gFlashWindow = nullptr;
std::vector<std::string> gFlashSeen;

// A control, when there is one, is asked for its hilite; otherwise the window pixel decides.
// Colour parts are 16 bits wide here, so 0x8000 is the middle between black and white.
std::string Shown() {
    if (gFlashControl) return "hilite " + std::to_string(SysGetControlHilite(gFlashControl));
    const RGBColor c = SysPortGetPixel(&gFlashWindow->port, 10, 10);  // the picture's frame
    return c.red > 0x8000 ? "frame white" : "frame black";
}

// Does nothing until the test sets one of the two pointers. How often idle runs during the wait is
// not fixed, so it stops after two samples.
void SampleFlash() {
    if ((gFlashControl || gFlashWindow) && gFlashSeen.size() < 2) gFlashSeen.push_back(Shown());
}

}  // namespace

TEST_F(Buttons, AShortcutFlashesTheButtonThenRunsItsAction) {
    ASSERT_EQ(SystemSetIdleProc(SampleFlash), 0);
    struct Case {
        const char* markup;
        KeyEvent key;
        std::vector<std::string> during;  // sampled while the flash waits
        std::string after;
        std::vector<uint32_t> sounds;
    } const cases[] = {
        // A system push button: hilited as pressed, then back.
        {"<BUTTON SCRIPT=beep KEYS=g RECT='10,10,60,30'>Go</BUTTON>", {'g', 0, 0, 'g', kInputCommand},
         {"hilite 10"}, "hilite 0", {}},
        {"<BUTTON SCRIPT=beep KEYS='+' RECT='10,10,60,30'>OK</BUTTON>", {'\r', 145, 0, '\r', 0},
         {"hilite 10"}, "hilite 0", {}},
        // A picture button: its pressed picture drawn straight into the window, with its sounds.
        {"<BUTTON SCRIPT=beep KEYS=g SRC=none.png RECT='10,10,50,30'></BUTTON>", {'g', 0, 0, 'g', kInputCommand},
         {"frame white"}, "frame black", {IT_VIEWMSG_PRESS, IT_VIEWMSG_RELEASE}},
    };
    for (const Case& c : cases) {
        auto items = Open(c.markup);
        ASSERT_EQ(items.size(), 1u) << c.markup;
        gSounds.clear();
        gFlashSeen.clear();
        // Null for the picture button, which sends Shown to the window's pixel instead.
        gFlashControl = State(items[0])->control;
        gFlashWindow = window_;
        const int32_t beeps = SysBeepCount();
        IT_ActionRecord record{};
        EXPECT_EQ(_IT_ViewHandleKey(view_, &c.key, &record), 0) << c.markup;
        // Compares the first sample alone. The min keeps the range valid when nothing was sampled,
        // so that case fails as a mismatch.
        EXPECT_EQ(std::vector<std::string>(gFlashSeen.begin(), gFlashSeen.begin() + std::min<size_t>(1, gFlashSeen.size())),
                  c.during) << c.markup;
        EXPECT_EQ(Shown(), c.after) << c.markup;
        EXPECT_EQ(gSounds, c.sounds) << c.markup;
        EXPECT_EQ(SysBeepCount(), beeps + 1) << c.markup;  // the action ran after the flash
        // Both pointers are cleared before the view goes, because the idle procedure stays
        // installed and would otherwise look at a disposed control.
        gFlashControl = nullptr;
        gFlashWindow = nullptr;
        IT_ViewDispose(view_);
    }
}
