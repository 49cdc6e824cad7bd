// A small drawing context in the manner of the graphics library the text calls name:
// its own 32-bit pixels (8-8-8-8, alpha highest, white to start) with y growing upward
// from the bottom edge, a text position, and a stack of saved graphics states (the fill
// colour; the text position is not part of a state). Text draws through a port over the
// same pixels, whose local coordinates are y down: point (x, y) of the context is local
// (x, height - y). One thread at a time per context.
#pragma once
#include <cstdint>

#include "platform/sys_port.h"

struct SysCGContext;

// A context of width x height pixels (each 1 to 16384); null when memory runs out or a
// size is out of range.
SysCGContext* SysCGContextCreate(int32_t width, int32_t height);
void SysCGContextRelease(SysCGContext* context);
bool SysCGContextValid(const SysCGContext* context);

int32_t SysCGContextWidth(const SysCGContext* context);
int32_t SysCGContextHeight(const SysCGContext* context);
// The port over the context's pixels (y down).
SysPort* SysCGContextPort(SysCGContext* context);
// The pixel at (x, y) of the context's own coordinates (y up, row 0 the bottom) as
// 0xRRGGBB; 0 outside.
uint32_t SysCGContextPixel(const SysCGContext* context, int32_t x, int32_t y);

void SysCGContextSetTextPosition(SysCGContext* context, float x, float y);
void SysCGContextGetTextPosition(const SysCGContext* context, float* x, float* y);
void SysCGContextSetFillColor(SysCGContext* context, const RGBColor& color);
RGBColor SysCGContextFillColor(const SysCGContext* context);
// Pushes and pops the graphics state; a pop without a push does nothing. The depth is
// the number of states pushed.
void SysCGContextSaveGState(SysCGContext* context);
void SysCGContextRestoreGState(SysCGContext* context);
int32_t SysCGContextStateDepth(const SysCGContext* context);
