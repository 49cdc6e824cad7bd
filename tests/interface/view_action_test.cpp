// The game's side of views: item accessors by index, the focus with refusals, pages, and
// the actions clicks and keys run (QUIT, BEEP, links to pages, files and the browser).
#include <cstdlib>
#include <string>
#include <vector>

#include "file/file_scratch.h"
#include "interface/sound_channel.h"
#include "markup_support.h"
#include "platform/sys_url.h"
#include "tessera/internal/interface.h"
#include "tessera/system.h"

namespace {

// Drives a view through the calls a game makes and checks what its callback and its items were
// told. Proc is the view's callback and Item the handler of the IT tag; both append to gMessages,
// so a test can compare their order in one list. gLeavingAnswer and gActionAnswer hold what Proc
// returns for two of its messages, and gOpened collects the URLs meant for the browser. Load puts
// markup into the view and must come before a test touches items. The link-splitting test at the
// end needs no view.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new pttest::OpenPlatform);

std::vector<std::string> gMessages;
TSError gLeavingAnswer = 0;
TSError gActionAnswer = 0;
std::vector<std::string> gOpened;

int32_t Recorder(const char* url) {
    gOpened.push_back(url);
    return 0;
}

TSError Proc(IT_View, uintptr_t, uint32_t message, const char* page, int32_t index,
             const char* item) {
    // A part that is not given is left out, so message 11 with an empty page name, index 0 and
    // item a is logged as "11/#0=a". A null page would drop the slash too.
    gMessages.push_back(std::to_string(message) + (page ? std::string("/") + page : "") +
                        (index >= 0 ? "#" + std::to_string(index) : "") +
                        (item ? std::string("=") + item : ""));
    if (message == IT_VIEWMSG_FOCUSLEAVING) return gLeavingAnswer;
    if (message == IT_VIEWMSG_ACTION) return gActionAnswer;
    return 0;
}

// A test item: ID gives its focus ID; its title and data live in its private buffer as
// given (8-bit or tagged UTF-16); clicks and keys are handled when the click hits.
TSError Item(WindowRef, CGrafPtr, PT_ParseTree* node, Indirect priv, uint32_t message,
             uintptr_t param, void* result) {
    // The node may be null. An ID of 0 then stands for an item that cannot take the focus: it
    // lists nothing and owns nothing.
    const uint32_t id = node ? uint32_t(_IT_ParseAttributeGetNumber(node->unicode,
                                            _IT_SimpleFindAttribute(node, "ID"))) : 0;
    switch (message) {
    case IT_MSG_GETVISIBLE: *static_cast<uint8_t*>(result) = 1; break;
    case IT_MSG_LISTFOCUS:
        // The list is a plain array of 32-bit IDs, so the four raw bytes are appended.
        if (id) IndirectAppendData(static_cast<Indirect>(result), &id, 4);
        break;
    // Testing id first keeps a param of 0 from matching an item without an ID.
    case IT_MSG_OWNS: *static_cast<uint8_t*>(result) = id && param == id; break;
    case IT_MSG_CLICKTEST: *static_cast<uint8_t*>(result) = 1; break;
    case IT_MSG_TRACK: static_cast<IT_ActionRecord*>(result)->handled = 1; break;
    case IT_MSG_SETTITLE:
    // Title and data share one buffer, so setting either replaces the other. A test that needs
    // both puts them on different items.
    case IT_MSG_SETDATA: return IndirectReplace(priv, reinterpret_cast<Indirect>(param));
    case IT_MSG_GETTITLE:
    case IT_MSG_GETDATA: return IndirectReplace(static_cast<Indirect>(result), priv);
    case IT_MSG_FOCUS: gMessages.push_back("focus " + std::to_string(param)); break;
    default: break;
    }
    return 0;
}

class Actions : public fttest::Scratch {
protected:
    // Only DT_Open is called here, not IT_Open, so TearDown has to dispose the views and the
    // handler list itself.
    void SetUp() override {
        Scratch::SetUp();
        ASSERT_EQ(DT_Open(), 0);
        gMessages.clear();
        gOpened.clear();
        gLeavingAnswer = gActionAnswer = 0;
        SysUrlSetProvider(Recorder);
        const Rect bounds{0, 0, 200, 200};
        window_ = SYS_WindowCreate(&bounds, "actions");
        ASSERT_NE(window_, nullptr);
        // The handler must be installed before Load, whose markup uses the IT tag.
        ASSERT_EQ(IT_ItemHandlerInstall(nullptr, "IT", Item), 0);
        ASSERT_EQ(IT_ViewCreate(window_, nullptr, Proc, 0, 0, &view_), 0);
    }
    // Views go first, while their handler and window still exist. The loop follows gIT_ViewList
    // instead of view_, because a test may have disposed view_ already, as quit does.
    void TearDown() override {
        while (gIT_ViewList) IT_ViewDispose(gIT_ViewList);
        _IT_HandlerListDispose(&gIT_HandlerList);
        SysUrlSetProvider(nullptr);
        SYS_WindowDispose(window_);
        Scratch::TearDown();
    }
    // The messages of opening the page are dropped after the change, so a test sees just those it
    // causes itself.
    void Load(const std::string& markup, const char* page = nullptr) {
        Write("v.iml", markup);
        ASSERT_EQ(IT_ViewChange(view_, ScratchId(), Id("v.iml"), nullptr, page), 0);
        gMessages.clear();
    }
    // Clicks one pixel inside the item's top left corner: RECT=20,0,30,10 gives the point (21, 1).
    // The index counts on the current page, and the caller gets the error but not the record.
    TSError Click(int index) {
        DT_Rect r{};
        IT_ViewGetItemRect(view_, index, &r);
        MouseEvent e{};
        e.local = {r.left + 1, r.top + 1};
        IT_ActionRecord record{};
        return _IT_ViewHandleClick(view_, &e, &record);
    }
    WindowRef window_ = nullptr;
    IT_View view_ = nullptr;
};

TEST_F(Actions, AccessorsFollowTheIndexRulesAndBothTextForms) {
    // Parameters are numbered apart from items: here there are two items and one parameter, so
    // item 2 is not found while parameter 0 is.
    Load("<INTERFACE><PAGE><IT NAME=OK RECT=1,2,3,4></IT><IT></IT><PARAM NAME=p></PARAM>"
         "</PAGE></INTERFACE>");
    char text[256] = "x";
    EXPECT_EQ(IT_ViewGetItemName(view_, -1, text), kTSErrParam);
    // The buffer held "x" before, so this shows that a failed call empties it.
    EXPECT_STREQ(text, "");
    EXPECT_EQ(IT_ViewGetItemName(view_, 2, text), kTSErrNotFound);
    ASSERT_EQ(IT_ViewGetItemKind(view_, 0, text), 0);
    EXPECT_STREQ(text, "IT");
    // Names match without regard to case: NAME=OK is found as "ok", and further down the parameter
    // p as "P".
    EXPECT_EQ(IT_ViewGetNamedItem(view_, "ok"), 0);
    EXPECT_EQ(IT_ViewGetNamedItem(view_, ""), -1);  // no NAME never matches
    EXPECT_EQ(IT_ViewGetItemCount(view_), 2u);
    EXPECT_EQ(IT_ViewGetParamCount(view_), 1u);
    EXPECT_EQ(IT_ViewGetNamedParam(view_, "P"), 0);
    // Five characters, one accented, in either form; titles cut at 255 characters.
    const std::u16string accented = u"caf\u00E9s";
    ASSERT_EQ(IT_ViewSetItemUnicode(view_, 0, reinterpret_cast<const UString*>(accented.c_str())), 0);
    uint32_t chars = 0;
    ASSERT_EQ(IT_ViewGetItemChars(view_, 0, &chars), 0);
    EXPECT_EQ(chars, 5u);
    ASSERT_EQ(IT_ViewGetItemText(view_, 0, text), 0);
    EXPECT_STREQ(text, "caf\x8Es");  // Mac Roman
    // The same text again, now stored as 8-bit, must give the same count and the same UTF-16 text.
    ASSERT_EQ(IT_ViewSetItemText(view_, 0, "caf\x8Es"), 0);
    ASSERT_EQ(IT_ViewGetItemChars(view_, 0, &chars), 0);
    EXPECT_EQ(chars, 5u);
    UString wide[256];
    ASSERT_EQ(IT_ViewGetItemTextUnicode(view_, 0, wide), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wide)), accented);
    const std::string longTitle(300, 'a');
    ASSERT_EQ(IT_ViewSetItemTitle(view_, 1, longTitle.c_str()), 0);
    ASSERT_EQ(IT_ViewGetItemTitle(view_, 1, text), 0);
    // 255 characters and the terminator fill the 256 elements of the buffer exactly.
    EXPECT_EQ(std::string(text), std::string(255, 'a'));
    ASSERT_EQ(IT_ViewGetItemTitleUnicode(view_, 1, wide), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wide)).size(), 255u);
    // 8-bit data handed out as UTF-16 is led by the tag, which is not text.
    Indirect data = nullptr;
    ASSERT_EQ(IT_ViewGetItemDataUnicode(view_, 0, &data), 0);
    // Two bytes of tag and five characters of two bytes make 12, so there is no terminator. The
    // caller owns the block and frees it.
    ASSERT_EQ(IndirectGetSize(data), 12u);
    EXPECT_EQ(reinterpret_cast<UString*>(*data)[0], kUnicodeTag);
    IndirectDeallocate(data);
    ASSERT_EQ(IT_ViewGetItemData(view_, 0, &data), 0);
    EXPECT_EQ(std::string(*data, IndirectGetSize(data)), "caf\x8Es");
    IndirectDeallocate(data);
}

TEST_F(Actions, ARefusedFocusLeavingGivesTheFocusBack) {
    Load("<INTERFACE><PAGE><IT NAME=a ID=1></IT><IT NAME=b ID=2></IT></PAGE></INTERFACE>");
    ASSERT_EQ(IT_ViewGetFocusItem(view_), 0);  // opening the page focused the first ID
    gLeavingAnswer = kITErrFocusRefused;
    // A refusal is not an error: the call returns 0, and only the focus item tells that nothing
    // moved.
    ASSERT_EQ(IT_ViewSetFocusItem(view_, 1), 0);
    EXPECT_EQ(IT_ViewGetFocusItem(view_), 0);
    // The item hears "focus 0" and then "focus 1", its own ID, so it loses the focus and gets it
    // back. No "focus 2" appears: item b is not given the focus in between.
    const std::vector<std::string> refused = {"11/#0=a", "focus 0", "focus 1", "7/#0=a"};
    EXPECT_EQ(gMessages, refused);
    // Tab moves it anyway.
    gMessages.clear();
    KeyEvent tab{};
    tab.virtKey = 146;
    IT_ActionRecord record{};
    // gLeavingAnswer still refuses here, yet the key moves the focus to item 1.
    ASSERT_EQ(_IT_ViewHandleKey(view_, &tab, &record), 0);
    EXPECT_EQ(IT_ViewGetFocusItem(view_), 1);
    // The focused item disposed with nowhere to go: the focus leaves whatever is answered.
    ASSERT_EQ(IT_ViewDeleteItem(view_, 0), 0);
    // Deleting a has moved b down to index 0, so the same index now removes the focused item.
    ASSERT_EQ(IT_ViewDeleteItem(view_, 0), 0);
    EXPECT_EQ(IT_ViewGetFocusItem(view_), -1);
    EXPECT_EQ(view_->focusItem, nullptr);
}

TEST_F(Actions, HiddenItemsLoseTheFocusAndShownOnesTakeIt) {
    Load("<INTERFACE><PAGE><IT ID=1></IT><IT ID=2></IT></PAGE></INTERFACE>");
    ASSERT_EQ(IT_ViewSetItemVisible(view_, 0, 0), 0);
    EXPECT_EQ(IT_ViewGetFocusItem(view_), 1);
}

TEST_F(Actions, ScriptsQuitAndBeep) {
    Load("<INTERFACE><PAGE><IT NAME=ok SCRIPT=\"quit(ok)\" RECT=0,0,10,10></IT>"
         "<IT SCRIPT=Beep RECT=20,0,30,10></IT><IT RECT=40,0,50,10></IT></PAGE></INTERFACE>");
    const int32_t beeps = SysBeepCount();
    ASSERT_EQ(Click(1), 0);
    EXPECT_EQ(SysBeepCount(), beeps + 1);
    ASSERT_EQ(Click(2), 0);  // no action: silent
    EXPECT_EQ(SysBeepCount(), beeps + 1);
    KeyEvent q{};
    q.character = 'q';
    IT_ActionRecord record{};
    ASSERT_EQ(_IT_ViewHandleKey(view_, &q, &record), 0);  // a key nothing takes beeps
    EXPECT_EQ(SysBeepCount(), beeps + 2);
    gActionAnswer = 5;
    // The callback's nonzero answer comes back from the click unchanged, and the script does not
    // run, so the view is still there.
    EXPECT_EQ(Click(0), 5);  // the game took the action over
    EXPECT_TRUE(IT_ViewExists(view_));
    gActionAnswer = 0;
    char result[256] = "";
    // quit(ok) writes its argument here. The buffer belongs to the test and so can be read after
    // the view is gone.
    view_->modalResult = result;
    ASSERT_EQ(Click(0), 0);
    EXPECT_FALSE(IT_ViewExists(view_));
    EXPECT_STREQ(result, "ok");
}

TEST_F(Actions, LinksOpenPagesFilesAndWebPagesOnly) {
    Write("other.iml", "<INTERFACE><PAGE NAME=one></PAGE><PAGE NAME=two></PAGE></INTERFACE>");
    Load("<INTERFACE><PAGE NAME=first><IT HREF=\"other.iml#two\" RECT=0,0,10,10></IT>"
         "<IT HREF=#two RECT=20,0,30,10></IT></PAGE><PAGE NAME=two><IT HREF=# RECT=0,0,10,10>"
         "</IT></PAGE></INTERFACE>");
    // Each click changes the page, and the next index counts on the new one: Click(0) below hits
    // the "#" link of page two.
    ASSERT_EQ(Click(1), 0);  // #two: the same file again, page two
    EXPECT_STREQ(view_->fileName, "v.iml");
    EXPECT_STREQ(view_->currentPage->name, "two");
    ASSERT_EQ(Click(0), 0);  // #: the same file at its first page
    EXPECT_STREQ(view_->currentPage->name, "first");
    ASSERT_EQ(Click(0), 0);  // other.iml#two
    EXPECT_STREQ(view_->fileName, "other.iml");
    EXPECT_STREQ(view_->currentPage->name, "two");

    // A space becomes %20, the valid escape %41 stays, and the stray % of %zz becomes %25. A "://"
    // after the # is refused as well, and so are paths that start with a slash or have "." or ".."
    // parts.
    struct Case {
        const char* link;
        TSError result;
        const char* opened;  // what the browser got, "" for nothing
    } const cases[] = {
        {"HTTPS://example.com/a b", 0, "HTTPS://example.com/a%20b"},
        {"http://x/%41%zz\x8E", 0, "http://x/%41%25zz%C3%A9"},  // Mac Roman e-acute
        {"mailto:me@example.com", 0, "mailto:me@example.com"},
        {"file:///etc/passwd", kITErrBadLink, ""},
        {"javascript:alert(1)", kITErrBadLink, ""},
        {"x.iml#a://b", kITErrBadLink, ""},
        {"../../secret.iml", kTSErrParam, ""},
        {"/etc/passwd", kTSErrParam, ""},
        {"a/./b.iml", kTSErrParam, ""},
    };
    for (const Case& c : cases) {
        // Without this, a URL left by an earlier case could pass for this one's.
        gOpened.clear();
        EXPECT_EQ(_IT_ViewFollowLink(view_, c.link), c.result) << c.link;
        EXPECT_EQ(gOpened.empty() ? "" : gOpened[0], c.opened) << c.link;
    }
}

TEST_F(Actions, APageThatRefusesToCloseStays) {
    Load("<INTERFACE><PAGE NAME=a></PAGE><PAGE NAME=b></PAGE></INTERFACE>");
    // A lambda without captures converts to the plain function pointer proc needs, and it can
    // still read a static. The value is assigned separately because a static's initialiser runs
    // only once, even if the test is repeated.
    static TSError closing;
    closing = kITErrFocusRefused;
    view_->proc = [](IT_View, uintptr_t, uint32_t message, const char*, int32_t, const char*) {
        return message == IT_VIEWMSG_PAGECLOSING ? closing : TSError(0);
    };
    EXPECT_EQ(IT_ViewGoToPage(view_, "b"), 0);
    EXPECT_STREQ(view_->currentPage->name, "a");
    // Reloading the file at another page is held back too, again with 0 as the result.
    EXPECT_EQ(IT_ViewChange(view_, ScratchId(), Id("v.iml"), nullptr, "b"), 0);
    EXPECT_STREQ(view_->currentPage->name, "a");
    closing = 0;
    EXPECT_EQ(IT_ViewGoToPage(view_, "b"), 0);
    EXPECT_STREQ(view_->currentPage->name, "b");
    // An unknown page is no error either: b is closed and no page is current.
    EXPECT_EQ(IT_ViewGoToPage(view_, "nothing"), 0);
    EXPECT_EQ(view_->currentPage, nullptr);
}

// Splitting a file link: a URL is no file link (-8400, nothing made); "#" alone names a page.
TEST(LinkSplit, FileAndPageParts) {
    // A missing part comes back as null, not as an empty string: "other.iml#" has no page, and an
    // empty link has neither part.
    struct Case {
        const char* link;
        TSError err;
        const char* file;
        const char* page;
    } cases[] = {{"http://example.com/x.iml", kITErrSystem, nullptr, nullptr},
                 {"other.iml#two", 0, "other.iml", "two"},
                 {"other.iml#", 0, "other.iml", nullptr},
                 {"plain.iml", 0, "plain.iml", nullptr},
                 {"", 0, nullptr, nullptr}};
    for (const Case& c : cases) {
        // Starting from a non-null value shows that the call sets both pointers to null itself,
        // also when it fails.
        char* file = reinterpret_cast<char*>(1);
        char* page = reinterpret_cast<char*>(1);
        EXPECT_EQ(_IT_ViewDissectLink(nullptr, c.link, &file, &page), c.err) << c.link;
        EXPECT_STREQ(file ? file : "(null)", c.file ? c.file : "(null)") << c.link;
        EXPECT_STREQ(page ? page : "(null)", c.page ? c.page : "(null)") << c.link;
        std::free(file);
        std::free(page);
    }
}

}  // namespace
