// Text other programs put on the clipboard, and cursor resources: any bytes
// convert without reading past them, and Mac Roman text survives the trip to
// the desktop and back.
#include <cstdlib>
#include <string>

#include "platform/sys_clipboard_text.h"
#include "platform/sys_cursor.h"
#include "tessera/core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool open = PlatformOpen() == kTSNoError;
    if (!open) abort();
    const char* text = reinterpret_cast<const char*>(data);
    const std::string mac = SysClipboardFromDesktop(text, size);
    if (mac.size() > size) abort();
    const std::string desktop = SysClipboardToDesktop(mac.data(), mac.size());
    if (SysClipboardFromDesktop(desktop.data(), desktop.size()) != mac) abort();
    const std::string back = SysClipboardToDesktop(text, size);
    if (SysClipboardFromDesktop(back.data(), back.size()).size() != size) abort();

    SysCursorImage image;
    if (SysCursorDecode(data, size, &image) && (image.hotV > 15 || image.hotH > 15)) abort();
    return 0;
}
