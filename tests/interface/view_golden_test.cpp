// Golden pictures of views drawn on the virtual back end with the fonts pinned to DejaVu:
// BORDER variants, a tiled background under a titled border, a dialog window centred on a
// small screen, and the placeholders of missing pictures. Each picture is compared pixel for pixel with its PNG file in
// tests/interface/golden/. A change that moves pixels on purpose redraws the pictures and
// commits them once they look right:
//   TESSERA_UPDATE_GOLDEN=1 TESSERA_VIDEO=virtual TESSERA_SOURCE_DIR=$PWD \
//     build/tests/interface_view_golden_test
// A picture that differs is also written to the test's working folder as NAME.actual.png.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "file/file_scratch.h"
#include "markup_support.h"
#include "platform/sys_display_virtual.h"
#include "support/fonts.h"
#include "tessera/internal/interface.h"
#include "tessera/system.h"

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new pttest::OpenPlatform);

std::string GoldenPath(const std::string& name) {
    const char* root = std::getenv("TESSERA_SOURCE_DIR");
    return std::string(root ? root : ".") + "/tests/interface/golden/" + name + ".png";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The picture's pixels as 0xRRGGBB rows, with its size; empty when it does not decode.
struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

Picture Decode(const std::string& png) {
    Picture p;
    Indirect data = IndirectInitialize(png.data(), uint32_t(png.size()));
    DT_Image image = nullptr;
    if (data && DT_ImageFileLoad(data, &image, nullptr, nullptr, nullptr) == kTSNoError) {
        DT_Rect r{};
        DT_ImageGetRect(image, &r);
        p.width = r.right - r.left;
        p.height = r.bottom - r.top;
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x) {
                DT_Color c{};
                DT_ImageGetRawColor(image, nullptr, x, y, &c);
                p.pixels.push_back((uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue);
            }
        DT_ImageDispose(image);
    }
    IndirectDeallocate(data);
    return p;
}

// Compares the PNG bytes drawn with the golden picture, or replaces it when asked to.
void ExpectGolden(const std::string& name, const std::string& png) {
    ASSERT_FALSE(png.empty()) << name;
    const std::string path = GoldenPath(name);
    const char* update = std::getenv("TESSERA_UPDATE_GOLDEN");
    if (update && update[0] == '1') WriteFile(path, png);
    const Picture golden = Decode(ReadFile(path));
    ASSERT_FALSE(golden.pixels.empty()) << "missing golden picture " << path;
    const Picture drawn = Decode(png);
    size_t differ = 0;
    std::string first;
    if (drawn.width == golden.width && drawn.height == golden.height) {
        for (size_t i = 0; i < drawn.pixels.size(); ++i) {
            if (drawn.pixels[i] == golden.pixels[i]) continue;
            if (differ++ < 3) {
                char at[64];
                std::snprintf(at, sizeof at, " (%d, %d) %06x, golden %06x", int(i % drawn.width),
                              int(i / drawn.width), drawn.pixels[i], golden.pixels[i]);
                first += at;
            }
        }
    }
    const bool same = drawn.width == golden.width && drawn.height == golden.height && differ == 0;
    if (!same) WriteFile(name + ".actual.png", png);
    EXPECT_EQ(drawn.width, golden.width) << name;
    EXPECT_EQ(drawn.height, golden.height) << name;
    EXPECT_EQ(differ, 0u) << name << ":" << first << " (drawn picture written as " << name
                          << ".actual.png)";
}

std::string Png(DT_Image image) {
    DT_FileInfo info{};
    DT_FileInfoDefaults(&info);
    info.format = kDTFilePNG;
    Indirect data = nullptr;
    EXPECT_EQ(DT_ImageFileSave(image, nullptr, nullptr, &info, &data), 0);
    std::string bytes = data ? std::string(*data, IndirectGetSize(data)) : "";
    IndirectDeallocate(data);
    return bytes;
}

// An 8 x 8 tile: a dark blue square in the top-left quarter, a light stripe down its
// right column, the rest pale yellow.
std::string Tile() {
    const DT_Rect r{0, 0, 8, 8};
    DT_Image tile = DT_ImageCreate(&r, kDTFormat32, nullptr);
    for (int32_t y = 0; y < 8; ++y) {
        DT_Color row[8]{};
        for (int32_t x = 0; x < 8; ++x) {
            DT_Color& c = row[x];
            c.red = c.green = 0xF0, c.blue = 0xB0;
            if (x < 4 && y < 4) c.red = 0x20, c.green = 0x30, c.blue = 0x90;
            if (x == 7) c.red = c.green = c.blue = 0xFF;
            c.alpha = 0xFF;
        }
        DT_ImageSetRawColors(tile, nullptr, y, row);
    }
    std::string png = Png(tile);
    DT_ImageDispose(tile);
    return png;
}

class Golden : public fttest::Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        tstest::PinHostFonts();
        ASSERT_EQ(IT_Open(), 0);
    }
    void TearDown() override {
        IT_Close();
        if (window_) SYS_WindowDispose(window_);
        Scratch::TearDown();
    }
    // The view of the markup in a window of that size, drawn into its surface.
    IT_View Draw(const std::string& markup, int16_t width, int16_t height) {
        Write("g.iml", markup);
        window_ = Window(width, height);
        IT_View view = nullptr;
        EXPECT_EQ(IT_ViewCreate(window_, nullptr, nullptr, 0, 0, &view), 0);
        EXPECT_EQ(IT_ViewChange(view, ScratchId(), Id("g.iml"), nullptr, nullptr), 0);
        EXPECT_EQ(_IT_ViewHandleDraw(view, nullptr, 0), 0);
        return view;
    }
    WindowRef Window(int16_t width, int16_t height) {
        const Rect bounds{40, 40, int16_t(40 + height), int16_t(40 + width)};
        if (!window_) window_ = SYS_WindowCreate(&bounds, "golden");
        EXPECT_NE(window_, nullptr);
        return window_;
    }
    WindowRef window_ = nullptr;
};

TEST_F(Golden, BorderVariants) {
    IT_View view = Draw(
        "<INTERFACE BGCOLOR=#FFFFFF><PAGE>"
        "<BORDER RECT=10,10,110,50 TITLE=\"Titled\"></BORDER>"
        "<BORDER RECT=120,10,190,50 TITLE=\"A title far too long to fit\" ALIGN=right></BORDER>"
        "<BORDER RECT=10,60,110,100 BGCOLOR=#80C0FF CHIPPED></BORDER>"
        "<BORDER RECT=120,60,190,100 LINE=none INDENT=3 BGCOLOR=#C0C0C0></BORDER>"
        "<BORDER RECT=10,110,60,140 LINE=dotted></BORDER>"
        "<BORDER RECT=70,110,120,140 LINE=dashed FGCOLOR=#C00000 TITLE=Red></BORDER>"
        "<BORDER RECT=130,125,190,125></BORDER>"
        "</PAGE></INTERFACE>",
        200, 150);
    ASSERT_NE(view, nullptr);
    ExpectGolden("border_variants", Png(view->surface));
}

TEST_F(Golden, TiledBackgroundUnderABorder) {
    Write("tile.png", Tile());
    IT_View view = Draw(
        "<INTERFACE BACKGROUND=tile.png><PAGE>"
        "<BORDER RECT=13,13,87,47 TITLE=Tiles BGCOLOR=#FFFFFF></BORDER>"
        "</PAGE></INTERFACE>",
        100, 60);
    ASSERT_NE(view, nullptr);
    ExpectGolden("tiled_background", Png(view->surface));
}

TEST_F(Golden, ADialogCentredOnTheScreen) {
    SysVirtualDisplayConfig small;
    small.modes = {SysVirtualMode(320, 240, 32)};
    const std::vector<uint32_t> ids = SysVirtualDisplaysSet({small});
    ASSERT_EQ(ids.size(), 1u);
    Write("d.iml", "<INTERFACE TITLE=Centred WIDTH=160 HEIGHT=100 BGCOLOR=#E0E0FF><PAGE>"
                   "<BORDER RECT=10,10,150,90 TITLE=Middle></BORDER></PAGE></INTERFACE>");
    IT_View view = nullptr;
    ASSERT_EQ(IT_ViewCreateParam("Centred", 0, 1, nullptr, 0, ScratchId(), Id("d.iml"), nullptr,
                                 nullptr, nullptr, 0, 0, &view), 0);
    const std::string path = Host("screen.png");
    ASSERT_TRUE(SysVirtualDisplayScreenshot(ids[0], path));
    ExpectGolden("dialog_centred", ReadFile(path));
    IT_ViewDispose(view);
    SysVirtualDisplaysSet({});
}

TEST_F(Golden, PicturePlaceholders) {
    // Missing pictures: an enabled picture button, one without an action (drawn as pressed
    // is, inverted) and a passive picture.
    IT_View view = Draw(
        "<INTERFACE BGCOLOR=#FFFFFF><PAGE>"
        "<BUTTON HREF=#x SRC=missing.png RECT=10,10,50,40></BUTTON>"
        "<BUTTON SRC=missing.png RECT=60,10,100,40></BUTTON>"
        "<IMG SRC=missing.png RECT=110,10,150,40/>"
        "</PAGE></INTERFACE>",
        160, 50);
    ASSERT_NE(view, nullptr);
    ExpectGolden("picture_placeholders", Png(view->surface));
}

}  // namespace
