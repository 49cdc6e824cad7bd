// Ports over pixel maps: the port of an off-screen world, and of any pixel map the
// display tool hands out.
#pragma once
#include "platform/sys_pixmap.h"
#include "platform/sys_port.h"

// A new port drawing into the pixel map, its rectangle portBounds; null when memory
// runs out. The pixel map stays its owner's.
SysPort* SysPortNewForPixMap(SysPixMap* map, const SysBox& portBounds);
// Frees a port made by SysPortNewForPixMap; null does nothing.
void SysPortDelete(SysPort* port);
// Reads the pixel map again (pixels, row bytes, size, colours) into a port made by
// SysPortNewForPixMap; other ports are left alone. Called before drawing, so a
// rebuilt or recoloured pixel map is always drawn as it is now.
void SysPortRefresh(SysPort* port);

// Fills a 4096-entry nearest-colour table from colours: entry (r4 << 8) | (g4 << 4) | b4
// holds the index nearest to (r4 * 17, g4 * 17, b4 * 17), the first on ties; all zero
// for no colours.
void SysPixelsBuildInverse(const DT_Color* colors, int32_t count, uint8_t* inverse);
