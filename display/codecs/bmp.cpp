// The BMP codec: Windows and OS/2 bitmaps, read in their common variants and written as
// plain 8-bit (with palette) or 24-bit files.
#include <cstring>

#include "display/codecs/codec_bytes.h"
#include "tessera/internal/display.h"

using namespace tessera::codecs;

namespace {

// Turns BMP bytes into an image and an image back into BMP bytes. Decoding reads the file header,
// the info header and the palette in file order through one cursor, checks them, skips to the
// pixel data, and only then creates an image and fills it row by row. The checks come first
// because later steps size buffers and shift by the header's values without testing them again.
// Encoding locks the image, writes a 54-byte header, the palette if the image is indexed, and then
// the rows from the bottom up. Errors come back as codes, and a failed call leaves neither a
// half-decoded image nor a partly written buffer.
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderMax = 56;

// One colour mask of a bit-field file: where the channel sits and how it widens to 8 bits.
// Masks wider than 8 bits keep their top 8.
struct Channel {
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint32_t width = 0;
    uint32_t multiplier = 0;

    explicit Channel(uint32_t m) : mask(m) {
        // A zero mask has no set bit for the loops below to stop at. It occurs whenever a file has
        // no bit fields, and leaves a channel whose From gives 0.
        if (m == 0) return;
        while (!((m >> shift) & 1)) shift++;
        uint32_t top = 31;
        while (!((m >> top) & 1)) top--;
        // For 0x7C00 the lowest set bit is 10 and the highest 14, so shift is 10 and width 5.
        width = top - shift + 1;
        // A 10-bit channel at bit 20 becomes an 8-bit one at bit 22, dropping its two lowest bits.
        if (width > 8) {
            shift += width - 8;
            width = 8;
        }
        // Scales a width-bit value so that From's shift right by 8 lands in the 8-bit range.
        multiplier = gDT_Mults[width] & 0xFFFF;
    }

    uint8_t From(uint32_t pixel) const {
        const uint32_t value = ((pixel & mask) >> shift) & ((1u << width) - 1);
        return uint8_t((value * multiplier) >> 8);
    }
};

// The header fields the decoder uses, from the 56-byte layout.
struct InfoHeader {
    int32_t width;
    // Negative when the rows are stored top-down; its magnitude is the row count.
    int32_t height;
    uint32_t bits;
    uint32_t compression;
    // 0 stands for a full palette of 2^bits entries.
    uint32_t colorsUsed;
    // Red, green and blue. ValidateInfo replaces them for uncompressed 16- and 32-bit files.
    uint32_t masks[3];
};

// Reads the file header (after one optional array header); *dataOffset is where the
// pixels start, counted from the first byte of the file.
TSError ReadFileHeaders(DT_Buffer* cursor, uint32_t* dataOffset) {
    // Allows a single array header, so the loop reads at most two headers before it returns.
    bool sawArray = false;
    for (;;) {
        uint8_t header[kFileHeaderSize];
        if (TSError err = DT_BufferRead(cursor, header, sizeof header)) return err;
        const uint32_t size = ReadLE32(header + 2);
        if (header[0] == 'B' && header[1] == 'A') {
            if (sawArray || size != 40) return kDTErrFormat;
            sawArray = true;
            continue;
        }
        if (header[0] != 'B' || header[1] != 'M') return kDTErrFormat;
        *dataOffset = ReadLE32(header + 10);
        // 54 is the 14-byte file header plus a 40-byte info header, so pixels cannot start earlier
        // and a file must be longer than that.
        if (size < 55 || *dataOffset < 54) return kDTErrFormat;
        return kTSNoError;
    }
}

// The header begins with its own size, which counts those four bytes too. At most 56 bytes are
// kept and the rest skipped, so the cursor always ends just past the header: one of 124 bytes has
// 56 read and 68 skipped. Fields beyond the end of a shorter header stay zero.
TSError ReadInfoHeader(DT_Buffer* cursor, InfoHeader* out) {
    uint8_t raw[kInfoHeaderMax] = {};
    if (TSError err = DT_BufferRead(cursor, raw, 4)) return err;
    const uint32_t size = ReadLE32(raw);
    // A smaller size would make used - 4 below wrap round to a huge count.
    if (size < 4) return kDTErrData;
    const uint32_t used = size < kInfoHeaderMax ? size : kInfoHeaderMax;
    if (TSError err = DT_BufferRead(cursor, raw + 4, used - 4)) return err;
    if (TSError err = SkipBytes(cursor, size - used)) return err;
    out->width = int32_t(ReadLE32(raw + 4));
    out->height = int32_t(ReadLE32(raw + 8));
    out->bits = ReadLE16(raw + 14);
    out->compression = ReadLE32(raw + 16);
    out->colorsUsed = ReadLE32(raw + 32);
    for (int i = 0; i < 3; i++) out->masks[i] = ReadLE32(raw + 40 + 4 * i);
    return kTSNoError;
}

TSError ValidateInfo(InfoHeader* h) {
    // INT32_MIN is refused because its magnitude, 2147483648, does not fit the int32_t bounds
    // DecodeBody builds.
    if (h->width <= 0 || h->height == 0 || h->height == INT32_MIN) return kDTErrData;
    const uint32_t b = h->bits;
    if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) return kDTErrData;
    // Each compressed form is tied to its depth: 1 to 8-bit pixels, 2 to 4-bit ones, and 3 to 16
    // or 32 bits with three nonzero masks.
    switch (h->compression) {
    case 0: break;
    case 1: if (b != 8) return kDTErrData; break;
    case 2: if (b != 4) return kDTErrData; break;
    case 3:
        if ((b != 16 && b != 32) || !h->masks[0] || !h->masks[1] || !h->masks[2]) return kDTErrData;
        break;
    default: return kDTErrData;
    }
    // Caps the palette at 2, 16 or 256 entries for the indexed depths, which is what keeps
    // ReadPalette inside its buffer.
    if (b < 32 && uint64_t(h->colorsUsed) > (uint64_t(1) << b)) return kDTErrData;
    // Uncompressed files take fixed masks, 5-5-5 or 8-8-8, whatever the header held at that place,
    // so DecodeRows can treat them like bit-field files.
    if (h->compression == 0 && b == 16) {
        h->masks[0] = 0x7C00, h->masks[1] = 0x3E0, h->masks[2] = 0x1F;
    } else if (h->compression == 0 && b == 32) {
        h->masks[0] = 0xFF0000, h->masks[1] = 0xFF00, h->masks[2] = 0xFF;
    }
    return kTSNoError;
}

// Reads the palette (1 to 8 bits per pixel) into out, which gets count 0 otherwise.
TSError ReadPalette(DT_Buffer* cursor, const InfoHeader& h, DT_Palette* out) {
    out->count = 0;
    if (h.bits > 8) return kTSNoError;
    // ValidateInfo must have run: it limits count to 256, the entries raw can hold.
    const uint32_t count = h.colorsUsed ? h.colorsUsed : (1u << h.bits);
    uint8_t raw[256 * 4];
    if (TSError err = DT_BufferRead(cursor, raw, count * 4)) return err;
    // File entries are blue, green, red and a fourth byte that is ignored; every colour is made
    // opaque.
    for (uint32_t i = 0; i < count; i++)
        out->colors[i] = DT_Color{255, raw[4 * i + 2], raw[4 * i + 1], raw[4 * i]};
    out->count = count;
    return kTSNoError;
}

// Decodes the uncompressed rows (and bit fields) of a locked image.
TSError DecodeRows(DT_Buffer* cursor, DT_Image image, const InfoHeader& h, uint8_t* fileRow,
                   uint32_t rowSize, uint8_t* indices, DT_Color* colors) {
    const uint32_t width = uint32_t(h.width);
    const uint32_t rows = h.height < 0 ? uint32_t(-int64_t(h.height)) : uint32_t(h.height);
    // Built for every depth though only 16 and 32 bits use them, so the masks may be zero here.
    const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]);
    for (uint32_t i = 0; i < rows; i++) {
        // A positive height means the bottom row comes first: with 3 rows, i = 0 fills y = 2.
        const int32_t y = int32_t(h.height < 0 ? i : rows - 1 - i);
        if (TSError err = DT_BufferRead(cursor, fileRow, rowSize)) return err;
        switch (h.bits) {
        case 1:
            // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 5.
            for (uint32_t x = 0; x < width; x++) indices[x] = (fileRow[x >> 3] >> (7 - (x & 7))) & 1;
            DT_ImageSetRawPixels(image, nullptr, y, indices);
            break;
        case 4:
            // Even pixels sit in the high half of a byte: x = 4 and x = 5 are the high and low
            // halves of byte 2.
            for (uint32_t x = 0; x < width; x++)
                indices[x] = (x & 1) ? (fileRow[x >> 1] & 15) : (fileRow[x >> 1] >> 4);
            DT_ImageSetRawPixels(image, nullptr, y, indices);
            break;
        case 8:
            DT_ImageSetRawPixels(image, nullptr, y, fileRow);
            break;
        case 16:
            for (uint32_t x = 0; x < width; x++) {
                const uint32_t p = ReadLE16(fileRow + 2 * x);
                colors[x] = DT_Color{255, red.From(p), green.From(p), blue.From(p)};
            }
            DT_ImageSetRawColors(image, nullptr, y, colors);
            break;
        case 24:
            for (uint32_t x = 0; x < width; x++) {
                const uint8_t* p = fileRow + 3 * x;
                colors[x] = DT_Color{255, p[2], p[1], p[0]};
            }
            DT_ImageSetRawColors(image, nullptr, y, colors);
            break;
        default:  // 32
            // Bits outside the three masks are dropped, so a fourth channel in the file never
            // reaches the image's alpha.
            for (uint32_t x = 0; x < width; x++) {
                const uint32_t p = ReadLE32(fileRow + 4 * x);
                colors[x] = DT_Color{255, red.From(p), green.From(p), blue.From(p)};
            }
            DT_ImageSetRawColors(image, nullptr, y, colors);
            break;
        }
    }
    return kTSNoError;
}

// Everything after the headers: the image made, its rows decoded. *image is left null on
// failure.
TSError DecodeBody(DT_Buffer* cursor, const InfoHeader& h, const DT_Palette& palette,
                   DT_Image* image) {
    const uint32_t width = uint32_t(h.width);
    const uint32_t rows = h.height < 0 ? uint32_t(-int64_t(h.height)) : uint32_t(h.height);
    const DT_Rect bounds{0, 0, int32_t(width), int32_t(rows)};
    // 1- and 4-bit files are widened to 8-bit indexes; deeper files pass their bit count as the
    // format.
    const int32_t format = h.bits <= 8 ? kDTFormat8 : int32_t(h.bits);
    DT_Image made = DT_ImageCreate(&bounds, format, palette.count ? &palette : nullptr);
    if (!made) return kTSErrMemory;

    // File rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, or 15 bytes, and take 16.
    const uint32_t rowSize = ((h.bits * width + 31) / 32) * 4;
    const uint32_t rounded = (width + 3) / 4 * 4;
    uint8_t* fileRow = static_cast<uint8_t*>(MemoryAllocate(rowSize));
    uint8_t* indices = nullptr;
    DT_Color* colors = nullptr;
    // Just one of the two row buffers is made, so the check below treats both being null as the
    // failure.
    if (h.bits <= 8)
        indices = static_cast<uint8_t*>(MemoryAllocateClear(rounded > 256 ? rounded : 256));
    else
        colors = static_cast<DT_Color*>(MemoryAllocate(rounded * sizeof(DT_Color)));
    uint8_t* scratch = h.compression == 1 || h.compression == 2
                           ? static_cast<uint8_t*>(MemoryAllocate(256)) : nullptr;
    TSError err = kTSNoError;
    if (!fileRow || (!indices && !colors) || ((h.compression == 1 || h.compression == 2) && !scratch))
        err = kTSErrMemory;
    // Locking waits until all buffers exist, and the unlock sits inside the branch that only a
    // successful lock reaches.
    if (!err) err = DT_ImageLock(made, nullptr, nullptr, nullptr);
    if (!err) {
        if (h.compression == 1 || h.compression == 2)
            err = _BMP_DecodePixels(cursor, made, scratch, indices, rounded, h.height,
                                    h.compression == 2, rows);
        else
            err = DecodeRows(cursor, made, h, fileRow, rowSize, indices, colors);
        DT_ImageUnlock(made, nullptr);
    }
    MemoryDeallocate(fileRow);
    MemoryDeallocate(indices);
    MemoryDeallocate(colors);
    MemoryDeallocate(scratch);
    // On failure the image is disposed of here; on success it passes to the caller.
    if (err) {
        DT_ImageDispose(made);
        return err;
    }
    *image = made;
    return kTSNoError;
}

}  // namespace

extern "C" {

// A quick test on the first bytes, looser than the decoder: an array header of size 41 passes
// here, while ReadFileHeaders accepts only 40.
uint8_t BMP_CheckFileType(const uint8_t* head, uint32_t length) {
    if (length < kFileHeaderSize || head[0] != 'B') return 0;
    const uint32_t size = ReadLE32(head + 2);
    if (head[1] == 'M') {
        if (size <= 54) return 0;
    } else if (head[1] == 'A') {
        if (size <= 39) return 0;
    } else {
        return 0;
    }
    return ReadLE32(head + 10) != 0;
}

TSError BMP_Decode(DT_Buffer* cursor, DT_Image* image, DT_Image* mask, DT_AlphaInfo* alpha,
                   DT_FileInfo* info) {
    *image = nullptr;
    // Outputs get their defaults before anything is read, so an early error leaves them defined.
    // The mask stays null and the alpha info unchanged even on success.
    if (mask) *mask = nullptr;
    if (alpha) DT_AlphaInfoDefaults(alpha);
    if (info) DT_FileInfoDefaults(info);

    uint32_t dataOffset = 0;
    InfoHeader h;
    if (TSError err = ReadFileHeaders(cursor, &dataOffset)) return err;
    if (TSError err = ReadInfoHeader(cursor, &h)) return err;
    if (TSError err = ValidateInfo(&h)) return err;
    const int64_t rows = h.height < 0 ? -int64_t(h.height) : int64_t(h.height);
    if (!FitsImageLimits(h.width, rows)) return kDTErrFormat;

    DT_Palette palette;
    if (TSError err = ReadPalette(cursor, h, &palette)) return err;
    // The cursor only moves forward, so pixels said to start inside the headers or palette are an
    // error; any gap before them is skipped.
    if (dataOffset < cursor->position) return kDTErrData;
    if (TSError err = SkipBytes(cursor, dataOffset - cursor->position)) return err;
    // Uncompressed rows that the file cannot hold fail before the image is made.
    const uint64_t rowBytes = ((uint64_t(h.bits) * uint32_t(h.width) + 31) / 32) * 4;
    // Compressed rows are exempt because their length depends on the data and is not known
    // beforehand.
    if (h.compression != 1 && h.compression != 2 &&
        rowBytes * uint64_t(rows) > cursor->size - cursor->position)
        return kDTErrData;
    if (info) {
        info->format = kDTFileBMP;
        info->gamma = 2.2;
    }
    return DecodeBody(cursor, h, palette, image);
}

// The mask, alpha and file info arguments are ignored. The image stays locked until the single
// exit at the end, which every step after the lock must reach, hence the err checks instead of
// returns.
TSError BMP_Encode(DT_Buffer* out, DT_Image image, DT_Image, const DT_AlphaInfo*,
                   const DT_FileInfo*) {
    DT_ImageInfo locked;
    if (TSError err = DT_ImageLock(image, nullptr, &locked, nullptr)) {
        DT_BufferReset(out);
        return err;
    }
    DT_Rect r;
    DT_ImageGetRect(image, &r);
    const uint32_t width = uint32_t(r.right - r.left), height = uint32_t(r.bottom - r.top);
    const bool indexed = locked.bytesPerPixel == 1;
    const uint32_t bits = indexed ? 8 : 24;
    DT_Palette palette;
    uint32_t entries = 0;
    if (indexed) {
        DT_ImageGetPalette(image, &palette);
        // An empty palette would read back as 256 entries that the file lacks.
        entries = palette.count ? palette.count : 256;
    }
    // The same padding as the decoder expects: 5 pixels of 24 bits give (120 + 31) & ~31 = 128
    // bits, or 16 bytes.
    const uint32_t rowSize = ((bits * width + 31) & ~31u) / 8;
    const uint32_t imageSize = height * rowSize;

    uint8_t header[54] = {'B', 'M'};
    // A 10 x 10 indexed image with 256 entries has 12-byte rows, so its pixels start at 1024 + 54
    // = 1078 and the file is 1198 bytes long.
    WriteLE32(header + 2, 4 * entries + imageSize + 54);
    WriteLE32(header + 10, 4 * entries + 54);
    WriteLE32(header + 14, 40);
    WriteLE32(header + 18, width);
    // A positive height declares bottom-up rows, which the row loop below has to match.
    WriteLE32(header + 22, height);
    WriteLE16(header + 26, 1);
    WriteLE16(header + 28, bits);
    WriteLE32(header + 34, imageSize);
    // A full palette is written as 0, which ReadPalette turns back into 256.
    WriteLE32(header + 46, entries == 256 ? 0 : entries);
    TSError err = DT_BufferWrite(out, header, sizeof header);
    if (!err && entries) {
        uint8_t raw[256 * 4];
        for (uint32_t i = 0; i < entries; i++) {
            const DT_Color& c = palette.colors[i];
            raw[4 * i] = c.blue, raw[4 * i + 1] = c.green, raw[4 * i + 2] = c.red, raw[4 * i + 3] = 0;
        }
        err = DT_BufferWrite(out, raw, 4 * entries);
    }
    uint8_t* fileRow = nullptr;
    if (!err) {
        // Cleared because the loop fills only pixel bytes, so the row padding goes out as zeros.
        // At least one byte is requested, so null can only mean failure.
        fileRow = static_cast<uint8_t*>(MemoryAllocateClear(rowSize ? rowSize : 1));
        if (!fileRow) err = kTSErrMemory;
    }
    for (uint32_t i = 0; !err && i < height; i++) {
        const int32_t y = int32_t(height - 1 - i);
        for (uint32_t x = 0; x < width; x++) {
            if (indexed) {
                DT_ImageGetRawPixel(image, nullptr, nullptr, int32_t(x), y, fileRow + x);
            } else {
                DT_Color c;
                DT_ImageGetRawColor(image, nullptr, int32_t(x), y, &c);
                fileRow[3 * x] = c.blue, fileRow[3 * x + 1] = c.green, fileRow[3 * x + 2] = c.red;
            }
        }
        err = DT_BufferWrite(out, fileRow, rowSize);
    }
    MemoryDeallocate(fileRow);
    DT_ImageUnlock(image, nullptr);
    // Drops whatever was already written, so the caller never sees part of a file.
    if (err) DT_BufferReset(out);
    return err;
}

}  // extern "C"
