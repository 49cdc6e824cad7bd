// Drawing a page into its off-screen surface and showing it in the window: a 400 x 300 view
// with a tiled background and BORDER items, on the virtual back end, against a reference
// drawing the same pixels with the same libraries' best tools: pixman's REPEAT composite of
// the same tile, pixman fills of each border's fill, outline and bevel rings, the titles
// shaped by HarfBuzz on every draw and composited by pixman from a glyph cache that
// FreeType fills once (unhinted, in the face and size the handler's text uses), and
// SDL_BlitSurface of the area to a window-sized surface. The counter "differing" counts the
// pixels in which the two pages differ after a draw.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>
#include <pixman.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys_font.h"
#include "platform/sys_host_window.h"
#include "support/paired.h"
#include "tessera/internal/interface.h"
#include "tessera/system.h"

namespace {

constexpr int kWidth = 400, kHeight = 300, kTile = 64;

struct VirtualVideo {
    VirtualVideo() { setenv("TESSERA_VIDEO", "virtual", 0); }
} gVirtual;

// Border rectangles of the page, in a grid.
std::vector<DT_Rect> Borders(int count) {
    std::vector<DT_Rect> out;
    for (int i = 0; i < count; ++i) {
        const int x = 10 + (i % 4) * 95, y = 10 + (i / 4) * 70;
        out.push_back(DT_Rect{x, y, x + 85, y + 60});
    }
    return out;
}

constexpr char kTitle[] = "Border";

// The reference's titles: HarfBuzz shapes them and pixman composites their glyphs from its
// cache, which FreeType fills on first use.
class ReferenceText {
public:
    ReferenceText() {
        std::string path;
        int index = 0;
        int32_t size = 0;
        if (!SysFontGetFile(SysFontStyle{kSysFontApplication, 9, 0}, &path, &index, &size)) return;
        if (FT_Init_FreeType(&library_) != 0 || FT_New_Face(library_, path.c_str(), index, &face_) != 0 ||
            FT_Set_Pixel_Sizes(face_, 0, FT_UInt(size)) != 0)
            return;
        font_ = hb_ft_font_create_referenced(face_);
        hb_ft_font_set_load_flags(font_, FT_LOAD_NO_HINTING);
        cache_ = pixman_glyph_cache_create();
        ascent_ = int((face_->size->metrics.ascender + 63) >> 6);
        descent_ = int((-face_->size->metrics.descender + 63) >> 6);
    }
    ~ReferenceText() {
        if (cache_) pixman_glyph_cache_destroy(cache_);
        if (font_) hb_font_destroy(font_);
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }
    ReferenceText(const ReferenceText&) = delete;
    ReferenceText& operator=(const ReferenceText&) = delete;

    bool ok() const { return cache_ != nullptr; }
    int ascent() const { return ascent_; }
    int descent() const { return descent_; }

    // Shapes text with its pen at x = 0 on the baseline; returns its width in pixels.
    int Shape(const char* text, std::vector<pixman_glyph_t>* glyphs) {
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf8(buffer, text, -1, 0, -1);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font_, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer, &count);
        glyphs->clear();
        int64_t pen = 0;
        pixman_glyph_cache_freeze(cache_);
        for (unsigned i = 0; i < count; ++i) {
            if (const void* glyph = Glyph(info[i].codepoint))
                glyphs->push_back({int((pen + position[i].x_offset + 32) >> 6),
                                   -int((position[i].y_offset + 32) >> 6), glyph});
            pen += position[i].x_advance;
        }
        pixman_glyph_cache_thaw(cache_);
        hb_buffer_destroy(buffer);
        return int((pen + 32) >> 6);
    }

    void Draw(pixman_image_t* target, pixman_image_t* color, const std::vector<pixman_glyph_t>& glyphs) {
        pixman_composite_glyphs_no_mask(PIXMAN_OP_OVER, color, target, 0, 0, 0, 0, cache_,
                                        int(glyphs.size()), glyphs.data());
    }

private:
    const void* Glyph(uint32_t index) {
        void* key = reinterpret_cast<void*>(uintptr_t(index) + 1);
        if (const void* found = pixman_glyph_cache_lookup(cache_, face_, key)) return found;
        if (FT_Load_Glyph(face_, index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) return nullptr;
        const FT_Bitmap& bitmap = face_->glyph->bitmap;
        if (!bitmap.width || !bitmap.rows) return nullptr;
        pixman_image_t* image = pixman_image_create_bits(PIXMAN_a8, int(bitmap.width), int(bitmap.rows),
                                                         nullptr, 0);
        auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(image));
        const int stride = pixman_image_get_stride(image);
        for (unsigned y = 0; y < bitmap.rows; ++y)
            std::memcpy(bits + y * stride, bitmap.buffer + int(y) * bitmap.pitch, bitmap.width);
        const void* glyph = pixman_glyph_cache_insert(cache_, face_, key, -face_->glyph->bitmap_left,
                                                      face_->glyph->bitmap_top, image);
        pixman_image_unref(image);
        return glyph;
    }

    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    hb_font_t* font_ = nullptr;
    pixman_glyph_cache_t* cache_ = nullptr;
    int ascent_ = 0, descent_ = 0;
};

pixman_color_t Pixman(const DT_Color& c) {
    return pixman_color_t{uint16_t(c.red * 257), uint16_t(c.green * 257), uint16_t(c.blue * 257), 0xFFFF};
}

// The reference's borders: one list of rectangles per colour, filled in this order; lines
// one pixel wide cover both their ends, as the handler's pen does.
enum Step { kFill, kOutline, kOuterDark, kOuterLight, kInnerDark, kInnerLight, kSteps };

struct Steps {
    std::vector<pixman_rectangle16_t> rects[kSteps];
    void Clear() {
        for (auto& r : rects) r.clear();
    }
    void Box(Step step, int left, int top, int right, int bottom) {
        rects[step].push_back({int16_t(left), int16_t(top), uint16_t(right - left), uint16_t(bottom - top)});
    }
    void Line(Step step, int x1, int y1, int x2, int y2) {
        Box(step, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1);
    }
    // A ring's top and left, leaving the title's gap [gA, gB) open.
    void TopLeft(Step step, const DT_Rect& r, int gA, int gB, int i) {
        Line(step, gA - i, r.top, r.left, r.top);
        Line(step, r.left, r.top, r.left, r.bottom - 1);
        Line(step, r.right - 1, r.top, gB + i, r.top);
    }
    void BottomRight(Step step, const DT_Rect& r) {
        Line(step, r.left + 1, r.bottom, r.right, r.bottom);
        Line(step, r.right, r.bottom, r.right, r.top + 1);
    }
    // A border with a solid outline, an engraved bevel of two rings and a centred title
    // titleWidth wide; returns the title's pen position.
    int Border(const DT_Rect& b, int titleWidth) {
        const int L = b.left, T = b.top, R = b.right, B = b.bottom, half = (R - L) / 2;
        const int gA = std::max(L, L + half - titleWidth / 2 - 6);
        const int gB = std::min(R, L + half - titleWidth / 2 + titleWidth + 6);
        Box(kFill, L, T, R, B);
        Line(kOutline, gA, T, L, T);
        Line(kOutline, L, T, L, B);
        Line(kOutline, L, B, R, B);
        Line(kOutline, R, B, R, T);
        Line(kOutline, R, T, gB, T);
        for (int i = 0; i < 2; ++i) {
            const DT_Rect outer{L - 1 - i, T - 1 - i, R + 1 + i, B + 1 + i};
            const DT_Rect inner{L + 1 + i, T + 1 + i, R - 1 - i, B - 1 - i};
            TopLeft(kOuterDark, outer, gA, gB, i);
            BottomRight(kOuterLight, outer);
            BottomRight(kInnerDark, inner);
            TopLeft(kInnerLight, inner, gA, gB, i);
        }
        Line(kOuterLight, gA + 1, T, gA + 1, T);
        Line(kInnerDark, gB - 1, T, gB - 1, T);
        return L + half - titleWidth / 2;
    }
};

void DrawPage(benchmark::State& state) {
    const int count = int(state.range(0));
    if (IT_Open() != 0) {
        state.SkipWithError("no tool");
        return;
    }
    const Rect bounds{0, 0, kHeight, kWidth};
    WindowRef window = SYS_WindowCreate(&bounds, "bench");
    std::string markup = "<INTERFACE><PAGE>";
    for (const DT_Rect& r : Borders(count))
        markup += "<BORDER RECT=" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                  std::to_string(r.right) + "," + std::to_string(r.bottom) +
                  " TITLE=Border INDENT=2 BGCOLOR=#C0C0C0></BORDER>";
    markup += "</PAGE></INTERFACE>";
    Indirect bytes = IndirectInitialize(markup.data(), uint32_t(markup.size()));
    IT_View view = nullptr;
    const bool ready = window && bytes &&
                       FT_FileSave(kFTPathTemporary, FT_PathID("bench.iml"), 1, 0, 0, bytes) == 0 &&
                       IT_ViewCreate(window, nullptr, nullptr, 0, 0, &view) == 0 &&
                       IT_ViewChange(view, kFTPathTemporary, FT_PathID("bench.iml"), nullptr, nullptr) == 0;
    IndirectDeallocate(bytes);
    if (!ready) {
        state.SkipWithError("no view");
        IT_Close();
        if (window) SYS_WindowDispose(window);
        return;
    }
    const DT_Rect tileBounds{0, 0, kTile, kTile};
    view->backgroundImage = DT_ImageCreate(&tileBounds, kDTFormat24, nullptr);
    DT_AlphaInfoDefaults(&view->backgroundAlpha);
    DT_ImageInfo info{};
    DT_ImageLock(view->backgroundImage, nullptr, &info, nullptr);
    for (int y = 0; y < kTile; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(info.baseAddress) + y * info.rowBytes);
        for (int x = 0; x < kTile; ++x) row[x] = x < kTile / 2 ? 0xFF336699u : 0xFFFFFFFFu;
    }
    DT_ImageUnlock(view->backgroundImage, nullptr);
    DT_ImagePreflightTile(view->backgroundImage, nullptr);

    // The reference: the same tile repeated, the same borders and titles, the area blitted.
    ReferenceText text;
    if (!text.ok()) {
        state.SkipWithError("no reference font");
        IT_Close();
        SYS_WindowDispose(window);
        return;
    }
    std::vector<uint32_t> tilePixels(kTile * kTile, 0xFFFFFFFFu), page(kWidth * kHeight);
    for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile / 2; ++x) tilePixels[y * kTile + x] = 0xFF336699u;
    pixman_image_t* tile = pixman_image_create_bits(PIXMAN_x8r8g8b8, kTile, kTile, tilePixels.data(), kTile * 4);
    pixman_image_t* target = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, page.data(), kWidth * 4);
    pixman_image_set_repeat(tile, PIXMAN_REPEAT_NORMAL);
    // The handler's colours: the bevel darkens and lightens the port's white and the fill.
    const DT_Color white = gDT_ColorWhite, grey{255, 0xC0, 0xC0, 0xC0};
    DT_Color colors[kSteps] = {grey, gDT_ColorBlack, white, white, grey, grey};
    DT_ColorDarken(&colors[kOuterDark]);
    DT_ColorLighten(&colors[kOuterLight]);
    DT_ColorDarken(&colors[kInnerDark]);
    DT_ColorLighten(&colors[kInnerLight]);
    pixman_color_t fills[kSteps];
    for (int i = 0; i < kSteps; ++i) fills[i] = Pixman(colors[i]);
    const pixman_color_t black = Pixman(gDT_ColorBlack);
    pixman_image_t* ink = pixman_image_create_solid_fill(&black);
    const std::vector<DT_Rect> borders = Borders(count);
    Steps steps;
    std::vector<pixman_glyph_t> shaped, titles;
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(page.data(), kWidth, kHeight, 32, kWidth * 4,
                                                             SDL_PIXELFORMAT_XRGB8888);
    SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_XRGB8888);
    tsbench::Paired(
        state, [&] { _IT_ViewHandleDraw(view, nullptr, 0); },
        [&] {
            pixman_image_composite32(PIXMAN_OP_SRC, tile, nullptr, target, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
            steps.Clear();
            titles.clear();
            for (const DT_Rect& b : borders) {
                const int width = text.Shape(kTitle, &shaped);
                const int x = steps.Border(b, width);
                const int y = b.top + (text.ascent() - text.descent()) / 2;
                for (pixman_glyph_t g : shaped) {
                    g.x += x;
                    g.y += y;
                    titles.push_back(g);
                }
            }
            for (int i = 0; i < kSteps; ++i)
                pixman_image_fill_rectangles(PIXMAN_OP_SRC, target, &fills[i], int(steps.rects[i].size()),
                                             steps.rects[i].data());
            text.Draw(target, ink, titles);
            SDL_Rect all{0, 0, kWidth, kHeight};
            SDL_BlitSurface(source, &all, screen, &all);
        });
    // Like with like: the pixels in which the pages differ.
    const SysPixels& shown = window->port.pixels;
    int differing = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint32_t ours;
            std::memcpy(&ours, shown.base + y * shown.rowBytes + x * 4, 4);
            const uint32_t theirs = static_cast<const uint32_t*>(screen->pixels)[y * screen->pitch / 4 + x];
            differing += (ours & 0xFFFFFF) != (theirs & 0xFFFFFF);
        }
    state.counters["differing"] = differing;
    state.SetItemsProcessed(state.iterations() * count);
    SDL_FreeSurface(source);
    SDL_FreeSurface(screen);
    pixman_image_unref(ink);
    pixman_image_unref(tile);
    pixman_image_unref(target);
    IT_Close();
    SYS_WindowDispose(window);
}

// Borders on the page.
BENCHMARK(DrawPage)->Arg(4)->Arg(16)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
