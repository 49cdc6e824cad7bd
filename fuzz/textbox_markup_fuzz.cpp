// A view built from arbitrary TEXTBOX markup, drawn and hit-tested: the cursor asked over
// a grid of points, a press tracked, the text read and replaced. Bad markup gives its
// codes, never a crash, an overflow or a hang.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sys_font.h"
#include "platform/sys_video_virtual.h"
#include "tessera/internal/interface.h"
#include "tessera/system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static WindowRef window = nullptr;
    if (!window) {
        setenv("TESSERA_VIDEO", "virtual", 0);
        SysFontUseDirectories({"/usr/share/fonts/truetype/dejavu"});  // no font service
        if (IT_Open() != 0) std::abort();
        const Rect bounds{0, 0, 160, 200};
        if (!(window = SYS_WindowCreate(&bounds, "fuzz"))) std::abort();
    }
    // The input is the content of a TEXTBOX (and may close it and open others).
    const std::string markup = "<INTERFACE WIDTH=200 HEIGHT=160><PAGE NAME=p><TEXTBOX RECT='4,4,150,150'>" +
                               std::string(reinterpret_cast<const char*>(data), size) + "</TEXTBOX></PAGE></INTERFACE>";
    Indirect bytes = IndirectInitialize(markup.data(), uint32_t(markup.size()));
    if (FT_FileSave(kFTPathTemporary, FT_PathID("text.iml"), 1, 0, 0, bytes) != 0) std::abort();
    IndirectDeallocate(bytes);
    IT_View view = nullptr;
    if (IT_ViewCreate(window, nullptr, nullptr, 0, 0, &view) != 0) std::abort();
    if (IT_ViewChange(view, kFTPathTemporary, FT_PathID("text.iml"), nullptr, nullptr) > 0) std::abort();
    _IT_ViewHandleDraw(view, nullptr, 0);
    for (IT_Item item = view->list ? view->list->items : nullptr; item; item = item->next) {
        for (int y = 0; y < 160; y += 7)
            for (int x = 0; x < 160; x += 9) {
                MouseEvent m{};
                m.local = {x, y};
                int16_t cursor = 0;
                _IT_ItemCallback(view, item, IT_MSG_CURSOR, reinterpret_cast<uintptr_t>(&m), &cursor);
            }
        // A press with the button already up: tracking ends at once.
        MouseEvent m{};
        m.local = {20, 12};
        IT_ActionRecord record{};
        _IT_ItemCallback(view, item, IT_MSG_TRACK, reinterpret_cast<uintptr_t>(&m), &record);
        if (record.handled && std::memchr(record.link, 0, sizeof record.link) == nullptr) std::abort();
        Indirect text = IndirectAllocate(0);
        if (_IT_ItemCallback(view, item, IT_MSG_GETDATA, 0, text) == 0) {
            _IT_ItemCallback(view, item, IT_MSG_SETDATA, reinterpret_cast<uintptr_t>(text), nullptr);
            _IT_ItemCallback(view, item, IT_MSG_DRAW, 0, nullptr);
        }
        IndirectDeallocate(text);
    }
    if (IT_ViewExists(view)) IT_ViewDispose(view);
    return 0;
}
