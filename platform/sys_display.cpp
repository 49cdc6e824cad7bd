/*
 * Carries the state of the active display back end over to the drawing devices, and supplies a
 * default 8-bit palette. A refresh gathers the displays into a list with the main one first and
 * passes it to SysDeviceSync in one call, because the order of that list decides which device is
 * the main one.
 */
#include "platform/sys_display.h"

#include <cstring>

#include "platform/sys_color_table.h"
#include "platform/sys_device.h"
#include "platform/sys_video.h"
#include "platform/sys_video_sdl.h"

// Follows the video back end, asked afresh on each call, so displays and windows come from the
// same side.
const SysDisplayBackend* SysDisplays() {
    return SysVideoCurrent() == SysVideoSdlBackend() ? SysDisplaysSdl() : SysDisplaysVirtual();
}

bool SysDisplaysRefresh() {
    const SysDisplayBackend* b = SysDisplays();
    uint32_t ids[64];
    const int32_t total = b->list(ids, 64);
    // A failed listing leaves the devices as they were.
    if (total < 0) return false;
    // The total may exceed the array; displays past 64 are left out.
    const int32_t count = total < 64 ? total : 64;
    const uint32_t mainId = b->mainDisplay();
    SysDeviceSpec specs[64];
    int32_t n = 0;
    // The first pass takes the main display, the second the others in their order: 5, 7, 9 with
    // main 7 become 7, 5, 9.
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t i = 0; i < count; ++i) {
            if ((ids[i] == mainId) != (pass == 0)) continue;
            SysDeviceSpec& s = specs[n++];
            s.displayId = ids[i];
            if (!b->bounds(ids[i], &s.rect)) s.rect = SysBox{};
            const int32_t bpp = b->bitsPerPixel(ids[i]);
            // 24-bit displays count as 32 bits deep.
            s.depth = int16_t(bpp == 24 ? 32 : bpp);
            s.type = b->fixed(ids[i]) ? kSysDeviceFixed : s.depth <= 8 ? kSysDeviceIndexed : kSysDeviceDirect;
        }
    }
    SysDeviceSync(specs, n);
    return true;
}

void SysDisplayDefaultPalette(SysDisplayPalette* out) {
    SysColorTable* table = SysColorTableForDepth(8);
    out->count = 0;
    if (!table) return;
    out->count = SysColorTableCount(table);
    for (uint32_t i = 0; i < out->count; ++i) {
        // Scales 16-bit components to 0 to 1, so 65535 becomes 1.0.
        out->rgb[i][0] = table->table[i].rgb.red / 65535.0f;
        out->rgb[i][1] = table->table[i].rgb.green / 65535.0f;
        out->rgb[i][2] = table->table[i].rgb.blue / 65535.0f;
    }
    SysColorTableDispose(table);
}
