// The menu calls over the host's menu model.
#include <algorithm>
#include <cstring>

#include "platform/sys_menu.h"
#include "tessera/display.h"

namespace {

// Answers the menu calls from the host's SysMenu objects, to which a MenuRef points directly. Item
// numbers start at 1, so 0, a number past the last item or a null menu finds no item. Titles and
// item texts cross this interface as a length byte followed by the characters, with no closing
// zero.
SysMenuItem* ItemAt(MenuRef menu, uint16_t item) {
    if (!menu || item == 0 || item > menu->items.size()) return nullptr;
    return &menu->items[item - 1];
}

}  // namespace

MenuRef NewMenu(MenuID id, const uint8_t* title) {
    SysMenu* menu = SysNewMenu(id, "");
    if (menu && title) menu->title.assign(reinterpret_cast<const char*>(title + 1), title[0]);
    return menu;
}

void DisposeMenu(MenuRef menu) { SysDisposeMenu(menu); }

MenuRef GetMenuHandle(MenuID id) { return SysGetMenuHandle(id); }

void DeleteMenu(MenuID id) { SysDeleteMenu(id); }

MenuID GetMenuID(MenuRef menu) { return menu ? menu->id : 0; }

uint16_t CountMenuItems(MenuRef menu) { return menu ? uint16_t(menu->items.size()) : 0; }

void GetMenuItemText(MenuRef menu, uint16_t item, uint8_t* text) {
    if (!text) return;
    const SysMenuItem* found = ItemAt(menu, item);
    // Longer text is cut to 255 bytes, the most a length byte can state, so the buffer needs up to
    // 256. A missing item gives length 0.
    const size_t length = found ? std::min<size_t>(found->text.size(), 255) : 0;
    text[0] = uint8_t(length);
    if (length) std::memcpy(text + 1, found->text.data(), length);
}

int32_t GetMenuItemTextEncoding(MenuRef menu, uint16_t item, uint32_t* encoding) {
    const SysMenuItem* found = ItemAt(menu, item);
    // On this return the output is left unwritten.
    if (!found || !encoding) return -50;
    *encoding = found->encoding;
    return 0;
}

int32_t GetMenuItemHierarchicalID(MenuRef menu, uint16_t item, MenuID* id) {
    const SysMenuItem* found = ItemAt(menu, item);
    if (!found || !id) return -50;
    *id = found->submenu;
    return 0;
}
