// Pixel maps loaded from and saved to image files named by host file specifications.
#include "platform/sys_pixmap.h"
#include "tessera/core.h"
#include "tessera/file.h"
#include "tessera/internal/display.h"

namespace {

constexpr uint32_t kNoLimit = 0xFFFFFFFF;

// The whole file into a new buffer.
TSError ReadFile(const FSSpec* file, uint8_t useTempMem, Indirect* data) {
    *data = nullptr;
    // FT_FileLoad wants a folder and a leaf name apart, so the specification is split first. The
    // folder path belongs to this function and is disposed whether or not the load works. The
    // loaded buffer passes to the caller, which frees it with IndirectDeallocate.
    FT_Path folder = nullptr;
    char name[256];
    TSError err = FT_PathCreateFromMacFSSpec(file, &folder, name);
    if (err != kTSNoError) return err;
    err = FT_FileLoad(reinterpret_cast<FT_PathID>(folder), reinterpret_cast<FT_PathID>(name),
                      kNoLimit, useTempMem, data);
    FT_PathDispose(folder);
    return err;
}

// Written through the file tool's replace, which keeps the old file until the new bytes
// are safely in place and removes a file it created when the write fails.
TSError WriteFile(const FSSpec* file, uint32_t type, uint32_t creator, Indirect data) {
    // Same split of the specification as in ReadFile. The data stays the caller's: it is written
    // but not freed here.
    FT_Path folder = nullptr;
    char name[256];
    TSError err = FT_PathCreateFromMacFSSpec(file, &folder, name);
    if (err != kTSNoError) return err;
    err = FT_FileSave(reinterpret_cast<FT_PathID>(folder), reinterpret_cast<FT_PathID>(name), 1,
                      type, creator, data);
    FT_PathDispose(folder);
    return err;
}

uint32_t CreatorFor(uint32_t type) {
    // Several formats appear under two codes, the four-letter one and the kDTFile constant, so
    // either spelling of a type finds the same creator.
    static constexpr uint32_t kViewerTypes[] = {
        TS_FOURCC('B', 'M', 'P', ' '), kDTFileBMP, TS_FOURCC('G', 'I', 'F', ' '), kDTFileGIF,
        kDTFileJPEG, TS_FOURCC('J', 'F', 'I', 'F'), TS_FOURCC('P', 'N', 'G', ' '), kDTFilePNG,
        TS_FOURCC('T', 'G', 'A', ' '), kDTFileTGA};
    for (uint32_t t : kViewerTypes) {
        if (t == type) return TS_FOURCC('o', 'g', 'l', 'e');
    }
    if (type == kDTFilePICT) return TS_FOURCC('t', 't', 'x', 't');
    return TS_FOURCC('?', '?', '?', '?');
}

}  // namespace

extern "C" {

// The outputs are cleared before the file is read, so a file that cannot be read leaves null
// handles and zeroed records behind.
TSError DT_LoadMacPixMap(const FSSpec* file, PixMapHandle* pixMap, PixMapHandle* maskPixMap,
                         DT_AlphaInfo* alpha, DT_FileInfo* info, uint8_t useTempMem) {
    *pixMap = nullptr;
    if (maskPixMap) *maskPixMap = nullptr;
    if (alpha) *alpha = DT_AlphaInfo{};
    if (info) *info = DT_FileInfo{};
    Indirect data = nullptr;
    TSError err = ReadFile(file, useTempMem, &data);
    if (err != kTSNoError) return err;

    // gInTempMem is global, so the caller's choice holds only while the image is decoded. No
    // return may be added between here and the restore, or the setting would leak into later
    // allocations.
    const uint8_t savedTempMem = gInTempMem;
    gInTempMem = useTempMem;
    DT_Image image = nullptr, mask = nullptr;
    // A mask is requested only when the caller has somewhere to put it. That is why a non-null
    // mask below is enough to make writing through maskPixMap valid.
    err = DT_ImageFileLoad(data, &image, maskPixMap ? &mask : nullptr, alpha, info);
    if (err == kTSNoError) {
        *pixMap = _DT_StripMacPixMap(image);
        if (mask) *maskPixMap = _DT_StripMacPixMap(mask);
    }
    // The encoded bytes are freed on both outcomes, once the decoder has finished with them.
    IndirectDeallocate(data);
    gInTempMem = savedTempMem;
    return err;
}

TSError DT_LoadMacGWorld(const FSSpec* file, GWorldPtr* world, PixMapHandle* maskPixMap,
                         DT_AlphaInfo* alpha, DT_FileInfo* info, uint8_t useTempMem) {
    *world = nullptr;
    PixMapHandle pixMap = nullptr;
    const TSError err = DT_LoadMacPixMap(file, &pixMap, maskPixMap, alpha, info, useTempMem);
    if (err != kTSNoError) return err;
    GWorldPtr made = _DT_MacPixMapToMacGWorld(pixMap);
    // The pixel map and mask are already loaded here, so both are disposed and the mask output is
    // reset: a failed call hands over no handles.
    if (!made) {
        DT_DisposeMacPixMap(pixMap);
        if (maskPixMap) {
            DT_DisposeMacPixMap(*maskPixMap);
            *maskPixMap = nullptr;
        }
        return kTSErrMemory;
    }
    // The caller receives no separate handle to the pixel map, so the world is marked as its
    // owner.
    made->ownsPixMap = 1;
    *world = made;
    return kTSNoError;
}

TSError DT_SaveMacPixMap(PixMapHandle pixMap, PixMapHandle maskPixMap, const DT_AlphaInfo* alpha,
                         const DT_FileInfo* info, uint32_t creator, uint32_t fileType,
                         const FSSpec* file) {
    // Temporary image records over the caller's pixel maps; nothing to dispose.
    DT_StuffedImage imageBlock, maskBlock;
    DT_Image image = _DT_StuffMacPixMap(pixMap, &imageBlock);
    DT_Image mask = maskPixMap ? _DT_StuffMacPixMap(maskPixMap, &maskBlock) : nullptr;
    // A missing mask is fine, but a mask that was given and cannot be wrapped is an error, not a
    // save without it.
    if (!image || (maskPixMap && !mask)) return kTSErrParam;
    Indirect encoded = nullptr;
    // The encoder is not told fileType. That code only labels the written file and selects a
    // default creator, so it has to agree with the format described by info.
    TSError err = DT_ImageFileSave(image, mask, alpha, info, &encoded);
    if (err != kTSNoError) return err;
    // A nonzero creator wins. With creator 0, a 'GIF ' file gets 'ogle' and a PICT file gets
    // 'ttxt'.
    err = WriteFile(file, fileType, creator ? creator : CreatorFor(fileType), encoded);
    IndirectDeallocate(encoded);
    return err;
}

}  // extern "C"
