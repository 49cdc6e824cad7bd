// A canvas with pinned fonts made the current port, for the Unicode text layer's tests.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "display/context_fixtures.h"
#include "platform/sys_font.h"
#include "platform/sys_port.h"
#include "support/fonts.h"
#include "tessera/display.h"

namespace tstest {

// The bounding box of the pixels that are not white (empty when all are).
inline DT_Rect InkOf(const Canvas& canvas) {
    DT_Rect ink{0, 0, 0, 0};
    bool any = false;
    for (int32_t y = canvas.bounds.top; y < canvas.bounds.bottom; ++y)
        for (int32_t x = canvas.bounds.left; x < canvas.bounds.right; ++x) {
            if (canvas.At(x, y) == 0xFFFFFF) continue;
            if (!any) ink = DT_Rect{x, y, x + 1, y + 1}, any = true;
            ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x + 1);
            ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y + 1);
        }
    return ink;
}

// DejaVu Sans (and the DejaVu folder only) drawn at size in the canvas's port, which
// becomes the current port for the test.
class TextCanvas : public ::testing::Test {
protected:
    explicit TextCanvas(DT_Rect bounds = DT_GetRect(0, 0, 200, 40), int16_t size = 16)
        : canvas(bounds), size_(size) {}
    void SetUp() override {
        PinHostFonts();
        ASSERT_TRUE(canvas.ok());
        port = DT_PeekAtSysContext(canvas.context);
        sans = SysFontGetFNum("DejaVu Sans");
        ASSERT_NE(sans, 0);
        port->txFont = sans;
        port->txSize = size_;
        port->txFace = 0;
        port->fore = RGBColor{0, 0, 0};
        SetPort(port);
    }
    void TearDown() override {
        SetPort(nullptr);
        SysFontUseBackend(nullptr);
    }
    static std::vector<UniChar> U(const std::u16string& s) {
        return std::vector<UniChar>(s.begin(), s.end());
    }
    float Width(const std::u16string& s) {
        const std::vector<UniChar> units = U(s);
        float width = -1;
        EXPECT_EQ(atsuTextWidth(units.data(), 0, uint32_t(units.size()), &width), 0);
        return width;
    }

    Canvas canvas;
    SysPort* port = nullptr;
    int16_t sans = 0;

private:
    int16_t size_;
};

}  // namespace tstest

namespace tstest {

// The canvas as rows of grey levels of dark ink on white: ' ' white, then '.', ':', '*'
// and '#' for ever darker pixels (by the red channel).
inline std::vector<std::string> Shades(const Canvas& canvas) {
    static const char kLevels[] = " .:*#";
    std::vector<std::string> rows;
    for (int32_t y = canvas.bounds.top; y < canvas.bounds.bottom; ++y) {
        std::string row;
        for (int32_t x = canvas.bounds.left; x < canvas.bounds.right; ++x) {
            const uint32_t red = canvas.At(x, y) >> 16;
            row += kLevels[((255 - red) * 4 + 127) / 255];
        }
        rows.push_back(row);
    }
    return rows;
}

// Compares rows with tests/display/text/golden/<name>.txt (lines starting with ';' are
// comments; every other line is a row between '|' marks); TESSERA_UPDATE_GOLDEN=1
// writes the file instead.
inline void ExpectGolden(const std::string& name, const std::vector<std::string>& rows,
                         const std::string& comment) {
    const char* root = std::getenv("TESSERA_SOURCE_DIR");
    const std::string path =
        std::string(root ? root : ".") + "/tests/display/text/golden/" + name + ".txt";
    const char* update = std::getenv("TESSERA_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::ofstream out(path);
        out << "; " << comment << "\n";
        for (const std::string& row : rows) out << '|' << row << "|\n";
        return;
    }
    std::ifstream file(path);
    ASSERT_TRUE(file.good()) << "missing golden picture " << path;
    std::vector<std::string> golden;
    for (std::string line; std::getline(file, line);)
        if (line.size() >= 2 && line[0] == '|') golden.push_back(line.substr(1, line.size() - 2));
    EXPECT_EQ(rows, golden) << name;
}

}  // namespace tstest
