// A view loaded through a localisation index: the file of its language, and a change of
// language that reloads the same page.
#include <sys/stat.h>

#include <string>

#include "file/file_scratch.h"
#include "markup_support.h"
#include "tessera/internal/interface.h"
#include "tessera/system.h"

namespace {

// Opens a view on a folder whose index names one file per language, and checks which file the
// language hint selects. Both files have the same pages and differ in their title, en or fr, so
// the title's first letter tells which one was loaded. One test changes the hint of an open view,
// the other sets the default hint before the view is made.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new pttest::OpenPlatform);

class Languages : public fttest::Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        ASSERT_EQ(DT_Open(), 0);
        // mkdir makes one level at a time, so the parent comes first.
        ASSERT_EQ(mkdir(Host("game").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(Host("game/en").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(Host("game/fr").c_str(), 0755), 0);
        Write("game/index.iml",
              "<INTERFACE NAME=main LANGUAGE=English ISO_639_1=en HREF=\"en/main.iml\"/>\n"
              "<INTERFACE NAME=main LANGUAGE=French ISO_639_1=fr HREF=\"fr/main.iml#one\"/>\n");
        for (const char* lang : {"en", "fr"})
            Write(std::string("game/") + lang + "/main.iml",
                  std::string("<INTERFACE NAME=main TITLE=") + lang +
                      "><PAGE NAME=one></PAGE><PAGE NAME=two></PAGE><PAGE NAME=three></PAGE></INTERFACE>");
        const Rect bounds{0, 0, 100, 100};
        window_ = SYS_WindowCreate(&bounds, "languages");
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        while (gIT_ViewList) IT_ViewDispose(gIT_ViewList);
        SYS_WindowDispose(window_);
        Scratch::TearDown();
    }
    WindowRef window_ = nullptr;
};

TEST_F(Languages, ChangingTheLanguageReloadsTheSamePage) {
    IT_View view = nullptr;
    ASSERT_EQ(IT_ViewCreate(window_, nullptr, nullptr, 0, 0, &view), 0);
    ASSERT_EQ(IT_ViewSetLanguageHint(view, "en"), 0);
    // The folder is passed, not a file; "main" picks the entries of that NAME in its index.
    ASSERT_EQ(IT_ViewChange(view, ScratchId(), Id("game"), "main", "three"), 0);
    EXPECT_STREQ(view->fileName, "main.iml");  // in game/en, which holds it
    EXPECT_EQ(view->title[0], u'e');
    ASSERT_NE(view->localization, nullptr);
    char language[256], iso[256];
    ASSERT_EQ(IT_ViewGetLanguage(view, language, iso, nullptr), 0);
    // The name comes back in capitals, though the index has "English".
    EXPECT_STREQ(language, "ENGLISH");
    EXPECT_EQ(IT_ViewHasLanguage(view, "fr"), 1);
    EXPECT_EQ(IT_ViewHasLanguage(view, "de"), 0);
    // The new hint reloads the view at once, without another IT_ViewChange.
    ASSERT_EQ(IT_ViewSetLanguageHint(view, "fr"), 0);
    ASSERT_NE(view->currentPage, nullptr);
    // The page shown before wins over the "#one" in the French entry's link.
    EXPECT_STREQ(view->currentPage->name, "three");
    EXPECT_EQ(view->title[0], u'f');
}

TEST_F(Languages, ANewViewSpeaksTheDefaultLanguages) {
    char saved[256];
    // A null view means the default hint, which outlives the test, so it is saved here and put
    // back at the end.
    IT_ViewGetLanguageHint(nullptr, saved);
    ASSERT_EQ(IT_ViewSetLanguageHint(nullptr, "fr,en"), 0);
    IT_View view = nullptr;
    ASSERT_EQ(IT_ViewCreate(window_, nullptr, nullptr, 0, 0, &view), 0);
    char hint[256];
    IT_ViewGetLanguageHint(view, hint);
    EXPECT_STREQ(hint, "fr,en");
    ASSERT_EQ(IT_ViewChange(view, ScratchId(), Id("game"), "main", "two"), 0);
    // French is taken because it leads the hint, although the index lists English first.
    EXPECT_EQ(view->title[0], u'f');
    IT_ViewSetLanguageHint(nullptr, saved);
}

}  // namespace
