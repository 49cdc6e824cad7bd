// The bitmap operations of a picture: their pixel maps and colour tables, the checks that
// keep rows inside their buffers, the image they draw into and their rows, plain or packed.
#include "display/codecs/pict_format.h"
#include "tessera/core.h"

using namespace tessera::codecs;
using namespace tessera::pict;

namespace {

// Turns one bitmap operation of a picture into pixels of the deferred image. _PICT_HandleBits, at
// the end, reads the header into a BitsOp, checks it, prepares the image, and then reads and
// stores one row at a time. The packing chosen from the opcode and pixel map fixes how long an
// expanded row is, and the checks made before the loop keep later pixel reads inside that length.
// The image stays in the DeferredImage after the call, so a following operation with the same
// rectangle and a matching depth draws into it.
enum class Packing { kUnpacked, kType2, kPacked };

// Everything an operation carries before its rows.
struct BitsOp {
    PixMap map;
    ColorTable table;
    bool hasTable;
    DT_Rect srcRect;
    Packing packing;
};

// A bitmap or pixel map with its colour table; a 1-bit bitmap gets the fields it lacks.
TSError _PICT_ReadBitmap(DT_Buffer* cursor, PixMap* map, ColorTable* table) {
    if (TSError err = ReadU16(cursor, &map->rowBytes)) return err;
    if (TSError err = _PICT_ReadRect(cursor, &map->bounds)) return err;
    // The top bit of rowBytes marks a pixel map, which has more fields and a colour table in the
    // file. Without it the data is a plain bitmap, given one bit per pixel and a table where 0 is
    // white and 1 is black.
    if (map->rowBytes & 0x8000) {
        if (TSError err = ReadPixMapTail(cursor, map)) return err;
        return _PICT_ReadColorTable(cursor, table);
    }
    map->packType = 0;
    map->hRes = map->vRes = kFixed72;
    map->pixelSize = map->cmpCount = map->cmpSize = 1;
    table->count = 2;
    table->entries[0] = ColorSpec{0, 0xFFFF, 0xFFFF, 0xFFFF};
    table->entries[1] = ColorSpec{1, 0, 0, 0};
    return kTSNoError;
}

TSError _PICT_ReadPixMap(DT_Buffer* cursor, PixMap* map) {
    if (TSError err = ReadU16(cursor, &map->rowBytes)) return err;
    if (TSError err = _PICT_ReadRect(cursor, &map->bounds)) return err;
    return ReadPixMapTail(cursor, map);
}

// The mask region of the region forms: checked and passed over, as nothing reads it.
TSError SkipRegion(DT_Buffer* cursor) {
    uint16_t size;
    if (TSError err = ReadU16(cursor, &size)) return err;
    // The size counts its own two bytes, so a region of 10 has 8 left to skip. Anything smaller
    // than 10 is refused, which also keeps the subtraction from wrapping.
    if (size < 10) return kDTErrData;
    return SkipBytes(cursor, size - 2u);
}

// Opcodes 0x90 and 0x91 are always plain, and 0x98 and 0x99 are packed unless a row is under 8
// bytes. For the others the map's packType decides, again with short rows plain whatever the type
// says.
TSError ChoosePacking(uint16_t opcode, const PixMap& map, Packing* out) {
    const bool shortRows = map.RowLength() < 8;
    if (opcode == 0x90 || opcode == 0x91) {
        *out = Packing::kUnpacked;
    } else if (opcode == 0x98 || opcode == 0x99) {
        *out = shortRows ? Packing::kUnpacked : Packing::kPacked;
    } else if (map.packType == 1 || shortRows) {
        *out = Packing::kUnpacked;
    } else if (map.packType == 2) {
        // Type 2 rows hold three bytes a pixel, which makes sense only for 32-bit pixels.
        if (map.pixelSize != 32) return kDTErrData;
        *out = Packing::kType2;
    } else if (map.packType == 0 || map.packType == 3 || map.packType == 4) {
        *out = Packing::kPacked;
    } else {
        return kDTErrFormat;
    }
    return kTSNoError;
}

TSError ReadOperation(DT_Buffer* cursor, uint16_t opcode, BitsOp* op) {
    // Opcodes from 0x9A on carry direct pixels: a base address comes first and no colour table
    // follows.
    op->hasTable = opcode < 0x9A;
    TSError err;
    if (op->hasTable) {
        err = _PICT_ReadBitmap(cursor, &op->map, &op->table);
    } else {
        err = SkipBytes(cursor, 4);  // base address
        if (!err) err = _PICT_ReadPixMap(cursor, &op->map);
    }
    DT_Rect dstRect;
    uint16_t mode;
    if (!err) err = _PICT_ReadRect(cursor, &op->srcRect);
    if (!err) err = _PICT_ReadRect(cursor, &dstRect);
    if (!err) err = ReadU16(cursor, &mode);
    // Odd opcodes are the region forms, with the region lying between the mode and the rows.
    if (!err && (opcode & 1)) err = SkipRegion(cursor);
    if (!err) err = ChoosePacking(opcode, op->map, &op->packing);
    return err;
}

// Bytes one row of the file's data expands to.
uint32_t ExpandedRowLength(const BitsOp& op) {
    // Type 2 leaves out the unused byte of each pixel, so a rowBytes of 400 gives 300 bytes in the
    // file.
    if (op.packing == Packing::kType2) return op.map.RowLength() * 3 / 4;
    // Packed 32-bit rows are stored as one plane per component: 3 components at width 100 give 300
    // bytes, whatever rowBytes says.
    if (op.packing == Packing::kPacked && op.map.pixelSize == 32)
        return uint32_t(op.map.cmpCount) * uint32_t(op.map.Width());
    return op.map.RowLength();
}

// Refuses rectangles the image cannot take and rows that would not fit their buffers.
TSError CheckGeometry(const DT_Buffer* cursor, const BitsOp& op) {
    const DT_Rect& s = op.srcRect;
    const PixMap& m = op.map;
    // Empty or reversed rectangles fail first, so the sizes passed on are positive.
    if (s.right <= s.left || s.bottom <= s.top) return kDTErrData;
    if (!FitsImageLimits(s.right - s.left, s.bottom - s.top)) return kDTErrFormat;
    const uint32_t size = m.pixelSize;
    if (size != 1 && size != 2 && size != 4 && size != 8 && size != 16 && size != 32)
        return kDTErrFormat;
    // The map must be at least as wide as the image, since a stored row supplies every pixel of an
    // image row.
    if (m.Width() < s.right - s.left || m.Height() <= 0) return kDTErrData;
    // Compared in bits and in 64-bit arithmetic, so the products can't overflow. StoreRow relies
    // on this when it reads width pixels out of RowLength bytes.
    if (uint64_t(m.Width()) * size > uint64_t(m.RowLength()) * 8) return kDTErrData;
    // StoreRow reads three planes, after skipping one when there are four, so no other count will
    // do.
    if (op.packing == Packing::kPacked && size == 32 && m.cmpCount != 3 && m.cmpCount != 4)
        return kDTErrData;
    // Each row takes at least its count field or its bytes; a file too short for them
    // fails before an image is made for it.
    const uint64_t least = op.packing == Packing::kPacked ? (m.RowLength() > 250 ? 2 : 1)
                                                          : ExpandedRowLength(op);
    // For example, 100 packed rows with a RowLength of 300 need at least 200 bytes for their count
    // words alone.
    if (least * uint64_t(m.Height()) > cursor->size - cursor->position) return kDTErrData;
    return kTSNoError;
}

bool SameRect(const DT_Rect& a, const DT_Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Drops the image made so far; the next one covers rect.
void Discard(DeferredImage* state, const DT_Rect& rect) {
    if (state->image) _DeferredImageDispose(state);
    // _DeferredImageCreate is given no rectangle, so the new one must be in the state before it is
    // called.
    state->imageRect = rect;
}

// Makes sure the state holds an image of the operation's rectangle and depth.
TSError PrepareImage(DeferredImage* state, const BitsOp& op) {
    // A changed rectangle drops the old image here, so the tests below need only compare depths.
    if (!SameRect(op.srcRect, state->imageRect)) Discard(state, op.srcRect);
    const uint32_t size = op.map.pixelSize;
    // Indexed pixels of 1, 2, 4 and 8 bits all go into an 8-bit image, because StoreRow widens the
    // small ones to a byte each.
    if (size <= 8) {
        DT_Palette palette;
        palette.count = op.hasTable ? op.table.count : 0;
        for (uint32_t i = 0; i < palette.count; i++) {
            const ColorSpec& c = op.table.entries[i];
            // Colour table components have 16 bits, and the high byte is kept: 0xFFFF becomes 255.
            palette.colors[i] = DT_Color{255, uint8_t(c.red >> 8), uint8_t(c.green >> 8), uint8_t(c.blue >> 8)};
        }
        if (state->image && state->imageInfo.depth == 8) return kTSNoError;
        Discard(state, op.srcRect);
        return _DeferredImageCreate(state, kDTFormat8, palette.count ? &palette : nullptr, false);
    }
    if (state->image && uint32_t(state->imageInfo.depth) == size) return kTSNoError;
    Discard(state, op.srcRect);
    return _DeferredImageCreate(state, size == 16 ? kDTFormat16 : kDTFormat32, nullptr, false);
}

// The buffers of the row loop, freed together.
struct RowBuffers {
    uint8_t* raw = nullptr;
    Indirect packed = nullptr;
    uint8_t* indices = nullptr;
    DT_Color* colors = nullptr;

    ~RowBuffers() {
        MemoryDeallocate(raw);
        IndirectDeallocate(packed);
        MemoryDeallocate(indices);
        MemoryDeallocate(colors);
    }

    // Call after CheckGeometry, which ensures a positive width. Only one of indices and colors is
    // made, depending on the depth, and packed only for packed rows.
    TSError Allocate(const BitsOp& op) {
        const uint32_t width = uint32_t(op.map.Width());
        raw = static_cast<uint8_t*>(MemoryAllocate(op.map.RowLength() + 1));
        if (op.packing == Packing::kPacked) packed = IndirectAllocate(0);
        if (op.map.pixelSize <= 8)
            indices = static_cast<uint8_t*>(MemoryAllocate(width));
        else
            colors = static_cast<DT_Color*>(MemoryAllocate(width * sizeof(DT_Color)));
        const bool ok = raw && (packed || op.packing != Packing::kPacked) && (indices || colors);
        return ok ? kTSNoError : kTSErrMemory;
    }
};

// Reads one row of the file into *data, expanded; it holds ExpandedRowLength bytes.
TSError ReadRow(DT_Buffer* cursor, const BitsOp& op, RowBuffers* buffers, const uint8_t** data) {
    const uint32_t expected = ExpandedRowLength(op);
    if (op.packing != Packing::kPacked) {
        *data = buffers->raw;
        return DT_BufferRead(cursor, buffers->raw, expected);
    }
    uint32_t count;
    // The count of packed bytes takes a word when rows are longer than 250 bytes and a single byte
    // otherwise; CheckGeometry uses the same limit.
    if (op.map.RowLength() > 250) {
        uint16_t word;
        if (TSError err = ReadU16(cursor, &word)) return err;
        count = word;
    } else {
        uint8_t byte;
        if (TSError err = DT_BufferRead(cursor, &byte, 1)) return err;
        count = byte;
    }
    Indirect packed = buffers->packed;
    if (TSError err = IndirectSetSize(packed, count)) return err;
    if (TSError err = DT_BufferRead(cursor, *packed, count)) return err;
    // 16-bit pixels are packed in units of words; other depths are packed by bytes.
    const uint32_t method = op.map.pixelSize == 16 ? kCompressPackWords : kCompressPack;
    if (TSError err = IndirectDecompress(packed, method, nullptr)) return err;
    // The packed data must expand to exactly the expected length, because StoreRow does no bounds
    // checks of its own.
    if (IndirectGetSize(packed) != expected) return kDTErrData;
    *data = reinterpret_cast<const uint8_t*>(*packed);
    return kTSNoError;
}

// Stores one expanded row as image row y.
void StoreRow(const DeferredImage* state, const BitsOp& op, const uint8_t* data, int32_t y,
              RowBuffers* buffers) {
    const uint32_t width = uint32_t(op.map.Width());
    const uint32_t size = op.map.pixelSize;
    if (size <= 8) {
        if (size == 8) {
            DT_ImageSetRawPixels(state->image, nullptr, y, data);
            return;
        }
        ExpandSmallPixels(data, size, width, buffers->indices);
        DT_ImageSetRawPixels(state->image, nullptr, y, buffers->indices);
        return;
    }
    DT_Color* colors = buffers->colors;
    if (size == 16) {
        ExpandWords(data, width, colors);
    } else if (op.packing == Packing::kType2) {
        for (uint32_t x = 0; x < width; x++)
            colors[x] = DT_Color{255, data[3 * x], data[3 * x + 1], data[3 * x + 2]};
    } else if (op.packing == Packing::kPacked) {
        // With four components the first plane is skipped, so at width 100 red starts at byte 100,
        // green at 200 and blue at 300.
        const uint8_t* red = data + (op.map.cmpCount == 4 ? width : 0);
        for (uint32_t x = 0; x < width; x++)
            colors[x] = DT_Color{255, red[x], red[width + x], red[2 * width + x]};
    } else {
        // Plain 32-bit pixels have their unused byte first, so the colours start at offset 1.
        for (uint32_t x = 0; x < width; x++)
            colors[x] = DT_Color{255, data[4 * x + 1], data[4 * x + 2], data[4 * x + 3]};
    }
    DT_ImageSetRawColors(state->image, nullptr, y, colors);
}

}  // namespace

namespace tessera::pict {

TSError _PICT_HandleBits(DT_Buffer* cursor, DeferredImage* state, const OpData*, uint16_t opcode) {
    // Header, geometry, image and buffers go in this order, so a malformed operation fails before
    // the state's current image is touched.
    BitsOp op{};
    if (TSError err = ReadOperation(cursor, opcode, &op)) return err;
    if (TSError err = CheckGeometry(cursor, op)) return err;
    if (TSError err = PrepareImage(state, op)) return err;
    RowBuffers buffers;
    if (TSError err = buffers.Allocate(op)) return err;
    const int32_t imageHeight = state->imageRect.bottom - state->imageRect.top;
    // Runs over the map's height, not the image's: surplus rows must still be read so that the
    // cursor ends after this operation's data.
    for (int32_t y = 0; y < op.map.Height(); y++) {
        const uint8_t* data = nullptr;
        if (TSError err = ReadRow(cursor, op, &buffers, &data)) return err;
        if (y < imageHeight) StoreRow(state, op, data, y, &buffers);  // rows below are dropped
    }
    return kTSNoError;
}

}  // namespace tessera::pict
