// A window with a view showing TEXTBOX markup, for the TEXTBOX handler's tests: the
// items, their messages and the record, and the scripted mouse.
#pragma once
#include <string>
#include <vector>

#include "file/file_scratch.h"
#include "markup_support.h"
#include "mouse_events.h"
#include "interface/text_internal.h"
#include "platform/sys_font.h"
#include "platform/sys_video.h"
#include "platform/sys_video_virtual.h"
#include "support/fonts.h"
#include "tessera/internal/interface.h"
#include "tessera/input.h"
#include "tessera/system.h"

namespace tbtest {

// The vector is a function-local static because Proc gets no pointer to the fixture, so this is
// how the callback and the tests share it. SetUp and Press clear it, so a test sees only the
// messages of its latest press.
inline std::vector<uint32_t>& Sounds() {
    static std::vector<uint32_t> sounds;
    return sounds;
}

// Keeps a message only when it lies between IT_VIEWMSG_PRESS and IT_VIEWMSG_RELEASE. The tests
// also expect LEFT and BACK in the list, so those two must stay numbered within that range.
// Everything is answered with 0.
inline TSError Proc(IT_View, uintptr_t, uint32_t message, const char*, int32_t, const char*) {
    if (message >= IT_VIEWMSG_PRESS && message <= IT_VIEWMSG_RELEASE) Sounds().push_back(message);
    return 0;
}

// A test calls Open first, then sends messages to the items it returns. Items and the pointers
// State gives belong to the view now open, and a second Open disposes that view.
class TextBoxes : public fttest::Scratch {
protected:
    // A failed ASSERT leaves this method early, yet GoogleTest still runs TearDown, which is why
    // TearDown checks window_ before disposing it.
    void SetUp() override {
        Scratch::SetUp();
        tstest::PinHostFonts();
        ASSERT_EQ(DT_Open(), 0);
        Sounds().clear();
        const Rect bounds{0, 0, 200, 240};
        window_ = SYS_WindowCreate(&bounds, "text");
        ASSERT_NE(window_, nullptr);
        ASSERT_EQ(IT_ItemHandlerInstall(nullptr, "TEXTBOX", IT_TextHandler), 0);
    }
    void TearDown() override {
        while (gIT_ViewList) IT_ViewDispose(gIT_ViewList);
        // Comes after the loop has emptied the view list, so no item still depends on a handler
        // when the list goes.
        _IT_HandlerListDispose(&gIT_HandlerList);
        if (window_) SYS_WindowDispose(window_);
        SysFontUseBackend(nullptr);
        Scratch::TearDown();
    }
    // A view showing the page's markup (8-bit, or UTF-16 with wide); its items in order.
    std::vector<IT_Item> Open(const std::string& page, bool wide = false) {
        // The page text is spliced in unescaped, so a test may pass several items, or close this
        // PAGE and begin another.
        const std::string markup =
            "<INTERFACE WIDTH=240 HEIGHT=200><PAGE NAME=p>" + page + "</PAGE></INTERFACE>";
        if (wide) {
            const std::u16string units = u"\xFEFF" + pttest::Wide(markup);
            // The length is in bytes, two for each UTF-16 unit, and is given explicitly because
            // ASCII text in UTF-16 is full of zero bytes.
            Write("t.iml", std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2));
        } else {
            Write("t.iml", markup);
        }
        if (view_) IT_ViewDispose(view_);
        view_ = nullptr;
        EXPECT_EQ(IT_ViewCreate(window_, nullptr, tbtest::Proc, 0, 0, &view_), 0);
        EXPECT_EQ(IT_ViewChange(view_, ScratchId(), Id("t.iml"), nullptr, nullptr), 0);
        std::vector<IT_Item> items;
        // If the view or its list is missing the result is an empty vector, so tests check the
        // size before they index it.
        for (IT_Item i = view_ && view_->list ? view_->list->items : nullptr; i; i = i->next) items.push_back(i);
        return items;
    }
    IT_TextState* State(IT_Item item) { return reinterpret_cast<IT_TextState*>(*item->priv); }
    TSError Send(IT_Item item, uint32_t message, uintptr_t param = 0, void* result = nullptr) {
        return _IT_ItemCallback(view_, item, message, param, result);
    }
    // The item's GETDATA bytes.
    std::string Data(IT_Item item) {
        Indirect out = IndirectAllocate(0);
        EXPECT_EQ(Send(item, IT_MSG_GETDATA, 0, out), 0);
        // Built with the handle's size and not as a C string, since the data is UTF-16 and may
        // hold zero bytes.
        std::string text(*out, IndirectGetSize(out));
        IndirectDeallocate(out);
        return text;
    }
    // Static text's units, after the Unicode tag that leads its data.
    std::u16string Units(IT_Item item) {
        const std::string bytes = Data(item);
        const std::u16string units(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
        EXPECT_TRUE(!units.empty() && units[0] == u'\xFEFF');
        // The empty case is handled apart because substr(1) on an empty string throws.
        return units.empty() ? units : units.substr(1);
    }
    // Copies the records out, so the result can be kept while the item changes. An item without a
    // links handle gives an empty vector.
    std::vector<IT_TextLink> Links(IT_Item item) {
        IT_TextState* s = State(item);
        std::vector<IT_TextLink> out;
        if (!s->links) return out;
        const auto* l = reinterpret_cast<const IT_TextLink*>(*s->links);
        out.assign(l, l + IndirectGetSize(s->links) / sizeof(IT_TextLink));
        return out;
    }
    // Reads s->lines without a null check, unlike Links; the tests draw the item before they call
    // this.
    std::vector<atsuLineInfo> Lines(IT_Item item) {
        IT_TextState* s = State(item);
        std::vector<atsuLineInfo> out(IndirectGetSize(s->lines) / sizeof(atsuLineInfo));
        if (!out.empty()) std::memcpy(out.data(), *s->lines, out.size() * sizeof(atsuLineInfo));
        return out;
    }
    TSError Draw(IT_Item item) { return Send(item, IT_MSG_DRAW); }
    // Presses at the first point, moves through the rest and lets go at the last, while
    // the item tracks; the action record afterwards.
    IT_ActionRecord Press(IT_Item item, const std::vector<std::pair<int, int>>& points, bool tracks = true) {
        Sounds().clear();
        // Posted with false and drained at once, so the button is already down when tracking
        // starts. The moves and the release are posted with true and wait in the script: two
        // points make two moves and one release.
        ittest::PostMouse(kSysEventMouseDown, window_, points[0].first, points[0].second, false);
        while (SysVideoNextEvent(nullptr)) {}
        for (auto [x, y] : points) ittest::PostMouse(kSysEventMouseMove, window_, x, y, true);
        ittest::PostMouse(kSysEventMouseUp, window_, points.back().first, points.back().second, true);
        MouseEvent m{};
        m.local = {points[0].first, points[0].second};
        IT_ActionRecord record{};
        EXPECT_EQ(Send(item, IT_MSG_TRACK, reinterpret_cast<uintptr_t>(&m), &record), 0);
        // An empty script shows that tracking read everything up to the release.
        if (tracks) EXPECT_EQ(SysVirtualScriptLeft(), 0);
        // An item that did not track leaves the script: walk through it.
        for (MouseEvent e{}; SysVirtualScriptLeft() > 0;) InputReadMouseState(window_, &e);
        while (SysVideoNextEvent(nullptr)) {}
        return record;
    }
    int16_t Cursor(IT_Item item, int x, int y) {
        MouseEvent m{};
        m.local = {x, y};
        // Starts at -1, so an item that sets no cursor cannot pass for one that answers 0.
        int16_t cursor = -1;
        EXPECT_EQ(Send(item, IT_MSG_CURSOR, reinterpret_cast<uintptr_t>(&m), &cursor), 0);
        return cursor;
    }
    WindowRef window_ = nullptr;
    IT_View view_ = nullptr;
};

}  // namespace tbtest
