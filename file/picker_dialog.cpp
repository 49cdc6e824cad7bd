// The dialog pickers: the desktop's file dialogs through the host's dialog provider.
#include <cstring>
#include <string>
#include <vector>

#include "core/locked_scope.h"
#include "file/file_internal.h"
#include "file/picker_internal.h"
#include "platform/sys_dialog.h"

namespace {

// Mac Roman text as UTF-8, for the window title.
std::string TitleOf(const char* prompt) {
    std::string out;
    if (!prompt) return out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(prompt); *p; ++p) {
        // Bytes below 0x80 are the same in Unicode; the others go through the character table, and
        // those that map to 0 are left out of the title.
        uint32_t u = *p < 0x80 ? *p : Char8_2UnicodePoint(*p);
        if (u == 0) continue;
        if (u < 0x80) {
            out += char(u);
        } else if (u < 0x800) {
            // Two bytes carry 5 and 6 bits: U+00E9 becomes C3 A9.
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
        } else {
            // Three bytes carry 4, 6 and 6 bits: U+2022 becomes E2 80 A2.
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// The default name as an on-disk name; none when the name boundary refuses it.
std::string DiskNameOf(const char* name) {
    if (!name || !*name) return "";
    size_t length = std::strlen(name);
    // The length is checked first because disk has room for kSysNameMaxBytes and a terminator. An
    // empty result makes the save dialog propose no name.
    if (length > kSysNameMaxBytes) return "";
    char disk[kSysNameMaxBytes + 1];
    if (SysNameToDisk(reinterpret_cast<const uint8_t*>(name), length, disk) != 0) return "";
    return disk;
}

// The suffixes the type mapping gives a file type, in table order, each once.
std::vector<std::string> SuffixesOf(OSType type) {
    std::vector<std::string> suffixes;
    // Type 0 gives an empty list, which the open picker passes on as no suffix filter.
    if (type == 0) return suffixes;
    // The lock is held until the return, because rows points straight into the shared table.
    LockedScope lock;
    if (!gFT_FileTypes) return suffixes;
    const FT_FileMapping* rows = reinterpret_cast<const FT_FileMapping*>(*gFT_FileTypes);
    size_t count = IndirectGetSize(gFT_FileTypes) / sizeof(FT_FileMapping);
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].type != type || rows[i].suffix == 0) continue;
        std::string suffix;
        // A suffix is packed with its first character in the highest byte and padded with zeros:
        // 0x74787400 gives "txt". Four characters fill it with no zero at all.
        for (int shift = 24; shift >= 0; shift -= 8) {
            char c = char((rows[i].suffix >> shift) & 0xFF);
            if (c == 0) break;
            suffix += c;
        }
        bool seen = false;
        // Several rows may share a type and suffix; a linear search drops repeats and keeps the
        // table order.
        for (const std::string& s : suffixes) seen = seen || s == suffix;
        if (!seen) suffixes.push_back(suffix);
    }
    return suffixes;
}

// Cancelling and a missing dialog provider have their own codes; other results go through the
// general error mapping.
TSError DialogError(int32_t result) {
    if (result == kSysDialogCancelled) return kTSErrCancelled;
    if (result == kSysDialogUnavailable) return kTSErrUnsupported;
    return _FT_RemapError(result);
}

}  // namespace

TSError _FT_PathOpenPicker(FT_Path path, const char* prompt, uint8_t folder, OSType type,
                           char* name) {
    name[0] = 0;
    std::string title = TitleOf(prompt);
    std::vector<std::string> suffixes = folder ? std::vector<std::string>() : SuffixesOf(type);
    std::vector<const char*> list;
    // list only borrows the text of suffixes, so suffixes must stay alive and unchanged until
    // SysDialogRun returns. The title is borrowed in the same way.
    for (const std::string& s : suffixes) list.push_back(s.c_str());
    SysDialogRequest request;
    request.kind = folder ? SysDialogKind::kOpenFolder : SysDialogKind::kOpenFile;
    request.title = title.empty() ? nullptr : title.c_str();
    request.suffixes = list.empty() ? nullptr : list.data();
    request.suffixCount = list.size();
    SysDialogReply reply;
    int32_t result = SysDialogRun(request, &reply);
    // Up to here path has not been touched, so a cancelled or failed dialog leaves it as it was
    // and name empty.
    if (result != 0) return DialogError(result);
    // A reply of success without a path counts as a cancel.
    if (!reply.path[0]) return kTSErrCancelled;
    TSError e = ftfile::PickerPlaceItem(path, reply.path, name);
    if (e != kTSNoError) name[0] = 0;
    return e;
}

TSError _FT_PathSavePicker(FT_Path path, const char* prompt, const char* defaultName,
                           uint8_t* replacing, char* name) {
    name[0] = 0;
    *replacing = 0;
    std::string title = TitleOf(prompt);
    std::string proposed = DiskNameOf(defaultName);
    SysDialogRequest request;
    request.kind = SysDialogKind::kSave;
    request.title = title.empty() ? nullptr : title.c_str();
    // proposed has to outlive the dialog call, since the request holds a pointer into it.
    request.defaultName = proposed.empty() ? nullptr : proposed.c_str();
    SysDialogReply reply;
    int32_t result = SysDialogRun(request, &reply);
    if (result != 0) return DialogError(result);
    if (!reply.path[0]) return kTSErrCancelled;
    TSError e = ftfile::PickerPlaceItem(path, reply.path, name);
    // *replacing is still 0 here, so a failed placement never reports a replacement.
    if (e != kTSNoError) {
        name[0] = 0;
        return e;
    }
    *replacing = reply.replacing ? 1 : 0;
    return kTSNoError;
}
