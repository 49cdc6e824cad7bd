// The run-length decoder of BMP files: RLE8 and RLE4 codes built into index rows.
#include <cstring>

#include "display/codecs/codec_bytes.h"
#include "tessera/internal/display.h"

namespace {

// The row being built and how many rows are stored. Positions never pass rowLength: a
// delta that would move past the end stops there, and the next pixel starts a new row.
struct RleRows {
    DT_Image image;
    uint8_t* row;
    uint32_t rowLength;
    int32_t height;
    uint32_t rowCount;
    uint32_t x = 0;
    uint32_t stored = 0;
    bool justWrapped = false;  // the last pixel filled its row, which is stored already

    bool Done() const { return stored >= rowCount; }

    void StoreRow() {
        const uint32_t y = height < 0 ? stored : rowCount - 1 - stored;
        DT_ImageSetRawPixels(image, nullptr, int32_t(y), row);
        stored++;
        std::memset(row, 0, rowLength);
        x = 0;
    }

    // Puts one pixel; false once every row is stored.
    bool Put(uint8_t pixel) {
        justWrapped = false;
        if (x >= rowLength) {
            StoreRow();
            if (Done()) return false;
        }
        row[x++] = pixel;
        if (x == rowLength) {
            StoreRow();
            justWrapped = true;
            if (Done()) return false;
        }
        return true;
    }

    void Advance(uint32_t dx) { x = x + dx > rowLength ? rowLength : x + dx; }
};

}  // namespace

extern "C" TSError _BMP_DecodePixels(DT_Buffer* cursor, DT_Image image, uint8_t* scratch,
                                     uint8_t* row, uint32_t rowLength, int32_t height,
                                     uint8_t rle4, uint32_t rowCount) {
    RleRows rows{image, row, rowLength, height, rowCount};
    std::memset(row, 0, rowLength);
    while (!rows.Done()) {
        uint8_t code[2];
        if (TSError err = DT_BufferRead(cursor, code, 2)) return err;
        if (code[0] > 0) {
            const uint8_t value = code[1];
            for (uint32_t k = 0; k < code[0]; k++) {
                const uint8_t pixel = rle4 ? ((k & 1) ? (value & 15) : (value >> 4)) : value;
                if (!rows.Put(pixel)) return kTSNoError;
            }
            continue;
        }
        switch (code[1]) {
        case 0:  // end of line
            if (!rows.justWrapped) rows.StoreRow();
            rows.justWrapped = false;
            break;
        case 1:  // end of bitmap: the rest is 0
            while (!rows.Done()) rows.StoreRow();
            return kTSNoError;
        case 2: {  // delta
            uint8_t delta[2];
            if (TSError err = DT_BufferRead(cursor, delta, 2)) return err;
            rows.justWrapped = false;
            if (delta[1] > 0) {
                const uint32_t oldX = rows.x;
                rows.StoreRow();
                for (uint32_t k = 1; k < delta[1] && !rows.Done(); k++) rows.StoreRow();
                rows.Advance(oldX + delta[0]);
            } else {
                rows.Advance(delta[0]);
            }
            break;
        }
        default: {  // absolute run, padded to an even byte count
            const uint32_t count = code[1];
            uint32_t bytes = rle4 ? (count + 1) / 2 : count;
            bytes = (bytes + 1) & ~1u;
            if (TSError err = DT_BufferRead(cursor, scratch, bytes)) return err;
            for (uint32_t k = 0; k < count; k++) {
                const uint8_t pixel =
                    rle4 ? ((k & 1) ? (scratch[k / 2] & 15) : (scratch[k / 2] >> 4)) : scratch[k];
                if (!rows.Put(pixel)) return kTSNoError;
            }
            break;
        }
        }
    }
    return kTSNoError;
}
