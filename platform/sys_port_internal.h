// Between the files of the host ports.
#pragma once
#include "platform/sys_port.h"

namespace sysport {

// Sets port->scratch to the part of the shape (the region, or the box when given)
// that drawing may change: inside the clip and visible regions and the storage; the
// area is added to the port's dirty region. False (scratch empty) when memory runs
// out; a port without storage has nothing visible.
bool Visible(SysPort* port, const SysRegion* shape, const SysBox* box);

// Storage coordinates of a local point.
inline int32_t StorageX(const SysPort* port, int32_t x) {
    return x - port->bitsBounds.left + port->pixels.bounds.left;
}
inline int32_t StorageY(const SysPort* port, int32_t y) {
    return y - port->bitsBounds.top + port->pixels.bounds.top;
}

// A box of 16-bit rectangle coordinates.
inline SysBox BoxOf(const Rect& r) { return SysBox{r.left, r.top, r.right, r.bottom}; }

}  // namespace sysport
