// Dialog views sized and centred from their INTERFACE, the modal filter, the image cache
// and the runs of an item's content.
#include <string>
#include <vector>

#include "file/file_scratch.h"
#include "interface/sound_channel.h"
#include "markup_support.h"
#include "platform/sys_device.h"
#include "platform/sys_host_window.h"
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

class Dialogs : public fttest::Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        tstest::PinHostFonts();
        ASSERT_EQ(IT_Open(), 0);
        ASSERT_EQ(IT_ItemHandlerInstall(nullptr, "ASK", Asker), 0);
        gSeen.clear();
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
