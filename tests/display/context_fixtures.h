// Contexts over off-screen images for the display tool's tests, and golden pictures.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tessera/display.h"
#include "tessera/internal/display.h"

namespace tstest {

// A 32-bit image at bounds with a context drawing into it through an off-screen
// world; every pixel starts white.
struct Canvas {
    DT_Image image = nullptr;
    GWorldPtr world = nullptr;
    DT_Context context = nullptr;
    DT_Rect bounds;

    explicit Canvas(DT_Rect r, uint8_t saveState = 0) : bounds(r) {
        image = DT_ImageCreate(&bounds, 32, nullptr);
        if (!image) return;
        world = _DT_MacPixMapToMacGWorld(DT_PeekAtSysImage(image));
        if (!world) return;
        context = DT_ContextCreateRaw(GetGWorldPort(world), saveState);
        if (context) DT_EraseRect(context, &bounds);
    }
    ~Canvas() {
        DT_ContextDispose(context);
        DisposeGWorld(world);
        DT_ImageDispose(image);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    bool ok() const { return context != nullptr; }

    // The pixel at (x, y) as 0xRRGGBB.
    uint32_t At(int32_t x, int32_t y) const {
        DT_ImageInfo info;
        DT_ImageLock(image, nullptr, &info, nullptr);
        const auto* row = static_cast<const uint8_t*>(info.baseAddress) +
                          ptrdiff_t(y - bounds.top) * info.rowBytes;
        const uint32_t word = reinterpret_cast<const uint32_t*>(row)[x - bounds.left];
        DT_ImageUnlock(image, nullptr);
        return word & 0xFFFFFF;
    }
    // Rows as text: '.' white, '#' black, 'r' red, 'g' green, 'b' blue, 'h' the
    // highlight colour, '?' anything else.
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (int32_t y = bounds.top; y < bounds.bottom; ++y) {
            std::string row;
            for (int32_t x = bounds.left; x < bounds.right; ++x) {
                switch (At(x, y)) {
                    case 0xFFFFFF: row += '.'; break;
                    case 0x000000: row += '#'; break;
                    case 0xFF0000: row += 'r'; break;
                    case 0x00FF00: row += 'g'; break;
                    case 0x0000FF: row += 'b'; break;
                    case 0xB0D0FF: row += 'h'; break;
                    default: row += '?'; break;
                }
            }
            rows.push_back(row);
        }
        return rows;
    }
};

// A golden picture from tests/display/golden/<name>.txt: rows as Canvas::Rows writes
// them; lines starting with ';' are comments.
inline std::vector<std::string> Golden(const std::string& name) {
    const char* root = std::getenv("TESSERA_SOURCE_DIR");
    std::ifstream file(std::string(root ? root : ".") + "/tests/display/golden/" + name + ".txt");
    EXPECT_TRUE(file.good()) << "missing golden picture " << name;
    std::vector<std::string> rows;
    for (std::string line; std::getline(file, line);)
        if (!line.empty() && line[0] != ';') rows.push_back(line);
    return rows;
}

}  // namespace tstest
