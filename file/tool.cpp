// Opening and closing the file tool.
#include "file/chunk_layer.h"
#include "file/file_internal.h"

// Set only once every opening step has succeeded.
uint8_t gFT_Open = 0;
FT_File gFT_FileList = nullptr;
FT_HookTable gFT_FileHooks = {};
FT_HookTable gFT_ChunkHooks = {};
FT_HookTable gFT_BufferHooks = {};

namespace {

// Must run before any file is opened, because _FT_FileOpen copies gFT_FileHooks into the file
// object.
void FillHookTables() {
    gFT_FileHooks = {_FT_FileRead,   _FT_FileWrite,   _FT_FileGetEOF,
                     _FT_FileSetEOF, _FT_FileGetMark, _FT_FileSetMark};
    gFT_ChunkHooks = ftchunk::kChunkHooks;
    gFT_BufferHooks = ftchunk::kBufferHooks;
}

// Leaves whatever it has built in place when a step fails; FT_Open then undoes it through
// FT_Close.
TSError OpenSteps() {
    TSError e = SystemSetQuitProc(FT_Close);
    if (e != kTSNoError) return e;
    FillHookTables();
    // Installed only when no other function is there, and FT_Close removes it only if it is still
    // this one.
    if (!gIndirectBusy) gIndirectBusy = ftchunk::IsIndirectBusy;
    SysFileLayerOpen();
    gFT_Path = ftfile::PathNew();
    if (!gFT_Path) return kTSErrMemory;
    e = _FT_PathModify(gFT_Path, kFTPathApplication, nullptr);
    if (e != kTSNoError) return e;
    gFT_FileTypes = _FT_FileTypesCreate();
    if (!gFT_FileTypes) return kTSErrMemory;
    return kTSNoError;
}

}  // namespace

TSError FT_Open() {
    if (gFT_Open) return kTSNoError;
    TSError e = PlatformOpen();
    if (e != kTSNoError) return e;
    e = OpenSteps();
    if (e != kTSNoError) {
        FT_Close();
        return e;
    }
    gFT_Open = 1;
    return kTSNoError;
}

// Also the tool's quit procedure. Every object still open is closed whatever its count.
void FT_Close() {
    ftfile::PathDisposeAll();
    if (gFT_FileTypes) {
        IndirectDeallocate(gFT_FileTypes);
        gFT_FileTypes = nullptr;
    }
    while (gFT_FileList) {
        // With the count at 1 a single close is the last one. The loop ends only because closing
        // takes the object off the list.
        gFT_FileList->referenceCount = 1;
        FT_FileClose(gFT_FileList);
    }
    if (gIndirectBusy == ftchunk::IsIndirectBusy) gIndirectBusy = nullptr;
    SysFileLayerClose();
    gFT_Open = 0;
}

uint8_t FT_IsOpen() { return gFT_Open; }

void FT_Idle() {}
