// The virtual display back end: windows kept in memory with nothing shown, for tests and
// machines without a desktop. Tests steer it with these calls.
#pragma once
#include <cstdint>

#include "platform/sys_region.h"

struct SysWindow;
struct SysVideoEvent;

// Whether this process is the one in front (initially true).
void SysVirtualSetFrontProcess(bool front);
// The next count window creates fail, as a host that refuses windows.
void SysVirtualFailWindowCreates(int32_t count);
// How often the window was shown, and the bounds of the area last shown.
int32_t SysVirtualPresentCount(const SysWindow* w);
SysBox SysVirtualLastPresented(const SysWindow* w);
// Scripted input: each pump of the back end posts the next scripted event, so a loop
// that polls the mouse walks through the script one sample per poll.
void SysVirtualScript(const SysVideoEvent& event);
// How many scripted events are still waiting.
int32_t SysVirtualScriptLeft();
