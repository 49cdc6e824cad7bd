// Views: loading files into views made in a window of the test, the INTERFACE and page
// chosen by name, the page buckets, the view procedure's messages, drawing through the
// off-screen surface, and views disposed from inside their own calls.
#include <string>
#include <vector>

#include "file/file_scratch.h"
#include "markup_support.h"
#include "tessera/internal/interface.h"
#include "tessera/system.h"

namespace {

// GoogleTest takes ownership of the environment and deletes it. Registering from a namespace-scope
// initialiser puts it in place before main() starts the tests.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new pttest::OpenPlatform);

// The messages Proc has heard, in order, as text: number, then "/page", "#index" and "=item" for
// the parts that came with it. A press on item 0, named go, of page one reads "12/one#0=go". A
// negative index is left out.
std::vector<std::string> gMessages;
// What the procedure does on PRESS: nothing, dispose the view, or change the page.
enum class OnPress { kNothing, kDispose, kChangePage } gOnPress = OnPress::kNothing;

// The view procedure that Make() installs. It logs before it acts, so a message that disposes the
// view is still on record.
TSError Proc(IT_View view, uintptr_t refcon, uint32_t message, const char* page, int32_t index,
             const char* item) {
    EXPECT_EQ(refcon, 77u);
    // No view may be current while the procedure runs, even when an item's handler caused the
    // call.
    EXPECT_EQ(gIT_CurrentView, nullptr);
    gMessages.push_back(std::to_string(message) + (page ? std::string("/") + page : "") +
                        (index >= 0 ? "#" + std::to_string(index) : "") +
                        (item ? std::string("=") + item : ""));
    // This disposes the view in the middle of a click: _IT_ItemListHandleClick, Pressing and
    // IT_ItemCallbackSoundEvent are still on the call stack and return through here.
    if (message == IT_VIEWMSG_PRESS && gOnPress == OnPress::kDispose) IT_ViewDispose(view);
    if (message == IT_VIEWMSG_PRESS && gOnPress == OnPress::kChangePage)
        _IT_ViewGoToPage(view, _IT_GetPageByName(view->pages, "two"));
    return 0;
}

// A handler that reports PRESS and RELEASE around tracking, touching its state afterwards.
TSError Pressing(WindowRef, CGrafPtr, PT_ParseTree*, Indirect priv, uint32_t message,
                 uintptr_t, void* result) {
    // Gives the item 64 bytes of state, which is what makes the write to its first byte during
    // tracking valid.
    if (message == IT_MSG_CREATE) return IndirectSetSize(priv, 64);
    if (message == IT_MSG_CLICKTEST) *static_cast<uint8_t*>(result) = 1;
    if (message == IT_MSG_GETVISIBLE) *static_cast<uint8_t*>(result) = 1;
    if (message == IT_MSG_TRACK) {
        // Proc may dispose the view or change the page inside this call, so the lines after it run
        // for an item whose page has already gone.
        IT_ItemCallbackSoundEvent(IT_VIEWMSG_PRESS);
        (*priv)[0] = 1;  // the item's state outlives a disposal from the procedure
        IT_ItemCallbackSoundEvent(IT_VIEWMSG_RELEASE);
        // The record belongs to the caller of the click, so it can be filled in whatever became of
        // the view.
        static_cast<IT_ActionRecord*>(result)->handled = 1;
    }
    if (message == IT_MSG_DRAW) {
        // Paint the item's rectangle red in the port it was given.
        DT_Context c = IT_ItemCallbackGetViewRef()->surface;
        DT_Color red{255, 255, 0, 0};
        DT_SetFillColor(c, &red);
        // Matches the RECT=40,40,60,60 of the drawing test, so the pixel at 50,50 is painted and
        // the one at 5,5 is not.
        DT_Rect r{40, 40, 60, 60};
        DT_PaintRect(c, &r);
    }
    return 0;
}

// Builds just what a view needs, the drawing library, one window and the PRESSER handler, without
// IT_Open. For that reason TearDown has to clear the global view and handler lists itself.
class Views : public fttest::Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        ASSERT_EQ(DT_Open(), 0);
        gMessages.clear();
        gOnPress = OnPress::kNothing;
        // 160 wide and 120 high.
        const Rect bounds{0, 0, 120, 160};  // top, left, bottom, right
        window_ = SYS_WindowCreate(&bounds, "views");
        ASSERT_NE(window_, nullptr);
        ASSERT_EQ(IT_ItemHandlerInstall(nullptr, "PRESSER", Pressing), 0);
    }
    // Views go first, while their window and the handlers of their items still exist. The loop
    // ends only because each disposal takes the view off the head of gIT_ViewList.
    void TearDown() override {
        while (gIT_ViewList) IT_ViewDispose(gIT_ViewList);
        _IT_HandlerListDispose(&gIT_HandlerList);
        // Null when SetUp failed early or a test has already disposed of the window.
        if (window_) SYS_WindowDispose(window_);
        Scratch::TearDown();
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; a failed
    // creation is reported here and the caller gets whatever was stored, null at first. The 77 is
    // the refcon Proc checks.
    IT_View Make() {
        IT_View view = nullptr;
        EXPECT_EQ(IT_ViewCreate(window_, nullptr, Proc, 77, 0, &view), 0);
        return view;
    }
    WindowRef window_ = nullptr;
};

TEST(PageList, NamesFallIntoTheirBuckets) {
    EXPECT_EQ(_IT_PageBucket("abc"), 28u);
    EXPECT_EQ(_IT_PageBucket("MAIN"), 17u);
    EXPECT_EQ(_IT_PageBucket(""), 0u);
    // Four pages count: a, b, the second a and the one without a name. The page b is found
    // although it sits inside another element, while inner is skipped because its parent is itself
    // a page.
    pttest::Loaded doc("<I><PAGE NAME=a><PAGE NAME=inner></PAGE></PAGE><X><PAGE NAME=b></X>"
                       "<PAGE NAME=a TITLE=second></PAGE><PAGE></PAGE></I>", true);
    IT_PageList* list = _IT_PageListCreate(doc.tree->child);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(_IT_GetPageCount(list), 4u);  // a PAGE inside a PAGE is no page
    // Of two pages with one name the first wins; the second a stays reachable by index, at 2.
    EXPECT_EQ(_IT_GetPageByName(list, "a"), _IT_GetPageByIndex(list, 0));
    EXPECT_STREQ(_IT_GetPageByIndex(list, 1)->name, "b");
    EXPECT_EQ(_IT_GetPageByName(list, "A"), nullptr);  // names keep their case
    // Indexes run from 0 to 3 here, and one past the end gives null.
    EXPECT_EQ(_IT_GetPageByIndex(list, 4), nullptr);
    _IT_PageListDispose(list);
}

TEST_F(Views, TheInterfaceIsChosenByNameWithoutCase) {
    Write("two.iml", "<INTERFACE NAME=MAIN WIDTH=50><PAGE NAME=m></PAGE></INTERFACE>"
                     "<INTERFACE NAME=OPTIONS HEIGHT=70><PAGE NAME=o></PAGE></INTERFACE>");
    Write("none.iml", "<PAGE>no interface</PAGE>");
    Write("nopage.iml", "<INTERFACE><P>text</INTERFACE>");
    IT_View view = Make();
    ASSERT_NE(view, nullptr);
    // One view goes through all the rows in order, so the failing rows also show that a failed
    // change leaves no current page: "help" comes right after a row that had loaded page m. A null
    // name takes the first INTERFACE.
    struct Case {
        const char* file;
        const char* name;
        TSError result;
        const char* page;
    } const cases[] = {
        {"two.iml", "options", 0, "o"},  {"two.iml", nullptr, 0, "m"},
        {"two.iml", "help", kTSErrNotFound, ""}, {"none.iml", nullptr, kITErrNoPage, ""},
        {"nopage.iml", nullptr, kITErrNoPage, ""}, {"missing.iml", nullptr, -7203, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IT_ViewChange(view, ScratchId(), Id(c.file), c.name, nullptr), c.result)
            << c.file << " " << (c.name ? c.name : "-");
        EXPECT_STREQ(view->currentPage ? view->currentPage->name : "", c.page) << c.file;
    }
    ASSERT_EQ(IT_ViewChange(view, ScratchId(), Id("two.iml"), "OPTIONS", nullptr), 0);
    // OPTIONS gives only a HEIGHT, so the width falls back to 400 and is not left at the 50 of
    // MAIN.
    EXPECT_EQ(view->interfaceRect.right, 400);
    EXPECT_EQ(view->interfaceRect.bottom, 70);
    // Neither folder nor file empties the view.
    EXPECT_EQ(IT_ViewChange(view, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(view->tree, nullptr);
}

TEST_F(Views, TheProcedureHearsCreationPagesAndDisposal) {
    Write("a.iml", "<INTERFACE><PAGE NAME=one><PRESSER NAME=go></PRESSER></PAGE>"
                   "<PAGE NAME=two></PAGE></INTERFACE>");
    IT_View view = Make();
    ASSERT_EQ(IT_ViewChange(view, ScratchId(), Id("a.iml"), nullptr, "two"), 0);
    ASSERT_EQ(IT_ViewChange(view, ScratchId(), Id("a.iml"), nullptr, "one"), 0);
    EXPECT_EQ(IT_ViewGetRefcon(view), 77u);
    EXPECT_EQ(IT_WindowFindView(window_), view);
    EXPECT_EQ(IT_ViewGetUnicode(view), 1);
    ASSERT_EQ(IT_ViewDispose(view), 0);
    EXPECT_FALSE(IT_ViewExists(view));
    // The pointer is stale by now. The call has to recognise that the view is gone and answer 0,
    // not 77.
    EXPECT_EQ(IT_ViewGetRefcon(view), 0u);
    // After creation the view takes the default languages, which its procedure hears.
    const std::vector<std::string> expected = {"0", "16", "2/two", "3/two", "6/two", "2/one",
                                               "3/one", "6/one", "1/one"};
    // Each change of page gives the same three messages, 2, 3 and 6, with the new page's name.
    // Nothing is sent for leaving page two; the 1 comes just once, at disposal, with the page
    // shown last.
    EXPECT_EQ(gMessages, expected);
}

TEST_F(Views, AGameMayDisposeTheViewOrChangePageOnPress) {
    Write("a.iml", "<INTERFACE><PAGE NAME=one><PRESSER NAME=go RECT=0,0,50,50></PRESSER></PAGE>"
                   "<PAGE NAME=two></PAGE></INTERFACE>");
    for (OnPress what : {OnPress::kDispose, OnPress::kChangePage}) {
        gOnPress = what;
        IT_View view = Make();
        ASSERT_EQ(IT_ViewChange(view, ScratchId(), Id("a.iml"), nullptr, nullptr), 0);
        // Drops the messages of creation and loading, so that the front of the list is the press.
        gMessages.clear();
        MouseEvent click{};
        // Inside the item's RECT=0,0,50,50.
        click.local = {10, 10};
        IT_ActionRecord record{};
        // Under AddressSanitizer a freed item or view read here is a failure.
        EXPECT_EQ(_IT_ItemListHandleClick(view, view->list, &click, &record), 0);
        EXPECT_EQ(record.handled, 1);
        if (what == OnPress::kDispose) {
            EXPECT_FALSE(IT_ViewExists(view));
            // Only the first message is compared here; what follows the press once the view has
            // been disposed is left open.
            EXPECT_EQ(gMessages.front(), "12/one#0=go");
        } else {
            ASSERT_TRUE(IT_ViewExists(view));
            // The change made inside the press has to survive the rest of the click handling.
            EXPECT_STREQ(view->currentPage->name, "two");
            EXPECT_EQ(IT_ViewGetItemCount(view), 0u);  // page two has no content
            IT_ViewDispose(view);
        }
    }
}

TEST_F(Views, AWindowDisposedBehindTheViewsBackTakesTheViewAlong) {
    IT_View view = Make();
    SYS_WindowDispose(window_);
    // Keeps TearDown from disposing of the window a second time.
    window_ = nullptr;
    EXPECT_FALSE(IT_ViewExists(view));
    EXPECT_EQ(IT_ViewGetRefcon(view), 0u);
    // The view must also leave the global list, or TearDown would dispose of it again.
    EXPECT_EQ(gIT_ViewList, nullptr);
}

TEST_F(Views, DrawingFillsTheBackgroundAndItemsInTheSurface) {
    Write("a.iml", "<INTERFACE BGCOLOR=#0000FF><PAGE><PRESSER RECT=40,40,60,60></PRESSER>"
                   "</PAGE></INTERFACE>");
    IT_View view = Make();
    ASSERT_EQ(IT_ViewChange(view, ScratchId(), Id("a.iml"), nullptr, nullptr), 0);
    ASSERT_EQ(_IT_ViewHandleDraw(view, nullptr, 0), 0);
    DT_Color at{};
    // A point outside the item, so the blue of BGCOLOR shows. The second point lies inside it and
    // must be pure red, which proves that the item is drawn after the background.
    ASSERT_EQ(DT_GetPixel(view->surface, 5, 5, &at), 0);
    EXPECT_EQ(at.blue, 255);
    EXPECT_EQ(at.red, 0);
    ASSERT_EQ(DT_GetPixel(view->surface, 50, 50, &at), 0);
    EXPECT_EQ(at.red, 255);
    EXPECT_EQ(at.blue, 0);
}

}  // namespace
