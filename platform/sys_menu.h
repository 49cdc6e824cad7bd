// The Menu Manager as far as pop-up menus need it: menus of text lines with an ID,
// kept in one menu list, their lines added with the classic item syntax. There is no
// menu bar: command keys find no menu (SysMenuKey answers 0). Texts are Mac Roman.
// Game thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SysMenuItem {
    std::string text;
    bool enabled = true;
    bool separator = false;
    uint32_t encoding = 0;  // the text encoding (script code) of the text
    int16_t submenu = 0;    // the ID of the hierarchical menu the item opens; 0: none
};

struct SysMenu {
    int16_t id = 0;
    std::string title;
    std::vector<SysMenuItem> items;
};

SysMenu* SysNewMenu(int16_t id, const char* title);
// Takes the menu out of the list and frees it; null is ignored.
void SysDisposeMenu(SysMenu* menu);
// Puts the menu into the menu list (before is not used: pop-up menus have no order);
// one menu per ID, a second insert of the same menu does nothing.
void SysInsertMenu(SysMenu* menu, int16_t before);
void SysDeleteMenu(int16_t id);
// The listed menu of that ID, or null.
SysMenu* SysGetMenuHandle(int16_t id);
// Appends lines: the text (length bytes) is split at ";"; a line "-" (or one that
// starts with "(-") is a separator, a leading "(" disables the line and is dropped.
// Other characters are taken as they are (SysSetMenuItemText sets any text).
void SysAppendMenu(SysMenu* menu, const char* text, size_t length);
int16_t SysCountMenuItems(const SysMenu* menu);
// Line item (from 1); out of range sets nothing and reads "".
void SysSetMenuItemText(SysMenu* menu, int16_t item, const char* text, size_t length);
std::string SysGetMenuItemText(const SysMenu* menu, int16_t item);
// The menu command of a command key: always 0, there is no menu bar.
int32_t SysMenuKey(uint8_t character);
