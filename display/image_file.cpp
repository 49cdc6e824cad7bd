// Image files in memory: recognising a format from its first bytes, and handing the
// bytes to the format's decoder or an image to its encoder.
#include <cstring>
#include <initializer_list>

#include "platform/sys_pixmap.h"
#include "tessera/core.h"
#include "tessera/internal/display.h"

namespace {

// How many leading bytes each check is given: the four common formats share 16 bytes;
// PICT looks past its 512-byte header when the file is long enough.
constexpr uint32_t kCommonHead = 16;
constexpr uint32_t kPictHead = 612;
constexpr uint32_t kPatternHead = 78;
constexpr uint32_t kTgaHead = 18;

bool Accepts(int slot, const uint8_t* head, uint32_t length) {
    const DT_CheckFileTypeProc check = gDT_ImageCodecs[slot].check;
    if (!check) return false;
    // Each check gets its own copy, so none can disturb what the next one sees.
    uint8_t copy[kPictHead];
    std::memcpy(copy, head, length);
    return check(copy, length) != 0;
}

const DT_ImageCodec* CodecFor(uint32_t format) {
    if (format == 0) return nullptr;
    for (const DT_ImageCodec& codec : gDT_ImageCodecs) {
        if (codec.format == format || codec.alias == format) return &codec;
    }
    return nullptr;
}

void DisposeAndClear(DT_Image* image) {
    if (image && *image) {
        DT_ImageDispose(*image);
        *image = nullptr;
    }
}

}  // namespace

extern "C" {

void DT_AlphaInfoDefaults(DT_AlphaInfo* alpha) {
    *alpha = DT_AlphaInfo{};
    alpha->mode = kDTAlphaIgnore;
    alpha->level = 255;
}

void DT_FileInfoDefaults(DT_FileInfo* info) {
    *info = DT_FileInfo{};
    info->background = gDT_ColorWhite;
}

uint32_t DT_ImageFileFormat(Indirect data) {
    if (!data) return 0;
    const uint32_t size = IndirectGetSize(data);
    uint8_t head[kPictHead];
    const uint32_t held = size < kPictHead ? size : kPictHead;
    if (held) std::memcpy(head, *data, held);

    if (size >= kCommonHead) {
        for (int slot : {kDTCodecBMP, kDTCodecGIF, kDTCodecJPEG, kDTCodecPNG}) {
            if (Accepts(slot, head, kCommonHead)) return gDT_ImageCodecs[slot].format;
        }
        if (Accepts(kDTCodecPICT, head, size >= kPictHead ? kPictHead : kCommonHead)) {
            return kDTFilePICT;
        }
    }
    if (size >= kPatternHead && Accepts(kDTCodecPPAT, head, kPatternHead)) return kDTFilePPAT;
    if (size >= kTgaHead && Accepts(kDTCodecTGA, head, kTgaHead)) return kDTFileTGA;
    return 0;
}

TSError DT_ImageFileLoad(Indirect data, DT_Image* image, DT_Image* mask, DT_AlphaInfo* alpha,
                         DT_FileInfo* info) {
    *image = nullptr;
    if (mask) *mask = nullptr;
    if (alpha) DT_AlphaInfoDefaults(alpha);
    if (info) DT_FileInfoDefaults(info);

    const DT_ImageCodec* codec = CodecFor(DT_ImageFileFormat(data));
    if (!codec || !codec->decode) return kDTErrFormat;
    DT_Buffer cursor{data, IndirectGetSize(data), 0};
    const TSError err = codec->decode(&cursor, image, mask, alpha, info);
    if (err != kTSNoError) {
        DisposeAndClear(image);
        DisposeAndClear(mask);
        return err;
    }
    if (alpha && alpha->mode == kDTAlphaColorKey && *image) {
        // The key's colour must be its own, or drawing would drop other pixels too; the
        // record takes the table's new seed so the next lock sees no changed store.
        DT_ImageRecord* record = _DT_ImageGetImage(*image);
        CTabHandle table = record->pixMap ? record->pixMap->pmTable : nullptr;
        if (table && _DT_MacCTabPrepareKeyColor(table, alpha->level)) {
            record->colorSeed = table->seed;
        }
    }
    return kTSNoError;
}

TSError DT_ImageFileSave(DT_Image image, DT_Image mask, const DT_AlphaInfo* alpha,
                         const DT_FileInfo* info, Indirect* out) {
    *out = nullptr;
    if (!info) return kTSErrParam;
    TSError err = DT_ImageLock(image, mask, nullptr, nullptr);
    if (err != kTSNoError) return err;
    DT_Buffer* buffer = DT_BufferCreate();
    if (!buffer) {
        err = kTSErrMemory;
    } else {
        const DT_ImageCodec* codec = CodecFor(info->format);
        err = codec && codec->encode ? codec->encode(buffer, image, mask, alpha, info) : kDTErrFormat;
        if (err == kTSNoError) {
            *out = buffer->data;
            buffer->data = nullptr;
        }
        DT_BufferDispose(buffer);
    }
    DT_ImageUnlock(image, mask);
    return err;
}

}  // extern "C"
