/*
 * Keeps the wanted cursor in gShown and, when the host runs on SDL, makes SDL show it. Setters
 * record a theme or an image and call Apply; hiding and showing move a count and call
 * ApplyVisibility. gShown is updated even without SDL, so SysCursorCurrent still reports the
 * state.
 */
#include "platform/sys_cursor_show.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <vector>

#include "platform/sys_resource.h"
#include "platform/sys_host_window.h"

namespace {

constexpr uint32_t kCURS = 0x43555253;

SysCursorShown gShown;
SDL_Cursor* gSdlCursor = nullptr;

bool OnDesktop() { return SysHostOnSdl(); }

SDL_SystemCursor SystemCursorOf(int16_t theme) {
    switch (theme) {
        case kSysCursorIBeam:
            return SDL_SYSTEM_CURSOR_IBEAM;
        case kSysCursorCross:
            return SDL_SYSTEM_CURSOR_CROSSHAIR;
        case kSysCursorPlus:
            return SDL_SYSTEM_CURSOR_SIZEALL;
        case kSysCursorWatch:
            return SDL_SYSTEM_CURSOR_WAIT;
        default:
            return SDL_SYSTEM_CURSOR_ARROW;
    }
}

// Shows what gShown holds; the previous SDL cursor is freed once the new one is set.
void Apply() {
    ++gShown.changes;
    if (!OnDesktop()) return;
    SDL_Cursor* made = nullptr;
    // A theme of -1 means that gShown.image holds the cursor.
    if (gShown.theme >= 0) {
        made = SDL_CreateSystemCursor(SystemCursorOf(gShown.theme));
    } else {
        // SDL reads rows of bytes, leftmost pixel in the top bit, as the image rule above.
        uint8_t data[32], mask[32];
        for (int row = 0; row < 16; ++row) {
            // A row of 0x8001 becomes the bytes 80 and 01, whatever the host's byte order.
            data[2 * row] = uint8_t(gShown.image.data[row] >> 8);
            data[2 * row + 1] = uint8_t(gShown.image.data[row]);
            mask[2 * row] = uint8_t(gShown.image.mask[row] >> 8);
            mask[2 * row + 1] = uint8_t(gShown.image.mask[row]);
        }
        // SDL takes the hot spot column first.
        made = SDL_CreateCursor(data, mask, 16, 16, gShown.image.hotH, gShown.image.hotV);
    }
    // On failure the earlier cursor stays up and is still owned here.
    if (!made) return;
    SDL_SetCursor(made);
    if (gSdlCursor) SDL_FreeCursor(gSdlCursor);
    gSdlCursor = made;
}

void ApplyVisibility() {
    if (OnDesktop()) SDL_ShowCursor(gShown.hidden > 0 ? SDL_DISABLE : SDL_ENABLE);
}

}  // namespace

void SysInitCursor() {
    gShown.theme = kSysCursorArrow;
    gShown.hidden = 0;
    Apply();
    ApplyVisibility();
}

void SysSetThemeCursor(int16_t theme) {
    // The range test relies on the I-beam having the lowest number and the watch the highest;
    // anything outside gives the arrow.
    gShown.theme = theme >= kSysCursorIBeam && theme <= kSysCursorWatch ? theme : int16_t(kSysCursorArrow);
    Apply();
}

void SysSetCursorImage(const SysCursorImage& image) {
    gShown.theme = -1;
    gShown.image = image;
    Apply();
}

bool SysGetCursor(int16_t id, SysCursorImage* out) {
    char** h = SysResGet(kCURS, id);
    if (!h) return false;
    const int64_t size = SysResSizeOnDisk(h);
    // A negative size gives an empty buffer, and the size test below then stops before any read.
    std::vector<uint8_t> bytes(size > 0 ? size_t(size) : 0);
    const bool ok = size >= int64_t(kSysCursorResourceSize) &&
                    SysResReadPartial(h, 0, bytes.data(), uint32_t(bytes.size())) == 0 &&
                    SysCursorDecode(bytes.data(), bytes.size(), out);
    // The handle is released on failure too.
    SysResRelease(h);
    return ok;
}

void SysHideCursor() {
    ++gShown.hidden;
    ApplyVisibility();
}

void SysShowCursor() {
    // Stopping at 0 keeps extra shows from cancelling a later hide; two hides need two shows.
    if (gShown.hidden > 0) --gShown.hidden;
    ApplyVisibility();
}

const SysCursorShown& SysCursorCurrent() { return gShown; }
