// FRAME items: nested views loaded from the frame's link, the refusal of frames that would
// show an enclosing interface or nest too deep, links that are no file, what reaches the
// nested view (clicks, keys, shortcuts, edit commands, the cursor) and its clip.
#include <string>
#include <vector>

#include "file/file_scratch.h"
#include "markup_support.h"
#include "mouse_events.h"
#include "platform/sys_video.h"
#include "platform/sys_video_virtual.h"
#include "support/fonts.h"
#include "tessera/internal/interface.h"
#include "tessera/system.h"

namespace {

// Shows pages whose FRAME item holds a second interface, and checks which nested views come to
// exist and what reaches them. Open loads a scratch file into a new outer view, and Nested asks
// its first item for the view inside. Clicks, keys, edit commands and drawing are all started on
// the outer view; gHeard and gLog then tell what arrived and where. Tests clear those two after
// opening a page, since opening already sends messages. A nested view belongs to its frame item,
// so disposing the outer view normally takes it along.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new pttest::OpenPlatform);

class Frames : public fttest::Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        tstest::PinHostFonts();  // no font service left holding memory
        ASSERT_EQ(DT_Open(), 0);
        const Rect bounds{0, 0, 120, 160};
        window_ = SYS_WindowCreate(&bounds, "frames");
        ASSERT_NE(window_, nullptr);
        ASSERT_EQ(IT_ItemHandlerInstall(nullptr, "FRAME", IT_FrameHandler), 0);
        // The global pointer is set as well as the tag's entry in the handler list; TearDown
        // resets it to null so that it does not outlast the test.
        gIT_FrameHandler = IT_FrameHandler;
    }
    // Disposing an outer view also removes its nested views from the list, so a saved next pointer
    // could be stale. Reading the head again on each pass avoids that.
    void TearDown() override {
        while (gIT_ViewList) IT_ViewDispose(gIT_ViewList);
        _IT_HandlerListDispose(&gIT_HandlerList);
        gIT_FrameHandler = nullptr;
        if (window_) SYS_WindowDispose(window_);
        Scratch::TearDown();
    }
    // Hands the result of loading back to the caller to judge. The view is stored even when
    // loading fails, and TearDown disposes it if the test does not.
    TSError Open(const char* file, IT_View* view) {
        EXPECT_EQ(IT_ViewCreate(window_, nullptr, nullptr, 0, 0, view), 0);
        return IT_ViewChange(*view, ScratchId(), Id(file), nullptr, nullptr);
    }
    // The view nested in the first item of view, or null.
    static IT_View Nested(IT_View view) {
        // Looks at the first item only, so a test with its frame elsewhere must ask that item
        // itself. A null view or an empty page gives null, which is what ends a walk down nested
        // views.
        IT_Item item = view && view->list ? view->list->items : nullptr;
        // Stays 0 when the frame has no view.
        uintptr_t nested = 0;
        if (item) EXPECT_EQ(_IT_ItemCallback(view, item, IT_MSG_GETVALUE, 0, &nested), 0);
        return reinterpret_cast<IT_View>(nested);
    }
    WindowRef window_ = nullptr;
};

}  // namespace

TEST_F(Frames, AFrameShowsTheInterfaceItsLinkNames) {
    // The part of the link after '#' picks an interface by name. It names the second one in the
    // file, so simply taking the first would show page m and fail.
    Write("outer.iml", "<INTERFACE><PAGE NAME=p><FRAME SRC='inner.iml#options' RECT='10,10,90,60'></PAGE></INTERFACE>");
    Write("inner.iml", "<INTERFACE NAME=main><PAGE NAME=m></PAGE></INTERFACE>"
                       "<INTERFACE NAME=options><PAGE NAME=o></PAGE></INTERFACE>");
    IT_View view = nullptr;
    ASSERT_EQ(Open("outer.iml", &view), 0);
    IT_View nested = Nested(view);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->parent, view);
    EXPECT_STREQ(nested->currentPage->name, "o");
    // The nested view takes the frame's own rectangle, '10,10,90,60', as left, top, right, bottom.
    EXPECT_EQ(nested->rect.left, 10);
    EXPECT_EQ(nested->rect.bottom, 60);
}

// A frame is refused when its link leads back to an interface already open around it. In loop.iml,
// a shows b, and b names a again by file name and in upper case; it is still recognised, which
// leaves 2 views. In deep.iml no interface repeats: ten are chained, and the depth limit alone
// cuts the chain.
TEST_F(Frames, FramesMayNotShowAnEnclosingInterface) {
    struct Case {
        const char* file;
        const char* markup;
        int views;  // the views made: the top one and its nested ones
    } const cases[] = {
        {"self.iml", "<INTERFACE NAME=a><PAGE><FRAME SRC='#a' RECT='0,0,50,50'></PAGE></INTERFACE>", 1},
        {"loop.iml",
         "<INTERFACE NAME=a><PAGE><FRAME SRC='#b' RECT='0,0,50,50'></PAGE></INTERFACE>"
         "<INTERFACE NAME=b><PAGE><FRAME SRC='loop.iml#A' RECT='0,0,50,50'></PAGE></INTERFACE>",
         2},
        {"deep.iml",
         "<INTERFACE NAME=i0><PAGE><FRAME SRC='#i1' RECT='0,0,50,50'></PAGE></INTERFACE>"
         "<INTERFACE NAME=i1><PAGE><FRAME SRC='#i2' RECT='0,0,50,50'></PAGE></INTERFACE>"
         "<INTERFACE NAME=i2><PAGE><FRAME SRC='#i3' RECT='0,0,50,50'></PAGE></INTERFACE>"
         "<INTERFACE NAME=i3><PAGE><FRAME SRC='#i4' RECT='0,0,50,50'></PAGE></INTERFACE>"
         "<INTERFACE NAME=i4><PAGE><FRAME SRC='#i5' RECT='0,0,50,50'></PAGE></INTERFACE>"
         "<INTERFACE NAME=i5><PAGE><FRAME SRC='#i6' RECT='0,0,50,50'></PAGE></INTERFACE>"
         "<INTERFACE NAME=i6><PAGE><FRAME SRC='#i7' RECT='0,0,50,50'></PAGE></INTERFACE>"
         "<INTERFACE NAME=i7><PAGE><FRAME SRC='#i8' RECT='0,0,50,50'></PAGE></INTERFACE>"
         "<INTERFACE NAME=i8><PAGE><FRAME SRC='#i9' RECT='0,0,50,50'></PAGE></INTERFACE>"
         "<INTERFACE NAME=i9><PAGE></PAGE></INTERFACE>",
         IT_FRAME_DEPTH_LIMIT},
    };
    for (const Case& c : cases) {
        Write(c.file, c.markup);
        IT_View view = nullptr;
        // A refused frame does not fail the page around it: loading still returns 0 and the frame
        // is just empty.
        ASSERT_EQ(Open(c.file, &view), 0) << c.file;
        int views = 0;
        // Counts the outer view too, so 1 means that no frame was filled.
        for (IT_View v = view; v; v = Nested(v)) ++views;
        EXPECT_EQ(views, c.views) << c.file;
        IT_ViewDispose(view);
    }
}

TEST_F(Frames, AWebLinkOrAPathOutsideTheFolderIsNoFrame) {
    // The page starts empty because the frames are inserted directly: inserting returns the
    // frame's own error, while opening a page with a refused frame returns 0.
    Write("page.iml", "<INTERFACE><PAGE></PAGE></INTERFACE>");
    IT_View view = nullptr;
    ASSERT_EQ(Open("page.iml", &view), 0);
    // Each sort of bad link has its own result: a web address, an absolute path, a path that
    // climbs out of the folder, and a file that does not exist. A frame without any link is no
    // error.
    struct Case {
        const char* markup;
        TSError result;
    } const cases[] = {
        {"<FRAME SRC='http://example.com/x.iml' RECT='0,0,50,50'>", -8400},
        {"<FRAME SRC='/etc/x.iml' RECT='0,0,50,50'>", kTSErrParam},
        {"<FRAME SRC='../x.iml' RECT='0,0,50,50'>", -7201},  // the file tool keeps to the folder
        {"<FRAME SRC='missing.iml' RECT='0,0,50,50'>", -7203},
        {"<FRAME RECT='0,0,50,50'>", 0},  // no link: an empty frame
    };
    for (const Case& c : cases) EXPECT_EQ(_IT_ViewInsertItem(view, 0, c.markup, 0), c.result) << c.markup;
}

namespace {

std::vector<uint32_t> gHeard;

// Records each message unfiltered, so its reader compares just the beginning of the list.
TSError Hear(IT_View, uintptr_t, uint32_t message, const char*, int32_t, const char*) {
    gHeard.push_back(message);
    return 0;
}

}  // namespace

TEST_F(Frames, AClickInsideReachesTheNestedInterface) {
    // Installed before the page is opened, so that the BUTTON inside it finds its handler.
    ASSERT_EQ(IT_ItemHandlerInstall(nullptr, "BUTTON", IT_ButtonHandler), 0);
    Write("outer.iml", "<INTERFACE><PAGE><FRAME SRC='inner.iml' RECT='20,20,140,100'></PAGE></INTERFACE>");
    Write("inner.iml", "<INTERFACE><PAGE NAME=one><BUTTON HREF='#two' SRC=none.png RECT='30,30,60,50'></BUTTON>"
                       "</PAGE><PAGE NAME=two></PAGE></INTERFACE>");
    IT_View view = nullptr;
    // Open passes no procedure, so the view is made by hand here. Hear is given to the outer view
    // alone, yet it must hear the nested button's messages.
    ASSERT_EQ(IT_ViewCreate(window_, nullptr, Hear, 0, 0, &view), 0);
    ASSERT_EQ(IT_ViewChange(view, ScratchId(), Id("outer.iml"), nullptr, nullptr), 0);
    IT_View nested = Nested(view);
    ASSERT_NE(nested, nullptr);
    ASSERT_NE(nested->list->items, nullptr);
    // Item rectangles are in the same coordinates as the mouse, also in a nested view, so the
    // centre can be clicked without adding the frame's offset.
    const DT_Rect r = nested->list->items->rect;
    const int32_t x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    gHeard.clear();
    // The press is drained from the queue and given through m instead; the release stays queued
    // for the button's tracking to find.
    ittest::PostMouse(kSysEventMouseDown, window_, x, y, false);
    while (SysVideoNextEvent(nullptr)) {}
    ittest::PostMouse(kSysEventMouseUp, window_, x, y, true);
    MouseEvent m{};
    m.local = {x, y};
    m.window = window_;
    IT_ActionRecord record{};
    ASSERT_EQ(_IT_ViewHandleClick(view, &m, &record), 0);
    // Guards the range below, which takes three elements. Following the link may send further
    // messages after them, and those are not compared.
    ASSERT_GE(gHeard.size(), 3u);
    EXPECT_EQ(std::vector<uint32_t>(gHeard.begin(), gHeard.begin() + 3),
              (std::vector<uint32_t>{IT_VIEWMSG_PRESS, IT_VIEWMSG_RELEASE, IT_VIEWMSG_ACTION}));
    EXPECT_STREQ(nested->currentPage->name, "two");  // the link followed in the nested view
}

namespace {

std::vector<std::string> gLog;
// Set by the test once the page is open. Until then messages from the nested view are logged as
// elsewhere, one reason the log is cleared before the checks.
IT_View gNestedView = nullptr;

// A focusable test item (its ID attribute) that notes the keys, shortcuts, edit commands,
// cursor questions and focus it gets, and in which view they came.
TSError Keyed(WindowRef, CGrafPtr, PT_ParseTree* node, Indirect, uint32_t message, uintptr_t param,
              void* result) {
    // A message may come without a node; the id is then 0.
    const uint32_t id = node ? uint32_t(_IT_ParseAttributeGetNumber(node->unicode, _IT_SimpleFindAttribute(node, "ID"))) : 0;
    // One handler serves the items of both views, so the view of the current callback is what
    // tells them apart.
    const std::string where = IT_ItemCallbackGetViewRef() == gNestedView ? " nested" : " elsewhere";
    switch (message) {
        case IT_MSG_GETVISIBLE: *static_cast<uint8_t*>(result) = 1; break;
        // Offers the item's id as its one focus target, as 4 bytes added to the handle. The same
        // id comes back as the parameter of the focus message and is what the OWNS answer
        // compares.
        case IT_MSG_LISTFOCUS: IndirectAppendData(static_cast<Indirect>(result), &id, 4); break;
        case IT_MSG_OWNS: *static_cast<uint8_t*>(result) = param == id; break;
        case IT_MSG_CLICKTEST: *static_cast<uint8_t*>(result) = 1; break;
        case IT_MSG_FOCUS: gLog.push_back("focus " + std::to_string(param) + where); break;
        case IT_MSG_KEY:
            gLog.push_back(std::string("key ") + char(reinterpret_cast<const KeyEvent*>(param)->character) + where);
            // Tells the caller that the key was used; the test checks this in the outer view's
            // record.
            static_cast<IT_ActionRecord*>(result)->handled = 1;
            break;
        case IT_MSG_SHORTCUT: gLog.push_back("shortcut" + where); break;
        case IT_MSG_CURSOR:
            gLog.push_back("cursor" + where);
            *static_cast<int16_t*>(result) = 3;
            break;
        default:
            // Edit commands are numbered upwards from IT_MSG_EDIT, so the difference is the
            // command: command 3 is logged as edit 3.
            if (message >= IT_MSG_EDIT && message < IT_MSG_EDIT + 16)
                gLog.push_back("edit " + std::to_string(message - IT_MSG_EDIT) + where);
            break;
    }
    return 0;
}

// Puts the character in both character fields, so a reader of either one sees the same key.
KeyEvent Key(uint8_t c, VirtKey virtKey = 0, InputModifiers modifiers = 0) {
    KeyEvent k{};
    k.character = c;
    k.sCharacter = c;
    k.virtKey = virtKey;
    k.modifiers = modifiers;
    return k;
}

// Reads the view's surface, so the view must have been drawn before. If the read fails the colour
// stays black, which Blue rejects.
DT_Color PixelAt(IT_View view, int32_t x, int32_t y) {
    DT_Color c{};
    EXPECT_EQ(DT_GetPixel(view->surface, x, y, &c), 0);
    return c;
}

bool Blue(const DT_Color& c) { return c.red == 0 && c.green == 0 && c.blue == 0xFF; }

}  // namespace

TEST_F(Frames, KeysShortcutsEditCommandsAndTheCursorReachTheNestedView) {
    ASSERT_EQ(IT_ItemHandlerInstall(nullptr, "KT", Keyed), 0);
    Write("outer.iml", "<INTERFACE><PAGE><FRAME SRC='inner.iml' RECT='20,20,140,100'></PAGE></INTERFACE>");
    Write("inner.iml", "<INTERFACE><PAGE><KT ID=7 KEYS=g RECT='30,30,60,50'></KT></PAGE></INTERFACE>");
    IT_View view = nullptr;
    ASSERT_EQ(Open("outer.iml", &view), 0);
    gNestedView = Nested(view);
    ASSERT_NE(gNestedView, nullptr);
    EXPECT_EQ(view->focusView, gNestedView);  // the page opened with the focus on the nested item
    // Takes the focus away from both views, so the Tab below has to find its way through the frame
    // again.
    ASSERT_EQ(_IT_ViewSetFocus(view, nullptr, 0, 0), 0);
    EXPECT_EQ(view->focusItem, nullptr);
    // Drops the focus messages from opening the page and from the call above, so the log starts
    // with Tab.
    gLog.clear();
    IT_ActionRecord record{};
    const KeyEvent tab = Key('\t', 146), a = Key('a'), commandG = Key('g', 0, kInputCommand);
    ASSERT_EQ(_IT_ViewHandleKey(view, &tab, &record), 0);  // Tab brings it back
    EXPECT_EQ(view->focusView, gNestedView);
    ASSERT_EQ(_IT_ViewHandleKey(view, &a, &record), 0);
    EXPECT_TRUE(record.handled);
    ASSERT_EQ(_IT_ViewHandleKey(view, &commandG, &record), 0);  // through the frame
    EXPECT_TRUE(record.handled);
    ASSERT_EQ(_IT_ViewHandleEdit(view, 3, &record), 0);
    const DT_Rect r = gNestedView->list->items->rect;
    MouseEvent m{};
    m.local = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    int16_t cursor = 0;
    // The 3 is written by the nested item and must come back through the frame into the outer
    // view's result.
    ASSERT_EQ(_IT_ViewHandleCursor(view, &m, &cursor), 0);
    EXPECT_EQ(cursor, 3);
    // One entry for each call, in order. Tab shows up as a focus change and not as a key, and the
    // command key as a shortcut and not as a key, so neither reaches the item twice.
    const std::vector<std::string> expected = {"focus 7 nested", "key a nested", "shortcut nested",
                                               "edit 3 nested", "cursor nested"};
    EXPECT_EQ(gLog, expected);
    gNestedView = nullptr;
}

TEST_F(Frames, TheNestedViewDrawsOnlyInsideTheFrameLessItsLeftColumnAndTopRow) {
    ASSERT_EQ(IT_ItemHandlerInstall(nullptr, "BORDER", IT_BorderHandler), 0);
    // The outer page is white, so a blue pixel can only come from the nested view.
    Write("outer.iml", "<INTERFACE BGCOLOR=#FFFFFF><PAGE><FRAME SRC='inner.iml' RECT='20,20,100,80'></PAGE></INTERFACE>");
    // The nested page is larger than the frame, its item larger still.
    Write("inner.iml", "<INTERFACE BGCOLOR=#0000FF WIDTH=300 HEIGHT=300><PAGE>"
                       "<BORDER RECT='-50,-50,250,250' BGCOLOR=#0000FF LINE=none></BORDER></PAGE></INTERFACE>");
    IT_View view = nullptr;
    ASSERT_EQ(Open("outer.iml", &view), 0);
    ASSERT_NE(Nested(view), nullptr);
    // Only the outer view is drawn; the frame has to draw its nested view as part of that, onto
    // the same surface.
    ASSERT_EQ(_IT_ViewHandleDraw(view, nullptr, 0), 0);
    // The frame '20,20,100,80' has exclusive right and bottom edges, so 99,79 is its last pixel.
    // The clip also leaves out column 20 and row 20, which makes 21,21 the first blue one.
    struct Probe {
        int32_t x, y;
        bool blue;
    } const probes[] = {
        {21, 21, true}, {60, 50, true}, {99, 79, true},     // inside
        {20, 50, false}, {50, 20, false},                   // the frame's left column and top row
        {100, 50, false}, {50, 80, false}, {10, 10, false}, {150, 110, false},  // outside
    };
    for (const Probe& p : probes) EXPECT_EQ(Blue(PixelAt(view, p.x, p.y)), p.blue) << p.x << "," << p.y;
}

TEST_F(Frames, NestedOrderListsAFramesItemsRightAfterIt) {
    ASSERT_EQ(IT_ItemHandlerInstall(nullptr, "KT", Keyed), 0);
    Write("outer.iml", "<INTERFACE><PAGE><KT ID=1 RECT='0,0,10,10'></KT><FRAME SRC='inner.iml' RECT='20,20,140,100'></FRAME>"
                       "<KT ID=2 RECT='0,110,10,120'></KT></PAGE></INTERFACE>");
    Write("inner.iml", "<INTERFACE><PAGE><KT ID=3 RECT='0,0,10,10'></KT><KT ID=4 RECT='20,0,30,10'></KT>"
                       "</PAGE></INTERFACE>");
    IT_View view = nullptr;
    ASSERT_EQ(Open("outer.iml", &view), 0);
    ASSERT_NE(view->list->items->next, nullptr);
    uintptr_t value = 0;
    // The frame is the second item here, so Nested, which asks the first, cannot be used.
    ASSERT_EQ(_IT_ItemCallback(view, view->list->items->next, IT_MSG_GETVALUE, 0, &value), 0);
    const auto nested = reinterpret_cast<IT_View>(value);
    ASSERT_NE(nested, nullptr);
    // Three items in the outer view, the frame itself among them, plus two in the nested one.
    EXPECT_EQ(IT_ViewGetNestedCount(view), 5);
    // The index is an item's place in its own view, not in the whole order. Position 2 is
    // therefore item 0 of the nested view at depth 1, and position 4 goes back to the outer view
    // as item 2.
    struct Expected {
        int32_t index;
        IT_View view;
        int32_t depth;
    } const order[] = {{0, view, 0}, {1, view, 0}, {0, nested, 1}, {1, nested, 1}, {2, view, 0}};
    for (int32_t n = 0; n < 5; ++n) {
        IT_View v = nullptr;
        int32_t depth = -1;
        EXPECT_EQ(IT_ViewGetNestedItem(view, n, &v, &depth), order[n].index) << n;
        EXPECT_EQ(v, order[n].view) << n;
        EXPECT_EQ(depth, order[n].depth) << n;
    }
    // Starts as a real view, so that the null after the call shows the output was cleared.
    IT_View v = view;
    int32_t depth = 7;
    EXPECT_EQ(IT_ViewGetNestedItem(view, 5, &v, &depth), -1);  // past the end
    EXPECT_EQ(v, nullptr);
    // Set again because the call before cleared it; otherwise an untouched output could not be
    // told from a nulled one.
    v = view;
    EXPECT_EQ(IT_ViewGetNestedItem(view, -1, &v, &depth), 0);  // outputs left alone
    EXPECT_EQ(v, view);
    // The game may dispose the nested view itself (its procedure hears that view's
    // messages): the frame is empty from then on, also when a later view takes the freed
    // one's address (here: the same record with another serial).
    ASSERT_EQ(_IT_ItemCallback(view, view->list->items->next, IT_MSG_GETVALUE, 0, &value), 0);
    EXPECT_EQ(value, uintptr_t(nested));
    // The address is unchanged and just the serial differs, so the empty answer below proves that
    // the frame compares the serial as well.
    ++nested->serial;
    ASSERT_EQ(_IT_ItemCallback(view, view->list->items->next, IT_MSG_GETVALUE, 0, &value), 0);
    EXPECT_EQ(value, 0u);
    ASSERT_EQ(IT_ViewDispose(nested), 0);
    // The nested view's two items are gone, while the empty frame still counts as an item.
    EXPECT_EQ(IT_ViewGetNestedCount(view), 3);
    ASSERT_EQ(_IT_ItemCallback(view, view->list->items->next, IT_MSG_GETVALUE, 0, &value), 0);
    EXPECT_EQ(value, 0u);
    // Drawing and moving the focus both pass through the frame, and must cope with its view being
    // gone.
    EXPECT_EQ(_IT_ViewHandleDraw(view, nullptr, 0), 0);
    IT_ActionRecord record{};
    const KeyEvent tab = Key('\t', 146);
    EXPECT_EQ(_IT_ViewHandleKey(view, &tab, &record), 0);
    // The frame must not dispose again the view that the test has already disposed.
    EXPECT_EQ(IT_ViewDispose(view), 0);
}

TEST_F(Frames, DisposingTheOuterViewTakesTheFrameAndItsViewTogether) {
    // Each item that goes asks the items left for their focus, the second frame included.
    ASSERT_EQ(IT_ItemHandlerInstall(nullptr, "BORDER", IT_BorderHandler), 0);
    // The BORDER comes before the frame so that, as it goes, the frame is still there to be asked
    // about its focus.
    Write("outer.iml", "<INTERFACE><PAGE><BORDER RECT='0,0,120,100'></BORDER>"
                       "<FRAME SRC='leaf.iml' RECT='10,50,110,80'></PAGE></INTERFACE>");
    Write("leaf.iml", "<INTERFACE><PAGE></PAGE></INTERFACE>");
    IT_View view = nullptr;
    ASSERT_EQ(Open("outer.iml", &view), 0);
    uintptr_t nested = 0;
    ASSERT_EQ(_IT_ItemCallback(view, view->list->items->next, IT_MSG_GETVALUE, 0, &nested), 0);
    // Makes sure that a nested view exists; without one the rest would prove nothing.
    ASSERT_NE(nested, 0u);
    // The frame items dispose their views while the outer view's items go; under
    // AddressSanitizer a nested view freed before its frame is a failure here.
    ASSERT_EQ(IT_ViewDispose(view), 0);
    // One dispose call was made, for the outer view, so an empty list means the nested view went
    // with it.
    EXPECT_EQ(gIT_ViewList, nullptr);
}
