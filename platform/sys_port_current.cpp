// The process's current port.
#include <atomic>

#include "platform/sys_port.h"

namespace {
// Shares one port pointer between threads: the release store publishes earlier writes to the
// acquiring reader.
std::atomic<SysPort*> gCurrent{nullptr};
}  // namespace

void SysPortSetCurrent(SysPort* port) { gCurrent.store(port, std::memory_order_release); }

SysPort* SysPortCurrent() { return gCurrent.load(std::memory_order_acquire); }
