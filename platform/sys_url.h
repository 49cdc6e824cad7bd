// Opening URLs with the desktop's handler, behind a replaceable provider (as the
// file dialogs are), so tests record what would be opened.
#pragma once
#include <cstdint>

// Opens url (UTF-8): 0 when the handler was started; -7001 for a URL the
// opener refuses (empty, starting with "-", or holding control characters:
// they could be read as options or split into other arguments); -7003 when no
// display is present or the handler cannot be started.
using SysUrlProvider = int32_t (*)(const char* url);

// Runs the installed provider, after the refusals above.
int32_t SysUrlOpen(const char* url);
// Installs a provider; null puts the desktop's back.
void SysUrlSetProvider(SysUrlProvider provider);
// The desktop's provider: `xdg-open URL`, started without a shell, reaped in the background.
int32_t SysUrlDesktop(const char* url);
