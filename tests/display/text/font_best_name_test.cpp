// The best name of a font: the exact name when everything is wanted, else the ranking
// of matches, platforms, scripts and languages.
#include "display/text/font_names_fixture.h"
#include "tessera/display.h"

namespace {

using tstest::Utf16be;

constexpr uint32_t kAny = 0xFFFFFFFFu;

class BestFontName : public tstest::MadeFonts {
protected:
    void SetUp() override {
        MadeFonts::SetUp();
        // Code 1 in index order: Windows, Unicode, Mac Roman English, Mac Central
        // European (language 38), Mac Roman German (language 2).
        Install("best", {{"rank.ttf",
                          {{3, 1, 0x409, 1, Utf16be("W")},
                           {0, 3, 0, 1, Utf16be("U")},
                           {1, 0, 0, 1, "M0"},
                           {1, 29, 38, 1, "MC"},
                           {1, 0, 2, 1, "MG"},
                           {3, 1, 0x409, 4, Utf16be("Windows only")}}}});
        font_ = IdOf("rank.ttf");
        ASSERT_NE(font_, 0u);
    }
    uint32_t font_ = 0;
};

TEST_F(BestFontName, RanksMatchesPlatformsScriptsAndLanguages) {
    struct Case {
        uint32_t platform, script, language;
        int32_t status;
        uint32_t index;
        const char* bytes;
    } cases[] = {
        {kAny, kAny, kAny, 0, 2, "M0"},     // Mac first, then the system script and language
        {3, kAny, kAny, 0, 0, "\0W"},       // the only Windows name
        {0, kAny, kAny, 0, 1, "\0U"},
        {1, 29, kAny, 0, 3, "MC"},
        {1, kAny, 2, 0, 4, "MG"},
        {1, 0, 2, 0, 4, "MG"},              // all wanted: the exact name
        {1, 0, 5, 0, 2, "M0"},              // all wanted, none exact: every rule applies
        {7, kAny, kAny, 0, 2, "M0"},        // no match: Mac beats the others
        {kAny, 0, kAny, -50, 0, nullptr},   // a script without a platform
    };
    for (const Case& c : cases) {
        uint32_t platform = c.platform, script = c.script, language = c.language;
        uint32_t index = 99, length = 0;
        char name[16] = {};
        const int32_t status = atsuFindBestFontName(font_, 1, &platform, &script, &language,
                                                    sizeof name, name, &length, &index);
        ASSERT_EQ(status, c.status) << c.platform << "/" << c.script << "/" << c.language;
        if (status) continue;
        const std::string expected(c.bytes, 2);
        EXPECT_EQ(index, c.index) << c.platform << "/" << c.script << "/" << c.language;
        EXPECT_EQ(std::string(name, length), expected);
    }
}

TEST_F(BestFontName, WritesBackTheNameFoundAndCutsTheBytes) {
    uint32_t platform = kAny, script = kAny, language = kAny, length = 0, index = 0;
    char name[4] = {'x', 'x', 'x', 'x'};
    // Code 4 is only on Windows: its Mac Roman copy follows the font's own names.
    ASSERT_EQ(atsuFindBestFontName(font_, 4, &platform, &script, &language, 3, name, &length,
                                   &index),
              0);
    EXPECT_EQ(platform, 1u);
    EXPECT_EQ(script, 0u);
    EXPECT_EQ(language, 0u);
    EXPECT_EQ(index, 6u);
    EXPECT_EQ(length, 12u);
    EXPECT_EQ(std::string(name, 4), "Winx");
}

TEST_F(BestFontName, MissingNamesAndFontsFail) {
    uint32_t platform = kAny, script = kAny, language = kAny, length = 77, index = 77;
    EXPECT_EQ(atsuFindBestFontName(font_, 9, &platform, &script, &language, 0, nullptr, &length,
                                   &index),
              -8801);
    EXPECT_EQ(length, 77u);
    EXPECT_EQ(platform, kAny);
    EXPECT_EQ(atsuFindBestFontName(font_ + 1000, 1, &platform, &script, &language, 0, nullptr,
                                   &length, &index),
              -8795);
}

}  // namespace
