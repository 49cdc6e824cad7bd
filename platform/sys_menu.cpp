/*
 * Keeps pop-up menus as plain structs, and a shared list of pointers that finds them by ID.
 * Appending splits text into lines and turns each into an item. Inserting only lists a menu, so
 * one that was never inserted can still be filled and read. The list has no lock, so its callers
 * must stay on one thread.
 */
#include "platform/sys_menu.h"

#include <algorithm>
#include <new>

namespace {

// Holds bare pointers: SysDeleteMenu unlists a menu without freeing it, SysDisposeMenu does both.
std::vector<SysMenu*> gMenuList;

SysMenuItem ItemOf(const std::string& line) {
    SysMenuItem item;
    std::string text = line;
    if (!text.empty() && text[0] == '(') {
        item.enabled = false;
        text.erase(0, 1);
    }
    // For a disabled line the leading dash is enough, so "(-x" becomes a plain "-", while an
    // enabled "-x" stays ordinary text.
    if (text == "-" || (!text.empty() && text[0] == '-' && !item.enabled)) {
        item.separator = true;
        item.enabled = false;
        text = "-";
    }
    item.text = text;
    return item;
}

}  // namespace

SysMenu* SysNewMenu(int16_t id, const char* title) {
    auto* menu = new (std::nothrow) SysMenu;
    if (!menu) return nullptr;
    menu->id = id;
    menu->title = title ? title : "";
    return menu;
}

void SysDisposeMenu(SysMenu* menu) {
    if (!menu) return;
    gMenuList.erase(std::remove(gMenuList.begin(), gMenuList.end(), menu), gMenuList.end());
    delete menu;
}

void SysInsertMenu(SysMenu* menu, int16_t) {
    // Another menu with an ID already listed is turned away too.
    if (!menu || SysGetMenuHandle(menu->id)) return;
    gMenuList.push_back(menu);
}

void SysDeleteMenu(int16_t id) {
    gMenuList.erase(std::remove_if(gMenuList.begin(), gMenuList.end(), [id](SysMenu* m) { return m->id == id; }),
                    gMenuList.end());
}

SysMenu* SysGetMenuHandle(int16_t id) {
    for (SysMenu* m : gMenuList)
        if (m->id == id) return m;
    return nullptr;
}

void SysAppendMenu(SysMenu* menu, const char* text, size_t length) {
    if (!menu || !text) return;
    std::string line;
    // Running on to i == length flushes the last line: "A;B" gives two items, and a length of 0
    // adds one empty item.
    for (size_t i = 0; i <= length; ++i) {
        if (i == length || text[i] == ';') {
            // The cap keeps the count within int16_t; further lines are dropped.
            if (menu->items.size() < 32767) menu->items.push_back(ItemOf(line));
            line.clear();
        } else {
            line += text[i];
        }
    }
}

int16_t SysCountMenuItems(const SysMenu* menu) { return menu ? int16_t(menu->items.size()) : 0; }

void SysSetMenuItemText(SysMenu* menu, int16_t item, const char* text, size_t length) {
    if (!menu || item < 1 || size_t(item) > menu->items.size() || !text) return;
    SysMenuItem& line = menu->items[size_t(item) - 1];
    line.text.assign(text, length);
    line.separator = false;
}

std::string SysGetMenuItemText(const SysMenu* menu, int16_t item) {
    if (!menu || item < 1 || size_t(item) > menu->items.size()) return std::string();
    return menu->items[size_t(item) - 1].text;
}

int32_t SysMenuKey(uint8_t) { return 0; }
