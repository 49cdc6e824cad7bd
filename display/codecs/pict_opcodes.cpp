// The picture opcodes: how much data each carries, which ones a handler reads, and which
// drawing operations the reader refuses.
#include <array>

#include "display/codecs/pict_format.h"

namespace tessera::pict {

namespace {

// Runs of opcodes that share one row: first, last, length code, handler, unsupported.
struct OpRange {
    uint16_t first;
    uint16_t last;
    int32_t length;
    OpHandler handler;
    uint32_t unsupported;
};

constexpr OpRange kRanges[] = {
    {0x00, 0x00, 0, nullptr, 0},           // no-op
    {0x01, 0x01, kLenRegionWord, nullptr, 0},  // clip region
    {0x02, 0x02, 8, nullptr, 0},           // background pattern
    {0x03, 0x03, 2, nullptr, 0},           // text font
    {0x04, 0x04, 1, nullptr, 0},           // text face
    {0x05, 0x05, 2, nullptr, 0},           // text mode
    {0x06, 0x07, 4, nullptr, 0},           // space extra, pen size
    {0x08, 0x08, 2, nullptr, 0},           // pen mode
    {0x09, 0x0A, 8, nullptr, 0},           // pen and fill patterns
    {0x0B, 0x0C, 4, nullptr, 0},           // oval size, origin
    {0x0D, 0x0D, 2, nullptr, 0},           // text size
    {0x0E, 0x0F, 4, nullptr, 0},           // fore and back colours
    {0x10, 0x10, 8, nullptr, 0},           // text ratio
    {0x11, 0x11, 1, nullptr, 0},           // version
    {0x12, 0x14, kLenHandler, _PICT_SkipPixPat, 0},  // colour patterns
    {0x15, 0x16, 2, nullptr, 0},           // fraction pen, char extra
    {0x17, 0x19, 0, nullptr, 0},
    {0x1A, 0x1B, 6, nullptr, 0},           // RGB fore and back colours
    {0x1C, 0x1C, 0, nullptr, 0},           // highlight mode
    {0x1D, 0x1D, 6, nullptr, 0},           // highlight colour
    {0x1E, 0x1E, 0, nullptr, 0},           // default highlight
    {0x1F, 0x1F, 6, nullptr, 0},           // op colour
    {0x20, 0x20, 8, nullptr, 1},           // lines
    {0x21, 0x21, 4, nullptr, 1},
    {0x22, 0x22, 6, nullptr, 1},
    {0x23, 0x23, 2, nullptr, 1},
    {0x24, 0x27, kLenWord, nullptr, 1},
    {0x28, 0x28, kLenByteCount4, nullptr, 1},  // text
    {0x29, 0x2A, kLenByteCount1, nullptr, 1},
    {0x2B, 0x2B, kLenByteCount2, nullptr, 1},
    {0x2C, 0x2C, kLenByteCount4, nullptr, 0},  // font name
    {0x2D, 0x2D, 10, nullptr, 0},          // line justify
    {0x2E, 0x2E, 8, nullptr, 0},           // glyph state
    {0x2F, 0x2F, kLenWord, nullptr, 0},
    {0x30, 0x31, 8, nullptr, 1},           // rectangles
    {0x32, 0x32, 8, nullptr, 0},           // erase rect
    {0x33, 0x37, 8, nullptr, 1},
    {0x38, 0x3F, 0, nullptr, 1},
    {0x40, 0x47, 8, nullptr, 1},           // rounded rectangles
    {0x48, 0x4F, 0, nullptr, 1},
    {0x50, 0x57, 8, nullptr, 1},           // ovals
    {0x58, 0x5F, 0, nullptr, 1},
    {0x60, 0x67, 12, nullptr, 1},          // arcs
    {0x68, 0x6F, 4, nullptr, 1},
    {0x70, 0x74, kLenRegionWord, nullptr, 1},  // polygons
    {0x75, 0x77, kLenWord, nullptr, 1},
    {0x78, 0x7F, 0, nullptr, 1},
    {0x80, 0x84, kLenRegionWord, nullptr, 1},  // regions
    {0x85, 0x87, kLenWord, nullptr, 1},
    {0x88, 0x8F, 0, nullptr, 1},
    {0x90, 0x91, kLenHandler, _PICT_HandleBits, 0},  // bitmaps
    {0x92, 0x97, kLenWord, nullptr, 0},
    {0x98, 0x9B, kLenHandler, _PICT_HandleBits, 0},  // packed and direct bitmaps
    {0x9C, 0x9F, kLenWord, nullptr, 0},
    {0xA0, 0xA0, 2, nullptr, 0},           // short comment
    {0xA1, 0xA1, kLenSkip2Word, nullptr, 0},  // long comment
};

constexpr std::array<OpData, kOpTableSize> BuildTable() {
    std::array<OpData, kOpTableSize> table{};
    for (const OpRange& r : kRanges) {
        for (int op = r.first; op <= r.last; op++) table[op] = OpData{r.length, r.handler, r.unsupported};
    }
    return table;
}

}  // namespace

const std::array<OpData, kOpTableSize> gPICT_OpData = BuildTable();

// Version 1 opcodes are single bytes, so they never reach the two-byte rules.
OpKind LookUpOpcode(uint16_t opcode, OpData* row) {
    *row = OpData{0, nullptr, 0};
    if (opcode == 0xFF) return OpKind::kEnd;
    if (opcode < kOpTableSize) {
        *row = gPICT_OpData[opcode];
        return OpKind::kTable;
    }
    if (opcode <= 0xAF) {
        row->length = kLenWord;
    } else if (opcode <= 0xCF) {
        row->length = 0;
    } else if (opcode <= 0xFE) {
        row->length = kLenLong;
    } else if (opcode == 0x02FF) {
        row->length = 2;
    } else if (opcode == 0x0C00) {
        row->length = 24;
    } else if (opcode <= 0x7FFF) {
        row->length = 2 * (opcode >> 8);
    } else if (opcode <= 0x80FF) {
        row->length = 0;
    } else if (opcode == 0x8200 || opcode == 0x8201) {
        return OpKind::kRefused;
    } else {
        row->length = kLenLong;
    }
    return OpKind::kTable;
}

}  // namespace tessera::pict
