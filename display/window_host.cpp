/*
 * Connects the window procedures in gDT_WindowProcs to the host's window calls. Small adapters
 * turn the host's true or false into kTSNoError or -7004, and Register puts them in the table.
 */
#include "display/window_host.h"

#include "platform/sys_video.h"
#include "tessera/internal/display.h"

namespace {

CGrafPtr Port(WindowRef window) { return SysWindowIsLive(window) ? &window->port : nullptr; }

TSError GetUpdate(WindowRef window, DT_Region out) {
    return SysWindowGetUpdate(window, out) ? kTSNoError : -7004;
}

TSError Invalidate(WindowRef window, DT_Region area) {
    if (!SysWindowIsLive(window)) return -7004;
    // A null area means the whole window, so a temporary region is made from the port's rectangle
    // below.
    if (area) return SysWindowInvalidate(window, area) ? kTSNoError : -7004;
    SysRegion* all = SysRegionNew();
    const bool ok = all && SysRegionSetBox(all, SysBox{window->port.portRect}) &&
                    SysWindowInvalidate(window, all);
    SysRegionDispose(all);
    return ok ? kTSNoError : -7004;
}

TSError Validate(WindowRef window, DT_Region area) {
    return SysWindowValidate(window, area) ? kTSNoError : -7004;
}

void Flush(CGrafPtr port) { SysWindowFlush(SysWindowOfPort(port)); }

}  // namespace

namespace window_host {

void Register() {
    // Each slot is filled only while it is empty, so a procedure installed earlier stays and a
    // repeated call changes nothing.
    if (!gDT_WindowProcs.port) gDT_WindowProcs.port = Port;
    if (!gDT_WindowProcs.getUpdate) gDT_WindowProcs.getUpdate = GetUpdate;
    if (!gDT_WindowProcs.invalidate) gDT_WindowProcs.invalidate = Invalidate;
    if (!gDT_WindowProcs.validate) gDT_WindowProcs.validate = Validate;
    if (!gDT_WindowProcs.flush) gDT_WindowProcs.flush = Flush;
}

}  // namespace window_host
