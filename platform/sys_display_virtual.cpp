/*
 * Simulates screens in memory and answers the display back end's calls from one shared list, in
 * which the first entry is the main display. Back-end functions look a display up by id, and its
 * size and depth come from its current mode, so a mode switch only moves an index. Replacing,
 * adding or removing displays changes the list first and then calls SysDisplaysRefresh, which
 * brings the screen devices in step. Composing copies the window buffers into a fresh pixel array,
 * and the screenshot writes that array as a PNG.
 */
#include "platform/sys_display_virtual.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/sys_video.h"

namespace {

// The live state of one screen. config is the display's own copy, and SwitchMode moves its current
// index; gamma holds one table each for red, green and blue.
struct VirtualDisplay {
    uint32_t id = 0;
    SysVirtualDisplayConfig config;
    SysDisplayPalette palette;
    std::vector<float> gamma[3];
    int32_t switches = 0;
};

// Ids start at 1, which leaves 0 for MainDisplay to report an empty list, and they only count up,
// so a stale id cannot find a newer display.
uint32_t gNextId = 1;

// The gamma tables start as a straight line from 0 to 1: five samples give 0, 0.25, 0.5, 0.75, 1.
// A single sample is set to 1, since the division would be by zero.
VirtualDisplay Make(uint32_t id, const SysVirtualDisplayConfig& config) {
    VirtualDisplay d;
    d.id = id;
    d.config = config;
    SysDisplayDefaultPalette(&d.palette);
    for (auto& channel : d.gamma) {
        channel.resize(config.gammaSamples);
        for (uint32_t i = 0; i < config.gammaSamples; ++i)
            channel[i] = config.gammaSamples > 1 ? float(i) / float(config.gammaSamples - 1) : 1.0f;
    }
    return d;
}

// The first call creates the default display, which uses up an id.
std::vector<VirtualDisplay>& Displays() {
    static std::vector<VirtualDisplay> displays{Make(gNextId++, SysVirtualDefaultDisplay())};
    return displays;
}

// The pointer holds only until the list changes, as adding or removing a display can move the
// entries.
VirtualDisplay* Find(uint32_t id) {
    for (VirtualDisplay& d : Displays())
        if (d.id == id) return &d;
    return nullptr;
}

// Null when the index lies outside the list of modes, as it does when there are none; Bounds then
// fails and BitsPerPixel gives 0.
const SysDisplayMode* Current(const VirtualDisplay& d) {
    const auto& modes = d.config.modes;
    if (d.config.current < 0 || size_t(d.config.current) >= modes.size()) return nullptr;
    return &modes[size_t(d.config.current)];
}

int32_t List(uint32_t* ids, int32_t max) {
    int32_t n = 0;
    for (const VirtualDisplay& d : Displays()) {
        if (n < max) ids[n] = d.id;
        ++n;
    }
    return n;
}

uint32_t MainDisplay() { return Displays().empty() ? 0 : Displays().front().id; }

// The top left corner is fixed by the configuration and the size follows the mode: at left 100, a
// switch from 1024 x 768 to 640 x 480 moves the right edge from 1124 to 740.
bool Bounds(uint32_t id, SysBox* out) {
    const VirtualDisplay* d = Find(id);
    const SysDisplayMode* m = d ? Current(*d) : nullptr;
    if (!m) return false;
    *out = SysBox{d->config.left, d->config.top, d->config.left + int32_t(m->width),
                  d->config.top + int32_t(m->height)};
    return true;
}

int32_t BitsPerPixel(uint32_t id) {
    const VirtualDisplay* d = Find(id);
    const SysDisplayMode* m = d ? Current(*d) : nullptr;
    return m ? int32_t(m->bitsPerPixel) : 0;
}

// hasCurrentMode hides the mode from this call only; Bounds and BitsPerPixel go on using it.
bool CurrentMode(uint32_t id, SysDisplayMode* out) {
    const VirtualDisplay* d = Find(id);
    const SysDisplayMode* m = d && d->config.hasCurrentMode ? Current(*d) : nullptr;
    if (!m) return false;
    *out = *m;
    return true;
}

bool AvailableModes(uint32_t id, std::vector<SysDisplayMode>* out) {
    const VirtualDisplay* d = Find(id);
    if (!d) return false;
    *out = d->config.modes;
    return true;
}

// All five compared fields must agree with a listed mode; present and ioFlags are not compared.
// Choosing the mode that is already current counts as a switch too. The screen devices are not
// refreshed here.
bool SwitchMode(uint32_t id, const SysDisplayMode& mode) {
    VirtualDisplay* d = Find(id);
    if (!d || d->config.refuseSwitch) return false;
    for (size_t i = 0; i < d->config.modes.size(); ++i) {
        const SysDisplayMode& m = d->config.modes[i];
        if (m.modeID == mode.modeID && m.width == mode.width && m.height == mode.height &&
            m.bitsPerPixel == mode.bitsPerPixel && m.refresh == mode.refresh) {
            d->config.current = int32_t(i);
            ++d->switches;
            return true;
        }
    }
    return false;
}

// The depth is that of the current mode, so a display that accepts a palette at 8 bits refuses it
// after a switch to 16.
bool CanSetPalette(uint32_t id) {
    const VirtualDisplay* d = Find(id);
    return d && d->config.canSetPalette && !d->config.fixed && BitsPerPixel(id) <= 8;
}

bool GetPalette(uint32_t id, SysDisplayPalette* out) {
    const VirtualDisplay* d = Find(id);
    if (!d) return false;
    *out = d->palette;
    return true;
}

bool SetPalette(uint32_t id, const SysDisplayPalette& palette) {
    VirtualDisplay* d = Find(id);
    if (!d || !CanSetPalette(id)) return false;
    d->palette = palette;
    return true;
}

bool GetGamma(uint32_t id, uint32_t capacity, float* r, float* g, float* b, uint32_t* count) {
    const VirtualDisplay* d = Find(id);
    if (!d || d->config.gammaSamples == 0) return false;
    const uint32_t n = std::min<uint32_t>(capacity, d->config.gammaSamples);
    std::copy_n(d->gamma[0].begin(), n, r);
    std::copy_n(d->gamma[1].begin(), n, g);
    std::copy_n(d->gamma[2].begin(), n, b);
    *count = n;
    return true;
}

bool SetGamma(uint32_t id, uint32_t count, const float* r, const float* g, const float* b) {
    VirtualDisplay* d = Find(id);
    if (!d || d->config.refuseGamma || d->config.fixed || count == 0) return false;
    for (int c = 0; c < 3; ++c) d->gamma[c].assign(c == 0 ? r : c == 1 ? g : b, (c == 0 ? r : c == 1 ? g : b) + count);
    return true;
}

bool OpenGL(uint32_t) { return true; }

bool Fixed(uint32_t id) {
    const VirtualDisplay* d = Find(id);
    return d && d->config.fixed;
}

const SysDisplayBackend kVirtual = {"virtual",  List,          MainDisplay, Bounds,    BitsPerPixel,
                                    CurrentMode, AvailableModes, SwitchMode, CanSetPalette,
                                    GetPalette, SetPalette,    GetGamma,    SetGamma,  OpenGL,
                                    Fixed};

// One flag for all displays, though Compose draws the bar on the main one only.
bool gMenuBarVisible = true;

}  // namespace

const SysDisplayBackend* SysDisplaysVirtual() { return &kVirtual; }

bool SysVirtualMenuBarVisible() { return gMenuBarVisible; }
void SysVirtualMenuBarShow(bool visible) { gMenuBarVisible = visible; }

SysDisplayMode SysVirtualMode(uint32_t width, uint32_t height, uint32_t bitsPerPixel, double refresh,
                              uint32_t modeID, uint32_t ioFlags, bool safe) {
    SysDisplayMode m;
    // kSysModeAllKeys covers the six keys up to the mode id; the safe-for-hardware bit lies
    // outside it and is added on request.
    m.present = kSysModeAllKeys | (safe ? uint32_t(kSysModeSafeForHardware) : 0u);
    m.width = width;
    m.height = height;
    m.bitsPerPixel = bitsPerPixel;
    m.refresh = refresh;
    m.modeID = modeID;
    m.ioFlags = ioFlags;
    return m;
}

// Mode ids run from 1 to 9 in order of size, then depth. The current mode is the last: index 8, id
// 9, 1024 x 768 at 32 bits.
SysVirtualDisplayConfig SysVirtualDefaultDisplay() {
    SysVirtualDisplayConfig c;
    uint32_t id = 1;
    for (const auto& size : {std::pair<uint32_t, uint32_t>{640, 480}, {800, 600}, {1024, 768}}) {
        for (uint32_t depth : {8u, 16u, 32u}) c.modes.push_back(SysVirtualMode(size.first, size.second, depth, 60, id++));
    }
    c.current = int32_t(c.modes.size() - 1);
    return c;
}

std::vector<uint32_t> SysVirtualDisplaysSet(const std::vector<SysVirtualDisplayConfig>& displays) {
    // If this is the first use of the list, the default display is created here and dropped at
    // once, so the new ids begin at 2.
    Displays().clear();
    std::vector<uint32_t> ids;
    if (displays.empty()) {
        Displays().push_back(Make(gNextId++, SysVirtualDefaultDisplay()));
    } else {
        for (const auto& c : displays) Displays().push_back(Make(gNextId++, c));
    }
    for (const VirtualDisplay& d : Displays()) ids.push_back(d.id);
    gMenuBarVisible = true;
    // Comes last, so that the refresh reads the finished list.
    SysDisplaysRefresh();
    return ids;
}

uint32_t SysVirtualDisplayAdd(const SysVirtualDisplayConfig& display) {
    const uint32_t id = gNextId++;
    Displays().push_back(Make(id, display));
    SysDisplaysRefresh();
    return id;
}

// Removing the first display makes the next one the main display. An unknown id removes nothing,
// but the refresh still runs.
void SysVirtualDisplayRemove(uint32_t id) {
    auto& all = Displays();
    all.erase(std::remove_if(all.begin(), all.end(), [id](const VirtualDisplay& d) { return d.id == id; }),
              all.end());
    SysDisplaysRefresh();
}

// The count lives in the display and goes with it; refused or unmatched switches are not counted.
int32_t SysVirtualDisplaySwitches(uint32_t id) {
    const VirtualDisplay* d = Find(id);
    return d ? d->switches : 0;
}

// Window frames and the screen share one coordinate space, so each window is clipped to the screen
// and then shifted into both arrays. For a window whose left is -10 on a screen at 0, copying
// starts at x = 0, which reads buffer column 10 and writes pixel column 0.
std::vector<uint32_t> SysVirtualDisplayCompose(uint32_t id, int32_t* width, int32_t* height) {
    SysBox screen{};
    if (!Bounds(id, &screen)) return {};
    const int32_t w = screen.right - screen.left, h = screen.bottom - screen.top;
    *width = w;
    *height = h;
    std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0xFF000000u);
    std::vector<const SysWindow*> order;
    for (const SysWindow* v = SysWindowFront(); v; v = SysWindowNext(v)) order.push_back(v);
    // The window list runs front to back, so it is walked in reverse and nearer windows overwrite
    // those behind.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const SysWindow* v = *it;
        if (!v->visible) continue;
        const int32_t vw = v->frame.right - v->frame.left;
        const int32_t x0 = std::max(v->frame.left, screen.left), x1 = std::min(v->frame.right, screen.right);
        const int32_t y0 = std::max(v->frame.top, screen.top), y1 = std::min(v->frame.bottom, screen.bottom);
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                pixels[size_t(y - screen.top) * w + (x - screen.left)] =
                    v->buffer[size_t(y - v->frame.top) * vw + (x - v->frame.left)];
    }
    // Drawn last, so the bar covers any window beneath it; the row count is limited to the height
    // of a very low screen.
    if (gMenuBarVisible && id == MainDisplay()) {
        for (int32_t y = 0; y < std::min(kSysVirtualMenuBarHeight, h); ++y)
            std::fill_n(pixels.begin() + size_t(y) * w, w, 0xFFEEEEEEu);
    }
    return pixels;
}

bool SysVirtualDisplayScreenshot(uint32_t id, const std::string& path) {
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> pixels = SysVirtualDisplayCompose(id, &w, &h);
    if (pixels.empty()) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to setjmp, which then lands in the else branch. row is
    // created before that point, so the jump does not skip its destructor.
    volatile bool ok = png && info;
    std::vector<uint8_t> row(size_t(w) * 3);
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t p = pixels[size_t(y) * w + x];
                // Pixels hold red in bits 16 to 23, green below it and blue lowest: 0xFF336699 is
                // written as 33, 66, 99 hex, and the top byte is dropped.
                row[size_t(x) * 3] = uint8_t(p >> 16);
                row[size_t(x) * 3 + 1] = uint8_t(p >> 8);
                row[size_t(x) * 3 + 2] = uint8_t(p);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
    } else {
        ok = false;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // fclose stands first so that the file is closed even after a failure, and its result counts
    // because buffered bytes may only be written then.
    return std::fclose(file) == 0 && ok;
}
