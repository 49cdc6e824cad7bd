// Hardware palettes of 8-bit screens: set and cycled.
#include <algorithm>
#include <array>
#include <vector>

#include "display/display_host.h"
#include "platform/sys_display.h"
#include "tessera/core.h"
#include "tessera/internal/display.h"

extern "C" {

uint8_t _DT_DisplayCanSetColors(DT_Display* record) {
    return record && SysDisplays()->canSetPalette(record->displayID) ? 1 : 0;
}

// A null palette stands for the system's default one.
TSError _DT_DisplaySetColors(DT_Display* record, const DT_Palette* palette) {
    SysDisplayPalette colours;
    if (palette) {
        display_host::FromPalette(*palette, &colours);
    } else {
        SysDisplayDefaultPalette(&colours);
    }
    return SysDisplays()->setPalette(record->displayID, colours) ? TSError(kTSNoError) : TSError(kDTErrSystem);
}

// Rotates a part of the screen's present palette in place: it is read from the host, turned and
// written back whole, so the entries outside the range keep their colours.
TSError _DT_DisplayCycleColors(DT_Display* record, uint32_t first, uint32_t count, int32_t shift) {
    // Leaving here on a zero count also keeps the modulo below from dividing by zero.
    if (count == 0 || shift == 0) return kTSNoError;
    const SysDisplayBackend* host = SysDisplays();
    if (!host->canSetPalette(record->displayID)) return kDTErrSystem;
    SysDisplayPalette colours;
    if (!host->getPalette(record->displayID, &colours)) return kTSErrMemory;
    const uint32_t samples = std::min<uint32_t>(colours.count, 256);
    // The cycled range is [first, first + count) and must lie inside the palette.
    if (uint64_t(first) + count > samples) return kTSErrParam;
    // The remainder is taken in signed 64 bits: mixed with the unsigned count, a negative shift
    // would first turn into a huge positive number. With count 4, a shift of 5 becomes 1 and turns
    // a b c d into d a b c; a shift of -5 becomes -1 and gives b c d a.
    const int64_t r = int64_t(shift) % int64_t(count);
    // A shift by whole turns changes nothing, so the palette is not written.
    if (r == 0) return kTSNoError;
    std::vector<std::array<float, 3>> range(count);
    for (uint32_t i = 0; i < count; ++i)
        range[i] = {colours.rgb[first + i][0], colours.rgb[first + i][1], colours.rgb[first + i][2]};
    // Positive shifts move each entry up: the last ones come round to the front.
    std::rotate(range.begin(), r > 0 ? range.end() - r : range.begin() - r, range.end());
    for (uint32_t i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k) colours.rgb[first + i][k] = range[i][size_t(k)];
    return host->setPalette(record->displayID, colours) ? TSError(kTSNoError) : TSError(kDTErrSystem);
}

// The blanking window is updated after the attempt, whatever its result; the palette's own error
// is what the caller gets.
TSError DT_DisplaySetColors(DT_DisplayRef display, const DT_Palette* palette) {
    if (TSError err = _DT_DisplayPreflight()) return err;
    DT_Display* record = _DT_DisplayLookup(display);
    if (!record) return kTSErrNotFound;
    const TSError err = _DT_DisplaySetColors(record, palette);
    _DT_BlankingUpdate();
    return err;
}

TSError DT_DisplayCycleColors(DT_DisplayRef display, uint32_t first, uint32_t count, int32_t shift) {
    if (TSError err = _DT_DisplayPreflight()) return err;
    DT_Display* record = _DT_DisplayLookup(display);
    if (!record) return kTSErrNotFound;
    return _DT_DisplayCycleColors(record, first, count, shift);
}

}  // extern "C"
