// The pixel-pattern codec: QuickDraw's pattern record with its pixel map, unpacked rows
// and colour table.
#include <cstring>

#include "display/codecs/pict_format.h"
#include "tessera/core.h"

using namespace tessera::codecs;
using namespace tessera::pict;

namespace {

// Both constants are used for reading and for writing: PPAT_CheckFileType insists on the map
// offset that WriteRecord stores, and WriteRecord puts the rows straight after these 78 bytes.
constexpr uint32_t kRecordSize = 78;  // the pattern header and its pixel map
constexpr uint32_t kMapOffset = 28;

// Later steps rely on this list: ReadPalette shifts by the size, ExpandSmallPixels divides 8 by
// it, and StoreRow sends whatever is not 8, 16 or 32 to that small-pixel path.
bool KnownPixelSize(uint32_t size) {
    return size == 1 || size == 2 || size == 4 || size == 8 || size == 16 || size == 32;
}

// The pixel map part of the record, at kMapOffset.
PixMap ParseMap(const uint8_t* p) {
    PixMap m{};
    m.rowBytes = ReadBE16(p + 4);
    // The cast to int16_t keeps the sign, so a stored 0xFFFF becomes -1 and the bounds may start
    // at negative coordinates.
    m.bounds.top = int16_t(ReadBE16(p + 6));
    m.bounds.left = int16_t(ReadBE16(p + 8));
    m.bounds.bottom = int16_t(ReadBE16(p + 10));
    m.bounds.right = int16_t(ReadBE16(p + 12));
    m.packType = ReadBE16(p + 16);
    m.pixelSize = ReadBE16(p + 32);
    m.pmTable = ReadBE32(p + 42);
    return m;
}

// The checks the record must pass before its rows are read; size counts the bytes from
// the record's start.
TSError CheckRecord(const PixMap& m, uint32_t patData, uint64_t size) {
    if (m.bounds.left >= m.bounds.right || m.bounds.top >= m.bounds.bottom) return kDTErrData;
    // A row length that is not a multiple of 4 is refused, and so is one with bit 0x4000 set.
    if ((m.rowBytes & 0x4000) || (m.RowLength() & 3)) return kDTErrData;
    if (m.pmTable > size || patData > size) return kDTErrData;
    // The sum is done in 64 bits so that a large patData or height cannot wrap round and pass.
    // DecodeRows walks the rows without further checks because of this line.
    if (patData + uint64_t(m.Height()) * m.RowLength() > size) return kDTErrData;
    if (m.packType != 0) return kDTErrData;
    // A row must have room for its pixels in bits: 20 pixels of 4 bits need 80 bits, so a row of
    // 12 bytes (96 bits) passes and one of 8 bytes (64 bits) fails.
    if (uint64_t(m.Width()) * m.pixelSize > uint64_t(m.RowLength()) * 8) return kDTErrData;
    if (!FitsImageLimits(m.Width(), m.Height())) return kDTErrFormat;
    return kTSNoError;
}

// The palette of a pattern of up to 8 bits: 2^pixelSize entries, those the table names
// set, the others zero.
TSError ReadPalette(DT_Buffer* cursor, uint32_t start, const PixMap& m, DT_Palette* palette) {
    std::memset(palette, 0, sizeof *palette);
    palette->count = 1u << m.pixelSize;
    // A table offset of 0, or one that points exactly at the end of the data, counts as no table.
    // The palette then keeps its zero entries, and its count still covers all the indices the
    // pixels can hold.
    if (m.pmTable == 0 || uint64_t(start) + m.pmTable == cursor->size) return kTSNoError;
    cursor->position = start + m.pmTable;
    ColorTable table;
    if (TSError err = _PICT_ReadColorTable(cursor, &table)) return err;
    // With flag 0x8000 the entries fill the palette in the order they come; without it each entry
    // names its own index in its value field.
    const bool byPlace = table.ctFlags & 0x8000;
    for (uint32_t i = 0; i < table.count; i++) {
        const ColorSpec& c = table.entries[i];
        const uint32_t index = byPlace ? i : c.value;
        // Entries beyond the palette are dropped rather than refused: a value of 7 in a 2-bit
        // pattern, whose count is 4, has no effect. Components are 16 bits wide and only the high
        // byte is kept, so 0xFFFF becomes 255.
        if (index < palette->count)
            palette->colors[index] = DT_Color{255, uint8_t(c.red >> 8), uint8_t(c.green >> 8), uint8_t(c.blue >> 8)};
    }
    return kTSNoError;
}

// Turns one file row into a form the image setters accept. Rows of 8 bits pass through untouched,
// smaller ones are widened into indices, and deeper ones are converted into colors; both scratch
// buffers must hold a full width of pixels.
void StoreRow(DT_Image image, const PixMap& m, const uint8_t* row, int32_t y, uint8_t* indices,
              DT_Color* colors) {
    const uint32_t width = uint32_t(m.Width());
    switch (m.pixelSize) {
    case 8:
        DT_ImageSetRawPixels(image, nullptr, y, row);
        break;
    case 16:
        ExpandWords(row, width, colors);
        DT_ImageSetRawColors(image, nullptr, y, colors);
        break;
    case 32:
        // The first of the four bytes is skipped and the pixel is made opaque, so whatever a file
        // keeps there does not reach the image.
        for (uint32_t x = 0; x < width; x++)
            colors[x] = DT_Color{255, row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]};
        DT_ImageSetRawColors(image, nullptr, y, colors);
        break;
    default:
        ExpandSmallPixels(row, m.pixelSize, width, indices);
        DT_ImageSetRawPixels(image, nullptr, y, indices);
        break;
    }
}

// Works from absolute offsets and leaves the cursor alone, so it does not matter where ReadPalette
// left the position. The two scratch buffers are allocated once and shared by all rows.
TSError DecodeRows(const DT_Buffer* cursor, uint32_t start, uint32_t patData, const PixMap& m,
                   DT_Image image) {
    const uint32_t width = uint32_t(m.Width());
    uint8_t* indices = static_cast<uint8_t*>(MemoryAllocate(width));
    DT_Color* colors = static_cast<DT_Color*>(MemoryAllocate(width * sizeof(DT_Color)));
    // The image is locked only when both buffers exist, and the unlock sits inside the success
    // branch, so lock and unlock stay paired.
    TSError err = indices && colors ? DT_ImageLock(image, nullptr, nullptr, nullptr) : kTSErrMemory;
    if (!err) {
        const uint8_t* row = reinterpret_cast<const uint8_t*>(*cursor->data) + start + patData;
        for (int32_t y = 0; y < m.Height(); y++, row += m.RowLength())
            StoreRow(image, m, row, y, indices, colors);
        DT_ImageUnlock(image, nullptr);
    }
    MemoryDeallocate(indices);
    MemoryDeallocate(colors);
    return err;
}

// Fills the fixed part of the record from a zeroed array, so the fields not set here are 0. That
// includes packType, which CheckRecord requires to be 0, and the top and left of the bounds, which
// lets h and w serve as bottom and right.
TSError WriteRecord(DT_Buffer* out, const DT_ImageInfo& info, int32_t w, int32_t h,
                    uint32_t rowLength) {
    const uint32_t depth = info.depth <= 8 ? 8 : info.depth == 16 ? 16 : 32;
    uint8_t r[kRecordSize] = {};
    WriteBE16(r, 1);
    WriteBE32(r + 2, kMapOffset);
    WriteBE32(r + 6, kRecordSize);
    WriteBE16(r + 14, 0xFFFF);
    uint8_t* m = r + kMapOffset;
    // Bit 0x8000 shares this field with the row length. Encode caps the length at 0x3FFF, which
    // keeps the two top bits free for flags.
    WriteBE16(m + 4, rowLength | 0x8000);
    WriteBE16(m + 10, uint32_t(h));
    WriteBE16(m + 12, uint32_t(w));
    // Both resolutions have to be this value, as PPAT_CheckFileType tests them to recognise the
    // format.
    WriteBE32(m + 22, kFixed72);
    WriteBE32(m + 26, kFixed72);
    WriteBE16(m + 30, depth == 8 ? 0 : 16);
    WriteBE16(m + 32, depth);
    WriteBE16(m + 34, depth == 8 ? 1 : 3);
    WriteBE16(m + 36, depth == 16 ? 5 : 8);
    // The colour table follows the rows directly, so WriteRows and WriteTable must run next and in
    // that order. For an 8 by 8 image of one byte per pixel the offset is 78 + 64 = 142.
    WriteBE32(m + 42, kRecordSize + rowLength * uint32_t(h));
    return DT_BufferWrite(out, r, sizeof r);
}

// Builds one row at a time in a buffer of rowLength bytes and appends it, stopping at the first
// failed write. The layout per pixel is one index byte, one 16-bit word or four bytes starting
// with alpha, to match the depth in the record.
TSError WriteRows(DT_Buffer* out, DT_Image image, const DT_ImageInfo& info, int32_t w, int32_t h,
                  uint32_t rowLength) {
    uint8_t* row = static_cast<uint8_t*>(MemoryAllocate(rowLength));
    if (!row) return kTSErrMemory;
    TSError err = kTSNoError;
    for (int32_t y = 0; y < h && !err; y++) {
        for (int32_t x = 0; x < w; x++) {
            if (info.depth <= 8) {
                DT_ImageGetRawPixel(image, nullptr, nullptr, x, y, row + x);
                continue;
            }
            DT_Color c;
            DT_ImageGetRawColor(image, nullptr, x, y, &c);
            if (info.depth == 16)
                WriteBE16(row + 2 * x, ColorToWord(c));
            else
                WriteBE32(row + 4 * x, (uint32_t(c.alpha) << 24) | (c.red << 16) | (c.green << 8) | c.blue);
        }
        err = DT_BufferWrite(out, row, rowLength);
    }
    MemoryDeallocate(row);
    return err;
}

// The colour table after the rows: the palette of an 8-bit image, else white and black.
TSError WriteTable(DT_Buffer* out, DT_Image image, const DT_ImageInfo& info) {
    if (info.depth <= 8) {
        DT_Palette palette;
        DT_ImageGetPalette(image, &palette);
        return WritePaletteTable(out, palette, 0);
    }
    // Two entries, both with the value 0: white, then black.
    uint8_t raw[8 + 16] = {};
    // The seed is 15 for 16-bit images and 24 for deeper ones.
    WriteBE32(raw, info.depth == 16 ? 15 : 24);
    // The size field holds the number of entries less one, so 1 stands for two entries.
    WriteBE16(raw + 6, 1);
    // These three words are red, green and blue of the first entry; the second entry stays as the
    // zeros of the array, which makes it black.
    WriteBE16(raw + 10, 0xFFFF);
    WriteBE16(raw + 12, 0xFFFF);
    WriteBE16(raw + 14, 0xFFFF);
    return DT_BufferWrite(out, raw, sizeof raw);
}

// v & (v - 1) clears the lowest set bit, so only a power of two gives 0: 8 & 7 is 0, but 12 & 11
// is 8. The test against 2 comes first and keeps out 1, 0 and negative sizes.
bool PowerOfTwo(int32_t v) { return v >= 2 && (v & (v - 1)) == 0; }

TSError Encode(DT_Buffer* out, DT_Image image, const DT_ImageInfo& info) {
    int32_t w = info.bounds.right - info.bounds.left, h = info.bounds.bottom - info.bounds.top;
    // 32766 is not a power of two, so a side cut down here is refused by the test below.
    if (w > 32766) w = 32766;
    if (h > 32766) h = 32766;
    // A negative width counts as 0, since converting it to unsigned would give a huge product.
    const uint64_t rowLength = uint64_t(w > 0 ? w : 0) * uint64_t(info.bytesPerPixel);
    // With one byte per pixel the limit of 0x3FFF allows a width of 8192 but not 16384; with four
    // bytes the widest is 2048.
    if (!PowerOfTwo(w) || !PowerOfTwo(h) || rowLength > 0x3FFF) return kDTErrData;
    TSError err = WriteRecord(out, info, w, h, uint32_t(rowLength));
    if (!err) err = WriteRows(out, image, info, w, h, uint32_t(rowLength));
    if (!err) err = WriteTable(out, image, info);
    return err;
}

}  // namespace

extern "C" {

// Needs the 78 bytes of the record and returns 0 for anything shorter. PPAT_Decode runs it again
// on the record it has read, so the pixel size is known to be valid from there on.
uint8_t PPAT_CheckFileType(const uint8_t* head, uint32_t length) {
    if (length < kRecordSize) return 0;
    const uint8_t* m = head + kMapOffset;
    return ReadBE16(head) == 1 && ReadBE32(head + 2) == kMapOffset &&
           ReadBE32(head + 6) >= kRecordSize && ReadBE32(m + 22) == kFixed72 &&
           ReadBE32(m + 26) == kFixed72 && KnownPixelSize(ReadBE16(m + 32));
}

// The record is read and checked first, then the palette, and only then is the image made and
// filled. The caller gets the image only when all rows are in; otherwise *image stays null.
TSError PPAT_Decode(DT_Buffer* cursor, DT_Image* image, DT_Image* mask, DT_AlphaInfo* alpha,
                    DT_FileInfo* info) {
    *image = nullptr;
    if (mask) *mask = nullptr;
    if (alpha) DT_AlphaInfoDefaults(alpha);
    if (info) DT_FileInfoDefaults(info);

    // The offsets in the record count from its own start, which need not be the start of the
    // buffer, so start is added wherever one is used.
    const uint32_t start = cursor->position;
    uint8_t record[kRecordSize];
    if (TSError err = DT_BufferRead(cursor, record, sizeof record)) return err;
    if (!PPAT_CheckFileType(record, sizeof record)) return kDTErrFormat;
    const uint32_t patData = ReadBE32(record + 6);
    const PixMap m = ParseMap(record + kMapOffset);
    if (TSError err = CheckRecord(m, patData, uint64_t(cursor->size) - start)) return err;

    DT_Palette palette;
    // Patterns of 1, 2 and 4 bits become 8-bit images too, and only indexed images get a palette.
    const bool indexed = m.pixelSize <= 8;
    if (indexed) {
        if (TSError err = ReadPalette(cursor, start, m, &palette)) return err;
    }
    const DT_Rect bounds{0, 0, m.Width(), m.Height()};
    DT_Image made = DT_ImageCreate(&bounds, indexed ? kDTFormat8 : int32_t(m.pixelSize),
                                   indexed ? &palette : nullptr);
    if (!made) return kTSErrMemory;
    if (info) {
        info->format = kDTFilePPAT;
        info->gamma = kQuickDrawGamma;
    }
    if (TSError err = DecodeRows(cursor, start, patData, m, made)) {
        DT_ImageDispose(made);
        // The format and gamma were filled in before the rows were read, so they are put back to
        // their defaults on failure.
        if (info) DT_FileInfoDefaults(info);
        return err;
    }
    *image = made;
    return kTSNoError;
}

// The mask is locked together with the image but its contents are not written. Any error,
// including a failed lock, ends in a reset of out.
TSError PPAT_Encode(DT_Buffer* out, DT_Image image, DT_Image mask, const DT_AlphaInfo*,
                    const DT_FileInfo*) {
    DT_ImageInfo info;
    TSError err = DT_ImageLock(image, mask, &info, nullptr);
    if (!err) {
        err = Encode(out, image, info);
        DT_ImageUnlock(image, mask);
    }
    if (err) DT_BufferReset(out);
    return err;
}

}  // extern "C"
