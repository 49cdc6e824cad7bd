// What the display, full-screen and gamma files share.
#pragma once
#include <vector>

#include "platform/sys_display.h"
#include "tessera/display.h"

namespace display_host {

// The screen's bounds as the host gives them now.
DT_Rect Bounds(const DT_Display* record);
// The records as they are now: walks that refresh the list on the way (every restore
// does) go over this copy, checking each record with IsLive before use.
void SnapshotRecords(std::vector<DT_Display*>* out);
bool IsLive(const DT_Display* record);

// Host palettes (floating 0..1) and the tool's: each component read as the integer part
// of value x 256 (at most 255), written as c / 256.
inline void ToPalette(const SysDisplayPalette& from, DT_Palette* to) {
    to->count = from.count < 256 ? from.count : 256;
    for (uint32_t i = 0; i < to->count; ++i) {
        uint8_t c[3];
        for (int k = 0; k < 3; ++k) {
            const float v = from.rgb[i][k] * 256.0f;
            c[k] = uint8_t(v >= 255.0f ? 255 : v <= 0 ? 0 : v);
        }
        to->colors[i] = DT_Color{255, c[0], c[1], c[2]};
    }
}

inline void FromPalette(const DT_Palette& from, SysDisplayPalette* to) {
    to->count = from.count < 256 ? from.count : 256;
    for (uint32_t i = 0; i < to->count; ++i) {
        to->rgb[i][0] = from.colors[i].red / 256.0f;
        to->rgb[i][1] = from.colors[i].green / 256.0f;
        to->rgb[i][2] = from.colors[i].blue / 256.0f;
    }
}

}  // namespace display_host
