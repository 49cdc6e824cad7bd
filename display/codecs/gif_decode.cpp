// The GIF reader: the first image of a file, through a table-driven LZW decompressor that
// unwinds each code's string backwards onto a stack.
#include <cstring>

#include "gif_format.h"
#include "tessera/core.h"

namespace {

// Signals that a zero-length sub-block ended the image data before its end code.
constexpr TSError kDataEnded = 1;

struct GIFDecoderState {
    int16_t codeSize;   // s
    int16_t topSlot;    // T = 2^s
    int16_t clearCode;  // CLR
    int16_t endCode;    // EOI
    int16_t firstFree;  // F
    int16_t nextFree;   // N
    uint16_t bitsLeft;
    uint8_t bytesLeft;
    uint8_t currentByte;
    uint8_t ended;
    const uint8_t* next;
    uint8_t block[255];
    uint16_t prefix[kGIFMaxCodes];
    uint8_t suffix[kGIFMaxCodes];
    uint8_t stack[kGIFMaxCodes];
    uint8_t row[1];  // width bytes
};

// The next byte of the image data, refilling the sub-block when it is used up.
TSError NextDataByte(DT_Buffer* cursor, GIFDecoderState* st, uint8_t* byte) {
    if (st->bytesLeft == 0) {
        uint8_t count;
        if (const TSError err = DT_BufferRead(cursor, &count, 1)) return err;
        if (count == 0) {
            st->ended = 1;
            return kDataEnded;
        }
        if (const TSError err = DT_BufferRead(cursor, st->block, count)) return err;
        st->bytesLeft = count;
        st->next = st->block;
    }
    *byte = *st->next++;
    st->bytesLeft--;
    return kTSNoError;
}

}  // namespace

// The next code of the current size, least significant bit first, running across bytes
// and sub-blocks.
static TSError _ReadNextCode(DT_Buffer* cursor, GIFDecoderState* st, int32_t* code) {
    if (st->bitsLeft == 0) {
        if (const TSError err = NextDataByte(cursor, st, &st->currentByte)) return err;
        st->bitsLeft = 8;
    }
    uint32_t value = uint32_t(st->currentByte) >> (8 - st->bitsLeft);
    uint32_t have = st->bitsLeft;
    while (have < uint32_t(st->codeSize)) {
        if (const TSError err = NextDataByte(cursor, st, &st->currentByte)) return err;
        value |= uint32_t(st->currentByte) << have;
        have += 8;
    }
    st->bitsLeft = uint16_t(have - uint32_t(st->codeSize));
    *code = int32_t(value & gBitMasks[st->codeSize]);
    return kTSNoError;
}

// Stores the row buffer as the next image row in file order.
static TSError _WriteImageLine(GIFImageCursor* ic, DT_Image image, const uint8_t* row) {
    if (ic->rowsWritten >= ic->height) return kDTErrData;
    if (ic->rowsWritten > 0) _GIFNextRow(ic);
    if (ic->row >= ic->height) return kDTErrData;
    DT_ImageSetRawPixels(image, nullptr, ic->row, row);
    ic->rowsWritten++;
    return kTSNoError;
}

namespace {

// Places decoded pixels into the row buffer and hands each full row on.
struct RowFiller {
    GIFImageCursor* ic;
    DT_Image image;
    uint8_t* row;
    uint32_t width;
    uint32_t left;  // R: places left in the row buffer

    TSError Put(uint8_t pixel) {
        row[width - left] = pixel;
        if (--left == 0) {
            left = width;
            return _WriteImageLine(ic, image, row);
        }
        return kTSNoError;
    }
};

void ResetTable(GIFDecoderState* st, int32_t minSize) {
    st->codeSize = int16_t(minSize + 1);
    st->topSlot = int16_t(1 << st->codeSize);
    st->nextFree = st->firstFree;
}

// Runs the decompressor until the end code; returns 0, -7301 for codes that were never
// defined, -7302 for data that ends early or holds more pixels than the image.
TSError DecodePixels(DT_Buffer* cursor, GIFDecoderState* st, int32_t minSize, RowFiller* out) {
    int32_t prev = 0;
    uint8_t first = 0;
    uint32_t badCodes = 0;
    bool afterClear = true;  // a stream need not open with a clear code
    TSError err = kTSNoError;
    for (;;) {
        int32_t code;
        if ((err = _ReadNextCode(cursor, st, &code))) break;
        if (code == st->endCode) break;
        if (code == st->clearCode) {
            ResetTable(st, minSize);
            afterClear = true;
            continue;
        }
        if (afterClear) {
            afterClear = false;
            if (code >= st->nextFree) code = 0;
            prev = code;
            first = uint8_t(code);
            if ((err = out->Put(uint8_t(code)))) return err;
            continue;
        }
        // A code beyond the next free one is never defined: count it and read it as the
        // next free one, so no entry gets a prefix that is not yet a code.
        if (code > st->nextFree) {
            badCodes++;
            code = st->nextFree;
        }
        int32_t x = code;
        int32_t depth = 0;
        if (x >= st->nextFree) {
            st->stack[depth++] = first;
            x = prev;
        }
        while (x >= st->firstFree) {
            if (depth >= kGIFMaxCodes - 1) return kDTErrFormat;
            st->stack[depth++] = st->suffix[x];
            x = st->prefix[x];
        }
        st->stack[depth++] = uint8_t(x);
        if (st->nextFree < st->topSlot) {
            st->suffix[st->nextFree] = uint8_t(x);
            st->prefix[st->nextFree] = uint16_t(prev);
            st->nextFree++;
            prev = code;
            first = uint8_t(x);
        }
        if (st->nextFree >= st->topSlot && st->codeSize < 12) {
            st->topSlot = int16_t(st->topSlot * 2);
            st->codeSize++;
        }
        while (depth > 0) {
            if ((err = out->Put(st->stack[--depth]))) return err;
        }
    }
    if (err == kDataEnded) {
        // A zero-length sub-block ended the data: whole only when every row is stored.
        err = kTSNoError;
        if (out->left != out->width) err = _WriteImageLine(out->ic, out->image, out->row);
        if (err) return err;
        if (out->ic->rowsWritten < out->ic->height) return kDTErrData;
        return badCodes ? TSError(kDTErrFormat) : TSError(kTSNoError);
    }
    if (err) return err;
    if (out->left != out->width) {
        if ((err = _WriteImageLine(out->ic, out->image, out->row))) return err;
    }
    return badCodes ? TSError(kDTErrFormat) : TSError(kTSNoError);
}

uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Skips extension sub-blocks up to the zero-length one.
TSError SkipSubBlocks(DT_Buffer* cursor) {
    uint8_t block[255];
    for (;;) {
        uint8_t count;
        if (const TSError err = DT_BufferRead(cursor, &count, 1)) return err;
        if (count == 0) return kTSNoError;
        if (const TSError err = DT_BufferRead(cursor, block, count)) return err;
    }
}

// Reads 2^(sizeCode + 1) colour table entries into the palette.
TSError ReadColorTable(DT_Buffer* cursor, uint8_t sizeCode, DT_Palette* palette) {
    uint8_t table[3 * 256];
    const uint32_t count = 1u << ((sizeCode & 7) + 1);
    if (const TSError err = DT_BufferRead(cursor, table, 3 * count)) return err;
    palette->count = count;
    for (uint32_t i = 0; i < count; i++) {
        palette->colors[i] = DT_Color{255, table[3 * i], table[3 * i + 1], table[3 * i + 2]};
    }
    return kTSNoError;
}

// Reads blocks up to the first image descriptor, noting the transparent colour of graphic
// control extensions.
TSError ReadToImage(DT_Buffer* cursor, GIFImageCursor* ic) {
    for (;;) {
        uint8_t byte;
        if (const TSError err = DT_BufferRead(cursor, &byte, 1)) return err;
        if (byte == 0x2C) return kTSNoError;
        if (byte != 0x21) continue;
        uint8_t label;
        if (const TSError err = DT_BufferRead(cursor, &label, 1)) return err;
        if (label != 0xF9) {
            if (const TSError err = SkipSubBlocks(cursor)) return err;
            continue;
        }
        uint8_t size;
        uint8_t block[256];  // the block and its terminator
        if (const TSError err = DT_BufferRead(cursor, &size, 1)) return err;
        if (const TSError err = DT_BufferRead(cursor, block, uint32_t(size) + 1)) return err;
        if (size > 3 && (block[0] & 1)) {
            ic->transparentIndex = block[3];
            ic->transparent = 1;
        }
    }
}

// Creates, fills and unlocks the image; *image stays null on failure.
TSError DecodeImage(DT_Buffer* cursor, GIFImageCursor* ic, const DT_Rect& bounds,
                    const DT_Palette& palette, DT_Image* image, DT_AlphaInfo* alpha,
                    DT_FileInfo* info, bool transparent) {
    DT_Image made = DT_ImageCreate(&bounds, kDTFormat8, &palette);
    if (!made) return kTSErrMemory;
    TSError err = DT_ImageLock(made, nullptr, nullptr, nullptr);
    if (err) {
        DT_ImageDispose(made);
        return err;
    }
    if (info) {
        info->format = kDTFileGIF;
        info->interlaced = ic->interlaced;
        info->gamma = 0;
    }
    if (alpha && transparent) {
        alpha->mode = kDTAlphaColorKey;
        alpha->level = ic->transparentIndex;
    }
    uint8_t minSize = 0;
    err = DT_BufferRead(cursor, &minSize, 1);
    if (!err && (minSize < 2 || minSize > 9)) err = kDTErrFormat;
    GIFDecoderState* st = nullptr;
    if (!err) {
        st = static_cast<GIFDecoderState*>(
            MemoryAllocateClear(sizeof(GIFDecoderState) + ic->width));
        if (!st) err = kTSErrMemory;
    }
    if (!err) {
        st->clearCode = int16_t(1 << minSize);
        st->endCode = int16_t(st->clearCode + 1);
        st->firstFree = int16_t(st->clearCode + 2);
        ResetTable(st, minSize);
        RowFiller filler{ic, made, st->row, ic->width, ic->width};
        err = DecodePixels(cursor, st, minSize, &filler);
    }
    if (st) MemoryDeallocate(st);
    DT_ImageUnlock(made, nullptr);
    if (err) {
        DT_ImageDispose(made);
        return err;
    }
    *image = made;
    return kTSNoError;
}

}  // namespace

extern "C" TSError GIF_Decode(DT_Buffer* cursor, DT_Image* image, DT_Image* mask,
                              DT_AlphaInfo* alpha, DT_FileInfo* info) {
    *image = nullptr;
    if (mask) *mask = nullptr;
    if (alpha) DT_AlphaInfoDefaults(alpha);
    if (info) DT_FileInfoDefaults(info);

    uint8_t header[13];
    if (const TSError err = DT_BufferRead(cursor, header, 6)) return err;
    const bool is89 = std::memcmp(header, gGIF89Signature, 6) == 0;
    if (!is89 && std::memcmp(header, gGIF87Signature, 6) != 0) return kDTErrFormat;
    if (const TSError err = DT_BufferRead(cursor, header + 6, 7)) return err;
    const uint8_t screenFlags = header[10];
    const uint8_t background = header[11];

    static_assert(sizeof(DT_Palette) < 2048, "palettes live on the stack");
    DT_Palette global{}, local{};
    const bool hasGlobal = (screenFlags & 0x80) != 0;
    if (hasGlobal) {
        if (const TSError err = ReadColorTable(cursor, screenFlags, &global)) return err;
    }

    GIFImageCursor ic{};
    if (const TSError err = ReadToImage(cursor, &ic)) return err;
    uint8_t desc[9];
    if (const TSError err = DT_BufferRead(cursor, desc, 9)) return err;
    const uint16_t left = Read16(desc), top = Read16(desc + 2);
    ic.width = Read16(desc + 4);
    ic.height = Read16(desc + 6);
    const uint8_t flags = desc[8];
    ic.interlaced = (flags & 0x40) ? 1 : 0;
    const bool hasLocal = (flags & 0x80) != 0;
    if (hasLocal) {
        if (const TSError err = ReadColorTable(cursor, flags, &local)) return err;
    }
    if (!hasLocal && !hasGlobal) return kDTErrFormat;
    DT_Palette& palette = hasLocal ? local : global;

    const bool transparent = is89 && (hasGlobal || ic.transparent);
    if (transparent) {
        if (!ic.transparent) ic.transparentIndex = background;
        palette.colors[ic.transparentIndex].alpha = 0;
    }

    // Images must have pixels and lie inside the coordinates images can take.
    if (ic.width == 0 || ic.height == 0) return kDTErrFormat;
    if (uint32_t(left) + ic.width > 32767 || uint32_t(top) + ic.height > 32767) return kDTErrFormat;
    if (uint64_t(ic.width) * ic.height > kDTImageMaxPixels) return kDTErrFormat;
    DT_Rect bounds;
    DT_SetRect(&bounds, left, top, left + ic.width, top + ic.height);
    return DecodeImage(cursor, &ic, bounds, palette, image, alpha, info, transparent);
}
