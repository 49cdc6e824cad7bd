/*
 * Unpacks a big-endian 'CURS' record into native 16-bit rows, checking the size and hot spot
 * before the first write so that a refused record leaves out untouched.
 */
#include "platform/sys_cursor.h"

namespace {

uint16_t Big16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

}  // namespace

bool SysCursorDecode(const void* bytes, size_t size, SysCursorImage* out) {
    if (!bytes || !out || size < kSysCursorResourceSize) return false;
    const auto* p = static_cast<const uint8_t*>(bytes);
    const int16_t v = int16_t(Big16(p + 64)), h = int16_t(Big16(p + 66));
    if (v < 0 || v > 15 || h < 0 || h > 15) return false;
    for (int row = 0; row < 16; ++row) {
        out->data[row] = Big16(p + 2 * row);
        // The mask starts at byte 32, after 16 image rows of 2 bytes.
        out->mask[row] = Big16(p + 32 + 2 * row);
    }
    out->hotV = v;
    out->hotH = h;
    return true;
}
