// Text pasted into editable TEXTBOX fields, one with an ALLOW list and one line, one
// without: whatever the clipboard holds, a field keeps at most 32767 characters, only the
// characters it allows and, on one line, no line breaks.
#include <cstdlib>
#include <cstring>
#include <string>

#include "interface/text_internal.h"
#include "platform/sys_font.h"
#include "platform/sys_scrap.h"
#include "platform/sys_textedit.h"
#include "tessera/system.h"

namespace {

const char kMarkup[] =
    "<INTERFACE WIDTH=200 HEIGHT=160><PAGE NAME=p>"
    "<TEXTBOX EDITABLE SINGLE=TRUE ALLOW='0123456789-.' RECT='10,10,190,30'>12</TEXTBOX>"
    "<TEXTBOX EDITABLE RECT='10,40,190,150'>free text</TEXTBOX>"
    "</PAGE></INTERFACE>";

IT_View Open(WindowRef window) {
    Indirect bytes = IndirectInitialize(kMarkup, sizeof kMarkup - 1);
    if (FT_FileSave(kFTPathTemporary, FT_PathID("fields.iml"), 1, 0, 0, bytes) != 0) std::abort();
    IndirectDeallocate(bytes);
    IT_View view = nullptr;
    if (IT_ViewCreate(window, nullptr, nullptr, 0, 0, &view) != 0) std::abort();
    if (IT_ViewChange(view, kFTPathTemporary, FT_PathID("fields.iml"), nullptr, nullptr) != 0) std::abort();
    return view;
}

void Check(IT_Item item) {
    const auto* s = reinterpret_cast<const IT_TextState*>(*item->priv);
    const std::string& text = s->te->text;
    if (text.size() > size_t(kSysTEMaxLength)) std::abort();
    for (unsigned char c : text) {
        if (!s->allow[c]) std::abort();
        if (s->single && (c == '\r' || c == '\n')) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static WindowRef window = nullptr;
    static IT_View view = nullptr;
    if (!window) {
        setenv("TESSERA_VIDEO", "virtual", 0);
        SysFontUseFake({"Geneva", "Monaco"});
        if (IT_Open() != 0) std::abort();
        const Rect bounds{0, 0, 160, 200};
        if (!(window = SYS_WindowCreate(&bounds, "fuzz"))) std::abort();
        view = Open(window);
    }
    if (size == 0) return 0;
    // The first byte: which field, where the selection goes, and how often to paste.
    const uint8_t how = data[0];
    IT_Item item = view->list->items;
    if ((how & 1) && item->next) item = item->next;
    auto* s = reinterpret_cast<IT_TextState*>(*item->priv);
    const int32_t length = int32_t(s->te->text.size());
    SysTESetSelect(s->te, (how >> 1 & 3) == 0 ? 0 : length / 2, (how >> 3 & 1) ? length : length / 2);
    SysScrapPutText(reinterpret_cast<const char*>(data + 1), size - 1);
    for (int i = 0; i <= (how >> 4 & 3); ++i) {
        IT_ActionRecord record{};
        _IT_ItemCallback(view, item, 37, 0, &record);
        Check(item);
    }
    // Typed in as keys too, through the filter.
    for (size_t i = 1; i < size && i < 64; ++i) {
        KeyEvent key{};
        key.character = data[i];
        IT_ActionRecord record{};
        _IT_ItemCallback(view, item, IT_MSG_FOCUS, s->focusID, nullptr);
        _IT_ItemCallback(view, item, IT_MSG_KEY, reinterpret_cast<uintptr_t>(&key), &record);
    }
    Check(item);
    // Start again from the markup's text now and then, so the fields do not stay full.
    if (how & 0x40) {
        IT_ViewDispose(view);
        view = Open(window);
    }
    return 0;
}
