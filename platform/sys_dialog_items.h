// Dialog templates: 'DLOG' (the window) and 'DITL' (the item list), big-endian, read
// with every length checked against the bytes; a template that does not fit is
// refused as a whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tessera/display.h"

// Item types (low 7 bits of the type byte; bit 7 disables the item).
enum : uint8_t {
    kSysUserItem = 0,
    kSysButtonItem = 4,
    kSysCheckBoxItem = 5,
    kSysRadioItem = 6,
    kSysResControlItem = 7,
    kSysStaticTextItem = 8,
    kSysEditTextItem = 16,
    kSysIconItem = 32,
    kSysPictureItem = 64,
    kSysItemDisabled = 0x80,
};

struct SysDialogItem {
    uint8_t type = 0;      // with kSysItemDisabled
    Rect bounds{};
    std::string text;      // titles and texts, Mac Roman
    int16_t resourceId = 0;  // control, icon and picture items
};

struct SysDialogTemplate {
    Rect bounds{};
    int16_t procId = 0;
    bool visible = true;
    bool goAway = false;
    uint32_t refCon = 0;
    int16_t itemsId = 0;
    std::string title;
};

// A 'DITL': count - 1 (16 bits), then per item 4 bytes of room, the rectangle, the type
// byte, the data's length byte and the data, padded to an even length (control, icon
// and picture items hold a 16-bit resource ID). False, out emptied, when an item runs
// past the end or a count is negative.
bool SysDialogItemsDecode(const void* bytes, size_t size, std::vector<SysDialogItem>* out);
// A 'DLOG': rectangle, procID, visible, goAway, refCon, the items' ID and a
// length-prefixed title (any position word after it is ignored). False when short.
bool SysDialogTemplateDecode(const void* bytes, size_t size, SysDialogTemplate* out);
