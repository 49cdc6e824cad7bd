// The display tool's open and close, its palettes and settings.
#include "tessera/core.h"
#include "tessera/display.h"
#include "platform/sys_pixel_format.h"
#include "display/context.h"
#include "display/window_host.h"
#include "display/window_surface.h"
#include "platform/sys_full_screen.h"

extern "C" {

uint8_t gDT_Open = 0;
DT_Palette gDT_DefaultPalette = {};
DT_Palette gDT_AlphaPalette = {};
int32_t gDrawMethod = 1;
uint8_t gInTempMem = 0;
const uint32_t gDT_Mults[9] = {SysChannelMultiplier(0), SysChannelMultiplier(1),
                               SysChannelMultiplier(2), SysChannelMultiplier(3),
                               SysChannelMultiplier(4), SysChannelMultiplier(5),
                               SysChannelMultiplier(6), SysChannelMultiplier(7),
                               SysChannelMultiplier(8)};

}  // extern "C"

namespace {

// A 6 x 6 x 6 cube from white (its last colour, black, is left out), four ramps of ten
// levels in red, green, blue and grey, and black.
void BuildDefaultPalette(DT_Palette* p) {
    static constexpr uint8_t kLevels[6] = {0xFF, 0xCC, 0x99, 0x66, 0x33, 0x00};
    static constexpr uint8_t kRamp[10] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88,
                                          0x77, 0x55, 0x44, 0x22, 0x11};
    p->count = 256;
    for (int i = 0; i < 215; ++i) {
        p->colors[i] = DT_Color{0xFF, kLevels[i / 36], kLevels[i / 6 % 6], kLevels[i % 6]};
    }
    for (int i = 0; i < 10; ++i) {
        const uint8_t v = kRamp[i];
        p->colors[215 + i] = DT_Color{0xFF, v, 0, 0};
        p->colors[225 + i] = DT_Color{0xFF, 0, v, 0};
        p->colors[235 + i] = DT_Color{0xFF, 0, 0, v};
        p->colors[245 + i] = DT_Color{0xFF, v, v, v};
    }
    p->colors[255] = DT_Color{0xFF, 0, 0, 0};
}

void BuildAlphaPalette(DT_Palette* p) {
    p->count = 256;
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<uint8_t>(255 - i);
        p->colors[i] = DT_Color{0xFF, v, v, v};
    }
}

}  // namespace

extern "C" {

TSError DT_Open(void) {
    if (gDT_Open) return kTSNoError;
    const TSError err = PlatformOpen();
    if (err != kTSNoError) return err;
    BuildDefaultPalette(&gDT_DefaultPalette);
    BuildAlphaPalette(&gDT_AlphaPalette);
    context::Register();  // surfaces made from now on have room for a context
    window_host::Register();
    window_surface::Register();
    SysFullScreenRegister();  // the full-screen window service, found by name
    gDT_Open = 1;
    return kTSNoError;
}

void DT_Close(void) { gDT_Open = 0; }

uint8_t DT_IsOpen(void) { return gDT_Open; }

}  // extern "C"
