// Font menus: every installed family, sorted, with a submenu of styles for a family that
// has several, and the lookup table from menu items back to fonts and instances.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "display/text/font_names.h"
#include "platform/sys_memory.h"
#include "platform/sys_menu.h"
#include "platform/sys_text_order.h"
#include "tessera/display.h"

namespace {

// Builds a font menu together with a table that leads from its items back to fonts. Names of each
// font's instances are gathered into one list sorted by family and then style, without duplicates.
// Each family in the list then becomes a plain item if it has one style, or an item with a submenu
// if it has several. Items that stand for a font get a table entry, and a later menu choice is
// answered by scanning those entries. The caller keeps the table between the calls and hands it
// back for disposal.
constexpr int32_t kMemFullErr = -108;
// An entry is a 2-byte menu ID, a 2-byte item number, a 4-byte font and a 2-byte instance, then
// two zero bytes. PutEntry and atsuGetFontForFontMenuItem must agree on these offsets.
constexpr size_t kEntrySize = 12;
constexpr int16_t kOrderLanguage = -5;  // the system's language, for the names' order
constexpr size_t kMenuNameMax = 255;
constexpr int16_t kHierarchicalMenu = -1;

// One family and style name pair of a font instance (32767: the default instance).
struct FontNames {
    uint32_t font = 0;
    int16_t familyScript = 0, styleScript = 0;
    uint16_t instance = kATSUDefaultFontInstance;
    std::string family, style;
};

int16_t Order(const std::string& a, int16_t aScript, const std::string& b, int16_t bScript) {
    return SysTextOrder(reinterpret_cast<const uint8_t*>(a.data()), a.size(),
                        reinterpret_cast<const uint8_t*>(b.data()), b.size(), aScript, bScript,
                        kOrderLanguage, kOrderLanguage);
}

// The best name of a code as wanted, only when it lies on the Macintosh platform.
bool MacName(const SysFontEntry& font, uint32_t code, uint32_t script, uint32_t language,
             std::string* out, uint32_t* outScript, uint32_t* outLanguage) {
    // FindBestFontName refuses a script without a platform, so the platform is named whenever a
    // script is. Otherwise it is left open and the result is checked, since the call replaces
    // platform with that of the name found.
    uint32_t platform = script == kNameAny ? kNameAny : kSysNamePlatformMac;
    int32_t index = -1;
    if (FindBestFontName(font, code, &platform, &script, &language, &index) != 0 ||
        platform != kSysNamePlatformMac)
        return false;
    *out = font.names[size_t(index)].bytes;
    *outScript = script;
    *outLanguage = language;
    return true;
}

bool BuildFontNamesRecord(const SysFontEntry& font, uint16_t instance, uint32_t styleCode,
                          FontNames* out) {
    uint32_t script = 0, language = 0, styleScript = 0, styleLanguage = 0;
    if (!MacName(font, kNameCodeFamily, kNameAny, kNameAny, &out->family, &script, &language))
        return false;
    // The style name is sought in the script and language of the family name so the two fit
    // together. The best one may still be in another script, so each name keeps its own.
    if (!MacName(font, styleCode, script, language, &out->style, &styleScript, &styleLanguage))
        return false;
    // Families with no name, or with one that starts with a full stop or percent sign, stay out of
    // the menu.
    if (out->family.empty() || out->family[0] == '.' || out->family[0] == '%') return false;
    out->font = font.id;
    out->instance = instance;
    out->familyScript = int16_t(script);
    out->styleScript = int16_t(styleScript);
    return true;
}

void InsertFontInSortedList(std::vector<FontNames>* list, FontNames record) {
    // Binary search for the place to insert, which lies between low and high. With three listed
    // names and a record that sorts between the second and third, the probes are 1 and 2 and the
    // record goes in at 2.
    size_t low = 0, high = list->size();
    while (low < high) {
        const size_t probe = (low + high) / 2;
        const FontNames& listed = (*list)[probe];
        int16_t order = Order(record.family, record.familyScript, listed.family, listed.familyScript);
        if (order == 0)
            order = Order(record.style, record.styleScript, listed.style, listed.styleScript);
        // The record that came first stays. Fonts come in catalog order, with a font's named
        // instances before its default.
        if (order == 0) return;  // the same family and style is listed already
        if (order < 0)
            high = probe;
        else
            low = probe + 1;
    }
    list->insert(list->begin() + ptrdiff_t(low), std::move(record));
}

// Whether the font's default values are those of a named instance.
bool DefaultIsNamed(const SysFontEntry& font) {
    if (font.instances.empty() || font.axes.empty()) return false;
    std::vector<int32_t> defaults;
    for (size_t a = 0; a < font.axes.size() && a < kSysFontMaxAxes; ++a)
        defaults.push_back(font.axes[a].defaultValue);
    return InstanceMatchingVariations(font, defaults) >= 0;
}

// Returns the number of the new item, counted from 1, or 0 when the menu took no more.
uint16_t AppendMenuName(SysMenu* menu, const std::string& name, int16_t script) {
    // Every script this host converts is single-byte: a cut at 255 never splits a character.
    const size_t length = std::min(name.size(), kMenuNameMax);
    // A blank first, then the text: no character of the name acts as a menu metacharacter.
    const int16_t before = SysCountMenuItems(menu);
    SysAppendMenu(menu, " ", 1);
    const int16_t item = SysCountMenuItems(menu);
    if (item == before) return 0;  // the menu is full
    SysSetMenuItemText(menu, item, name.data(), length);
    // Item numbers start at 1 and the items vector at 0. The script is kept so the text can be
    // read in the right encoding.
    menu->items[size_t(item) - 1].encoding = uint32_t(script);
    return uint16_t(item);
}

void PutEntry(char* table, size_t n, int16_t menuID, uint16_t item, uint32_t font,
              uint16_t instance) {
    char* e = table + n * kEntrySize;
    std::memset(e, 0, kEntrySize);
    const uint16_t id = uint16_t(menuID);
    std::memcpy(e, &id, 2);
    std::memcpy(e + 2, &item, 2);
    std::memcpy(e + 4, &font, 4);
    std::memcpy(e + 8, &instance, 2);
}

}  // namespace

int32_t atsuAppendFontMenu(MenuRef menu, int16_t firstSubmenuID, uint16_t* submenuCount,
                           Handle* lookupTable) {
    if (!menu || !lookupTable) return -50;
    const SysFontCatalogList fonts = SysFontCatalogFonts();
    // With no fonts the menu and both outputs are left as they were.
    if (fonts->empty()) return 0;

    std::vector<FontNames> records;
    for (const SysFontEntry& font : *fonts) {
        for (size_t i = 0; i < font.instances.size(); ++i) {
            FontNames record;
            if (BuildFontNamesRecord(font, uint16_t(i), font.instances[i].nameCode, &record))
                InsertFontInSortedList(&records, std::move(record));
        }
        // A default that equals a named instance is already listed under that name, so a second
        // record would offer the same design twice.
        if (DefaultIsNamed(font)) continue;
        FontNames record;
        if (BuildFontNamesRecord(font, kATSUDefaultFontInstance, kNameCodeStyle, &record))
            InsertFontInSortedList(&records, std::move(record));
    }

    char** table = nullptr;
    // Sized for one entry per record, the most there can be, and made before the menu is touched,
    // so running out of memory leaves the menu unchanged. With no records the table stays null.
    if (!records.empty() && !(table = SysHandleNew(uint32_t(records.size() * kEntrySize), true)))
        return kMemFullErr;

    size_t entries = 0;
    uint16_t made = 0;
    for (size_t first = 0; first < records.size();) {
        // Sorting has put equal families side by side, so the group runs from first up to, but not
        // including, end.
        size_t end = first + 1;
        while (end < records.size() &&
               Order(records[end].family, records[end].familyScript, records[first].family,
                     records[first].familyScript) == 0)
            ++end;
        const FontNames& head = records[first];
        const uint16_t item = AppendMenuName(menu, head.family, head.familyScript);
        // The menu is full, so the remaining families are left out and the table covers those
        // already added.
        if (item == 0) break;
        if (end - first == 1) {
            PutEntry(*table, entries++, menu->id, item, head.font, head.instance);
        } else {
            // IDs follow on from firstSubmenuID, and made counts only submenus that exist, so
            // there are no gaps: from 200, the third submenu gets 202.
            const int16_t id = int16_t(uint16_t(firstSubmenuID) + made);
            SysMenu* submenu = SysNewMenu(id, "");
            if (submenu) {
                submenu->title = head.family.substr(0, kMenuNameMax);
                for (size_t r = first; r < end; ++r) {
                    const uint16_t subitem =
                        AppendMenuName(submenu, records[r].style, records[r].styleScript);
                    if (subitem == 0) break;
                    // Only the submenu's items get entries. The family item that opens it has
                    // none, so looking that item up gives 0.
                    PutEntry(*table, entries++, id, subitem, records[r].font, records[r].instance);
                }
                SysInsertMenu(submenu, kHierarchicalMenu);
                menu->items[item - 1].submenu = id;
                ++made;
            }
        }
        first = end;
    }
    // Cuts the table to the entries written, since the lookup takes their number from the handle's
    // size.
    if (table) SysHandleSetSize(table, uint32_t(entries * kEntrySize));  // shrinking never fails
    if (submenuCount) *submenuCount = made;
    *lookupTable = table;
    return 0;
}

ATSUFontID atsuGetFontForFontMenuItem(int16_t menuID, int16_t item, Handle lookupTable,
                                      uint16_t* instance) {
    if (!lookupTable) return 0;
    const SysHandleRecord* record = SysHandleRecordOf(lookupTable);
    for (size_t n = 0; n < record->size / kEntrySize; ++n) {
        const char* e = record->data + n * kEntrySize;
        uint16_t id = 0, number = 0, found = 0;
        uint32_t font = 0;
        std::memcpy(&id, e, 2);
        std::memcpy(&number, e + 2, 2);
        // IDs were stored as unsigned 16-bit values, so both sides are compared that way and
        // negative menu IDs still match.
        if (id != uint16_t(menuID) || number != uint16_t(item)) continue;
        std::memcpy(&font, e + 4, 4);
        std::memcpy(&found, e + 8, 2);
        if (instance) *instance = found;
        return font;
    }
    // No entry matched; instance is left unwritten.
    return 0;
}

int32_t atsuDisposeFontMenuLookupCookie(Handle lookupTable) {
    SysHandleDispose(lookupTable);
    return 0;
}
