// The GIF reader: the first image of a file, through a table-driven LZW decompressor that
// unwinds each code's string backwards onto a stack.
#include <cstring>

#include "gif_format.h"
#include "tessera/core.h"

namespace {

// Signals that a zero-length sub-block ended the image data before its end code.
constexpr TSError kDataEnded = 1;

// The image data's sub-blocks gathered into one run of bytes, followed by zero bytes so
// that a code can always be read with one eight-byte load.
struct CodeStream {
    uint8_t* bytes = nullptr;
    uint64_t bitCount = 0;
    uint64_t bitPosition = 0;
    bool terminated = false;  // a zero-length sub-block ended the data

    ~CodeStream() { MemoryDeallocate(bytes); }

    // The next code of size bits, least significant bit first: kDataEnded when a
    // zero-length sub-block came first, -7302 when the file ended first.
    TSError Next(int32_t size, int32_t* code) {
        if (bitPosition + uint64_t(size) > bitCount) return terminated ? kDataEnded : kDTErrData;
        uint64_t word;
        std::memcpy(&word, bytes + (bitPosition >> 3), sizeof word);
        *code = int32_t((word >> (bitPosition & 7)) & gBitMasks[size]);
        bitPosition += uint64_t(size);
        return kTSNoError;
    }
};

constexpr uint32_t kStreamPadding = 8;

// Copies the sub-blocks up to the zero-length one, or up to where the file ends.
TSError GatherSubBlocks(DT_Buffer* cursor, CodeStream* stream) {
    const uint32_t available = cursor->size - cursor->position;
    stream->bytes = static_cast<uint8_t*>(MemoryAllocateClear(available + kStreamPadding));
    if (!stream->bytes) return kTSErrMemory;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(*cursor->data);
    uint64_t held = 0;
    while (cursor->position < cursor->size) {
        const uint32_t count = data[cursor->position];
        if (count == 0) {
            cursor->position++;
            stream->terminated = true;
            break;
        }
        if (uint64_t(cursor->position) + 1 + count > cursor->size) break;
        std::memcpy(stream->bytes + held, data + cursor->position + 1, count);
        held += count;
        cursor->position += 1 + count;
    }
    stream->bitCount = held * 8;
    return kTSNoError;
}

struct GIFDecoderState {
    int16_t codeSize;   // s
    int16_t topSlot;    // T = 2^s
    int16_t clearCode;  // CLR
    int16_t endCode;    // EOI
    int16_t firstFree;  // F
    int16_t nextFree;   // N
    // Every code's string is somewhere in the output already: where it starts, and how
    // many pixels it holds.
    uint32_t offset[kGIFMaxCodes];
    uint16_t length[kGIFMaxCodes];
};

// Room past the pixels for the 16-byte copies that run over a string's end.
constexpr uint32_t kCopySlack = 16;

// Copies an earlier string of the output to its end in 16-byte pieces. The string ends
// before dst, so every byte it needs is final; what lands past its end is overwritten
// by the strings that follow.
inline void CopyString(uint8_t* dst, const uint8_t* src, uint32_t len) {
    for (uint32_t done = 0; done < len; done += 16) {
        uint8_t piece[16];
        std::memcpy(piece, src + done, 16);
        std::memcpy(dst + done, piece, 16);
    }
}

void ResetTable(GIFDecoderState* st, int32_t minSize) {
    st->codeSize = int16_t(minSize + 1);
    st->topSlot = int16_t(1 << st->codeSize);
    st->nextFree = st->firstFree;
}

// The output starts with one byte of every value, where the strings of the single-pixel
// codes lie, so that every code is copied alike.
constexpr uint32_t kRootBytes = 256;

// The pixels in file order, decoded into one buffer of capacity pixels after the roots.
struct PixelRun {
    uint8_t* pixels;
    uint32_t capacity;
    uint32_t count = 0;
};

// Runs the decompressor until the end code; returns 0, -7301 for codes that were never
// defined, -7302 for data that ends early or holds more pixels than the image, and
// kDataEnded when a zero-length sub-block came before the end code.
TSError DecodePixels(CodeStream* stream, GIFDecoderState* st, int32_t minSize, PixelRun* out,
                     uint32_t* badCodes) {
    uint8_t* const pixels = out->pixels;
    const uint32_t end = kRootBytes + out->capacity;
    uint32_t pos = kRootBytes;
    uint32_t prevPos = 0, prevLen = 0;  // where the previous code's string lies
    bool afterClear = true;  // a stream need not open with a clear code
    TSError err = kTSNoError;
    for (;;) {
        int32_t code;
        if ((err = stream->Next(st->codeSize, &code))) break;
        if (code == st->endCode) break;
        if (code == st->clearCode) {
            ResetTable(st, minSize);
            afterClear = true;
            continue;
        }
        if (afterClear) {
            afterClear = false;
            if (code >= st->nextFree) code = 0;
            if (pos >= end) return kDTErrData;
            pixels[pos] = uint8_t(code);
            prevPos = pos++, prevLen = 1;
            continue;
        }
        // A code beyond the next free one is never defined: count it and read it as the
        // next free one, so no entry is made of a string that does not exist yet.
        if (code > st->nextFree) {
            (*badCodes)++;
            code = st->nextFree;
        }
        uint32_t len;
        if (code >= st->nextFree) {
            // The previous string plus its own first pixel.
            len = prevLen + 1;
            if (uint64_t(pos) + len > end) return kDTErrData;
            CopyString(pixels + pos, pixels + prevPos, prevLen);
            pixels[pos + prevLen] = pixels[prevPos];
        } else {
            len = st->length[code];
            if (uint64_t(pos) + len > end) return kDTErrData;
            CopyString(pixels + pos, pixels + st->offset[code], len);
        }
        // The new entry is the previous string and this one's first pixel, which follow
        // each other in the output.
        if (st->nextFree < st->topSlot) {
            st->offset[st->nextFree] = prevPos;
            st->length[st->nextFree] = uint16_t(prevLen + 1);
            st->nextFree++;
            prevPos = pos, prevLen = len;
        }
        pos += len;
        if (st->nextFree >= st->topSlot && st->codeSize < 12) {
            st->topSlot = int16_t(st->topSlot * 2);
            st->codeSize++;
        }
    }
    out->count = pos - kRootBytes;
    return err;
}

// Stores the decoded rows into the image in file order (the last one perhaps in part,
// the rest of it 0); returns how many rows hold pixels.
uint32_t StoreRows(GIFImageCursor* ic, const DT_ImageInfo& locked, PixelRun* run) {
    const uint32_t width = ic->width;
    const uint32_t rows = (run->count + width - 1) / width;
    const uint8_t* decoded = run->pixels + kRootBytes;
    if (rows * width > run->count) std::memset(run->pixels + kRootBytes + run->count, 0, rows * width - run->count);
    auto* base = static_cast<uint8_t*>(locked.baseAddress);
    for (uint32_t i = 0; i < rows; i++) {
        if (i > 0) _GIFNextRow(ic);
        std::memcpy(base + size_t(ic->row) * size_t(locked.rowBytes), decoded + size_t(i) * width, width);
    }
    return rows;
}

// Decodes the image data into the locked image.
TSError DecodeData(DT_Buffer* cursor, GIFImageCursor* ic, int32_t minSize, const DT_ImageInfo& locked) {
    CodeStream stream;
    PixelRun run{nullptr, uint32_t(ic->width) * ic->height};
    auto* st = static_cast<GIFDecoderState*>(MemoryAllocate(sizeof(GIFDecoderState)));
    run.pixels = static_cast<uint8_t*>(MemoryAllocate(kRootBytes + run.capacity + kCopySlack));
    TSError err = st && run.pixels ? GatherSubBlocks(cursor, &stream) : kTSErrMemory;
    uint32_t badCodes = 0;
    if (!err) {
        st->clearCode = int16_t(1 << minSize);
        st->endCode = int16_t(st->clearCode + 1);
        st->firstFree = int16_t(st->clearCode + 2);
        // Codes below the clear code are single pixels; with a minimum code size of 9
        // the upper half of them keep only their low byte.
        for (uint32_t i = 0; i < kRootBytes; i++) run.pixels[i] = uint8_t(i);
        for (int32_t i = 0; i < st->clearCode; i++) {
            st->offset[i] = uint32_t(i) & 0xFF;
            st->length[i] = 1;
        }
        ResetTable(st, minSize);
        err = DecodePixels(&stream, st, minSize, &run, &badCodes);
    }
    if (!err || err == kDataEnded) {
        const uint32_t rows = StoreRows(ic, locked, &run);
        // A zero-length sub-block ended the data: whole only when every row is stored.
        if (err == kDataEnded) err = rows < ic->height ? TSError(kDTErrData) : TSError(kTSNoError);
        if (!err && badCodes) err = kDTErrFormat;
    }
    MemoryDeallocate(st);
    MemoryDeallocate(run.pixels);
    return err;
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
    DT_ImageInfo locked;
    TSError err = DT_ImageLock(made, nullptr, &locked, nullptr);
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
    if (!err) err = DecodeData(cursor, ic, minSize, locked);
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
