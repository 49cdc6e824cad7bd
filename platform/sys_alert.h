// 'ALRT' alert templates: the alert's rectangle (top, left, bottom, right), the ID of its
// 'DITL' and the stages word (four 4-bit stages, last first: bit 3 of each says whether
// the alert is drawn, bits 0-2 how many beeps), big-endian,
// any position word after them ignored. A template shorter than that, or with an
// inverted rectangle, is refused as a missing one is.
#pragma once
#include <cstddef>
#include <cstdint>

#include "tessera/display.h"

struct SysAlertTemplate {
    Rect bounds{};
    int16_t itemsId = 0;
    uint16_t stages = 0;
};

// The template in bytes; false, out zeroed, when it is short or its rectangle is inverted.
bool SysAlertTemplateDecode(const void* bytes, size_t size, SysAlertTemplate* out);
// 'ALRT' id through the resource chain; false, out zeroed, when missing or malformed.
bool SysGetAlertTemplate(int16_t id, SysAlertTemplate* out);
