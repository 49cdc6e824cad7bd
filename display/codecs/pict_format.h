// What the picture and pixel-pattern codecs share: big-endian fields, the pixel map and
// colour table records, the row expanders, the decoder's deferred image and the opcode
// table that drives the picture reader.
#pragma once
#include <array>
#include <cstdint>

#include "display/codecs/codec_bytes.h"
#include "tessera/internal/display.h"

namespace tessera::pict {

inline uint16_t ReadBE16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t ReadBE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline void WriteBE16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void WriteBE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (24 - 8 * i));
}

constexpr uint32_t kFixed72 = 0x00480000;  // 72.0 in 16.16
constexpr double kQuickDrawGamma = 1.7;

// Reads a u16 or u32 through the cursor.
TSError ReadU16(DT_Buffer* cursor, uint16_t* out);
TSError ReadU32(DT_Buffer* cursor, uint32_t* out);
// Reads a Rect (top, left, bottom, right as signed 16-bit numbers) as a DT_Rect.
TSError _PICT_ReadRect(DT_Buffer* cursor, DT_Rect* out);

// The pixel map record as the files carry it (a 1-bit bitmap fills in the rest).
struct PixMap {
    uint16_t rowBytes;  // bit 15 set for a pixel map, the row length in bits 0-13
    DT_Rect bounds;
    uint16_t pmVersion;
    uint16_t packType;
    uint32_t packSize;
    uint32_t hRes;
    uint32_t vRes;
    uint16_t pixelType;
    uint16_t pixelSize;
    uint16_t cmpCount;
    uint16_t cmpSize;
    uint32_t planeBytes;
    uint32_t pmTable;
    uint32_t pmReserved;

    uint32_t RowLength() const { return rowBytes & 0x3FFF; }
    int32_t Width() const { return bounds.right - bounds.left; }
    int32_t Height() const { return bounds.bottom - bounds.top; }
};

// Reads the fields after rowBytes and bounds.
TSError ReadPixMapTail(DT_Buffer* cursor, PixMap* map);

// One colour table entry with 16-bit components.
struct ColorSpec {
    uint16_t value;
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};

struct ColorTable {
    uint32_t ctSeed;
    uint16_t ctFlags;
    uint32_t count;  // ctSize + 1
    ColorSpec entries[256];
};

// Reads a colour table: -7302 for more than 256 entries or data that ends early.
TSError _PICT_ReadColorTable(DT_Buffer* cursor, ColorTable* table);

// Writes a colour table of the palette: ctSeed, ctFlags 0, then each entry numbered by its
// place with components widened to 16 bits. An empty palette is written as 256 entries,
// since a size field of -1 reads back as 65535.
TSError WritePaletteTable(DT_Buffer* out, const DT_Palette& palette, uint32_t ctSeed);

// Expands a row of 1-, 2- or 4-bit pixels (most significant bits first) into width indices.
void ExpandSmallPixels(const uint8_t* row, uint32_t pixelSize, uint32_t width, uint8_t* indices);
// 16-bit big-endian words x-5-5-5 into opaque colours.
void ExpandWords(const uint8_t* row, uint32_t width, DT_Color* colors);
// The big-endian x-5-5-5 word of a colour; bit 15 is set when the colour is not transparent.
uint16_t ColorToWord(DT_Color c);

// The picture decoder's state: the single image made so far, built lazily by the bitmap
// operations and locked while rows are stored.
struct DeferredImage {
    DT_Rect frame;
    DT_Rect imageRect;
    DT_Image image;
    DT_Image mask;
    DT_AlphaInfo* alpha;
    DT_FileInfo* info;
    DT_ImageInfo imageInfo;
    bool locked;
};

TSError _DeferredImageCreate(DeferredImage* state, int32_t format, const DT_Palette* palette,
                             bool fillWhite);
void _DeferredImageDispose(DeferredImage* state);

struct OpData;
// An opcode handler: reads the opcode's data and acts on it; row is the opcode's row.
typedef TSError (*OpHandler)(DT_Buffer* cursor, DeferredImage* state, const OpData* row,
                             uint16_t opcode);

// Length codes of the opcode table.
enum : int32_t {
    kLenHandler = -1,
    kLenWord = -2,
    kLenLong = -3,
    kLenRegionWord = -4,
    kLenRegionLong = -5,
    kLenByteCount1 = -6,
    kLenByteCount2 = -7,
    kLenByteCount4 = -8,
    kLenSkip2Word = -9
};

struct OpData {
    int32_t length;
    OpHandler handler;
    uint32_t unsupported;
};

constexpr int kOpTableSize = 0xA2;
extern const std::array<OpData, kOpTableSize> gPICT_OpData;

// What to do with an opcode: its row of the table or of the rules beyond it.
enum class OpKind { kTable, kEnd, kRefused };
OpKind LookUpOpcode(uint16_t opcode, OpData* row);

TSError _PICT_SkipPixPat(DT_Buffer* cursor, DeferredImage* state, const OpData* row,
                         uint16_t opcode);
TSError _PICT_HandleBits(DT_Buffer* cursor, DeferredImage* state, const OpData* row,
                         uint16_t opcode);

}  // namespace tessera::pict
