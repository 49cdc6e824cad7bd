// A view loaded from arbitrary markup and drawn on the virtual back end, with BORDER and a
// test handler that takes clicks and keys: markup errors give their codes, never a crash.
#include <cstdlib>
#include <cstring>

#include "platform/sys_font.h"
#include "tessera/internal/interface.h"
#include "tessera/system.h"

namespace {

TSError Tester(WindowRef, CGrafPtr, PT_ParseTree*, Indirect, uint32_t message, uintptr_t,
               void* result) {
    if (message == IT_MSG_GETVISIBLE || message == IT_MSG_CLICKTEST) *static_cast<uint8_t*>(result) = 1;
    if (message == IT_MSG_TRACK || message == IT_MSG_KEY) static_cast<IT_ActionRecord*>(result)->handled = 1;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static WindowRef window = nullptr;
    static bool opened = false;
    if (!opened) {
        setenv("TESSERA_VIDEO", "virtual", 0);
        SysFontUseDirectories({"/usr/share/fonts/truetype/dejavu"});  // no font service
        opened = IT_Open() == 0 && IT_ItemHandlerInstall(nullptr, "TEST", Tester) == 0;
        const Rect bounds{0, 0, 160, 200};
        window = opened ? SYS_WindowCreate(&bounds, "fuzz") : nullptr;
    }
    if (!window) return 0;
    Indirect bytes = IndirectInitialize(data, uint32_t(size));
    if (FT_FileSave(kFTPathTemporary, FT_PathID("view.iml"), 1, 0, 0, bytes) != 0) std::abort();
    IndirectDeallocate(bytes);
    IT_View view = nullptr;
    if (IT_ViewCreate(window, nullptr, nullptr, 0, 0, &view) != 0) std::abort();
    const TSError err = IT_ViewChange(view, kFTPathTemporary, FT_PathID("view.iml"), nullptr, nullptr);
    if (err > 0) std::abort();
    _IT_ViewHandleDraw(view, nullptr, 0);
    MouseEvent click{};
    click.local = {20, 20};
    IT_ActionRecord record{};
    _IT_ViewHandleClick(view, &click, &record);
    if (IT_ViewExists(view)) {
        KeyEvent key{};
        key.virtKey = 146;
        _IT_ViewHandleKey(view, &key, &record);
    }
    if (IT_ViewExists(view)) IT_ViewDispose(view);
    return 0;
}
