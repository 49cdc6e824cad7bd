// The desktop's file dialogs, behind a replaceable provider.
//
// The file tool asks for one dialog at a time and gets back the absolute on-disk
// path of the chosen item. The default provider runs `zenity`, else `kdialog`,
// when a display is present; tests install their own.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/sys_file.h"

enum class SysDialogKind { kOpenFile, kOpenFolder, kSave };

struct SysDialogRequest {
    SysDialogKind kind = SysDialogKind::kOpenFile;
    const char* title = nullptr;        // UTF-8, or null for the dialog's own
    const char* defaultName = nullptr;  // save: the proposed on-disk name, or null
    // Open a file: name suffixes to show, without the "." and in lower case (a name
    // matches in any case); none shows every file.
    const char* const* suffixes = nullptr;
    size_t suffixCount = 0;
};

struct SysDialogReply {
    char path[kSysPathMax];  // absolute on-disk path of the chosen (or, saving, named) item
    bool replacing;          // save: the item exists and the user agreed to replace it
};

// Results: 0 with *reply filled; -128 when the user cancelled; -7003 when no dialog
// can be shown (no display, no dialog program); another old-system code (-36) when
// the dialog failed.
constexpr int32_t kSysDialogCancelled = -128;
constexpr int32_t kSysDialogUnavailable = -7003;

using SysDialogProvider = int32_t (*)(const SysDialogRequest& request, SysDialogReply* reply);

// Runs the installed provider; reply is cleared first.
int32_t SysDialogRun(const SysDialogRequest& request, SysDialogReply* reply);
// Installs a provider; null puts the desktop's back.
void SysDialogSetProvider(SysDialogProvider provider);
// The desktop's provider.
int32_t SysDialogDesktop(const SysDialogRequest& request, SysDialogReply* reply);
