// A TEXTBOX paragraph against Pango on the same text and font (DejaVu Sans at 16 pixels,
// 240 pixels wide): laying it out and drawing it (the item's draw against a Pango layout
// rendered by pangoft2), and hit-testing a grid of points over it (the item's cursor
// question, which finds the line and the character under the point and, over a link, the
// link's rects, against pango_layout_xy_to_index), and the text engine's own hit test on
// the same points.
#include <benchmark/benchmark.h>
#include <pango/pangoft2.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys_font.h"
#include "support/paired.h"
#include "tessera/internal/interface.h"
#include "tessera/system.h"

namespace {

constexpr const char* kFolder = "/usr/share/fonts/truetype/dejavu";
constexpr int kPixels = 16, kWidth = 240, kHeight = 400;
constexpr const char* kParagraph =
    "Typography is the art and technique of arranging type to make written language "
    "legible, readable and appealing when displayed. The arrangement of type involves "
    "selecting typefaces, point sizes, line lengths, line spacing and letter spacing, and "
    "adjusting the space between pairs of letters.";
// The same text in the TEXTBOX, with two of its phrases links (one over two lines).
constexpr const char* kMarkup =
    "Typography is the art and technique of <A HREF='#art'>arranging type</A> to make written language "
    "legible, readable and appealing when displayed. The arrangement of type involves "
    "selecting typefaces, point sizes, <A HREF='#lines'>line lengths, line spacing and letter spacing</A>, and "
    "adjusting the space between pairs of letters.";

// The paragraph in a TEXTBOX of a view, drawn once so that its lines are recorded.
struct TextBox {
    WindowRef window = nullptr;
    IT_View view = nullptr;
    IT_Item item = nullptr;
    TextBox() {
        setenv("TESSERA_VIDEO", "virtual", 0);
        SysFontUseDirectories({kFolder});
        if (IT_Open() != 0) abort();
        const Rect bounds{0, 0, kHeight, kWidth};
        window = SYS_WindowCreate(&bounds, "bench");
        const std::string markup = std::string("<INTERFACE WIDTH=240 HEIGHT=400><PAGE NAME=p>") +
                                   "<TEXTBOX RECT='0,0,240,400'><FONT FACE='DejaVu Sans' SIZE=16>" + kMarkup +
                                   "</FONT></TEXTBOX></PAGE></INTERFACE>";
        Indirect bytes = IndirectInitialize(markup.data(), uint32_t(markup.size()));
        if (!window || FT_FileSave(kFTPathTemporary, FT_PathID("bench.iml"), 1, 0, 0, bytes) != 0) abort();
        IndirectDeallocate(bytes);
        if (IT_ViewCreate(window, nullptr, nullptr, 0, 0, &view) != 0) abort();
        if (IT_ViewChange(view, kFTPathTemporary, FT_PathID("bench.iml"), nullptr, nullptr) != 0) abort();
        item = view->list->items;
        Draw();
    }
    ~TextBox() {
        IT_ViewDispose(view);
        SYS_WindowDispose(window);
        IT_Close();
    }
    void Draw() {
        if (_IT_ItemCallback(view, item, IT_MSG_DRAW, 0, nullptr) != 0) abort();
    }
    uint32_t Lines() const {
        const auto* s = reinterpret_cast<const IT_TextState*>(*item->priv);
        return IndirectGetSize(s->lines) / sizeof(atsuLineInfo);
    }
};

struct Pango {
    PangoFontMap* map = pango_ft2_font_map_new();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* description = pango_font_description_from_string("DejaVu Sans");
    PangoLayout* layout = nullptr;
    FT_Bitmap bitmap{};
    std::vector<unsigned char> pixels;
    Pango() {
        pango_font_description_set_absolute_size(description, kPixels * PANGO_SCALE);
        layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, description);
        pango_layout_set_width(layout, kWidth * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_text(layout, kParagraph, int(std::strlen(kParagraph)));
        pixels.assign(size_t(kWidth) * kHeight, 0);
        bitmap.rows = kHeight;
        bitmap.width = kWidth;
        bitmap.pitch = kWidth;
        bitmap.buffer = pixels.data();
        bitmap.num_grays = 256;
        bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    }
    ~Pango() {
        g_object_unref(layout);
        pango_font_description_free(description);
        g_object_unref(context);
        g_object_unref(map);
    }
    void Draw() {
        pango_layout_set_text(layout, kParagraph, int(std::strlen(kParagraph)));
        pango_ft2_render_layout(&bitmap, layout, 0, 0);
    }
};

void LayOutAndDraw(benchmark::State& state) {
    TextBox ours;
    Pango pango;
    tsbench::Paired(state, [&] { ours.Draw(); }, [&] { pango.Draw(); });
    state.counters["ours_lines"] = ours.Lines();
    state.counters["pango_lines"] = pango_layout_get_line_count(pango.layout);
}
BENCHMARK(LayOutAndDraw)->UseManualTime();

void HitTest(benchmark::State& state) {
    TextBox ours;
    Pango pango;
    std::vector<std::pair<int, int>> points;
    for (int y = 2; y < 100; y += 6)
        for (int x = 3; x < kWidth; x += 17) points.push_back({x, y});
    int16_t cursor = 0;
    int index = 0, trailing = 0;
    tsbench::Paired(
        state,
        [&] {
            for (auto [x, y] : points) {
                MouseEvent m{};
                m.local = {x, y};
                _IT_ItemCallback(ours.view, ours.item, IT_MSG_CURSOR, reinterpret_cast<uintptr_t>(&m), &cursor);
            }
        },
        [&] {
            for (auto [x, y] : points)
                pango_layout_xy_to_index(pango.layout, x * PANGO_SCALE, y * PANGO_SCALE, &index, &trailing);
        });
    benchmark::DoNotOptimize(cursor);
    benchmark::DoNotOptimize(index);
    state.counters["points"] = double(points.size());
}
BENCHMARK(HitTest)->UseManualTime();

// The text engine alone on the same points: the recorded line under the point, then the
// character boundary (ATSUPositionToOffset over the shaped clusters).
void PositionToOffset(benchmark::State& state) {
    TextBox ours;
    Pango pango;
    const auto* s = reinterpret_cast<const IT_TextState*>(*ours.item->priv);
    std::vector<atsuLineInfo> lines(ours.Lines());
    std::memcpy(lines.data(), *s->lines, lines.size() * sizeof(atsuLineInfo));
    std::vector<std::pair<int, int>> points;
    for (int y = 2; y < 100; y += 6)
        for (int x = 3; x < kWidth; x += 17) points.push_back({x, y});
    uint32_t offset = 0;
    int index = 0, trailing = 0;
    tsbench::Paired(
        state,
        [&] {
            for (auto [x, y] : points)
                for (const atsuLineInfo& l : lines) {
                    if (y >= ((l.baseline + l.descent) >> 16)) continue;
                    offset = l.start;
                    ATSUPositionToOffset(s->layout, x << 16, l.baseline - (y << 16), &offset, nullptr, nullptr);
                    break;
                }
        },
        [&] {
            for (auto [x, y] : points)
                pango_layout_xy_to_index(pango.layout, x * PANGO_SCALE, y * PANGO_SCALE, &index, &trailing);
        });
    benchmark::DoNotOptimize(offset);
    benchmark::DoNotOptimize(index);
}
BENCHMARK(PositionToOffset)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
