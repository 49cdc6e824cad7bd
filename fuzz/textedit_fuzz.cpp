// Text fields fed with pasted text and typed keys: the first byte splits the input into
// text to paste and keys to type. Lines, selection and length stay consistent.
#include <cstdlib>
#include <string>

#include "platform/sys_font.h"
#include "platform/sys_host_window.h"
#include "platform/sys_scrap.h"
#include "platform/sys_textedit.h"
#include "platform/sys_video.h"

namespace {

// What each edit must leave behind: an ordered selection inside the text, and line starts that
// begin at 0, even in an empty field, and rise strictly. A start may equal n, where the last line
// is empty.
void Check(const SysTextEdit* te) {
    const int32_t n = int32_t(te->text.size());
    if (n > kSysTEMaxLength) abort();
    if (te->selStart < 0 || te->selStart > te->selEnd || te->selEnd > n) abort();
    if (te->lineStarts.empty() || te->lineStarts[0] != 0) abort();
    for (size_t i = 1; i < te->lineStarts.size(); ++i)
        if (te->lineStarts[i] <= te->lineStarts[i - 1] || te->lineStarts[i] > n) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SysWindow* window = [] {
        SysFontUseFake({"Geneva"});
        return SysNewWindow(Rect{0, 0, 200, 300}, "fuzz", true, 0, false, 0);
    }();
    if (!window || size == 0) return 0;
    // Clamped so that the paste stays inside the input: with 10 bytes, a first byte of 4 pastes
    // bytes 1 to 4 and types from byte 5, while 200 pastes all nine and types nothing.
    const size_t split = data[0] < size ? data[0] : size - 1;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t textLength = split;
    SysTextEdit* te = SysTENew(&window->port, Rect{10, 10, 100, 90}, Rect{10, 10, 100, 90});
    if (!te) return 0;
    SysScrapPutText(text, textLength);
    SysTEFromScrap();
    SysTEPaste(te);
    Check(te);
    for (size_t i = 1 + split; i < size; ++i) {
        const uint8_t c = data[i];
        // Three byte values stand for commands, so they are not typed as keys.
        if (c == 0xFF) {
            SysTECut(te);
        } else if (c == 0xFE) {
            SysTESetSelect(te, 0, int32_t(te->text.size()) / 2);
        } else if (c == 0xFD) {
            SysTEPaste(te);
        } else {
            SysTEKey(te, c);
        }
        // Checked after each step, so that a broken rule stops at the edit that broke it.
        Check(te);
    }
    SysTEActivate(te);
    SysTEUpdate(te, te->viewRect);
    SysTEDispose(te);
    return 0;
}
