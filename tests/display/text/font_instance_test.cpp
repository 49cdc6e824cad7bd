// A style's named font instance: every named instance of a variable font round-trips,
// the defaults read as the instance that sits at them, other values as no instance.
#include "display/text/font_names_fixture.h"
#include "platform/sys_text_style.h"
#include "tessera/display.h"

namespace {

// Holds one style, a variable font with named instances and a font without axes. The tests read
// axis defaults and instance values from entry_, the catalog's own record of the variable font, so
// they carry no fixed design values.
class FontInstance : public tstest::MadeFonts {
protected:
    void SetUp() override {
        MadeFonts::SetUp();
        Install("instance", {}, {"/usr/share/fonts/truetype/inter-vf", tstest::kDejaVuFolder});
        ASSERT_EQ(ATSUCreateStyle(&style_), 0);
        // IdOf compares the end of the path, so the leading slash demands the whole file name:
        // "/DejaVuSans.ttf" can't match a longer name that ends the same way.
        inter_ = IdOf("/Inter.var.ttf");
        dejavu_ = IdOf("/DejaVuSans.ttf");
        ASSERT_NE(inter_, 0u);
        ASSERT_NE(dejavu_, 0u);
        ASSERT_TRUE(SysFontCatalogGet(inter_, &entry_));
        ASSERT_GE(entry_.instances.size(), 2u);
    }
    void TearDown() override {
        ATSUDisposeStyle(style_);
        MadeFonts::TearDown();
    }
    uint16_t Instance(ATSUFontID expectedFont) {
        ATSUFontID font = 0;
        // The start value makes a call that writes nothing show up as a mismatch instead of
        // passing for a small index.
        uint16_t instance = 1234;
        EXPECT_EQ(atsuGetStyleFontInstance(style_, &font, &instance), 0);
        EXPECT_EQ(font, expectedFont);
        return instance;
    }
    ATSUStyle style_ = nullptr;
    ATSUFontID inter_ = 0, dejavu_ = 0;
    SysFontEntry entry_;
};

TEST_F(FontInstance, EveryNamedInstanceRoundTrips) {
    for (size_t i = 0; i < entry_.instances.size(); ++i) {
        // The same style serves every round, so each call has to replace all the values set by the
        // round before; a leftover value would read back as another instance or none.
        ASSERT_EQ(atsuSetStyleFontInstance(style_, inter_, int16_t(i)), 0);
        EXPECT_EQ(Instance(inter_), i);
    }
    // A negative instance sets the font and leaves the variations.
    ASSERT_EQ(atsuSetStyleFontInstance(style_, inter_, 3), 0);
    ASSERT_EQ(atsuSetStyleFontInstance(style_, inter_, -1), 0);
    EXPECT_EQ(Instance(inter_), 3);
}

TEST_F(FontInstance, DefaultsReadAsTheInstanceThereAndOtherValuesAsNone) {
    ASSERT_EQ(atsuSetStyleFontInstance(style_, inter_, kATSUDefaultFontInstance), 0);
    std::vector<int32_t> defaults;
    // The values are gathered in axis order because they are compared below with an instance's
    // whole value list.
    for (const SysFontAxis& axis : entry_.axes) defaults.push_back(axis.defaultValue);
    int32_t regular = -1;
    for (size_t i = 0; i < entry_.instances.size() && regular < 0; ++i)
        if (entry_.instances[i].values == defaults) regular = int32_t(i);
    ASSERT_GE(regular, 0) << "Inter's default values are those of its Regular";
    EXPECT_EQ(Instance(inter_), regular);

    // A weight between the named ones matches nothing.
    const uint32_t axis = entry_.axes[0].tag;
    // Axis values are 16.16 fixed point, where 0x10000 is 1.0, so this adds 7: a default of 400,
    // say, would become 407. Only this axis is set.
    const int32_t between = entry_.axes[0].defaultValue + 0x10000 * 7;
    ASSERT_EQ(SysTextStyleSetVariations(style_, 1, &axis, &between), 0);
    EXPECT_EQ(Instance(inter_), kATSUNoFontInstance);

    // A font without axes is always at its default.
    ASSERT_EQ(atsuSetStyleFontInstance(style_, dejavu_, kATSUDefaultFontInstance), 0);
    EXPECT_EQ(Instance(dejavu_), kATSUDefaultFontInstance);
    // The style still carried the variation set on the other font a moment ago, so an empty list
    // shows that changing the font dropped it.
    EXPECT_TRUE(SysTextStyleVariations(style_).empty());
}

TEST_F(FontInstance, DefaultsWithNoNamedInstanceThereReadAsTheDefault) {
    const std::string folder = tstest::NewFontFolder("no-default-instance");
    ASSERT_TRUE(tstest::WriteFontWithoutDefaultInstance(
        "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf", folder, "Moved.var.ttf"));
    // The folder list changes in the middle of the test, so the font is looked up anew and inter_
    // and entry_ are not used from here on.
    SysFontUseDirectories({folder});
    const ATSUFontID moved = IdOf("/Moved.var.ttf");
    ASSERT_NE(moved, 0u);
    ASSERT_EQ(atsuSetStyleFontInstance(style_, moved, kATSUDefaultFontInstance), 0);
    EXPECT_EQ(Instance(moved), kATSUDefaultFontInstance);
    ASSERT_EQ(atsuSetStyleFontInstance(style_, moved, 0), 0);
    EXPECT_EQ(Instance(moved), 0);
}

TEST_F(FontInstance, UnknownFontsInstancesAndStylesFail) {
    EXPECT_EQ(atsuSetStyleFontInstance(style_, 0x7777, 0), kATSUInvalidFontErr);
    // The font is known here, so an index past its instances is a parameter error and not a font
    // error.
    EXPECT_EQ(atsuSetStyleFontInstance(style_, inter_, 999), -50);
    EXPECT_EQ(atsuSetStyleFontInstance(nullptr, inter_, 0), kATSUInvalidStyleErr);
    EXPECT_EQ(atsuGetStyleFontInstance(nullptr, nullptr, nullptr), kATSUInvalidStyleErr);
}

}  // namespace
