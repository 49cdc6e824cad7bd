// Font menus: families sorted with ICU's primary order, a plain item for one style, a
// submenu for several, hidden and duplicate names left out, and the lookup table.
#include <set>

#include "display/text/font_names_fixture.h"
#include "tessera/display.h"

namespace {

using tstest::MacNames;
using tstest::Utf16be;

// The menu's ID lies outside the submenu IDs, which count up from 100, because the lookup table
// tells items apart by menu ID and item number.
constexpr MenuID kMenu = 5;
constexpr int16_t kFirstSubmenu = 100;

std::string ItemText(MenuRef menu, uint16_t item) {
    // Item text is a Pascal string: text[0] holds the length and up to 255 bytes follow, which is
    // why 256 bytes are enough.
    uint8_t text[256];
    GetMenuItemText(menu, item, text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

MenuID SubmenuOf(MenuRef menu, uint16_t item) {
    // An item without a submenu gives 0, so the start value of -1 can't be taken for that answer.
    MenuID id = -1;
    EXPECT_EQ(GetMenuItemHierarchicalID(menu, item, &id), 0);
    return id;
}

// A test calls Install first and Build second, since the menu is filled from the fonts installed
// at that moment. TearDown then releases the menus and the table before the fonts go.
class FontMenu : public tstest::MadeFonts {
protected:
    void TearDown() override {
        // The fixture keeps no references to the submenus, so they are found again by ID. The
        // range covers 100 to 103; a test that opens more submenus needs a wider one.
        for (MenuID id = kFirstSubmenu; id < kFirstSubmenu + 4; ++id) DisposeMenu(GetMenuHandle(id));
        DisposeMenu(menu_);
        atsuDisposeFontMenuLookupCookie(table_);
        MadeFonts::TearDown();
    }
    void Build() {
        // The literal is split because F is a hex digit: written in one piece, the escape would
        // swallow it and become \x04F.
        menu_ = NewMenu(kMenu, reinterpret_cast<const uint8_t*>("\x04" "Font"));
        ASSERT_NE(menu_, nullptr);
        ASSERT_EQ(atsuAppendFontMenu(menu_, kFirstSubmenu, &submenus_, &table_), 0);
    }
    MenuRef menu_ = nullptr;
    Handle table_ = nullptr;
    uint16_t submenus_ = 0;
};

TEST_F(FontMenu, FamiliesSortPlainOrWithASubmenuAndMapBackToFonts) {
    // 4 + 296 = 300 characters, more than the 255 an item's Pascal string can hold, so the menu
    // shows a cut name.
    const std::string longName = "Zeta" + std::string(296, 'z');
    Install("menu", {
                        {"alpha-regular.ttf", MacNames("Alpha", "Regular")},
                        {"alpha-bold.ttf", MacNames("Alpha", "Bold")},
                        {"beta.ttf", MacNames("beta", "Book")},
                        {"gamma-copy.ttf", MacNames("Gamma", "Regular")},
                        {"gamma.ttf",  // Windows names only: their Mac copies serve
                         {{3, 1, 0x409, 1, Utf16be("Gamma")}, {3, 1, 0x409, 2, Utf16be("Regular")}}},
                        {"hidden-dot.ttf", MacNames(".Hidden", "Regular")},
                        {"hidden-percent.ttf", MacNames("%Hidden", "Regular")},
                        {"zeta.ttf", MacNames(longName, "Regular")},
                    });
    Build();
    // Eight files give four items: the two Alphas share one, the two Gammas have the same family
    // and style and count once, and the two hidden names drop out.
    ASSERT_EQ(CountMenuItems(menu_), 4);
    EXPECT_EQ(ItemText(menu_, 1), "Alpha");
    EXPECT_EQ(ItemText(menu_, 2), "beta");  // primary strength: case does not order
    EXPECT_EQ(ItemText(menu_, 3), "Gamma");
    EXPECT_EQ(ItemText(menu_, 4), longName.substr(0, 255));
    EXPECT_EQ(submenus_, 1);

    EXPECT_EQ(SubmenuOf(menu_, 1), kFirstSubmenu);
    for (uint16_t item = 2; item <= 4; ++item) EXPECT_EQ(SubmenuOf(menu_, item), 0);
    MenuRef alpha = GetMenuHandle(kFirstSubmenu);
    ASSERT_NE(alpha, nullptr);
    ASSERT_EQ(CountMenuItems(alpha), 2);
    // Bold comes first although the regular file was installed first: styles are sorted within the
    // submenu too.
    EXPECT_EQ(ItemText(alpha, 1), "Bold");
    EXPECT_EQ(ItemText(alpha, 2), "Regular");
    uint32_t encoding = 99;
    EXPECT_EQ(GetMenuItemTextEncoding(alpha, 1, &encoding), 0);
    EXPECT_EQ(encoding, 0u);

    struct Entry {
        MenuID menu;
        int16_t item;
        const char* file;
    } entries[] = {
        {kFirstSubmenu, 1, "alpha-bold.ttf"}, {kFirstSubmenu, 2, "alpha-regular.ttf"},
        {kMenu, 2, "beta.ttf"},               {kMenu, 3, "gamma-copy.ttf"},
        {kMenu, 4, "zeta.ttf"},
    };
    // Five entries of 12 bytes make 60: two for Alpha's styles and one for each of the three plain
    // items. Alpha's own item has no entry.
    ASSERT_EQ(IndirectGetSize(table_), 12u * 5);
    for (const Entry& e : entries) {
        uint16_t instance = 1;
        EXPECT_EQ(atsuGetFontForFontMenuItem(e.menu, e.item, table_, &instance), IdOf(e.file))
            << e.file;
        EXPECT_EQ(instance, kATSUDefaultFontInstance);
    }
    // The family item that opens a submenu names no font; the instance stays.
    uint16_t instance = 7;
    EXPECT_EQ(atsuGetFontForFontMenuItem(kMenu, 1, table_, &instance), 0u);
    // The menu has four items, so item 9 is unknown. Both failed lookups must leave the 7 in
    // place.
    EXPECT_EQ(atsuGetFontForFontMenuItem(kMenu, 9, table_, &instance), 0u);
    EXPECT_EQ(instance, 7);
}

TEST_F(FontMenu, NamedInstancesOfAVariableFontFillItsSubmenu) {
    Install("variable", {}, {"/usr/share/fonts/truetype/inter-vf"});
    Build();
    uint16_t inter = 0;
    for (uint16_t item = 1; item <= CountMenuItems(menu_); ++item)
        if (ItemText(menu_, item) == "Inter") inter = item;
    ASSERT_NE(inter, 0);
    MenuRef styles = GetMenuHandle(SubmenuOf(menu_, inter));
    ASSERT_NE(styles, nullptr);
    // Eighteen named styles, each once although three files carry them; no default
    // entry, since the default values are those of "Regular".
    ASSERT_EQ(CountMenuItems(styles), 18);
    std::set<std::string> seen;
    for (uint16_t item = 1; item <= 18; ++item) {
        const std::string text = ItemText(styles, item);
        // insert reports false in second when the text is already there, which catches a style
        // listed twice.
        EXPECT_TRUE(seen.insert(text).second) << text;
        uint16_t instance = 0;
        const ATSUFontID font =
            atsuGetFontForFontMenuItem(GetMenuID(styles), int16_t(item), table_, &instance);
        // Three files carry these styles, so the font can differ from item to item. The instance
        // is an index into that font's own list, and the entry is fetched anew each time.
        SysFontEntry entry;
        ASSERT_TRUE(SysFontCatalogGet(font, &entry)) << text;
        ASSERT_LT(instance, entry.instances.size()) << text;
        // These are both input and output, so they start afresh for each item. Platform 1, script
        // 0 and language 0 ask for the Mac Roman English name, the one the menu text is compared
        // with.
        uint32_t platform = 1, script = 0, language = 0, length = 0, index = 0;
        char name[64];
        ASSERT_EQ(atsuFindBestFontName(font, entry.instances[instance].nameCode, &platform,
                                       &script, &language, sizeof name, name, &length, &index),
                  0);
        EXPECT_EQ(std::string(name, length), text);
    }
    EXPECT_EQ(ItemText(styles, 1), "Black");
    EXPECT_EQ(ItemText(styles, 2), "Black Italic");
}

TEST_F(FontMenu, NoFontsTouchNothing) {
    Install("empty", {});
    Build();
    EXPECT_EQ(CountMenuItems(menu_), 0);
    // Appending succeeds without fonts but makes no table, so the null table is a normal result
    // that the lookup below has to accept.
    EXPECT_EQ(table_, nullptr);
    EXPECT_EQ(atsuGetFontForFontMenuItem(kMenu, 1, nullptr, nullptr), 0u);
    EXPECT_EQ(atsuAppendFontMenu(nullptr, 1, nullptr, &table_), -50);
}

}  // namespace
