// The picture writer: a version 2 picture behind a zeroed 512-byte header, holding one
// bitmap operation that covers the whole image, its rows packed.
#include <cstring>

#include "display/codecs/pict_format.h"
#include "tessera/core.h"

using namespace tessera::pict;

namespace {

// Encoding is one forward pass: PICT_Encode locks the image, Encode checks its size and settles a
// Layout, and WriteOpening, WriteOperation and WriteRows append to the buffer in file order,
// followed by the end opcode. The Layout is what keeps the fields in the pixel map and the shape
// of the rows in agreement. Only picSize is patched afterwards, because the length is unknown
// until the end. A step runs only while the error is still zero, so the first failure falls
// through to PICT_Encode, which resets the buffer.
constexpr uint32_t kFileHeaderSize = 512;
// Sides have to fit the signed 16-bit numbers of a Rect.
constexpr int32_t kMaxSide = 32766;
// A reader takes the row length from bits 0-13 of rowBytes, so a longer row can't be expressed. At
// four bytes per pixel the widest image is 4095 pixels (16380 bytes).
constexpr uint32_t kMaxRowLength = 0x3FFF;

TSError _PICT_WriteByte(DT_Buffer* out, uint8_t v) { return DT_BufferWrite(out, &v, 1); }
TSError _PICT_WriteShort(DT_Buffer* out, uint16_t v) {
    uint8_t raw[2];
    WriteBE16(raw, v);
    return DT_BufferWrite(out, raw, 2);
}
TSError _PICT_WriteLong(DT_Buffer* out, uint32_t v) {
    uint8_t raw[4];
    WriteBE32(raw, v);
    return DT_BufferWrite(out, raw, 4);
}
TSError _PICT_WriteFixed(DT_Buffer* out, uint32_t v) { return _PICT_WriteLong(out, v); }
// Takes left, top, right, bottom but stores top, left, bottom, right, the order _PICT_ReadRect
// expects.
TSError _PICT_WriteRect(DT_Buffer* out, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    uint8_t raw[8];
    WriteBE16(raw, uint32_t(top));
    WriteBE16(raw + 2, uint32_t(left));
    WriteBE16(raw + 4, uint32_t(bottom));
    WriteBE16(raw + 6, uint32_t(right));
    return DT_BufferWrite(out, raw, 8);
}

// What the image is written as.
struct Layout {
    int32_t width;
    int32_t height;
    uint32_t depth;  // 8, 16 or 32
    // Bytes of an unpacked row, width times bytes per pixel. It decides whether rows are packed
    // and how wide their byte counts are.
    uint32_t rowLength;
};

// The header, the picture's opening opcodes and the clip region.
TSError WriteOpening(DT_Buffer* out, const Layout& l) {
    static const uint8_t zeros[kFileHeaderSize] = {};
    TSError err = DT_BufferWrite(out, zeros, sizeof zeros);
    if (!err) err = _PICT_WriteShort(out, 0);  // picSize, filled in last
    if (!err) err = _PICT_WriteRect(out, 0, 0, l.width, l.height);
    // The word 0x0011 and then 0x02FF give the bytes 00 11 02 FF, which ReadVersion takes as a
    // zero to skip, the version opcode and version 2.
    if (!err) err = _PICT_WriteShort(out, 0x0011);
    if (!err) err = _PICT_WriteShort(out, 0x02FF);
    // This opcode carries exactly 24 bytes: two words, two resolutions, a Rect and a long (2 + 2 +
    // 4 + 4 + 8 + 4).
    if (!err) err = _PICT_WriteShort(out, 0x0C00);
    if (!err) err = _PICT_WriteShort(out, 0xFFFE);
    if (!err) err = _PICT_WriteShort(out, 0);
    if (!err) err = _PICT_WriteFixed(out, kFixed72);
    if (!err) err = _PICT_WriteFixed(out, kFixed72);
    if (!err) err = _PICT_WriteRect(out, 0, 0, l.width, l.height);
    if (!err) err = _PICT_WriteLong(out, 0);
    if (!err) err = _PICT_WriteShort(out, 0x001E);
    if (!err) err = _PICT_WriteShort(out, 0x0001);
    // The region size counts its own two bytes, so 10 stands for the size and one Rect.
    if (!err) err = _PICT_WriteShort(out, 10);
    if (!err) err = _PICT_WriteRect(out, 0, 0, l.width, l.height);
    return err;
}

// The bitmap operation's opcode, pixel map, colour table and rectangles.
TSError WriteOperation(DT_Buffer* out, const Layout& l, DT_Image image) {
    const bool indexed = l.depth == 8;
    TSError err = _PICT_WriteShort(out, indexed ? 0x0098 : 0x009A);
    // The direct operation has this extra long ahead of rowBytes; the indexed one starts with
    // rowBytes at once.
    if (!err && !indexed) err = _PICT_WriteLong(out, 255);
    // Bit 15 marks a pixel map. A row of 400 bytes (0x0190) is written as 0x8190.
    if (!err) err = _PICT_WriteShort(out, uint16_t(l.rowLength | 0x8000));
    if (!err) err = _PICT_WriteRect(out, 0, 0, l.width, l.height);
    if (!err) err = _PICT_WriteShort(out, 0);                                  // pmVersion
    if (!err) err = _PICT_WriteShort(out, indexed ? 0 : l.depth == 16 ? 3 : 4);  // packType
    if (!err) err = _PICT_WriteLong(out, 0);                                   // packSize
    if (!err) err = _PICT_WriteFixed(out, kFixed72);
    if (!err) err = _PICT_WriteFixed(out, kFixed72);
    if (!err) err = _PICT_WriteShort(out, indexed ? 0 : 16);                   // pixelType
    if (!err) err = _PICT_WriteShort(out, uint16_t(l.depth));
    // Three components even at 32 bits, since packed rows leave out the pad byte.
    if (!err) err = _PICT_WriteShort(out, indexed ? 1 : 3);                    // cmpCount
    if (!err) err = _PICT_WriteShort(out, indexed ? 8 : l.depth == 16 ? 5 : 8);  // cmpSize
    for (int i = 0; i < 3 && !err; i++) err = _PICT_WriteLong(out, 0);  // planeBytes, table, reserved
    if (!err && indexed) {
        DT_Palette palette;
        DT_ImageGetPalette(image, &palette);
        err = WritePaletteTable(out, palette, 0);
    }
    // Source and destination are the same rectangle, so the image is drawn unscaled.
    if (!err) err = _PICT_WriteRect(out, 0, 0, l.width, l.height);
    if (!err) err = _PICT_WriteRect(out, 0, 0, l.width, l.height);
    if (!err) err = _PICT_WriteShort(out, 0);  // source copy
    return err;
}

// Builds image row y as the reader expects it: rows under 8 bytes as plain pixels (32-bit
// pixels as pad, red, green, blue), longer ones ready to pack (32-bit ones as planes).
void BuildRow(DT_Image image, const Layout& l, int32_t y, bool planes, uint8_t* row) {
    const int32_t w = l.width;
    for (int32_t x = 0; x < w; x++) {
        if (l.depth == 8) {
            // x and y count from zero here, whatever the origin of the image's bounds.
            DT_ImageGetRawPixel(image, nullptr, nullptr, x, y, row + x);
            continue;
        }
        DT_Color c;
        DT_ImageGetRawColor(image, nullptr, x, y, &c);
        if (l.depth == 16) {
            WriteBE16(row + 2 * x, ColorToWord(c));
        } else if (planes) {
            // At width 3 the reds fill bytes 0-2, the greens 3-5 and the blues 6-8.
            row[x] = c.red, row[w + x] = c.green, row[2 * w + x] = c.blue;
        } else {
            row[4 * x] = 0, row[4 * x + 1] = c.red, row[4 * x + 2] = c.green, row[4 * x + 3] = c.blue;
        }
    }
}

TSError WriteRows(DT_Buffer* out, const Layout& l, DT_Image image) {
    const bool packed = l.rowLength >= 8;
    // Planes have no pad byte: a 32-bit row 100 pixels wide has a rowLength of 400 but only 300
    // bytes to pack.
    const uint32_t bytes = packed && l.depth == 32 ? 3 * uint32_t(l.width) : l.rowLength;
    const uint32_t method = l.depth == 16 ? kCompressPackWords : kCompressPack;
    Indirect row = IndirectAllocate(bytes);
    if (!row) return kTSErrMemory;
    TSError err = kTSNoError;
    for (int32_t y = 0; y < l.height && !err; y++) {
        // Packing leaves the block at its packed length, so each round must restore the full size
        // before BuildRow fills it.
        err = IndirectSetSize(row, bytes);
        if (!err) BuildRow(image, l, y, packed, reinterpret_cast<uint8_t*>(*row));
        // Short rows go out without a byte count, at their full rowLength.
        if (!err && !packed) {
            err = DT_BufferWrite(out, *row, bytes);
            continue;
        }
        if (!err) err = IndirectCompress(row, method, nullptr);
        const uint32_t count = err ? 0 : IndirectGetSize(row);
        // The count takes one byte up to a rowLength of 250 and two above it. The unpacked length
        // decides, not the count itself, because a reader must know the field's width before
        // reading it.
        if (!err && count > (l.rowLength > 250 ? 0xFFFFu : 0xFFu)) err = kDTErrData;
        if (!err) {
            err = l.rowLength > 250 ? _PICT_WriteShort(out, uint16_t(count))
                                    : _PICT_WriteByte(out, uint8_t(count));
        }
        if (!err) err = DT_BufferWrite(out, *row, count);
    }
    IndirectDeallocate(row);
    return err;
}

TSError Encode(DT_Buffer* out, DT_Image image, const DT_ImageInfo& info) {
    const int32_t width = info.bounds.right - info.bounds.left;
    const int32_t height = info.bounds.bottom - info.bounds.top;
    // Checked before the multiplication below, which therefore works on small positive numbers.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return kDTErrData;
    const Layout l{width, height, info.depth <= 8 ? 8u : info.depth == 16 ? 16u : 32u,
                   uint32_t(width) * uint32_t(info.bytesPerPixel)};
    if (l.rowLength > kMaxRowLength) return kDTErrData;
    // The buffer may already hold data, so the parity and picSize below are measured from here.
    const uint32_t start = out->size;
    TSError err = WriteOpening(out, l);
    if (!err) err = WriteOperation(out, l, image);
    if (!err) err = WriteRows(out, l, image);
    // Packed rows can end at an odd offset, while version 2 opcodes are words at even positions.
    if (!err && ((out->size - start) & 1)) err = _PICT_WriteByte(out, 0);
    if (!err) err = _PICT_WriteShort(out, 0x00FF);
    // Only the low 16 bits of the length after the 512-byte header are kept: 70000 bytes are
    // stored as 4464. The address is taken after the last append, since growing the buffer may
    // move its data.
    if (!err) WriteBE16(reinterpret_cast<uint8_t*>(*out->data) + start + kFileHeaderSize,
                        (out->size - start - kFileHeaderSize) & 0xFFFF);
    return err;
}

}  // namespace

extern "C" {

TSError PICT_Encode(DT_Buffer* out, DT_Image image, DT_Image mask, const DT_AlphaInfo*,
                    const DT_FileInfo*) {
    DT_ImageInfo info;
    // The mask is locked and unlocked along with the image, but its pixels are not written.
    TSError err = DT_ImageLock(image, mask, &info, nullptr);
    if (!err) {
        err = Encode(out, image, info);
        DT_ImageUnlock(image, mask);
    }
    if (err) DT_BufferReset(out);
    return err;
}

}  // extern "C"
