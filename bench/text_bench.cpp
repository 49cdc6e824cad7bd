// Unicode text against SDL_ttf and Pango on the same paragraph and font file (DejaVu Sans
// at 16 pixels): measuring against TTF_SizeUTF8, drawing against TTF_RenderUTF8_Blended,
// and breaking into lines 200 pixels wide against a Pango layout of that width.
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>
#include <pango/pangoft2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys_font.h"
#include "platform/sys_port.h"
#include "platform/sys_text_cg.h"
#include "platform/sys_text_draw.h"
#include "support/paired.h"
#include "tessera/core.h"
#include "tessera/display.h"

namespace {

// Each benchmark builds an Ours, whose constructor makes a port with the font set current, and
// then the reference's own objects, all before tsbench::Paired starts timing. Our fonts come from
// this folder and SDL_ttf opens the file below directly, while Pango looks the family up by name.
// Results of the last pass go into counters, so that a reader can check that both sides did
// comparable work.
constexpr const char* kFolder = "/usr/share/fonts/truetype/dejavu";
constexpr const char* kFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kPixels = 16;
constexpr const char* kParagraph =
    "Typography is the art and technique of arranging type to make written language "
    "legible, readable and appealing when displayed.";

// Gives one unit per byte, so the offsets and lengths passed to our calls equal byte counts. A
// character beyond ASCII would come out as several wrong units.
std::vector<UniChar> Utf16(const std::string& utf8) {
    std::vector<UniChar> out;
    for (unsigned char c : utf8) out.push_back(c);  // the paragraph is ASCII
    return out;
}

// Our side: the pinned fonts, a port over a small context made current.
struct Ours {
    SysCGContext* canvas = nullptr;
    std::vector<UniChar> text;
    // The font folder is set before the font is looked up by name, and the port gets its font and
    // size before SetPort. The measuring and drawing calls below are passed no port or font, so
    // this setup has to precede them.
    Ours(const std::string& utf8, int32_t width, int32_t height) : text(Utf16(utf8)) {
        PlatformOpen();
        SysFontUseDirectories({kFolder});
        canvas = SysCGContextCreate(width, height);
        SysPort* port = SysCGContextPort(canvas);
        port->txFont = SysFontGetFNum("DejaVu Sans");
        port->txSize = kPixels;
        SetPort(port);
    }
    // The current port is cleared first, so that it does not still refer to the context being
    // released.
    ~Ours() {
        SetPort(nullptr);
        SysCGContextRelease(canvas);
    }
};

// Stops the program if the font does not open, so callers need no null check; they close the font
// themselves.
TTF_Font* OpenReference() {
    TTF_Init();
    TTF_Font* font = TTF_OpenFont(kFile, kPixels);
    if (!font) abort();
    return font;
}

void Measure(benchmark::State& state) {
    Ours ours(kParagraph, 16, 16);
    TTF_Font* font = OpenReference();
    float width = 0;
    int w = 0, h = 0;
    tsbench::Paired(
        state, [&] { atsuTextWidth(ours.text.data(), 0, uint32_t(ours.text.size()), &width); },
        [&] { TTF_SizeUTF8(font, kParagraph, &w, &h); });
    benchmark::DoNotOptimize(width);
    state.counters["ours_px"] = width;
    state.counters["ttf_px"] = w;
    TTF_CloseFont(font);
}
BENCHMARK(Measure)->UseManualTime();

void Draw(benchmark::State& state) {
    Ours ours(kParagraph, 1024, 32);
    TTF_Font* font = OpenReference();
    SysPort* port = SysCGContextPort(ours.canvas);
    const SDL_Color black = {0, 0, 0, 255};
    tsbench::Paired(
        state,
        [&] {
            // Puts the pen back at the same spot, so that each pass draws at the same place.
            SysPortMoveTo(port, 0, 20);
            atsuDrawText(ours.text.data(), 0, uint32_t(ours.text.size()));
        },
        [&] { SDL_FreeSurface(TTF_RenderUTF8_Blended(font, kParagraph, black)); });
    TTF_CloseFont(font);
}
BENCHMARK(Draw)->UseManualTime();

void BreakLines(benchmark::State& state) {
    std::string paragraph;
    for (int i = 0; i < 4; ++i) paragraph += std::string(kParagraph) + " ";
    Ours ours(paragraph, 16, 16);
    ATSUStyle style = nullptr;
    ATSUCreateStyle(&style);
    atsuSetStyleFromGrafPtr(style, nullptr, 0);
    const uint32_t n = uint32_t(ours.text.size());
    ATSUTextLayout layout = nullptr;
    // A single style run covers the whole text, hence the count of 1 and n as the run's length.
    ATSUCreateTextLayoutWithTextPtr(ours.text.data(), 0, n, n, 1, &n, &style, &layout);

    PangoFontMap* map = pango_ft2_font_map_new();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* description = pango_font_description_from_string("DejaVu Sans");
    // An absolute size is in device units, not points, so the 16 pixels do not depend on a
    // resolution: 16 * PANGO_SCALE.
    pango_font_description_set_absolute_size(description, kPixels * PANGO_SCALE);
    PangoLayout* pango = pango_layout_new(context);
    pango_layout_set_font_description(pango, description);
    pango_layout_set_width(pango, 200 * PANGO_SCALE);
    pango_layout_set_wrap(pango, PANGO_WRAP_WORD_CHAR);
    int ourLines = 0, theirLines = 0;
    tsbench::Paired(
        state,
        [&] {
            ourLines = 0;
            for (uint32_t at = 0; at < n; ++ourLines) {
                uint32_t end = at;
                // The width is 16.16 fixed point: 200 << 16 is 200 pixels. A negative result is
                // accepted as long as end has moved past at; without progress the loop would
                // repeat the same line forever, so it aborts.
                if (SysTextBreakLine(layout, at, 200 << 16, &end) < 0 && end <= at) abort();
                at = end;
            }
        },
        [&] {
            // Setting the text again discards the lines Pango has cached, and asking for the count
            // makes it lay them out anew. Without this, passes after the first would time only a
            // lookup.
            pango_layout_set_text(pango, paragraph.c_str(), int(paragraph.size()));
            theirLines = pango_layout_get_line_count(pango);
        });
    state.counters["ours_lines"] = ourLines;
    state.counters["pango_lines"] = theirLines;
    g_object_unref(pango);
    pango_font_description_free(description);
    g_object_unref(context);
    g_object_unref(map);
    // The layout goes before the style that its run was created with.
    ATSUDisposeTextLayout(layout);
    ATSUDisposeStyle(style);
}
BENCHMARK(BreakLines)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
