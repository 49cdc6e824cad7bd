// The shapes the host ports draw, as pixman regions in port coordinates.
#pragma once
#include <pixman.h>

#include <cstdint>
#include <vector>

// One recorded outline edge, from (x1, y1) to (x2, y2) on the pixel grid.
struct SysEdge {
    int32_t x1, y1, x2, y2;
};

// The area a pen of w x h pixels covers moving from (x1, y1) to (x2, y2): the pen's
// rectangle hangs right and down from every point of the line, both ends included.
// Empty for a pen without area. False when memory runs out.
bool SysPenLineArea(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w, int32_t h,
                    pixman_region32_t* out);

// Shrinks the region by w pixels on the left and right and h at the top and bottom:
// a point stays when the whole (2w + 1) x (2h + 1) box around it lies in the region.
// False when memory runs out.
bool SysRegionErode(pixman_region32_t* region, int32_t w, int32_t h);

// The pixels whose centres lie inside the edges by the even-odd rule. False when
// memory runs out.
bool SysEdgesFill(const std::vector<SysEdge>& edges, pixman_region32_t* out);

// The four edges of each rectangle of a region (which fill back to the region).
void SysEdgesOfRegion(const pixman_region32_t* region, std::vector<SysEdge>* edges);
