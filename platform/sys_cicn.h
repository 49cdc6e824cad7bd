// 'cicn' colour icons: a pixel map, a mask bitmap and a one-bit bitmap (each a big-endian
// record whose base address field is unused), a handle field, then the mask's bits, the
// bitmap's bits, the colour table and the pixel data. Every row size, bound and table
// length is checked in 64 bits against the bytes; an icon that does not fit is refused
// as a whole, as a missing one is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sys_port.h"
#include "tessera/display.h"

// A decoded icon: width x height colours in rows, and one mask byte (0 or 1) per pixel.
struct SysColorIcon {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<RGBColor> pixels;
    std::vector<uint8_t> mask;
};

// Decodes an indexed (1, 2, 4 or 8 bits) colour icon; false, out emptied, when any part
// runs past size or does not agree with the others. A pixel whose index is not in the
// colour table is black.
bool SysColorIconDecode(const void* bytes, size_t size, SysColorIcon* out);
// 'cicn' id through the resource chain; -7004 when it is missing or malformed, else 0.
int32_t SysGetColorIcon(int16_t id, SysColorIcon* out);
// Stretches icon over r (nearest pixel; local coordinates), drawing only where its mask is
// set; nothing for an empty r or an empty icon.
void SysPlotColorIcon(SysPort* port, const Rect& r, const SysColorIcon& icon);
