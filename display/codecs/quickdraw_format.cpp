// The records and pixel layouts that pictures and pixel patterns share.
#include "display/codecs/pict_format.h"

namespace tessera::pict {

// Reads a big-endian value through a local array, so out is written only after the read has
// succeeded.
TSError ReadU16(DT_Buffer* cursor, uint16_t* out) {
    uint8_t raw[2];
    if (TSError err = DT_BufferRead(cursor, raw, 2)) return err;
    *out = ReadBE16(raw);
    return kTSNoError;
}

TSError ReadU32(DT_Buffer* cursor, uint32_t* out) {
    uint8_t raw[4];
    if (TSError err = DT_BufferRead(cursor, raw, 4)) return err;
    *out = ReadBE32(raw);
    return kTSNoError;
}

TSError _PICT_ReadRect(DT_Buffer* cursor, DT_Rect* out) {
    uint8_t raw[8];
    if (TSError err = DT_BufferRead(cursor, raw, 8)) return err;
    // The file order is top, left, bottom, right, and each value is signed.
    out->top = int16_t(ReadBE16(raw));
    out->left = int16_t(ReadBE16(raw + 2));
    out->bottom = int16_t(ReadBE16(raw + 4));
    out->right = int16_t(ReadBE16(raw + 6));
    return kTSNoError;
}

// Reads the part of a pixel map that starts at byte 14, after its bounds. The offsets here are
// therefore 14 less than those in ppat.cpp: pixelSize is at 18 here and at 32 there.
TSError ReadPixMapTail(DT_Buffer* cursor, PixMap* map) {
    uint8_t raw[36];
    if (TSError err = DT_BufferRead(cursor, raw, sizeof raw)) return err;
    map->pmVersion = ReadBE16(raw);
    map->packType = ReadBE16(raw + 2);
    map->packSize = ReadBE32(raw + 4);
    map->hRes = ReadBE32(raw + 8);
    map->vRes = ReadBE32(raw + 12);
    map->pixelType = ReadBE16(raw + 16);
    map->pixelSize = ReadBE16(raw + 18);
    map->cmpCount = ReadBE16(raw + 20);
    map->cmpSize = ReadBE16(raw + 22);
    map->planeBytes = ReadBE32(raw + 24);
    map->pmTable = ReadBE32(raw + 28);
    map->pmReserved = ReadBE32(raw + 32);
    return kTSNoError;
}

TSError _PICT_ReadColorTable(DT_Buffer* cursor, ColorTable* table) {
    uint8_t head[8];
    if (TSError err = DT_BufferRead(cursor, head, sizeof head)) return err;
    table->ctSeed = ReadBE32(head);
    table->ctFlags = ReadBE16(head + 4);
    const uint32_t ctSize = ReadBE16(head + 6);
    // The field holds the count less one. This test must come before the second read, because raw
    // has room for just 256 entries of 8 bytes.
    if (ctSize > 255) return kDTErrData;
    table->count = ctSize + 1;
    uint8_t raw[256 * 8];
    if (TSError err = DT_BufferRead(cursor, raw, table->count * 8)) return err;
    for (uint32_t i = 0; i < table->count; i++) {
        const uint8_t* p = raw + 8 * i;
        table->entries[i] = ColorSpec{ReadBE16(p), ReadBE16(p + 2), ReadBE16(p + 4), ReadBE16(p + 6)};
    }
    return kTSNoError;
}

// Writes the layout that _PICT_ReadColorTable reads. A palette with a count of 0 is written with
// 256 entries, which also keeps count - 1 from wrapping.
TSError WritePaletteTable(DT_Buffer* out, const DT_Palette& palette, uint32_t ctSeed) {
    const uint32_t count = palette.count ? palette.count : 256;
    uint8_t raw[8 + 256 * 8];
    WriteBE32(raw, ctSeed);
    WriteBE16(raw + 4, 0);
    WriteBE16(raw + 6, count - 1);
    for (uint32_t i = 0; i < count; i++) {
        uint8_t* p = raw + 8 + 8 * i;
        const DT_Color& c = palette.colors[i];
        // The entry's value is its own index, and the flags are 0, so a reader that places entries
        // by value restores the same order.
        WriteBE16(p, i);
        // Multiplying by 257 repeats the byte in both halves: 255 becomes 0xFFFF and 128 becomes
        // 0x8080. Taking the high byte gives the old value back.
        WriteBE16(p + 2, c.red * 257u);
        WriteBE16(p + 4, c.green * 257u);
        WriteBE16(p + 6, c.blue * 257u);
    }
    return DT_BufferWrite(out, raw, 8 + 8 * count);
}

// Unpacks pixels stored from the high bits of a byte downwards. pixelSize must be 1, 2, 4 or 8, as
// it divides 8 here.
void ExpandSmallPixels(const uint8_t* row, uint32_t pixelSize, uint32_t width, uint8_t* indices) {
    const uint32_t perByte = 8 / pixelSize;
    const uint8_t mask = uint8_t((1u << pixelSize) - 1);
    for (uint32_t x = 0; x < width; x++) {
        // With 2-bit pixels and x = 5, perByte is 4, so the pixel is the second one in byte 1 and
        // the shift is 8 - 2 * 2 = 4.
        const uint32_t shift = 8 - pixelSize * (x % perByte + 1);
        indices[x] = (row[x / perByte] >> shift) & mask;
    }
}

namespace {
// Copying the top three bits into the low end stretches 0..31 over 0..255: 31 gives 248 | 7 = 255,
// and 16 gives 128 | 4 = 132.
uint8_t Widen5(uint32_t v) { return uint8_t((v << 3) | (v >> 2)); }
}  // namespace

// The words hold five bits each of red, green and blue from bit 14 down. Bit 15 is ignored and the
// colours come out opaque.
void ExpandWords(const uint8_t* row, uint32_t width, DT_Color* colors) {
    for (uint32_t x = 0; x < width; x++) {
        const uint32_t w = ReadBE16(row + 2 * x);
        colors[x] = DT_Color{255, Widen5((w >> 10) & 31), Widen5((w >> 5) & 31), Widen5(w & 31)};
    }
}

// Keeps the top five bits of each component, and sets bit 15 for any alpha other than 0. Widen5
// brings a component back only approximately: 130 becomes 16 and returns as 132.
uint16_t ColorToWord(DT_Color c) {
    return uint16_t((c.alpha ? 0x8000 : 0) | ((c.red >> 3) << 10) | ((c.green >> 3) << 5) | (c.blue >> 3));
}

}  // namespace tessera::pict
