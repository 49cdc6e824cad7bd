// Dialog views sized and centred from their INTERFACE, the modal filter and loop, the image
// cache with its preloading, and the runs of an item's content.
#include <string>
#include <vector>

#include "file/file_scratch.h"
#include "interface/sound_channel.h"
#include "markup_support.h"
#include "platform/sys_clock.h"
#include "platform/sys_device.h"
#include "platform/sys_host_window.h"
#include "platform/sys_mac_event.h"
#include "platform/sys_video.h"
#include "support/fonts.h"
#include "tessera/internal/interface.h"
#include "tessera/system.h"

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new pttest::OpenPlatform);

std::vector<std::string> gSeen;

// Asks for images and walks its runs when it is created.
TSError Asker(WindowRef, CGrafPtr, PT_ParseTree*, Indirect, uint32_t message, uintptr_t, void* result) {
    if (message == IT_MSG_GETVISIBLE) *static_cast<uint8_t*>(result) = 1;
    if (message != IT_MSG_CREATED) return 0;
    DT_Image image = nullptr;
    gSeen.push_back(std::to_string(IT_ItemCallbackGetImage("missing.png", &image, nullptr, nullptr)));
    gSeen.push_back(std::to_string(IT_ItemCallbackGetImage("missing.png", &image, nullptr, nullptr)));
    gSeen.push_back(image ? "image" : "none");
    uint32_t style = 0;
    for (const void* run = IT_ItemCallbackGetNextRun(nullptr, nullptr, nullptr, &style, nullptr, nullptr, nullptr);
         run; run = IT_ItemCallbackGetNextRun(run, nullptr, nullptr, &style, nullptr, nullptr, nullptr))
        gSeen.push_back(pttest::Narrow(run, true) + (style & IT_FONT_BOLD ? "(b)" : ""));
    gSeen.push_back(IT_ItemCallbackGetLanguageCount() == 1 ? "one language" : "more");
    return 0;
}

// A clickable item that notes the clicks it takes, by NAME.
TSError Hit(WindowRef, CGrafPtr, PT_ParseTree* node, Indirect, uint32_t message, uintptr_t, void* result) {
    if (message == IT_MSG_GETVISIBLE || message == IT_MSG_CLICKTEST) *static_cast<uint8_t*>(result) = 1;
    if (message == IT_MSG_TRACK) {
        static_cast<IT_ActionRecord*>(result)->handled = 1;
        gSeen.push_back("click " + pttest::Narrow(_IT_SimpleFindAttribute(node, "NAME"), node->unicode));
    }
    return 0;
}

// Ends a modal loop that runs far longer than its scripted events need.
int gIdles = 0;
TSError Watchdog(IT_View view, uintptr_t, uint32_t message, const char*, int32_t, const char*) {
    if (message == IT_VIEWMSG_IDLE && ++gIdles > 300) {
        gSeen.push_back("watchdog");
        IT_ViewDispose(view);
    }
    return 0;
}

EventRecord MouseDown(int32_t h, int32_t v) {
    EventRecord e{};
    e.what = mouseDown;
    e.when = TimerGetTicks();
    e.where = Point{int16_t(v), int16_t(h)};
    return e;
}

// A small PNG file's bytes.
std::string Png() {
    const DT_Rect r{0, 0, 4, 4};
    DT_Image image = DT_ImageCreate(&r, kDTFormat32, nullptr);
    DT_FileInfo info{};
    DT_FileInfoDefaults(&info);
    info.format = kDTFilePNG;
    Indirect data = nullptr;
    EXPECT_EQ(DT_ImageFileSave(image, nullptr, nullptr, &info, &data), 0);
    std::string bytes = data ? std::string(*data, IndirectGetSize(data)) : "";
    IndirectDeallocate(data);
    DT_ImageDispose(image);
    return bytes;
}

// The cache as "name" for a loaded entry, "name?" for a pending one, "name-" for a missing
// file, newest first.
std::string Cache(IT_View top) {
    std::string out;
    for (IT_ImageCacheEntry* e = top->imageCache; e; e = e->next)
        out += std::string(out.empty() ? "" : " ") + e->name + (e->pending ? "?" : e->image ? "" : "-");
    return out;
}

// The manual clock for one test.
struct ManualClock {
    ManualClock() { SysClockSetTest(true); }
    ~ManualClock() { SysClockSetTest(false); }
    void Advance(uint32_t milliseconds) { SysClockAdvanceTest(uint64_t(milliseconds) * 1000000u); }
};

class Dialogs : public fttest::Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        tstest::PinHostFonts();
        ASSERT_EQ(IT_Open(), 0);
        ASSERT_EQ(IT_ItemHandlerInstall(nullptr, "ASK", Asker), 0);
        ASSERT_EQ(IT_ItemHandlerInstall(nullptr, "HIT", Hit), 0);
        gSeen.clear();
        gIdles = 0;
    }
    void TearDown() override {
        IT_Close();
        Scratch::TearDown();
    }
};

TEST_F(Dialogs, AnInterfaceWithoutSizeGetsA400By300WindowCentred) {
    Write("d.iml", "<INTERFACE TITLE=Hello><PAGE></PAGE></INTERFACE>");
    const SysBox screen = SysDeviceMain()->rect;
    const int32_t sw = screen.right - screen.left, sh = screen.bottom - screen.top;
    for (bool modal : {false, true}) {
        IT_View view = nullptr;
        ASSERT_EQ(IT_ViewCreateParam(modal ? IT_MODAL_TITLE : "Title", 1, 1, nullptr, 0, ScratchId(),
                                     Id("d.iml"), nullptr, nullptr, nullptr, 0, 0, &view), 0);
        WindowRef w = IT_ViewFindWindow(view);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->frame.right - w->frame.left, 400);
        EXPECT_EQ(w->frame.bottom - w->frame.top, 300);
        EXPECT_EQ(w->frame.left - screen.left, sw / 2 - 200);
        EXPECT_EQ(w->frame.top - screen.top, sh / 2 - 150 - (modal ? sh / 6 : 0));
        EXPECT_EQ(IT_WindowFindView(w), view);
        // The modal filter drops clicks outside the dialog, with a beep.
        const int32_t beeps = SysBeepCount();
        EventRecord outside{};
        outside.what = mouseDown;
        outside.where = Point{int16_t(w->frame.bottom + 5), int16_t(w->frame.right + 5)};
        EXPECT_EQ(_IT_ModalFilter(view, &outside), 0);
        EXPECT_EQ(SysBeepCount(), beeps + 1);
        IT_ViewDispose(view);
        EXPECT_EQ(_IT_ModalFilter(view, &outside), 1);  // the view has gone: the loop ends
    }
}

TEST_F(Dialogs, TheModalLoopDropsOutsideClicksAndQuitWritesTheName) {
    Write("d.iml", "<INTERFACE><PAGE><HIT NAME=done SCRIPT=QUIT RECT=0,0,400,300></HIT></PAGE></INTERFACE>");
    Write("under.iml", "<INTERFACE><PAGE><HIT NAME=under RECT=0,0,60,60></HIT></PAGE></INTERFACE>");
    // A window beneath, left of where the dialog will sit, with a view of its own.
    const SysBox screen = SysDeviceMain()->rect;
    const int32_t sw = screen.right - screen.left, sh = screen.bottom - screen.top;
    const Rect beneath{int16_t(screen.top + 40), int16_t(screen.left + 10), int16_t(screen.top + 100),
                       int16_t(screen.left + 70)};
    ASSERT_LT(beneath.right, screen.left + sw / 2 - 200);
    WindowRef window = SYS_WindowCreate(&beneath, "beneath");
    ASSERT_NE(window, nullptr);
    IT_View under = nullptr;
    ASSERT_EQ(IT_ViewCreate(window, nullptr, nullptr, 0, 0, &under), 0);
    ASSERT_EQ(IT_ViewChange(under, ScratchId(), Id("under.iml"), nullptr, nullptr), 0);
    // Check that a click there reaches the view beneath when no dialog is up.
    EventRecord probe = MouseDown(beneath.left + 20, beneath.top + 20);
    ASSERT_EQ(IT_HandleMacEvent(&probe, 0, nullptr), 0);
    ASSERT_EQ(gSeen, std::vector<std::string>{"click under"});
    gSeen.clear();

    SysFlushMacEvents();
    SysPostMacEvent(MouseDown(beneath.left + 20, beneath.top + 20));
    SysPostMacEvent(MouseDown(screen.left + sw / 2, screen.top + sh / 2 - sh / 6));  // the dialog's middle
    const int32_t beeps = SysBeepCount();
    char result[256] = "x";
    ASSERT_EQ(IT_ViewCreateModal(ScratchId(), Id("d.iml"), nullptr, Watchdog, 0, result), 0);
    EXPECT_EQ(gSeen, std::vector<std::string>{"click done"});  // the outside click went nowhere
    EXPECT_STREQ(result, "done");
    EXPECT_EQ(SysBeepCount(), beeps + 1);
    EXPECT_TRUE(IT_ViewExists(under));
    EXPECT_EQ(IT_WindowFindView(window), under);
    IT_ViewDispose(under);
    SYS_WindowDispose(window);
}

TEST_F(Dialogs, PreloadingTakesOneImageEveryHalfSecondNewestFirst) {
    Write("a.png", Png());
    Write("b.png", Png());
    Write("ok.png", Png());
    Write("bad.png", "not a picture");
    Write("d.iml", "<INTERFACE><PAGE NAME=one><PRELOAD SRC=a.png IMG=1></PRELOAD>"
                   "<PRELOAD SRC=gone.png IMAGE=1></PRELOAD><PRELOAD SRC=c.png></PRELOAD>"
                   "<PRELOAD SRC=a.png IMG=1></PRELOAD><PRELOAD SRC=b.png IMG=1></PRELOAD></PAGE>"
                   "<PAGE NAME=two><PRELOAD SRC=ok.png IMG=1></PRELOAD><PRELOAD SRC=bad.png IMG=1>"
                   "</PRELOAD></PAGE></INTERFACE>");
    ManualClock clock;
    IT_View view = nullptr;
    ASSERT_EQ(IT_ViewCreateParam("x", 0, 0, nullptr, 0, ScratchId(), Id("d.iml"), nullptr, nullptr,
                                 nullptr, 0, 0, &view), 0);
    // Named with an image kind and a file, once each; the newest is put first.
    EXPECT_EQ(Cache(view), "b.png? gone.png? a.png?");
    IT_Idle();  // the first step comes at once
    EXPECT_EQ(Cache(view), "b.png gone.png? a.png?");
    IT_Idle();
    clock.Advance(400);
    IT_Idle();
    EXPECT_EQ(Cache(view), "b.png gone.png? a.png?");  // not yet half a second
    clock.Advance(200);
    IT_Idle();
    EXPECT_EQ(Cache(view), "b.png gone.png- a.png?");  // a missing file is no error
    clock.Advance(600);
    IT_Idle();
    EXPECT_EQ(Cache(view), "b.png gone.png- a.png");
    // A file that does not decode stays pending, tried again at every step, and keeps the
    // entries after it waiting.
    ASSERT_EQ(IT_ViewGoToPage(view, "two"), 0);
    for (int step = 0; step < 3; ++step) {
        clock.Advance(600);
        IT_Idle();
        EXPECT_EQ(Cache(view), "bad.png? ok.png? b.png gone.png- a.png") << step;
    }
}

TEST_F(Dialogs, TheWindowShowsTheInterfaceAndPageTitles) {
    Write("d.iml", "<INTERFACE TITLE=Game><PAGE TITLE=Options></PAGE></INTERFACE>");
    IT_View view = nullptr;
    ASSERT_EQ(IT_ViewCreateParam("x", 0, 0, nullptr, 0, ScratchId(), Id("d.iml"), nullptr, nullptr,
                                 nullptr, 0, 0, &view), 0);
    EXPECT_EQ(SysGetWTitle(IT_ViewFindWindow(view)), "Game / Options");
}

TEST_F(Dialogs, AMissingImageIsReportedOnceAndRunsComeWithTheirFonts) {
    Write("d.iml", "<INTERFACE><PAGE><ASK>one <B>two</B> three</ASK></PAGE></INTERFACE>");
    IT_View view = nullptr;
    ASSERT_EQ(IT_ViewCreateParam("x", 0, 0, nullptr, 0, ScratchId(), Id("d.iml"), nullptr, nullptr,
                                 nullptr, 0, 0, &view), 0);
    const std::vector<std::string> expected = {"-7203", "0", "none", "one ", "two(b)", " three",
                                               "one language"};
    EXPECT_EQ(gSeen, expected);
}

}  // namespace
