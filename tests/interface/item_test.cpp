// Items and their handlers: creation messages, the visibility rule, walkers for clicks,
// keys and focus, PARAM substitution and inserted markup, on a view made by hand.
#include <cstdlib>
#include <string>
#include <vector>

#include "markup_support.h"
#include "tessera/internal/interface.h"

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new pttest::OpenPlatform);

std::vector<std::string> gLog;
// Called from the handler on PRESS-like messages: lets a test act from inside a handler.
void (*gOnTrack)(IT_Item) = nullptr;

std::string Attr(PT_ParseTree* node, const char* name) {
    return pttest::Narrow(_IT_SimpleFindAttribute(node, name), node->unicode);
}

// The test handler: NAME names it in the log; ID is its focus ID; HIDE=1 reports it
// invisible after creation; EAT=1 marks keys handled.
TSError TestHandler(WindowRef, CGrafPtr, PT_ParseTree* node, Indirect priv, uint32_t message,
                    uintptr_t param, void* result) {
    const std::string name = node ? Attr(node, "NAME") : "(gone)";
    if (message == IT_MSG_CREATE) {
        IndirectSetSize(priv, 1);
        **priv = Attr(node, "HIDE") == "1" ? 0 : 1;
    }
    if (message == IT_MSG_GETVISIBLE) {
        *static_cast<uint8_t*>(result) = uint8_t(**priv);
        return 0;
    }
    gLog.push_back(name + ":" + std::to_string(message) +
                   (message == IT_MSG_FOCUS ? "=" + std::to_string(param) : ""));
    const uint32_t id = node ? uint32_t(std::atoi(Attr(node, "ID").c_str())) : 0;
    switch (message) {
    case IT_MSG_SETRECT: {
        const auto* r = reinterpret_cast<const DT_Rect*>(param);
        gLog.back() += "(" + std::to_string(r->left) + "," + std::to_string(r->top) + ")";
        break;
    }
    case IT_MSG_LISTFOCUS:
        if (id) IndirectAppendData(static_cast<Indirect>(result), &id, 4);
        break;
    case IT_MSG_OWNS:
        *static_cast<uint8_t*>(result) = id && param == id;
        break;
    case IT_MSG_CLICKTEST:
        *static_cast<uint8_t*>(result) = Attr(node, "MISS") != "1";
        break;
    case IT_MSG_TRACK:
        static_cast<IT_ActionRecord*>(result)->handled = 1;
        if (gOnTrack) gOnTrack(gIT_CurrentItem);
        break;
    case IT_MSG_KEY:
        if (Attr(node, "EAT") == "1") static_cast<IT_ActionRecord*>(result)->handled = 1;
        break;
    default:
        break;
    }
    return 0;
}

// A top view over a page of markup, with the test handler installed for T.
struct HandView {
    IT_ViewRecord view{};
    pttest::Loaded doc;

    HandView(const std::string& page, bool wide = true) : doc("<INTERFACE><PAGE>" + page + "</PAGE></INTERFACE>", wide) {
        gLog.clear();
        gOnTrack = nullptr;
        view.visible = view.enabled = 1;
        view.rect = {10, 20, 410, 320};
        view.tree = doc.tree;
        view.interfaceElement = doc.tree;
        view.page = doc.tree->child;
        EXPECT_EQ(IT_ItemHandlerInstall(&view, "t", TestHandler), 0);
    }
    ~HandView() {
        if (view.list) _IT_ItemListDispose(&view, view.list);
        _IT_HandlerListDispose(&view.handlers);
        IndirectDeallocate(view.focusRing);
        doc.tree = view.tree;
    }
    bool Open() {
        gLog.clear();
        return _IT_ItemListCreate(&view, view.page->child) != nullptr;
    }
    std::string Names() const {
        std::string out;
        for (IT_Item i = view.list ? view.list->items : nullptr; i; i = i->next)
            out += Attr(i->node, "NAME");
        return out;
    }
    IT_Item Item(int index) const {
        IT_Item i = view.list->items;
        while (i && index--) i = i->next;
        return i;
    }
};

std::string Joined() {
    std::string out;
    for (const auto& s : gLog) out += (out.empty() ? "" : " ") + s;
    return out;
}

// The log without ownership searches and focus listings, which ring rebuilds repeat.
std::string Moves() {
    std::string out;
    for (const auto& s : gLog) {
        const std::string number = s.substr(s.find(':') + 1, 2);
        if (number == "16" || number == "50") continue;
        out += (out.empty() ? "" : " ") + s;
    }
    return out;
}

TSError OtherHandler(WindowRef, CGrafPtr, PT_ParseTree*, Indirect, uint32_t, uintptr_t, void*) {
    return 0;
}

TEST(ItemRegistry, NewestEntryWinsAndViewEntriesHideGlobalOnes) {
    IT_ViewRecord view{};
    ASSERT_EQ(IT_ItemHandlerInstall(nullptr, "gadget", TestHandler), 0);
    EXPECT_EQ(IT_ItemHandlerLookup(nullptr, "GADGET"), TestHandler);
    ASSERT_EQ(IT_ItemHandlerInstall(nullptr, "Gadget", OtherHandler), 0);
    EXPECT_EQ(IT_ItemHandlerLookup(&view, "gAdGeT"), OtherHandler);
    ASSERT_EQ(IT_ItemHandlerInstall(&view, "GADGET", nullptr), 0);
    EXPECT_EQ(IT_ItemHandlerLookup(&view, "gadget"), nullptr);
    EXPECT_EQ(IT_ItemHandlerLookup(nullptr, "gadget"), OtherHandler);
    EXPECT_EQ(IT_ItemHandlerInstall(nullptr, nullptr, TestHandler), kTSErrParam);
    _IT_HandlerListDispose(&view.handlers);
    _IT_HandlerListDispose(&gIT_HandlerList);
}

TEST(Items, CreationSendsItsMessagesInOrderWithTheRectMoved) {
    for (bool wide : {true, false}) {
        HandView v("<T NAME=a RECT=1,2,30,40 ID=7 TITLE=hi><T NAME=inner></T></T><X><T NAME=b></T></X>", wide);
        ASSERT_TRUE(v.Open());
        // The element's content belongs to its item: "inner" is no item of its own.
        EXPECT_EQ(v.Names(), "ab");
        EXPECT_EQ(gLog[0], "a:0");
        EXPECT_EQ(gLog[1], "a:65(11,22)");
        EXPECT_EQ(Joined().find("a:0 a:65(11,22) a:67 a:48 a:1 a:50 b:0"), 0u) << Joined();
        // The ring lists a's ID.
        ASSERT_EQ(IndirectGetSize(v.view.focusRing), 4u);
        EXPECT_EQ(*reinterpret_cast<uint32_t*>(*v.view.focusRing), 7u);
    }
}

TEST(Items, AnInvisibleItemGetsOnlyTheMessagesOutsideSixteenToFifty) {
    HandView v("<T NAME=h HIDE=1 RECT=0,0,100,100 ID=3></T>");
    ASSERT_TRUE(v.Open());
    EXPECT_EQ(Joined(), "h:0 h:65(10,20) h:67 h:1");
    gLog.clear();
    DT_Rect all{0, 0, 1000, 1000};
    EXPECT_EQ(_IT_ItemListHandleDraw(&v.view, v.view.list, &all), 0);
    EXPECT_EQ(_IT_ItemListHandleIdle(&v.view, v.view.list), 0);
    uint8_t found = 9;
    EXPECT_EQ(_IT_ItemListHandleTest(&v.view, v.view.list, 3, &found), 0);
    EXPECT_EQ(found, 0);
    IT_ActionRecord record{};
    MouseEvent click{};
    click.local = {50, 50};
    EXPECT_EQ(_IT_ItemListHandleClick(&v.view, v.view.list, &click, &record), 0);
    EXPECT_EQ(record.handled, 0);
    EXPECT_EQ(_IT_ItemCallback(&v.view, v.Item(0), IT_MSG_SETVALUE, 1, nullptr), 0);
    EXPECT_EQ(_IT_ItemCallback(&v.view, v.Item(0), IT_MSG_FOCUS, 0, nullptr), 0);
    EXPECT_EQ(Joined(), "h:71 h:51=0");
}

TEST(Items, ClicksAskTheTopmostItemUnderThePointFirst) {
    HandView v("<T NAME=a RECT=0,0,100,100></T><T NAME=b RECT=50,50,150,150 MISS=1></T>"
               "<T NAME=c RECT=60,60,70,70 HIDE=1></T><T NAME=r></T>");
    ASSERT_TRUE(v.Open());
    gLog.clear();
    MouseEvent click{};
    click.local = {75, 85};  // inside a and b (moved by 10, 20), c is hidden
    IT_ActionRecord record{};
    ASSERT_EQ(_IT_ItemListHandleClick(&v.view, v.view.list, &click, &record), 0);
    EXPECT_EQ(Joined(), "b:17 a:17 a:21");
    EXPECT_EQ(record.handled, 1);
    EXPECT_EQ(record.view, &v.view);
    EXPECT_EQ(record.item, v.Item(0));
    // Drawing goes in list order and passes over items missing the update area; without an
    // area every item draws, the one without RECT too.
    gLog.clear();
    DT_Rect update{0, 0, 40, 40};
    ASSERT_EQ(_IT_ItemListHandleDraw(&v.view, v.view.list, &update), 0);
    EXPECT_EQ(Joined(), "a:18");
    gLog.clear();
    ASSERT_EQ(_IT_ItemListHandleDraw(&v.view, v.view.list, nullptr), 0);
    EXPECT_EQ(Joined(), "a:18 b:18 r:18");
}

KeyEvent Key(uint8_t character, VirtKey virtKey, InputModifiers modifiers = 0) {
    KeyEvent k{};
    k.character = character;
    k.virtKey = virtKey;
    k.modifiers = modifiers;
    return k;
}

TEST(Items, KeysReachTheFocusedItemBeforeShortcuts) {
    HandView v("<T NAME=field ID=1></T><T NAME=ok KEYS=+x ID=2></T><T NAME=cancel KEYS=-+></T>");
    ASSERT_TRUE(v.Open());
    IT_ActionRecord record{};
    struct Case {
        KeyEvent key;
        const char* focusedBefore;  // "" for no focus
        const char* log;
        const char* fired;  // the item the record names, "" for none
    };
    const Case cases[] = {
        {Key('\r', 145), "", "ok:23", "ok"},                       // Return: first "+" item
        {Key('\r', 145), "field", "field:22 ok:23", "ok"},         // the field sees it first
        {Key('.', 47, kInputCommand), "field", "cancel:23", "cancel"},  // command-period is "-"
        {Key(27, 160), "", "cancel:23", "cancel"},                 // Escape is "-" too
        {Key('X', 7, kInputCommand), "", "ok:23", "ok"},           // KEYS were upper-cased
        {Key('\r', 145, kInputAutoKey), "field", "field:22", ""},  // repeats fire nothing
        {Key('q', 12), "", "", ""},
    };
    for (const Case& c : cases) {
        v.view.focusView = *c.focusedBefore ? &v.view : nullptr;
        v.view.focusItem = *c.focusedBefore ? v.Item(0) : nullptr;
        v.view.focusID = *c.focusedBefore ? 1 : 0;
        gLog.clear();
        ASSERT_EQ(_IT_ItemListHandleKey(&v.view, v.view.list, &c.key, &record), 0);
        EXPECT_EQ(Joined(), c.log) << c.log;
        EXPECT_EQ(record.item ? Attr(record.item->node, "NAME") : "", c.fired) << c.log;
    }
}

TEST(Items, TabMovesTheFocusRoundTheRingAndNeverReachesTheItem) {
    HandView v("<T NAME=a ID=1></T><T NAME=b></T><T NAME=c ID=3></T>");
    ASSERT_TRUE(v.Open());
    IT_ActionRecord record{};
    const KeyEvent tab = Key('\t', 146), back = Key('\t', 146, kInputShift);
    // Shift-Tab with nothing focused goes to the last ID.
    gLog.clear();
    ASSERT_EQ(_IT_ItemListHandleKey(&v.view, v.view.list, &back, &record), 0);
    EXPECT_EQ(record.handled, 1);
    EXPECT_EQ(v.view.focusID, 3u);
    EXPECT_EQ(Moves(), "c:51=3");
    gLog.clear();
    ASSERT_EQ(_IT_ItemListHandleKey(&v.view, v.view.list, &tab, &record), 0);
    EXPECT_EQ(v.view.focusID, 1u);  // wraps round
    EXPECT_EQ(Moves(), "c:51=0 a:51=1");
    // Disposing the focused item moves the focus on.
    gLog.clear();
    ASSERT_EQ(_IT_ItemDispose(&v.view, v.view.list, v.Item(0)), 0);
    EXPECT_EQ(v.view.focusID, 3u);
    EXPECT_EQ(Moves(), "a:51=0 c:51=3 a:2 a:3");
}

TEST(Items, AnItemDisposedWhileItsHandlerRunsIsFreedWhenItReturns) {
    HandView v("<T NAME=a RECT=0,0,50,50></T><T NAME=b></T>");
    ASSERT_TRUE(v.Open());
    gOnTrack = [](IT_Item item) {
        gLog.push_back("dispose");
        _IT_ItemDispose(gIT_CurrentView, gIT_CurrentView->list, item);
    };
    MouseEvent click{};
    click.local = {15, 25};
    IT_ActionRecord record{};
    gLog.clear();
    ASSERT_EQ(_IT_ItemListHandleClick(&v.view, v.view.list, &click, &record), 0);
    // Gone for the game at once; its last messages come after the handler returned, with no
    // element (the page may be gone by then).
    EXPECT_EQ(v.Names(), "b");
    EXPECT_EQ(Moves(), "a:17 a:21 dispose (gone):2 (gone):3");
    EXPECT_EQ(gIT_CurrentView, nullptr);
}

TEST(Items, InsertedMarkupKeepsItsOrderInTheTreeAndGoesFirstInTheList) {
    HandView v("<T NAME=old></T>");
    ASSERT_TRUE(v.Open());
    ASSERT_EQ(IT_ViewInsertItem(&v.view, 1, "<T NAME=A></T><T NAME=B></T>"), 0);
    EXPECT_EQ(v.Names(), "BAold");
    PT_ParseTree* first = v.view.page->child;
    EXPECT_EQ(Attr(first, "NAME"), "A");
    EXPECT_EQ(Attr(first->next, "NAME"), "B");
    ASSERT_EQ(IT_ViewInsertItem(&v.view, 0, "<T NAME=C></T>"), 0);
    EXPECT_EQ(v.Names(), "BAoldC");
    // Disposing an inserted item takes its element out of the tree.
    ASSERT_EQ(_IT_ItemDispose(&v.view, v.view.list, v.Item(1)), 0);
    EXPECT_EQ(Attr(v.view.page->child, "NAME"), "B");
    IT_ViewRecord blank{};
    EXPECT_EQ(IT_ViewInsertItem(&blank, 0, "<T>"), kTSErrState);
}

struct ParamTexts {
    Hash* view = HashCreate(HASH_UNICODE | HASH_CASELESS);
    ParamTexts() { gIT_DefaultHash = HashCreate(HASH_UNICODE | HASH_CASELESS); }
    ~ParamTexts() {
        HashDispose(view);
        HashDispose(gIT_DefaultHash);
        gIT_DefaultHash = nullptr;
    }
    static void Put(Hash* h, const char* key, const std::string& text) {
        const std::u16string k = pttest::Wide(key), t = pttest::Wide(text);
        HashInsertUnicode(h, reinterpret_cast<const uint16_t*>(k.c_str()),
                          reinterpret_cast<const uint16_t*>(t.c_str()));
    }
};

TEST(Params, TheViewsTextWinsAndSubstitutedItemsAreMade) {
    ParamTexts texts;
    ParamTexts::Put(texts.view, "who", "<T NAME=mine></T>");
    ParamTexts::Put(gIT_DefaultHash, "WHO", "<T NAME=global></T>");
    ParamTexts::Put(gIT_DefaultHash, "other", "<T NAME=g2></T>");
    HandView v("<PARAM NAME=who></PARAM><T NAME=x></T><PARAMETER NAME=Other>");
    v.view.paramHash = texts.view;
    ASSERT_TRUE(v.Open());
    EXPECT_EQ(v.Names(), "minexg2");
    // Replacing the text removes the old markup and the items made from it.
    const std::u16string none = u"plain";
    ASSERT_EQ(_IT_ParamModify(&v.view, 0, none.c_str(), 1), 0);
    EXPECT_EQ(v.Names(), "xg2");
    EXPECT_EQ(pttest::Narrow(v.view.page->child->child->data, true), "plain");
    EXPECT_EQ(_IT_ParamModify(&v.view, 9, nullptr, 0), kTSErrNotFound);
}

TEST(Params, ATextHoldingItsOwnPlaceholderStopsAtTheDepthBound) {
    ParamTexts texts;
    ParamTexts::Put(gIT_DefaultHash, "loop", "<T NAME=n></T><PARAM NAME=loop></PARAM>");
    HandView v("<PARAM NAME=loop></PARAM>");
    ASSERT_TRUE(v.Open());
    EXPECT_EQ(v.Names(), std::string(IT_PARAM_DEPTH_LIMIT, 'n'));
    uint32_t records = 0;
    for (IT_ParamRecord* r = v.view.list->params; r; r = r->next) ++records;
    EXPECT_EQ(records, IT_PARAM_DEPTH_LIMIT + 1);
}

TEST(Params, SubstitutedTextIsBoundedPerPage) {
    ParamTexts texts;
    const std::string big = "<T NAME=b></T>" + std::string(100 * 1024, 'x');
    ParamTexts::Put(gIT_DefaultHash, "big", big);
    HandView v("<PARAM NAME=big></PARAM><PARAM NAME=big></PARAM><PARAM NAME=big></PARAM>");
    ASSERT_TRUE(v.Open());
    EXPECT_EQ(v.Names(), "b");  // 200 KB in UTF-16 per text: only the first fits
}

}  // namespace
