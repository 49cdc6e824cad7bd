// The GIF writer: one image, optionally interlaced and with a transparent colour, through a
// hashing LZW compressor that clears its table when the 4096 codes are used up.
#include <cstring>

#include "gif_format.h"
#include "tessera/core.h"

namespace {

// Turns a locked image into GIF bytes appended to a buffer. GIF_Encode holds the lock while
// EncodeLocked checks the bounds, derives the bits per pixel and has the headers written, after
// which Compress adds the codes. Compress takes rows from _ReadImageRow, looks up known strings in
// a hash table and hands codes to _WriteOneCode, which packs them into sub-blocks through
// _FlushBytes and _WriteChunk. Both sides share one GIFEncoderState: Compress moves nextFree and
// _WriteOneCode sizes codes by it, so writing a code before adding its entry keeps a reader in
// step.
constexpr int16_t kHashSize = 5003;  // a prime a little above 4096 x 1.2
constexpr int16_t kMaxCodeSize = 12;

struct GIFEncoderState {
    int16_t initialSize;
    int16_t codeSize;
    int16_t maxCodeSize;
    // Raised by Compress just before it writes a clear code in mid-stream; _WriteOneCode lowers it
    // once that code is packed.
    uint8_t clearFlag;
    int16_t clearCode;
    int16_t endCode;
    int16_t nextFree;
    // The code size grows once nextFree passes this value.
    int16_t largestCode;
    int16_t codeLimit;
    uint16_t codes[kHashSize];
    // Pixel and prefix code combined, or -1 for an empty slot; codes holds the matching string's
    // code at the same index.
    int32_t keys[kHashSize];
    int16_t hashSize;
    uint32_t bitCount;
    uint64_t accumulator;  // bitCount bits not yet written, lowest first
    uint32_t byteCount;
    uint8_t block[256];
};

// Reads the image's rows in file order.
struct PixelSource {
    GIFImageCursor ic;
    DT_Image image;
    const uint8_t* base;  // an 8-bit image's pixels, read directly
    int32_t rowBytes;
    uint8_t* scratch;     // one row of a direct image's palette indices
};

}  // namespace

// Sets every hash key to empty.
static void _ResetHashTable(GIFEncoderState* st) {
    for (int i = 0; i < st->hashSize; i++) st->keys[i] = -1;
}

// Writes the pending output block as one sub-block.
static TSError _WriteChunk(DT_Buffer* out, GIFEncoderState* st) {
    // A count byte of 0 would end the image data, so an empty block must not be written.
    if (st->byteCount == 0) return kTSNoError;
    st->block[0] = uint8_t(st->byteCount);
    if (const TSError err = DT_BufferWrite(out, st->block, st->byteCount + 1)) return err;
    st->byteCount = 0;
    return kTSNoError;
}

// Moves whole bytes of the accumulator into the block (which holds its count byte
// first), sending it on at 254 bytes.
static inline TSError _FlushBytes(DT_Buffer* out, GIFEncoderState* st) {
    while (st->bitCount >= 8) {
        st->block[1 + st->byteCount++] = uint8_t(st->accumulator);
        st->accumulator >>= 8;
        st->bitCount -= 8;
        if (st->byteCount >= 254) {
            if (const TSError err = _WriteChunk(out, st)) return err;
        }
    }
    return kTSNoError;
}

// Packs one code into the output and grows or resets the code size.
static inline TSError _WriteOneCode(DT_Buffer* out, GIFEncoderState* st, int32_t code) {
    // Fewer than 8 bits are pending here and a code has at most 12, so the accumulator never holds
    // more than 19.
    st->accumulator |= uint64_t(uint32_t(code)) << st->bitCount;
    st->bitCount += uint32_t(st->codeSize);
    if (st->bitCount >= 8) {
        if (const TSError err = _FlushBytes(out, st)) return err;
    }
    // The code above went out at the old size; a change applies from the next one. With 3-bit
    // codes, nextFree starts at 6 and largestCode is 7: the third code after the clear code finds
    // nextFree at 8, and the fourth is written with 4 bits.
    if (st->nextFree > st->largestCode || st->clearFlag) {
        if (st->clearFlag) {
            st->codeSize = st->initialSize;
            st->largestCode = int16_t((1 << st->codeSize) - 1);
            st->clearFlag = 0;
        } else {
            st->codeSize++;
            // At 12 bits the limit becomes codeLimit, which nextFree can reach but not pass, so
            // the size never grows to 13.
            st->largestCode = st->codeSize == st->maxCodeSize ? st->codeLimit
                                                              : int16_t((1 << st->codeSize) - 1);
        }
    }
    if (code == st->endCode) {
        if (st->bitCount > 0) st->bitCount = 8;  // the last bits fill a byte of their own
        if (const TSError err = _FlushBytes(out, st)) return err;
        return _WriteChunk(out, st);
    }
    return kTSNoError;
}

// The palette indices of image row y.
static const uint8_t* _ReadImageRow(PixelSource* src, int32_t y) {
    // The result is valid until the next call for a direct image, as its rows share scratch.
    if (src->base) return src->base + size_t(y) * size_t(src->rowBytes);
    for (int32_t x = 0; x < src->ic.width; x++)
        DT_ImageGetRawPixel(src->image, nullptr, src->ic.palette, x, y, src->scratch + x);
    return src->scratch;
}

namespace {

TSError Compress(DT_Buffer* out, GIFEncoderState* st, PixelSource* src) {
    int32_t hashShift = 0;
    // Halves 5003 four times to reach 312, giving a shift of 4. The first slot is then at most
    // 4095, since both pixel << 4 and prefix stay below 4096, and so lies inside the table.
    for (int32_t size = st->hashSize; size > 511; size /= 2) hashShift++;
    GIFImageCursor& ic = src->ic;
    const uint32_t width = ic.width;
    const uint8_t* row = _ReadImageRow(src, ic.row);
    int32_t prefix = row[0];
    uint32_t x = 1;
    if (const TSError err = _WriteOneCode(out, st, st->clearCode)) return err;
    for (uint32_t rowsLeft = ic.height;;) {
        for (; x < width; x++) {
            const uint8_t pixel = row[x];
            // The prefix fits in the low 12 bits, so each pair of pixel and prefix has a key of
            // its own.
            const int32_t key = (int32_t(pixel) << kMaxCodeSize) + prefix;
            int32_t i = (int32_t(pixel) << hashShift) ^ prefix;
            bool found = false;
            if (st->keys[i] == key) {
                found = true;
            } else if (st->keys[i] >= 0) {
                // Subtracting hashSize - i steps forward by the first slot number, modulo the
                // table size: from slot 16 the search goes to 32, then 48. As 5003 is prime, it
                // can reach every slot, and the table never fills, so the search ends. Slot 0
                // needs its own step, or it would stay in place.
                const int32_t step = i == 0 ? 1 : st->hashSize - i;
                for (;;) {
                    i -= step;
                    if (i < 0) i += st->hashSize;
                    if (st->keys[i] == key) {
                        found = true;
                        break;
                    }
                    if (st->keys[i] <= 0) break;
                }
            }
            if (found) {
                prefix = st->codes[i];
                continue;
            }
            // The longest known string ends here; the pixel that broke it starts the next one.
            // This call must come before nextFree moves, because it compares the value with
            // largestCode.
            if (const TSError err = _WriteOneCode(out, st, prefix)) return err;
            prefix = pixel;
            if (st->nextFree < st->codeLimit) {
                // The failed search left i at the slot where this key belongs.
                st->codes[i] = uint16_t(st->nextFree++);
                st->keys[i] = key;
            } else {
                // No codes are left. The clear code still goes out with 12 bits, then the size
                // returns to initialSize. With 8-bit pixels, nextFree restarts at 258 and codes
                // have 9 bits again.
                st->nextFree = int16_t(st->clearCode + 2);
                st->clearFlag = 1;
                _ResetHashTable(st);
                if (const TSError err = _WriteOneCode(out, st, st->clearCode)) return err;
            }
        }
        if (--rowsLeft == 0) break;
        // Strings run on across row ends, so prefix is kept while the row changes.
        _GIFNextRow(&ic);
        row = _ReadImageRow(src, ic.row);
        x = 0;
    }
    // The string still being matched has not been written yet.
    if (const TSError err = _WriteOneCode(out, st, prefix)) return err;
    return _WriteOneCode(out, st, st->endCode);
}

void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// The header, the global table, the control extension and the image descriptor.
TSError WriteHeader(DT_Buffer* out, const DT_ImageInfo& info, const DT_Palette& palette,
                    int32_t bits, int32_t transparentIndex, bool interlaced) {
    const uint32_t width = uint32_t(info.bounds.right - info.bounds.left);
    const uint32_t height = uint32_t(info.bounds.bottom - info.bounds.top);
    uint8_t head[13];
    // GIF_Decode treats the background index as transparent in an 89a file that has a global table
    // but no control extension. An opaque image therefore gets the 87a signature, or its index 0
    // would turn transparent when read back.
    std::memcpy(head, transparentIndex >= 0 ? gGIF89Signature : gGIF87Signature, 6);
    Put16(head + 6, width);
    Put16(head + 8, height);
    // The top bit announces a global table and the low three bits its size, 2^(n + 1) entries: 8
    // bits give 0xF7. The bits argument must be 1 to 8.
    head[10] = uint8_t(0x80 + (bits - 1) * 16 + (bits - 1));
    head[11] = 0;
    head[12] = 0;
    if (const TSError err = DT_BufferWrite(out, head, sizeof head)) return err;
    uint8_t table[3 * 256] = {};
    const uint32_t entries = 1u << bits;
    // Entries past the palette's count stay black.
    for (uint32_t i = 0; i < palette.count && i < entries; i++) {
        table[3 * i] = palette.colors[i].red;
        table[3 * i + 1] = palette.colors[i].green;
        table[3 * i + 2] = palette.colors[i].blue;
    }
    if (const TSError err = DT_BufferWrite(out, table, 3 * entries)) return err;
    if (transparentIndex >= 0) {
        const uint8_t control[8] = {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00,
                                    uint8_t(transparentIndex), 0x00};
        if (const TSError err = DT_BufferWrite(out, control, sizeof control)) return err;
    }
    // Negative origins cannot be stored in the file's unsigned fields; they start at 0.
    uint8_t desc[11];
    desc[0] = 0x2C;
    Put16(desc + 1, uint32_t(info.bounds.left < 0 ? 0 : info.bounds.left));
    Put16(desc + 3, uint32_t(info.bounds.top < 0 ? 0 : info.bounds.top));
    Put16(desc + 5, width);
    Put16(desc + 7, height);
    desc[9] = interlaced ? 0x40 : 0;
    // The minimum code size follows the descriptor and must equal minSize in EncodeLocked, from
    // which the clear and end codes are made.
    desc[10] = uint8_t(bits < 2 ? 2 : bits);
    return DT_BufferWrite(out, desc, sizeof desc);
}

// The highest index an 8-bit image uses.
uint32_t HighestIndex(const DT_ImageInfo& info) {
    const auto* base = static_cast<const uint8_t*>(info.baseAddress);
    const int32_t width = info.bounds.right - info.bounds.left;
    const int32_t height = info.bounds.bottom - info.bounds.top;
    uint8_t highest = 0;
    for (int32_t y = 0; y < height; y++) {
        const uint8_t* row = base + size_t(y) * size_t(info.rowBytes);
        for (int32_t x = 0; x < width; x++) highest = row[x] > highest ? row[x] : highest;
    }
    return highest;
}

TSError EncodeLocked(DT_Buffer* out, DT_Image image, const DT_ImageInfo& info,
                     const DT_AlphaInfo* alpha, const DT_FileInfo* fileInfo) {
    const DT_Rect& r = info.bounds;
    if (r.left >= r.right || r.top >= r.bottom) return kDTErrData;
    const int64_t width = int64_t(r.right) - r.left, height = int64_t(r.bottom) - r.top;
    // Widths are taken in 64 bits so that extreme bounds cannot overflow. Passing this check is
    // what lets later code subtract in 32 bits and store sizes as uint16_t.
    if (width > 65534 || height > 65534 || r.left < -32768 || r.top < -32768 ||
        r.right > 32767 || r.bottom > 32767) {
        return kDTErrData;
    }
    const int32_t transparentIndex =
        alpha && alpha->mode == kDTAlphaColorKey ? int32_t(alpha->level) : -1;
    const bool direct = DT_ImageIsDirect(image) != 0;
    const DT_Palette& palette = direct || !info.palette ? gDT_DefaultPalette : *info.palette;
    // Indices at or past the palette's count still need codes of their own.
    uint32_t count = palette.count;
    if (!direct) {
        // With 4 colours and a pixel of 5, two bits would make 5 the end code; counting 6 indices
        // gives three bits, with the clear code at 8.
        const uint32_t used = HighestIndex(info) + 1;
        if (used > count) count = used;
    }
    int32_t bits = 1;
    while ((1u << bits) < count) bits++;
    const bool interlaced = fileInfo && fileInfo->interlaced;
    if (const TSError err = WriteHeader(out, info, palette, bits, transparentIndex, interlaced)) {
        return err;
    }
    // One-bit images still use a minimum of 2, so their first codes have 3 bits.
    const int32_t minSize = bits < 2 ? 2 : bits;

    auto* st = static_cast<GIFEncoderState*>(MemoryAllocateClear(sizeof(GIFEncoderState)));
    if (!st) return kTSErrMemory;
    st->initialSize = st->codeSize = int16_t(minSize + 1);
    st->maxCodeSize = kMaxCodeSize;
    st->clearCode = int16_t(1 << minSize);
    st->endCode = int16_t(st->clearCode + 1);
    st->nextFree = int16_t(st->clearCode + 2);
    st->largestCode = int16_t((1 << st->codeSize) - 1);
    st->codeLimit = kGIFMaxCodes;
    st->hashSize = kHashSize;
    // The cleared memory is not an empty table: key 0 stands for pixel 0 after prefix 0.
    _ResetHashTable(st);

    PixelSource src{};
    src.image = image;
    src.ic.interlaced = interlaced;
    src.ic.width = uint16_t(width);
    src.ic.height = uint16_t(height);
    src.ic.palette = direct ? &gDT_DefaultPalette : nullptr;
    if (!direct) {
        src.base = static_cast<const uint8_t*>(info.baseAddress);
        src.rowBytes = info.rowBytes;
    } else {
        src.scratch = static_cast<uint8_t*>(MemoryAllocate(uint32_t(width)));
    }
    TSError err = direct && !src.scratch ? TSError(kTSErrMemory) : Compress(out, st, &src);
    MemoryDeallocate(src.scratch);
    MemoryDeallocate(st);
    if (err) return err;
    // The zero-length sub-block that ends the image data, then the file's trailer byte.
    const uint8_t tail[2] = {0x00, 0x3B};
    return DT_BufferWrite(out, tail, 2);
}

}  // namespace

extern "C" TSError GIF_Encode(DT_Buffer* out, DT_Image image, DT_Image mask,
                              const DT_AlphaInfo* alpha, const DT_FileInfo* fileInfo) {
    (void)mask;
    DT_ImageInfo info;
    if (const TSError err = DT_ImageLock(image, nullptr, &info, nullptr)) {
        DT_BufferReset(out);
        return err;
    }
    // The pixels and palette in info are used throughout encoding, so the unlock comes after it.
    const TSError err = EncodeLocked(out, image, info, alpha, fileInfo);
    // Output is appended as encoding proceeds, so a late failure leaves part of a file to discard.
    if (err) DT_BufferReset(out);
    DT_ImageUnlock(image, nullptr);
    return err;
}
