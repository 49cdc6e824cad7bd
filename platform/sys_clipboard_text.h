// Clipboard text between the desktop (UTF-8, lines ended by LF) and the
// library's text (Mac Roman, lines ended by CR).
#pragma once
#include <cstddef>
#include <string>

// Desktop text to Mac Roman: each LF becomes CR (a CR LF pair one CR); characters
// Mac Roman lacks, and bytes that are not UTF-8, become the substitute character.
// Needs the platform open (the Mac Roman tables).
std::string SysClipboardFromDesktop(const char* utf8, size_t length);
// Mac Roman text to the desktop's UTF-8: each CR becomes LF.
std::string SysClipboardToDesktop(const char* macRoman, size_t length);
