// The four pickers' front ends: each runs its picker on a copy of the current path and
// hands the copy back registered, or disposes it.
#include "file/file_internal.h"
#include "file/picker_internal.h"

namespace {

using OpenPicker = TSError (*)(FT_Path, const char*, uint8_t, OSType, char*);
using SavePicker = TSError (*)(FT_Path, const char*, const char*, uint8_t*, char*);

// The copy becomes the caller's path, registered; on failure it is disposed.
TSError Hand(FT_Path copy, TSError result, FT_Path* out) {
    // Registration is tried only after the picker succeeded, and its own failure disposes the copy
    // just the same.
    if (result == kTSNoError) result = _FT_PathInsert(copy);
    if (result != kTSNoError) {
        _FT_PathDispose(copy);
        return result;
    }
    *out = copy;
    return kTSNoError;
}

TSError WorkingCopy(FT_Path* copy) {
    if (!gFT_Path) return kTSErrState;
    // The pickers move the path they are given, so they get a copy and the current path stays
    // where it was.
    return _FT_PathModify(gFT_Path, kFTPathCurrent, copy);
}

TSError RunOpen(OpenPicker picker, const char* prompt, uint8_t folder, OSType type,
                FT_Path* out, char* name) {
    char own[256];
    // The pickers write to name unconditionally, so a caller that wants no name gets a local
    // buffer of the 256 bytes they may fill.
    if (!name) name = own;
    name[0] = 0;
    if (!out) return kTSErrParam;
    *out = nullptr;
    FT_Path copy = nullptr;
    TSError e = WorkingCopy(&copy);
    if (e != kTSNoError) return e;
    // The picker runs while the arguments are evaluated, so Hand receives its finished result.
    // Hand then owns the copy on both outcomes.
    e = Hand(copy, picker(copy, prompt, folder, type, name), out);
    // The picker may have written a name before the registration failed.
    if (e != kTSNoError) name[0] = 0;
    return e;
}

TSError RunSave(SavePicker picker, const char* prompt, const char* defaultName,
                uint8_t* replacing, FT_Path* out, char* name) {
    uint8_t ownFlag;
    if (!replacing) replacing = &ownFlag;
    *replacing = 0;
    // Whichever outputs were given are cleared before the parameter check, so even a refused call
    // leaves no stale values in them.
    if (out) *out = nullptr;
    if (name) name[0] = 0;
    // Unlike RunOpen, a save has no substitute for a missing name: the caller must take it.
    if (!out || !name) return kTSErrParam;
    FT_Path copy = nullptr;
    TSError e = WorkingCopy(&copy);
    if (e != kTSNoError) return e;
    e = Hand(copy, picker(copy, prompt, defaultName, replacing, name), out);
    // A picker that succeeded may have set both outputs, so a failed registration has to take them
    // back.
    if (e != kTSNoError) {
        name[0] = 0;
        *replacing = 0;
    }
    return e;
}

}  // namespace

TSError FT_FileOpenPicker(const char* prompt, uint8_t folder, OSType type, FT_Path* out,
                          char* name) {
    return RunOpen(_FT_PathOpenPicker, prompt, folder, type, out, name);
}

TSError FT_FileOpenConsole(const char* prompt, uint8_t folder, OSType type, FT_Path* out,
                           char* name) {
    return RunOpen(_FT_PathOpenConsole, prompt, folder, type, out, name);
}

TSError FT_FileSavePicker(const char* prompt, const char* defaultName, uint8_t* replacing,
                          FT_Path* out, char* name) {
    return RunSave(_FT_PathSavePicker, prompt, defaultName, replacing, out, name);
}

TSError FT_FileSaveConsole(const char* prompt, const char* defaultName, uint8_t* replacing,
                           FT_Path* out, char* name) {
    return RunSave(_FT_PathSaveConsole, prompt, defaultName, replacing, out, name);
}
