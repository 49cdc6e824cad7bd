// FRAME items: nested views loaded from the frame's link, the refusal of frames that would
// show an enclosing interface or nest too deep, and links that are no file.
#include <string>
#include <vector>

#include "file/file_scratch.h"
#include "markup_support.h"
#include "platform/sys_video.h"
#include "platform/sys_video_virtual.h"
#include "tessera/internal/interface.h"
#include "tessera/system.h"

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new pttest::OpenPlatform);

class Frames : public fttest::Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        ASSERT_EQ(DT_Open(), 0);
        const Rect bounds{0, 0, 120, 160};
        window_ = SYS_WindowCreate(&bounds, "frames");
        ASSERT_NE(window_, nullptr);
        ASSERT_EQ(IT_ItemHandlerInstall(nullptr, "FRAME", IT_FrameHandler), 0);
        gIT_FrameHandler = IT_FrameHandler;
    }
    void TearDown() override {
        while (gIT_ViewList) IT_ViewDispose(gIT_ViewList);
        _IT_HandlerListDispose(&gIT_HandlerList);
        gIT_FrameHandler = nullptr;
        if (window_) SYS_WindowDispose(window_);
        Scratch::TearDown();
    }
    TSError Open(const char* file, IT_View* view) {
        EXPECT_EQ(IT_ViewCreate(window_, nullptr, nullptr, 0, 0, view), 0);
        return IT_ViewChange(*view, ScratchId(), Id(file), nullptr, nullptr);
    }
    // The view nested in the first item of view, or null.
    static IT_View Nested(IT_View view) {
        IT_Item item = view && view->list ? view->list->items : nullptr;
        uintptr_t nested = 0;
        if (item) EXPECT_EQ(_IT_ItemCallback(view, item, IT_MSG_GETVALUE, 0, &nested), 0);
        return reinterpret_cast<IT_View>(nested);
    }
    WindowRef window_ = nullptr;
};

}  // namespace

TEST_F(Frames, AFrameShowsTheInterfaceItsLinkNames) {
    Write("outer.iml", "<INTERFACE><PAGE NAME=p><FRAME SRC='inner.iml#options' RECT='10,10,90,60'></PAGE></INTERFACE>");
    Write("inner.iml", "<INTERFACE NAME=main><PAGE NAME=m></PAGE></INTERFACE>"
                       "<INTERFACE NAME=options><PAGE NAME=o></PAGE></INTERFACE>");
    IT_View view = nullptr;
    ASSERT_EQ(Open("outer.iml", &view), 0);
    IT_View nested = Nested(view);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->parent, view);
    EXPECT_STREQ(nested->currentPage->name, "o");
    EXPECT_EQ(nested->rect.left, 10);
    EXPECT_EQ(nested->rect.bottom, 60);
}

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
        ASSERT_EQ(Open(c.file, &view), 0) << c.file;
        int views = 0;
        for (IT_View v = view; v; v = Nested(v)) ++views;
        EXPECT_EQ(views, c.views) << c.file;
        IT_ViewDispose(view);
    }
}

TEST_F(Frames, AWebLinkOrAPathOutsideTheFolderIsNoFrame) {
    Write("page.iml", "<INTERFACE><PAGE></PAGE></INTERFACE>");
    IT_View view = nullptr;
    ASSERT_EQ(Open("page.iml", &view), 0);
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

TSError Hear(IT_View, uintptr_t, uint32_t message, const char*, int32_t, const char*) {
    gHeard.push_back(message);
    return 0;
}

void Post(int32_t kind, SysWindow* w, int32_t x, int32_t y, bool scripted) {
    SysVideoEvent e;
    e.kind = kind;
    e.key = 1;
    e.window = w;
    e.x = x;
    e.y = y;
    if (scripted) SysVirtualScript(e);
    else SysVideoPostEvent(e);
}

}  // namespace

TEST_F(Frames, AClickInsideReachesTheNestedInterface) {
    ASSERT_EQ(IT_ItemHandlerInstall(nullptr, "BUTTON", IT_ButtonHandler), 0);
    Write("outer.iml", "<INTERFACE><PAGE><FRAME SRC='inner.iml' RECT='20,20,140,100'></PAGE></INTERFACE>");
    Write("inner.iml", "<INTERFACE><PAGE NAME=one><BUTTON HREF='#two' SRC=none.png RECT='30,30,60,50'></BUTTON>"
                       "</PAGE><PAGE NAME=two></PAGE></INTERFACE>");
    IT_View view = nullptr;
    ASSERT_EQ(IT_ViewCreate(window_, nullptr, Hear, 0, 0, &view), 0);
    ASSERT_EQ(IT_ViewChange(view, ScratchId(), Id("outer.iml"), nullptr, nullptr), 0);
    IT_View nested = Nested(view);
    ASSERT_NE(nested, nullptr);
    ASSERT_NE(nested->list->items, nullptr);
    const DT_Rect r = nested->list->items->rect;
    const int32_t x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    gHeard.clear();
    Post(kSysEventMouseDown, window_, x, y, false);
    while (SysVideoNextEvent(nullptr)) {}
    Post(kSysEventMouseUp, window_, x, y, true);
    MouseEvent m{};
    m.local = {x, y};
    m.window = window_;
    IT_ActionRecord record{};
    ASSERT_EQ(_IT_ViewHandleClick(view, &m, &record), 0);
    ASSERT_GE(gHeard.size(), 3u);
    EXPECT_EQ(std::vector<uint32_t>(gHeard.begin(), gHeard.begin() + 3),
              (std::vector<uint32_t>{IT_VIEWMSG_PRESS, IT_VIEWMSG_RELEASE, IT_VIEWMSG_ACTION}));
    EXPECT_STREQ(nested->currentPage->name, "two");  // the link followed in the nested view
}
