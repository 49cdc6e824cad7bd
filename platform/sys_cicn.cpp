// 'cicn' colour icons from resource data.
#include "platform/sys_cicn.h"

#include "platform/sys_resource.h"
#include "tessera/core.h"

namespace {

constexpr size_t kPixMapSize = 50;
constexpr size_t kBitMapSize = 14;
// 50 + 2 * 14 + 4 = 82 bytes.
constexpr size_t kHeaderSize = kPixMapSize + 2 * kBitMapSize + 4;  // and the data handle

// Resource data is big-endian: bytes 0x01 0x2C give 300 on any host.
uint16_t Big16(const uint8_t* b) { return uint16_t(b[0] << 8 | b[1]); }
int16_t Signed16(const uint8_t* b) { return int16_t(Big16(b)); }

struct Bounds {
    int32_t width, height;
};

// Bounds at b (top, left, bottom, right); false when empty or inverted.
bool ReadBounds(const uint8_t* b, Bounds* out) {
    // Widened to 32 bits before subtracting: -32768 to 32767 is 65535, which an int16_t could not
    // hold.
    const int32_t top = Signed16(b), left = Signed16(b + 2), bottom = Signed16(b + 4), right = Signed16(b + 6);
    if (bottom <= top || right <= left) return false;
    *out = Bounds{right - left, bottom - top};
    return true;
}

// Bytes a row needs for width pixels of depth bits.
uint64_t RowNeed(int32_t width, uint32_t depth) { return (uint64_t(width) * depth + 7) / 8; }

// Takes count bytes at *at when they are there.
bool Take(size_t size, uint64_t* at, uint64_t count, uint64_t* start) {
    // Subtracting avoids the overflow that *at + count could have. It relies on *at <= size, which
    // holds because Decode starts at the checked header size and advances only through here.
    if (count > size - *at) return false;
    *start = *at;
    *at += count;
    return true;
}

// After the header come the mask rows, the one-bit image, an 8-byte colour table header, its
// 8-byte entries and the pixel rows. Each part starts where the one before ends, so the Take calls
// must keep this order. out is written only after the last check.
bool Decode(const uint8_t* b, size_t size, SysColorIcon* out) {
    if (size < kHeaderSize) return false;
    const uint8_t* pm = b;
    const uint8_t* maskMap = b + kPixMapSize;
    const uint8_t* bitMap = maskMap + kBitMapSize;
    // The top two bits are not part of the length: 0x8010 means 16 bytes a row.
    const uint16_t pmRowBytes = Big16(pm + 4) & 0x3FFF;
    Bounds bounds, maskBounds;
    if (!ReadBounds(pm + 6, &bounds)) return false;
    const uint16_t packType = Big16(pm + 16), pixelType = Big16(pm + 30), depth = Big16(pm + 32);
    if (packType != 0 || pixelType != 0) return false;  // indexed, unpacked rows only
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return false;
    // Keeps the pixel loop inside its row: 5 pixels of 4 bits need (20 + 7) / 8 = 3 bytes.
    if (pmRowBytes < RowNeed(bounds.width, depth)) return false;

    const uint16_t maskRowBytes = Big16(maskMap + 4);
    if (!ReadBounds(maskMap + 6, &maskBounds)) return false;
    if (maskBounds.width != bounds.width || maskBounds.height != bounds.height) return false;
    if (maskRowBytes < RowNeed(bounds.width, 1)) return false;
    const uint16_t bitRowBytes = Big16(bitMap + 4);  // 0: no one-bit image

    uint64_t at = kHeaderSize, maskAt, bitAt, tableAt, pixelAt;
    const uint64_t rows = uint64_t(bounds.height);
    if (!Take(size, &at, maskRowBytes * rows, &maskAt) || !Take(size, &at, bitRowBytes * rows, &bitAt))
        return false;
    if (!Take(size, &at, 8, &tableAt)) return false;
    // The table stores its last index, not its count: 255 means 256 entries, -1 none.
    const int16_t last = Signed16(b + tableAt + 6);
    if (last < -1 || last > 255) return false;
    const uint64_t entries = uint64_t(last + 1);
    uint64_t entriesAt;
    if (!Take(size, &at, entries * 8, &entriesAt) || !Take(size, &at, pmRowBytes * rows, &pixelAt))
        return false;

    // Colours by pixel value (the value field), black where the table has none.
    std::vector<RGBColor> colors(size_t(1) << depth, RGBColor{0, 0, 0});
    for (uint64_t i = 0; i < entries; ++i) {
        const uint8_t* e = b + entriesAt + 8 * i;
        const uint16_t value = Big16(e);
        // Entries whose value the depth cannot express are skipped; of two with the same value the
        // later wins.
        if (value < colors.size()) colors[value] = RGBColor{Big16(e + 2), Big16(e + 4), Big16(e + 6)};
    }

    out->width = bounds.width;
    out->height = bounds.height;
    // The rows were found present above, so the icon has at most 8 pixels for each byte of data,
    // which bounds these allocations.
    const size_t count = size_t(bounds.width) * size_t(bounds.height);
    out->pixels.resize(count);
    out->mask.resize(count);
    const uint32_t valueMask = (1u << depth) - 1;
    for (int32_t y = 0; y < bounds.height; ++y) {
        const uint8_t* row = b + pixelAt + uint64_t(y) * pmRowBytes;
        const uint8_t* maskRow = b + maskAt + uint64_t(y) * maskRowBytes;
        for (int32_t x = 0; x < bounds.width; ++x) {
            const uint64_t bit = uint64_t(x) * depth;
            // Pixels are packed from the high bit down, and a depth of 1, 2, 4 or 8 never
            // straddles bytes. At depth 2, x = 5 starts at bit 10: byte 1, shifted right by 8 - 2
            // - 2 = 4.
            const uint32_t value = (row[bit / 8] >> (8 - depth - bit % 8)) & valueMask;
            const size_t i = size_t(y) * size_t(bounds.width) + size_t(x);
            out->pixels[i] = colors[value];
            out->mask[i] = (maskRow[x / 8] >> (7 - x % 8)) & 1;
        }
    }
    return true;
}

}  // namespace

bool SysColorIconDecode(const void* bytes, size_t size, SysColorIcon* out) {
    *out = SysColorIcon{};
    if (Decode(static_cast<const uint8_t*>(bytes), size, out)) return true;
    *out = SysColorIcon{};
    return false;
}

int32_t SysGetColorIcon(int16_t id, SysColorIcon* out) {
    constexpr uint32_t kColorIcon = 0x6369636E;  // 'cicn'
    std::vector<uint8_t> bytes;
    *out = SysColorIcon{};
    // A missing resource and a malformed one give the same error, and out is left empty in both
    // cases.
    if (SysResReadAll(kColorIcon, id, &bytes) != 0 || !SysColorIconDecode(bytes.data(), bytes.size(), out))
        return kTSErrMemory;  // as the picker reports a resource it cannot get
    return 0;
}

// Scales by nearest sample, rounding down: a 32-pixel icon drawn 16 wide takes column 10 for x =
// 5. As x < w, the column stays below icon.width.
void SysPlotColorIcon(SysPort* port, const Rect& r, const SysColorIcon& icon) {
    const int32_t w = int32_t(r.right) - r.left, h = int32_t(r.bottom) - r.top;
    // Also keeps the divisions by w and h below from dividing by zero.
    if (w <= 0 || h <= 0 || icon.width <= 0 || icon.height <= 0) return;
    for (int32_t y = 0; y < h; ++y) {
        const size_t row = size_t(int64_t(y) * icon.height / h) * size_t(icon.width);
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = row + size_t(int64_t(x) * icon.width / w);
            // Where the mask is clear, the port keeps what it already shows.
            if (icon.mask[i]) SysPortSetPixel(port, int16_t(r.left + x), int16_t(r.top + y), icon.pixels[i]);
        }
    }
}
