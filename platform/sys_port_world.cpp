/*
 * Wraps a pixel map owned by someone else in a port, and keeps beside it the 8-bit colours and the
 * nearest-colour table that the port's pixel view points to. Creation and SysPortRefresh both
 * build that view with ViewOf, which reads the map afresh but reuses the colour tables while the
 * colour table's seed is unchanged.
 */
#include "platform/sys_port_world.h"

#include <cstring>
#include <new>

namespace {

// A port with the colours of its 8-bit pixel map kept beside it.
struct PixMapPort {
    SysPort port;  // first: a SysPort* of one is a PixMapPort*
    SysPixMap* map = nullptr;
    uint32_t seed = 0;
    DT_Color colors[256] = {};
    uint8_t inverse[4096] = {};
};

// Valid just for ports made by SysPortNewForPixMap; on another SysPort the fields after it would
// be foreign memory.
PixMapPort* Outer(SysPort* port) { return reinterpret_cast<PixMapPort*>(port); }

SysPixels ViewOf(PixMapPort& p) {
    SysPixMap* map = p.map;
    SysPixels view = SysPixelsDirect(map->baseAddr, map->rowBytes, map->pixelSize, map->bounds);
    if (map->pixelSize == 8) {
        const SysColorTable* table = map->pmTable;
        const uint32_t count = table ? SysColorTableCount(table) : 0;
        // The inverse table takes 4096 searches through the colours, so it is rebuilt on a new
        // seed. Code that edits a colour table must change its seed for the port to notice.
        if (!table || table->seed != p.seed) {
            for (uint32_t i = 0; i < count; ++i) {
                const RGBColor& c = table->table[i].rgb;
                p.colors[i] = DT_Color{255, uint8_t(c.red >> 8), uint8_t(c.green >> 8),
                                       uint8_t(c.blue >> 8)};
            }
            SysPixelsBuildInverse(p.colors, int32_t(count), p.inverse);
            p.seed = table ? table->seed : 0;
        }
        view.colors = p.colors;
        view.colorCount = int32_t(count);
        view.inverse = p.inverse;
    } else if (map->pixelSize != 16 && map->pixelSize != 32) {
        view.base = nullptr;  // depths the ports do not draw
    }
    return view;
}

}  // namespace

SysPort* SysPortNewForPixMap(SysPixMap* map, const SysBox& portBounds) {
    auto* p = new (std::nothrow) PixMapPort;
    if (!p) return nullptr;
    p->map = map;
    if (!SysPortInit(&p->port, ViewOf(*p))) {
        // SysPortInit failed, so the port is not disposed, unlike in the later failure.
        delete p;
        return nullptr;
    }
    p->port.owner = map;
    p->port.portRect = portBounds;
    if (!SysRegionSetBox(p->port.vis, portBounds)) {
        SysPortDelete(&p->port);
        return nullptr;
    }
    return &p->port;
}

void SysPortDelete(SysPort* port) {
    if (!port) return;
    SysPortDispose(port);
    delete Outer(port);
}

void SysPortRefresh(SysPort* port) {
    if (!port || !port->owner) return;
    PixMapPort* p = Outer(port);
    SysPortSetPixels(port, ViewOf(*p));
}

void SysPixelsBuildInverse(const DT_Color* colors, int32_t count, uint8_t* inverse) {
    std::memset(inverse, 0, 4096);
    if (count <= 0) return;
    for (int32_t index = 0; index < 4096; ++index) {
        const int32_t r = ((index >> 8) & 15) * 17, g = ((index >> 4) & 15) * 17, b = (index & 15) * 17;
        int32_t best = 0, bestDistance = INT32_MAX;
        for (int32_t i = 0; i < count; ++i) {
            // The largest distance is 3 * 255 * 255 = 195075, well inside int32_t.
            const int32_t dr = colors[i].red - r, dg = colors[i].green - g, db = colors[i].blue - b;
            const int32_t distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) best = i, bestDistance = distance;
        }
        inverse[index] = uint8_t(best);
    }
}
