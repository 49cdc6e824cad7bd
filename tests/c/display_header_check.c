/* The display tool's header compiles as C, with its value types laid out as callers
 * and the drawing service read them. Linked into the C header test. */
#include <stddef.h>

#include "tessera/display.h"

_Static_assert(sizeof(DT_Point) == 8 && sizeof(DT_Rect) == 16, "32-bit geometry");
_Static_assert(offsetof(DT_Rect, right) == 8, "left, top, right, bottom");
_Static_assert(sizeof(DT_Color) == 4 && offsetof(DT_Color, blue) == 3, "alpha first");
_Static_assert(sizeof(DT_Pattern) == 8, "eight rows");
_Static_assert(offsetof(Point, h) == 2, "vertical first");
_Static_assert(offsetof(Rect, left) == 2 && offsetof(Rect, right) == 6,
               "top, left, bottom, right");
_Static_assert(sizeof(RGBColor) == 6, "three 16-bit components");
_Static_assert(sizeof(DT_Palette) == 4 + 256 * 4, "count, then 256 colours");
_Static_assert(offsetof(DT_ImageInfo, bounds) == 16, "four words, then the bounds");
_Static_assert(offsetof(DT_AlphaInfo, keyBlue) == 7, "mode, level, key colour");
_Static_assert(offsetof(DT_Buffer, position) == sizeof(Indirect) + 4, "data, size, position");

uint8_t DisplayHeaderLinks(void);
uint8_t DisplayHeaderLinks(void) {
    DT_Rect r = DT_GetRect(0, 0, 1, 1);
    DT_AlphaInfo alpha;
    DT_AlphaInfoDefaults(&alpha);
    return (uint8_t)(DT_IsRectEmpty(&r) + alpha.level + DT_IsOpen());
}
