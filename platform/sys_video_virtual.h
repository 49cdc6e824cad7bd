// The virtual display back end: windows kept in memory with nothing shown, for tests and
// machines without a desktop. Tests steer it with these calls.
#pragma once
#include <cstdint>

#include "platform/sys_region.h"

struct SysWindow;

// Whether this process is the one in front (initially true).
void SysVirtualSetFrontProcess(bool front);
// The next count window creates fail, as a host that refuses windows.
void SysVirtualFailWindowCreates(int32_t count);
// How often the window was shown, and the bounds of the area last shown.
int32_t SysVirtualPresentCount(const SysWindow* w);
SysBox SysVirtualLastPresented(const SysWindow* w);
