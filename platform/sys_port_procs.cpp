/*
 * Keeps a side table from port address to installed drawing procedures and sends rectangle and
 * region verbs through it. SysPortRect and SysPortRgn look the port up at each call and use the
 * standard procedure when the port has no entry or the needed slot is null. The key is the bare
 * address, so an entry has to be erased when its port goes away, or a later port at that address
 * would inherit it.
 */
#include "platform/sys_port_procs.h"

#include <unordered_map>

#include "platform/sys_host_window.h"

namespace {

std::unordered_map<const SysPort*, SysPortProcs> gProcs;

}  // namespace

bool SysStdRect(SysPort* port, int16_t verb, const Rect& r) {
    switch (verb) {
        case kSysFrame: {
            // A null area skips the drawing and gives false; SysRegionDispose accepts null, so one
            // exit serves both outcomes.
            SysRegion* area = SysRegionNew();
            const bool ok = area && SysRegionSetBox(area, SysBox{r.left, r.top, r.right, r.bottom}) &&
                            SysPortFrameRegion(port, area);
            SysRegionDispose(area);
            return ok;
        }
        case kSysPaint:
        case kSysFill:
            return SysPortPaintRect(port, r);
        case kSysErase:
            return SysPortEraseRect(port, r);
        case kSysInvert:
            return SysPortInvertRect(port, r);
        default:
            // An unknown verb draws nothing and still counts as success.
            return true;
    }
}

bool SysStdRgn(SysPort* port, int16_t verb, const SysRegion* region) {
    switch (verb) {
        case kSysFrame:
            return SysPortFrameRegion(port, region);
        case kSysPaint:
        case kSysFill:
            return SysPortPaintRegion(port, region);
        case kSysErase:
            return SysPortEraseRegion(port, region);
        case kSysInvert:
            return SysPortInvertRegion(port, region);
        default:
            return true;
    }
}

SysPortProcs SysStdProcs() { return SysPortProcs{SysStdRect, SysStdRgn}; }

void SysSetPortProcs(const SysPort* port, const SysPortProcs* procs) {
    if (!port) return;
    SysHostWindowWatchDisposal();
    if (procs)
        gProcs[port] = *procs;
    else
        gProcs.erase(port);
}

const SysPortProcs* SysGetPortProcs(const SysPort* port) {
    auto it = gProcs.find(port);
    // The pointer survives additions for other ports, as unordered_map does not move its elements
    // when it rehashes, but ends when this port's entry is erased.
    return it == gProcs.end() ? nullptr : &it->second;
}

void SysForgetPortProcs(const SysPort* port) { gProcs.erase(port); }

bool SysPortRect(SysPort* port, int16_t verb, const Rect& r) {
    const SysPortProcs* procs = SysGetPortProcs(port);
    return procs && procs->rectProc ? procs->rectProc(port, verb, r) : SysStdRect(port, verb, r);
}

bool SysPortRgn(SysPort* port, int16_t verb, const SysRegion* region) {
    const SysPortProcs* procs = SysGetPortProcs(port);
    return procs && procs->rgnProc ? procs->rgnProc(port, verb, region) : SysStdRgn(port, verb, region);
}
