// The Scrap Manager's text flavour: the clipboard as Mac Roman text with CR line ends.
// While SDL shows windows it is the desktop's clipboard (UTF-8 with LF, converted by
// sys_clipboard_text); otherwise it is kept in the process. Game thread.
#pragma once
#include <string>

// The most text the clipboard hands out; longer desktop text is cut (a text field
// holds no more).
constexpr size_t kSysScrapMaxText = 32767;

// Replaces the clipboard's contents with the text.
bool SysScrapPutText(const char* macRoman, size_t length);
// The clipboard's text; false (out empty) when it holds none.
bool SysScrapGetText(std::string* out);
// Empties the clipboard.
void SysScrapClear();
