// Font name lists: the first installed entry, generic family words, separators.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tessera/internal/display.h"
#include "platform/sys_font.h"

namespace {

struct FontListCase {
    std::string list;
    const char* resolved;  // null: nothing installed
};

class FontList : public ::testing::Test {
protected:
    void SetUp() override { SysFontUseFake({"DejaVu Sans", "Serif", "DejaVu Sans Mono"}); }
    void TearDown() override { SysFontUseBackend(nullptr); }
    static void Check(const FontListCase& c) {
        char out[256];
        std::memset(out, 'x', sizeof out);
        const char* result = _DT_GetFontByNameList(nullptr, c.list.c_str(), out);
        if (c.resolved) {
            EXPECT_EQ(result, out) << c.list;
            EXPECT_STREQ(out, c.resolved) << c.list;
        } else {
            EXPECT_EQ(result, nullptr) << c.list;
            EXPECT_STREQ(out, "") << c.list;
        }
    }
};

TEST_F(FontList, Table) {
    const FontListCase cases[] = {
        {"sans", "Geneva"},                      // generic word in any case
        {"SANS-SERIF", "Geneva"},
        {"monospace", "Monaco"},
        {"Fixed", "Monaco"},
        {"system", "Charcoal"},
        {"serif", "serif"},                      // an installed font named like a generic wins
        {"Lucida_Grande", "Lucida Grande"},      // underscores are blanks
        {"DejaVu_Sans_MONO", "DejaVu Sans MONO"},  // kept in the case given
        {",,Monaco", "Monaco"},                  // empty entries are skipped
        {"Comic;Times New Roman", "Times New Roman"},
        {"Nope9Verdana", "Verdana"},             // digits separate
        {"Caf\x8E,Geneva", "Geneva"},            // so do bytes beyond ASCII: "Caf", then "Geneva"
        {"sans_serif", nullptr},                 // the underscore made a blank: no generic word
        {"chicago", "chicago"},                  // the system font's name counts as installed
        {"Comic,Zapf Chancery", nullptr},
        {"", nullptr},
        {",;,", nullptr},
        {std::string(300, 'q') + ",Geneva", "Geneva"},
    };
    for (const FontListCase& c : cases) Check(c);
}

TEST_F(FontList, LongEntriesKeepTheirFirst255Bytes) {
    SysFontUseFake({std::string(255, 'A')});
    Check({std::string(300, 'a'), std::string(255, 'a').c_str()});
}

TEST_F(FontList, NullListResolvesNothing) {
    char out[256] = "junk";
    EXPECT_EQ(_DT_GetFontByNameList(nullptr, nullptr, out), nullptr);
    EXPECT_STREQ(out, "");
}

}  // namespace
