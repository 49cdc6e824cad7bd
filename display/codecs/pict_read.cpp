// The picture reader: the header and version, the opcode loop that skips state and
// refuses drawing, and the one image that the bitmap operations build.
#include <cstring>

#include "display/codecs/pict_format.h"

using namespace tessera::codecs;
using namespace tessera::pict;

namespace {

constexpr uint32_t kFileHeaderSize = 512;

// The test at one offset: a frame whose corners are in order (as unsigned numbers), zero
// bytes, then the version opcode and version 1, or 2 and 0xFF.
bool _PICT_CheckFileType(const uint8_t* head, uint32_t length) {
    if (length < 10) return false;
    const uint16_t top = ReadBE16(head + 2), left = ReadBE16(head + 4);
    const uint16_t bottom = ReadBE16(head + 6), right = ReadBE16(head + 8);
    if (top >= bottom || left >= right) return false;
    uint32_t i = 10;
    while (i < length && head[i] == 0) i++;
    if (i + 1 >= length || head[i] != 0x11) return false;
    if (head[i + 1] == 0x01) return true;
    return head[i + 1] == 0x02 && i + 2 < length && head[i + 2] == 0xFF;
}

// Reads the version opcode after the frame: 1 or 2 in *version, else -7301.
TSError ReadVersion(DT_Buffer* cursor, uint32_t* version) {
    uint8_t byte = 0;
    do {
        if (DT_BufferRead(cursor, &byte, 1)) return kDTErrFormat;
    } while (byte == 0);
    uint8_t number = 0;
    if (byte != 0x11 || DT_BufferRead(cursor, &number, 1)) return kDTErrFormat;
    if (number == 1) {
        *version = 1;
        return kTSNoError;
    }
    uint8_t tail = 0;
    if (number != 2 || DT_BufferRead(cursor, &tail, 1) || tail != 0xFF) return kDTErrFormat;
    *version = 2;
    return kTSNoError;
}

// One byte in version 1; in version 2 a word at an even position of the buffer.
TSError _PICT_ReadOpCode(DT_Buffer* cursor, uint32_t version, uint16_t* opcode) {
    if (version == 1) {
        uint8_t byte;
        if (TSError err = DT_BufferRead(cursor, &byte, 1)) return err;
        *opcode = byte;
        return kTSNoError;
    }
    if (cursor->position & 1) {
        if (TSError err = SkipBytes(cursor, 1)) return err;
    }
    return ReadU16(cursor, opcode);
}

// Passes over `before` bytes, then a count of countBytes bytes, then that many bytes.
TSError SkipCounted(DT_Buffer* cursor, uint32_t before, uint32_t countBytes) {
    if (TSError err = SkipBytes(cursor, before)) return err;
    uint8_t raw[4];
    if (TSError err = DT_BufferRead(cursor, raw, countBytes)) return err;
    const uint32_t count = countBytes == 1 ? raw[0] : countBytes == 2 ? ReadBE16(raw) : ReadBE32(raw);
    return SkipBytes(cursor, count);
}

// Passes over an opcode's data by its length code.
TSError SkipData(DT_Buffer* cursor, int32_t length) {
    if (length >= 0) return SkipBytes(cursor, uint32_t(length));
    switch (length) {
    case kLenWord: return SkipCounted(cursor, 0, 2);
    case kLenLong: {
        uint32_t count;
        if (TSError err = ReadU32(cursor, &count)) return err;
        if (count >= 0x80000000u) return kDTErrFormat;
        return SkipBytes(cursor, count);
    }
    case kLenRegionWord: {
        uint16_t size;
        if (TSError err = ReadU16(cursor, &size)) return err;
        if (size < 2) return kDTErrData;
        return SkipBytes(cursor, size - 2u);
    }
    case kLenRegionLong: {
        uint32_t size;
        if (TSError err = ReadU32(cursor, &size)) return err;
        if (size < 4) return kDTErrData;
        return SkipBytes(cursor, size - 4u);
    }
    case kLenByteCount1: return SkipCounted(cursor, 1, 1);
    case kLenByteCount2: return SkipCounted(cursor, 2, 1);
    case kLenByteCount4: return SkipCounted(cursor, 4, 1);
    case kLenSkip2Word: return SkipCounted(cursor, 2, 2);
    default: return kDTErrFormat;  // a handler's row without its handler
    }
}

// Reads opcodes up to the end opcode.
TSError ReadOpcodes(DT_Buffer* cursor, uint32_t version, DeferredImage* state) {
    for (;;) {
        uint16_t opcode;
        if (TSError err = _PICT_ReadOpCode(cursor, version, &opcode)) return err;
        OpData row;
        const OpKind kind = LookUpOpcode(opcode, &row);
        if (kind == OpKind::kEnd) return kTSNoError;
        if (kind == OpKind::kRefused || row.unsupported) return kTSErrUnsupported;
        const TSError err = row.handler ? row.handler(cursor, state, &row, opcode)
                                        : SkipData(cursor, row.length);
        if (err) return err;
    }
}

bool SameRect(const DT_Rect& a, const DT_Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The image handed out: a white one of the frame when no bitmap made one, resized to the
// frame when the bitmaps covered another rectangle.
TSError FinishImage(DeferredImage* state) {
    if (!state->image) {
        if (TSError err = _DeferredImageCreate(state, kDTFormat32, nullptr, true)) return err;
    }
    DT_ImageUnlock(state->image, nullptr);
    state->locked = false;
    if (SameRect(state->imageRect, state->frame)) return kTSNoError;
    return DT_ImageResize(state->image, nullptr, &state->frame);
}

}  // namespace

namespace tessera::pict {

TSError _DeferredImageCreate(DeferredImage* state, int32_t format, const DT_Palette* palette,
                             bool fillWhite) {
    state->image = DT_ImageCreate(&state->imageRect, format, palette);
    if (!state->image) return kTSErrMemory;
    if (state->info) {
        state->info->format = kDTFilePICT;
        state->info->gamma = kQuickDrawGamma;
    }
    if (TSError err = DT_ImageLock(state->image, nullptr, &state->imageInfo, nullptr)) return err;
    state->locked = true;
    if (fillWhite) {
        const DT_ImageInfo& ii = state->imageInfo;
        const size_t bytes = size_t(ii.bounds.right - ii.bounds.left) * size_t(ii.bytesPerPixel);
        uint8_t* row = static_cast<uint8_t*>(ii.baseAddress);
        for (int32_t y = ii.bounds.top; y < ii.bounds.bottom; y++, row += ii.rowBytes)
            std::memset(row, 0xFF, bytes);
    }
    return kTSNoError;
}

// Dropping an image clears the caller's records to zero, as a new band starts over.
void _DeferredImageDispose(DeferredImage* state) {
    state->imageRect = state->frame;
    if (state->image) {
        if (state->locked) DT_ImageUnlock(state->image, nullptr);
        DT_ImageDispose(state->image);
    }
    DT_ImageDispose(state->mask);
    state->image = state->mask = nullptr;
    if (state->alpha) std::memset(state->alpha, 0, sizeof *state->alpha);
    if (state->info) std::memset(state->info, 0, sizeof *state->info);
    state->imageInfo = DT_ImageInfo{};
    state->locked = false;
}

// Colour patterns inside a picture: a dithered colour is passed over; a full pixel
// pattern is not read.
TSError _PICT_SkipPixPat(DT_Buffer* cursor, DeferredImage*, const OpData*, uint16_t) {
    uint16_t patType;
    if (TSError err = ReadU16(cursor, &patType)) return err;
    if (patType == 1) return kTSErrUnsupported;
    if (patType != 2) return kDTErrFormat;
    return SkipBytes(cursor, 14);
}

}  // namespace tessera::pict

extern "C" {

uint8_t PICT_CheckFileType(const uint8_t* head, uint32_t length) {
    if (_PICT_CheckFileType(head, length)) return 1;
    return length > kFileHeaderSize &&
           _PICT_CheckFileType(head + kFileHeaderSize, length - kFileHeaderSize);
}

TSError PICT_Decode(DT_Buffer* cursor, DT_Image* image, DT_Image* mask, DT_AlphaInfo* alpha,
                    DT_FileInfo* info) {
    *image = nullptr;
    if (mask) *mask = nullptr;
    if (alpha) DT_AlphaInfoDefaults(alpha);
    if (info) DT_FileInfoDefaults(info);

    const uint8_t* head = reinterpret_cast<const uint8_t*>(*cursor->data) + cursor->position;
    if (!_PICT_CheckFileType(head, cursor->size - cursor->position)) {
        if (TSError err = SkipBytes(cursor, kFileHeaderSize)) return err;
    }
    DeferredImage state{};
    uint16_t picSize;
    uint32_t version = 0;
    TSError err = ReadU16(cursor, &picSize);
    if (!err) err = _PICT_ReadRect(cursor, &state.frame);
    if (!err && !FitsImageLimits(int64_t(state.frame.right) - state.frame.left,
                                 int64_t(state.frame.bottom) - state.frame.top))
        err = kDTErrFormat;
    if (!err) err = ReadVersion(cursor, &version);
    if (err) return err;

    state.imageRect = state.frame;
    state.alpha = alpha;
    state.info = info;
    err = ReadOpcodes(cursor, version, &state);
    if (!err) err = FinishImage(&state);
    if (err) {
        _DeferredImageDispose(&state);
        if (alpha) DT_AlphaInfoDefaults(alpha);
        if (info) DT_FileInfoDefaults(info);
        return err;
    }
    *image = state.image;
    return kTSNoError;
}

}  // extern "C"
