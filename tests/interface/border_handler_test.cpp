// The BORDER item drawn again after its title or rectangle changed looks as one made that way:
// the title is fitted again to its new text and room.
#include <string>
#include <vector>

#include "file/file_scratch.h"
#include "markup_support.h"
#include "support/fonts.h"
#include "tessera/internal/interface.h"
#include "tessera/system.h"

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new pttest::OpenPlatform);

constexpr int16_t kWidth = 160, kHeight = 60;
constexpr char kLong[] = "A title far too long to fit";

// Markup titles are UTF-16: so are the ones set here.
std::vector<UString> Wide(const char* text) {
    std::vector<UString> out(text, text + std::char_traits<char>::length(text));
    out.push_back(0);
    return out;
}

std::string Page(const char* rect, const char* title) {
    return std::string("<INTERFACE BGCOLOR=#FFFFFF><PAGE><BORDER RECT=") + rect + " TITLE=\"" + title +
           "\" INDENT=1></BORDER></PAGE></INTERFACE>";
}

class Border : public fttest::Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        tstest::PinHostFonts();
        ASSERT_EQ(IT_Open(), 0);
        const Rect bounds{40, 40, int16_t(40 + kHeight), int16_t(40 + kWidth)};
        window_ = SYS_WindowCreate(&bounds, "border");
        ASSERT_NE(window_, nullptr);
        ASSERT_EQ(IT_ViewCreate(window_, nullptr, nullptr, 0, 0, &view_), 0);
    }
    void TearDown() override {
        IT_Close();
        if (window_) SYS_WindowDispose(window_);
        Scratch::TearDown();
    }
    // Shows the markup as the view's page.
    void Show(const std::string& markup) {
        static int serial = 0;
        const std::string name = "b" + std::to_string(++serial) + ".iml";
        Write(name, markup);
        ASSERT_EQ(IT_ViewChange(view_, ScratchId(), Id(name.c_str()), nullptr, nullptr), 0);
    }
    // The view drawn afresh, as 0xRRGGBB pixels.
    std::vector<uint32_t> Drawn() {
        EXPECT_EQ(_IT_ViewHandleDraw(view_, nullptr, 0), 0);
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                DT_Color c{};
                DT_ImageGetRawColor(view_->surface, nullptr, x, y, &c);
                pixels.push_back((uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue);
            }
        return pixels;
    }
    WindowRef window_ = nullptr;
    IT_View view_ = nullptr;
};

TEST_F(Border, ANewTitleOrRectangleIsFittedAgain) {
    Show(Page("10,10,150,50", kLong));
    const std::vector<uint32_t> longWide = Drawn();
    Show(Page("10,10,100,50", kLong));
    const std::vector<uint32_t> longNarrow = Drawn();
    Show(Page("10,10,150,50", "Short"));
    const std::vector<uint32_t> shortWide = Drawn();
    ASSERT_NE(longWide, shortWide);
    ASSERT_NE(longWide, longNarrow);

    // Short, then long; wide, then narrow and back: each drawing as the markup's.
    Show(Page("10,10,150,50", "Short"));
    EXPECT_EQ(Drawn(), shortWide);
    ASSERT_EQ(IT_ViewSetItemTitleUnicode(view_, 0, Wide(kLong).data()), 0);
    EXPECT_EQ(Drawn(), longWide);
    const DT_Rect narrow{10, 10, 100, 50}, wide{10, 10, 150, 50};
    ASSERT_EQ(IT_ViewSetItemRect(view_, 0, &narrow), 0);
    EXPECT_EQ(Drawn(), longNarrow);
    ASSERT_EQ(IT_ViewSetItemRect(view_, 0, &wide), 0);
    EXPECT_EQ(Drawn(), longWide);
    ASSERT_EQ(IT_ViewSetItemTitleUnicode(view_, 0, Wide("Short").data()), 0);
    EXPECT_EQ(Drawn(), shortWide);
}

}  // namespace
