// The TGA codec: colour-mapped, true-colour and grey files, raw or run-length, with the
// TGA 2.0 footer and extension area; written as plain top-down files.
#include <cstring>
#include <utility>

#include "display/codecs/codec_bytes.h"
#include "tessera/internal/display.h"

using namespace tessera::codecs;

namespace {

constexpr uint32_t kHeaderSize = 18;
constexpr uint32_t kFooterSize = 26;
constexpr uint32_t kExtensionSize = 495;
const char kSignature[18] = "TRUEVISION-XFILE.";  // with its zero byte: 18 bytes

struct Header {
    uint8_t idLength, mapType, type;
    uint16_t firstEntry;
    // Read as a signed 16-bit number, so a stored 0xFFFF is -1; ReadColorMap takes a negative
    // length as 0.
    int32_t mapLength;
    uint8_t entrySize;
    int16_t xOrigin, yOrigin;
    uint16_t width, height;
    uint8_t depth, descriptor;
};

// Picks the fields out by byte offset, since some lie at odd addresses, such as firstEntry at 3.
// The caller must supply all 18 bytes.
Header ParseHeader(const uint8_t* h) {
    Header out;
    out.idLength = h[0], out.mapType = h[1], out.type = h[2];
    out.firstEntry = ReadLE16(h + 3);
    out.mapLength = int16_t(ReadLE16(h + 5));
    out.entrySize = h[7];
    out.xOrigin = int16_t(ReadLE16(h + 8));
    out.yOrigin = int16_t(ReadLE16(h + 10));
    out.width = ReadLE16(h + 12), out.height = ReadLE16(h + 14);
    out.depth = h[16], out.descriptor = h[17];
    return out;
}

// What the footer's extension area says; all 0 without one.
struct Extension {
    bool present = false;
    uint8_t key[4] = {};  // blue, green, red, alpha
    uint16_t gammaNumerator = 0, gammaDenominator = 0;
    uint8_t attributes = 0;
    // A key with all four bytes 0 means that there is none; black counts as a key only when its
    // alpha byte is not 0.
    bool HasKey() const { return key[0] | key[1] | key[2] | key[3]; }
};

// Looks at the end of the buffer for the footer, follows its offset to the extension area and then
// puts the cursor back, so the caller goes on reading after the header. A file without the footer
// is no error and leaves ext at its defaults.
TSError ReadExtension(DT_Buffer* cursor, Extension* ext) {
    const uint32_t resume = cursor->position;
    // The header and the footer take 18 + 26 = 44 bytes, so a file of that size or less has
    // nothing else in it. The test also keeps the subtraction below from wrapping.
    if (cursor->size <= 44) return kTSNoError;
    uint8_t footer[kFooterSize];
    cursor->position = cursor->size - kFooterSize;
    TSError err = DT_BufferRead(cursor, footer, kFooterSize);
    // The position is restored before the error is looked at, so failure leaves the cursor where
    // it was too.
    cursor->position = resume;
    if (err) return err;
    if (std::memcmp(footer + 8, kSignature, sizeof kSignature) != 0) return kTSNoError;
    const uint32_t offset = ReadLE32(footer), directory = ReadLE32(footer + 4);
    // The directory offset is only checked for range and not followed. Because this comes before
    // the test for 0, a bad directory offset fails even a file with no extension area.
    if (offset >= cursor->size || directory >= cursor->size) return kDTErrData;
    if (offset == 0) return kTSNoError;
    uint8_t area[kExtensionSize];
    cursor->position = offset;
    err = DT_BufferRead(cursor, area, 2);
    // An area that gives another size is passed over without an error, and ext.present stays
    // false.
    if (!err && ReadLE16(area) == kExtensionSize) {
        // The area must end before the last byte of the file, and the sum is done in 64 bits so
        // that a large offset cannot wrap.
        if (uint64_t(offset) + kExtensionSize >= cursor->size)
            err = kDTErrData;
        else
            err = DT_BufferRead(cursor, area + 2, kExtensionSize - 2);
        if (!err) {
            ext->present = true;
            // These offsets count from the start of the area, its size field included, which is
            // why the rest was read in at area + 2.
            std::memcpy(ext->key, area + 470, 4);
            ext->gammaNumerator = ReadLE16(area + 478);
            ext->gammaDenominator = ReadLE16(area + 480);
            ext->attributes = area[494];
        }
    }
    cursor->position = resume;
    if (err) return err;
    // Only the values 0 to 3 are accepted. When no area was read the field is still 0 and passes.
    return ext->attributes > 3 ? TSError(kDTErrData) : TSError(kTSNoError);
}

uint8_t Expand5(uint32_t c) { return uint8_t((c << 3) | (c >> 2)); }

// Bit 15 of the word is left out and the colour is opaque; a caller that wants that bit must test
// it itself, as DecodeRows does.
DT_Color ColorFrom16(uint32_t word) {
    return DT_Color{255, Expand5((word >> 10) & 31), Expand5((word >> 5) & 31), Expand5(word & 31)};
}

// The colour map (when the file has one) into the palette, or the grey ramp for grey
// files without one.
TSError ReadColorMap(DT_Buffer* cursor, const Header& h, DT_Palette* palette) {
    // The count stays 0 for a true-colour file without a map, and DecodeBody takes that as a sign
    // to pass no palette.
    palette->count = 0;
    if (h.mapType == 1) {
        const uint32_t length = h.mapLength > 0 ? uint32_t(h.mapLength) : 0;
        // Sizes of 15 and 16 bits both take 2 bytes, 24 takes 3 and 32 takes 4. TGA_CheckFileType
        // admits no larger size, so an entry fits the four-byte array.
        const uint32_t entryBytes = h.entrySize <= 16 ? 2 : h.entrySize / 8;
        uint32_t count = length > h.firstEntry ? length - h.firstEntry : 0;
        if (count > 256) count = 256;
        uint8_t entry[4];
        for (uint32_t i = 0; i < length; i++) {
            if (TSError err = DT_BufferRead(cursor, entry, entryBytes)) return err;
            // Entries past count are still read, though not stored, because the cursor has to end
            // on the first byte of pixels.
            if (i >= count) continue;
            palette->colors[i] = entryBytes == 2 ? ColorFrom16(ReadLE16(entry))
                                                 : DT_Color{255, entry[2], entry[1], entry[0]};
        }
        palette->count = count;
    } else if (h.type == 3 || h.type == 11) {
        for (uint32_t i = 0; i < 256; i++)
            palette->colors[i] = DT_Color{255, uint8_t(i), uint8_t(i), uint8_t(i)};
        palette->count = 256;
    }
    return kTSNoError;
}

// Changes alpha only when the file says something about it, so the caller must set the defaults
// first. Inline alpha goes before a key colour for 16- and 32-bit files, while an 8-bit file can
// only have a key.
void DescribeAlpha(const Header& h, const Extension& ext, const DT_Palette& palette,
                   DT_AlphaInfo* alpha) {
    const bool key = ext.HasKey();
    if (h.depth == 8) {
        if (!key) return;
        const uint8_t m = h.entrySize <= 16 ? 0xF1 : 0xFF;
        for (uint32_t i = 0; i < palette.count; i++) {
            const DT_Color& c = palette.colors[i];
            // The key is stored as blue, green, red, so key[2] is compared with red. The first
            // matching palette entry wins and gives both the index and the colour; with no match
            // alpha stays as it was.
            if ((c.red & m) == (ext.key[2] & m) && (c.green & m) == (ext.key[1] & m) &&
                (c.blue & m) == (ext.key[0] & m)) {
                *alpha = DT_AlphaInfo{kDTAlphaColorKey, uint8_t(i), c.red, c.green, c.blue};
                return;
            }
        }
    } else if (h.depth != 24 && ext.attributes == 3) {
        alpha->mode = kDTAlphaInline;
    } else if (key) {
        *alpha = DT_AlphaInfo{kDTAlphaColorKey, 0, ext.key[2], ext.key[1], ext.key[0]};
    }
}

// One file row of width pixels into raw (width x bytes), raw or as run-length packets
// that stay within the row.
TSError ReadRow(DT_Buffer* cursor, bool packed, uint32_t width, uint32_t bytes, uint8_t* raw) {
    if (!packed) return DT_BufferRead(cursor, raw, width * bytes);
    for (uint32_t x = 0; x < width;) {
        uint8_t packet;
        if (TSError err = DT_BufferRead(cursor, &packet, 1)) return err;
        // The low seven bits hold the count less one and the top bit tells the kind: 0x83 repeats
        // one pixel 4 times, while 0x03 is followed by 4 separate pixels.
        const uint32_t count = (packet & 127u) + 1;
        // A packet that runs over the end of the row is refused, which also keeps the writes below
        // inside raw.
        if (x + count > width) return kDTErrData;
        uint8_t* at = raw + x * bytes;
        if (packet & 128) {
            if (TSError err = DT_BufferRead(cursor, at, bytes)) return err;
            // The pixel was read into its first place, so copying starts at 1, and a run of one
            // pixel copies nothing.
            for (uint32_t k = 1; k < count; k++) std::memcpy(at + k * bytes, at, bytes);
        } else if (TSError err = DT_BufferRead(cursor, at, count * bytes)) {
            return err;
        }
        x += count;
    }
    return kTSNoError;
}

// Whether 24- and 32-bit file rows can go straight into the image's words: blue, green
// and red bytes at the bottom of each 32-bit pixel.
bool TakesFileWords(const DT_ImageInfo& locked, uint32_t bytes, bool reversed) {
    return (bytes == 3 || bytes == 4) && !reversed && locked.bytesPerPixel == 4 &&
           locked.bits[1] == 8 && locked.bits[2] == 8 && locked.bits[3] == 8 &&
           locked.shifts[1] == 16 && locked.shifts[2] == 8 && locked.shifts[3] == 0;
}

// One file row of blue, green, red (and alpha) bytes as opaque image words, its alpha
// (255 without one) into the mask row when there is one.
void StoreFileWords(const DT_ImageInfo& locked, const uint8_t* raw, uint32_t width, uint32_t bytes,
                    bool fileAlpha, int32_t y) {
    // This is the alpha field of the pixel with all its bits set. It is put into each word, so the
    // image is opaque and the file's alpha goes to the mask alone.
    const uint32_t ones = uint32_t(locked.masks[0]) << locked.shifts[0];
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.baseAddress) + size_t(y) * size_t(locked.rowBytes));
    if (bytes == 4) {
        // Read as a little-endian word, the bytes blue, green, red, alpha already have blue at the
        // bottom and red at bit 16, so only the top byte has to be cleared.
        for (uint32_t x = 0; x < width; x++) row[x] = ones | (ReadLE32(raw + 4 * x) & 0xFFFFFFu);
    } else {
        for (uint32_t x = 0; x < width; x++) {
            const uint8_t* p = raw + 3 * x;
            row[x] = ones | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        }
    }
    if (!locked.maskBaseAddress) return;
    uint8_t* mask = static_cast<uint8_t*>(locked.maskBaseAddress) + size_t(y) * size_t(locked.maskRowBytes);
    for (uint32_t x = 0; x < width; x++) mask[x] = bytes == 4 && fileAlpha ? raw[4 * x + 3] : 255;
}

// Takes one of three ways per row: straight from the buffer into the image for plain rows that
// fit, through raw for packed rows that fit, and through the image's row setters for the rest. The
// images must be locked, as locked holds their addresses.
TSError DecodeRows(DT_Buffer* cursor, const Header& h, bool fileAlpha, DT_Image image,
                   DT_Image mask, const DT_ImageInfo& locked, uint8_t* raw, DT_Color* colors) {
    const uint32_t width = h.width, bytes = h.depth / 8u;
    // Types from 9 up are the run-length ones. Bit 0x20 of the descriptor means that the top row
    // comes first, and bit 0x10 that rows run from right to left.
    const bool packed = h.type >= 9, topDown = h.descriptor & 0x20, reversed = h.descriptor & 0x10;
    const bool words = TakesFileWords(locked, bytes, reversed);
    for (uint32_t i = 0; i < h.height; i++) {
        // Without the top-down bit the first file row is the lowest one: with a height of 4, i = 0
        // goes to y = 3.
        const int32_t y = int32_t(topDown ? i : h.height - 1u - i);
        if (words && !packed) {
            // Plain rows are read where they lie in the buffer.
            const uint32_t size = width * bytes;
            // This path does not go through DT_BufferRead, so it must check for itself that the
            // row is there and must move the position on afterwards.
            if (cursor->size - cursor->position < size) return kDTErrData;
            StoreFileWords(locked, reinterpret_cast<const uint8_t*>(*cursor->data) + cursor->position, width, bytes, fileAlpha, y);
            cursor->position += size;
            continue;
        }
        if (TSError err = ReadRow(cursor, packed, width, bytes, raw)) return err;
        if (words) {
            StoreFileWords(locked, raw, width, bytes, fileAlpha, y);
            continue;
        }
        if (bytes == 1) {
            if (reversed)
                for (uint32_t a = 0, b = width - 1; a < b; a++, b--) std::swap(raw[a], raw[b]);
            DT_ImageSetRawPixels(image, mask, y, raw);
            continue;
        }
        for (uint32_t x = 0; x < width; x++) {
            const uint8_t* p = raw + x * bytes;
            if (bytes == 2) {
                const uint32_t word = ReadLE16(p);
                colors[x] = ColorFrom16(word);
                if (fileAlpha && (word & 0x8000)) colors[x].alpha = 0;
            } else {
                colors[x] = DT_Color{uint8_t(bytes == 4 && fileAlpha ? p[3] : 255), p[2], p[1], p[0]};
            }
        }
        // The order is turned round after the conversion, so that one routine serves 16-, 24- and
        // 32-bit rows and any alpha moves with its colour.
        if (reversed) _TGA_ReverseColors(colors, width);
        DT_ImageSetRawColors(image, mask, y, colors);
    }
    return kTSNoError;
}

// The images made and their rows decoded; both null again on failure.
TSError DecodeBody(DT_Buffer* cursor, const Header& h, bool fileAlpha, const DT_Palette& palette,
                   DT_Image* image, DT_Image* mask) {
    const DT_Rect bounds{h.xOrigin, h.yOrigin, h.xOrigin + int32_t(h.width),
                         h.yOrigin + int32_t(h.height)};
    DT_Image made = DT_ImageCreate(&bounds, h.depth, palette.count ? &palette : nullptr);
    DT_Image madeMask = nullptr;
    TSError err = made ? kTSNoError : kTSErrMemory;
    if (!err && mask) {
        madeMask = DT_ImageCreate(&bounds, kDTFormat8, &gDT_AlphaPalette);
        if (!madeMask) err = kTSErrMemory;
    }
    uint8_t* raw = nullptr;
    DT_Color* colors = nullptr;
    if (!err) {
        // Four bytes per pixel is enough for the deepest rows, so one size serves all depths. The
        // colours are needed only above 8 bits, which is why a null colors is an error only there.
        raw = static_cast<uint8_t*>(MemoryAllocate(uint32_t(h.width) * 4));
        if (h.depth > 8) colors = static_cast<DT_Color*>(MemoryAllocate(h.width * sizeof(DT_Color)));
        if (!raw || (h.depth > 8 && !colors)) err = kTSErrMemory;
    }
    DT_ImageInfo locked;
    if (!err) err = DT_ImageLock(made, madeMask, &locked, nullptr);
    if (!err) {
        err = DecodeRows(cursor, h, fileAlpha, made, madeMask, locked, raw, colors);
        DT_ImageUnlock(made, madeMask);
    }
    MemoryDeallocate(raw);
    MemoryDeallocate(colors);
    if (err) {
        DT_ImageDispose(made);
        DT_ImageDispose(madeMask);
        return err;
    }
    *image = made;
    if (mask) *mask = madeMask;
    return kTSNoError;
}

}  // namespace

extern "C" {

// b is one past the last colour to swap, so counts of 0 and 1 do nothing. With 5 colours it swaps
// 0 with 4 and 1 with 3 and leaves the middle one.
void _TGA_ReverseColors(DT_Color* colors, uint32_t count) {
    for (uint32_t a = 0, b = count; a + 1 < b; a++, b--) std::swap(colors[a], colors[b - 1]);
}

// The format has no mark at its start, so the header is recognised by whether its fields are
// possible and agree with each other. The decoder leans on these tests for its sizes, so loosening
// one means checking ReadColorMap and DecodeRows as well.
uint8_t TGA_CheckFileType(const uint8_t* head, uint32_t length) {
    if (length < kHeaderSize) return 0;
    const Header h = ParseHeader(head);
    const uint8_t t = h.type, map = h.mapType, e = h.entrySize, d = h.depth;
    if (map > 1 || t > 11) return 0;
    if (t != 1 && t != 2 && t != 3 && t != 9 && t != 10 && t != 11) return 0;
    if ((t == 1 || t == 9) && map == 0) return 0;
    // Besides a first entry beyond the map, this refuses maps whose length is 0 or negative.
    if ((t == 1 || t == 9 || t == 2 || t == 10) && map == 1 && int32_t(h.firstEntry) >= h.mapLength)
        return 0;
    if ((t == 3 || t == 11) && map == 1) return 0;
    if (e != 0 && e != 15 && e != 16 && e != 24 && e != 32) return 0;
    // An entry size must be given exactly when there is a map.
    if ((e == 0 && map == 1) || (e != 0 && map == 0)) return 0;
    // Both sides stay at or below 32767, so adding an origin to them in int32_t cannot overflow.
    if ((h.width & 0x8000) || (h.height & 0x8000)) return 0;
    if (d != 8 && d != 16 && d != 24 && d != 32) return 0;
    if (d != 8 && (t == 1 || t == 9)) return 0;
    return (h.descriptor & 0xC0) == 0;
}

// Reads the header, then the extension at the end of the file, then the ID field and colour map in
// file order, which leaves the cursor on the pixels for DecodeBody. Everything that can be judged
// from these parts is checked before an image is made.
TSError TGA_Decode(DT_Buffer* cursor, DT_Image* image, DT_Image* mask, DT_AlphaInfo* alpha,
                   DT_FileInfo* info) {
    *image = nullptr;
    if (mask) *mask = nullptr;
    if (alpha) DT_AlphaInfoDefaults(alpha);
    if (info) DT_FileInfoDefaults(info);

    uint8_t raw[kHeaderSize];
    if (TSError err = DT_BufferRead(cursor, raw, kHeaderSize)) return err;
    if (!TGA_CheckFileType(raw, kHeaderSize)) return kDTErrFormat;
    const Header h = ParseHeader(raw);
    if (h.width == 0 || h.height == 0) return kDTErrData;
    if (!FitsImageLimits(h.width, h.height) || h.xOrigin + int32_t(h.width) > 32767 ||
        h.yOrigin + int32_t(h.height) > 32767)
        return kDTErrFormat;

    Extension ext;
    if (TSError err = ReadExtension(cursor, &ext)) return err;
    if (TSError err = SkipBytes(cursor, h.idLength)) return err;
    DT_Palette palette;
    if (TSError err = ReadColorMap(cursor, h, &palette)) return err;
    // Raw rows that the file cannot hold fail before the image is made, and
    // so do run-length rows, each at least one packet of at most 128 pixels a piece.
    const uint64_t pixelBytes = h.depth / 8u;
    // For a packed row of 300 pixels, (300 + 127) / 128 gives 3 packets; at 24 bits each takes at
    // least 1 + 3 bytes, so the row needs 12. The products are in 64 bits and cannot overflow.
    const uint64_t least = h.type < 9 ? uint64_t(h.width) * h.height * pixelBytes
                                      : (uint64_t(h.width) + 127) / 128 * h.height * (1 + pixelBytes);
    if (least > cursor->size - cursor->position) return kDTErrData;

    if (info) {
        info->format = kDTFileTGA;
        // A denominator of 0, which is also the default without an extension, gives 2.2 and avoids
        // a division by zero.
        info->gamma = ext.gammaDenominator ? double(ext.gammaNumerator) / ext.gammaDenominator : 2.2;
    }
    DT_AlphaInfo described;
    DT_AlphaInfoDefaults(&described);
    DescribeAlpha(h, ext, palette, &described);

    const uint32_t alphaBits = h.descriptor & 15;
    // A count of 0 passes at any depth. Otherwise only 1 bit with 16-bit pixels and 8 bits with
    // 32-bit pixels are accepted.
    if (alphaBits && (h.depth == 8 || h.depth == 24 || (h.depth == 16 && alphaBits != 1) ||
                      (h.depth == 32 && alphaBits != 8)))
        return kDTErrData;
    // Without an extension area the alpha is taken as meant; with one, it is used only when the
    // attributes are 2 or 3.
    const bool fileAlpha = h.depth != 24 && (ext.attributes > 1 || !ext.present);
    DT_Image* maskOut = fileAlpha ? mask : nullptr;
    // When a mask is to be made, it takes the place of any key colour or inline alpha found by
    // DescribeAlpha.
    if (maskOut) described = DT_AlphaInfo{kDTAlphaBitmap, 255, 0, 0, 0};
    if (alpha) *alpha = described;
    return DecodeBody(cursor, h, fileAlpha, palette, image, maskOut);
}

// Writes a header, a colour map for indexed images, and the rows from the top down. Deeper images
// are written as 24-bit pixels whatever their own depth, so alpha is not kept.
TSError TGA_Encode(DT_Buffer* out, DT_Image image, DT_Image, const DT_AlphaInfo*,
                   const DT_FileInfo*) {
    DT_ImageInfo locked;
    if (TSError err = DT_ImageLock(image, nullptr, &locked, nullptr)) {
        // The lock failed, so this way out resets the output but must not unlock.
        DT_BufferReset(out);
        return err;
    }
    DT_Rect r;
    DT_ImageGetRect(image, &r);
    const uint32_t width = uint32_t(r.right - r.left), height = uint32_t(r.bottom - r.top);
    const bool indexed = locked.bytesPerPixel == 1;
    DT_Palette palette;
    uint32_t entries = 0;
    if (indexed) {
        DT_ImageGetPalette(image, &palette);
        // A colour-mapped file needs at least one entry; an empty palette writes all 256.
        entries = palette.count ? palette.count : 256;
    }
    uint8_t header[kHeaderSize] = {};
    header[1] = indexed ? 1 : 0;
    header[2] = indexed ? 1 : 2;
    // For true-colour images entries is still 0, which gives an empty map here and skips the map
    // step below.
    WriteLE16(header + 5, entries);
    header[7] = indexed ? 24 : 0;
    WriteLE16(header + 8, uint32_t(r.left));
    WriteLE16(header + 10, uint32_t(r.top));
    WriteLE16(header + 12, width);
    WriteLE16(header + 14, height);
    header[16] = indexed ? 8 : 24;
    // This bit marks the file as top-down, matching the loop that starts at y = 0. The alpha bit
    // count in the low four bits stays 0.
    header[17] = 0x20;
    TSError err = DT_BufferWrite(out, header, kHeaderSize);
    if (!err && entries) {
        uint8_t map[256 * 3];
        for (uint32_t i = 0; i < entries; i++) {
            map[3 * i] = palette.colors[i].blue;
            map[3 * i + 1] = palette.colors[i].green;
            map[3 * i + 2] = palette.colors[i].red;
        }
        err = DT_BufferWrite(out, map, 3 * entries);
    }
    const uint32_t rowBytes = width * (indexed ? 1 : 3);
    // At least one byte is asked for, so that an image of zero width does not depend on what an
    // allocation of 0 returns.
    uint8_t* row = err ? nullptr : static_cast<uint8_t*>(MemoryAllocate(rowBytes ? rowBytes : 1));
    if (!err && !row) err = kTSErrMemory;
    // The loop is skipped after any earlier error, including a failed allocation, so row is not
    // null inside it.
    for (uint32_t y = 0; !err && y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            if (indexed) {
                DT_ImageGetRawPixel(image, nullptr, nullptr, int32_t(x), int32_t(y), row + x);
            } else {
                DT_Color c;
                DT_ImageGetRawColor(image, nullptr, int32_t(x), int32_t(y), &c);
                row[3 * x] = c.blue, row[3 * x + 1] = c.green, row[3 * x + 2] = c.red;
            }
        }
        err = DT_BufferWrite(out, row, rowBytes);
    }
    // Success and failure both come through here, so the row is freed and the image unlocked once,
    // before a failed output is reset.
    MemoryDeallocate(row);
    DT_ImageUnlock(image, nullptr);
    if (err) DT_BufferReset(out);
    return err;
}

}  // extern "C"
