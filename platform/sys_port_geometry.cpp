#include "platform/sys_port_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A region from boxes that may overlap; empty boxes are dropped.
bool RegionOfBoxes(std::vector<pixman_box32_t>& boxes, pixman_region32_t* out) {
    boxes.erase(std::remove_if(boxes.begin(), boxes.end(),
                               [](const pixman_box32_t& b) { return b.x1 >= b.x2 || b.y1 >= b.y2; }),
                boxes.end());
    pixman_region32_t made;
    if (!pixman_region32_init_rects(&made, boxes.data(), int(boxes.size()))) return false;
    const bool ok = pixman_region32_copy(out, &made);
    pixman_region32_fini(&made);
    return ok;
}

// The points p with p + k in the region for every k from 0 to n - 1 along one axis
// (dx or dy is 1), built by doubling: n - 1 shifts cost about 2 log2(n) operations.
bool IntersectRun(pixman_region32_t* region, int32_t n, int dx, int dy) {
    pixman_region32_t original, shifted;
    pixman_region32_init(&original);
    pixman_region32_init(&shifted);
    bool ok = pixman_region32_copy(&original, region);
    int32_t have = 1;  // region holds the run of length `have`
    int top = 30;
    while (top > 0 && !(n >> top)) --top;
    for (int bit = top - 1; ok && bit >= 0; --bit) {
        // Double: run(2m) = run(m) and run(m) shifted by m.
        ok = pixman_region32_copy(&shifted, region);
        pixman_region32_translate(&shifted, -have * dx, -have * dy);
        ok = ok && pixman_region32_intersect(region, region, &shifted);
        have *= 2;
        if (ok && ((n >> bit) & 1)) {
            // One more: run(m + 1) = run(m) and the original shifted by m.
            ok = pixman_region32_copy(&shifted, &original);
            pixman_region32_translate(&shifted, -have * dx, -have * dy);
            ok = ok && pixman_region32_intersect(region, region, &shifted);
            have += 1;
        }
    }
    pixman_region32_fini(&shifted);
    pixman_region32_fini(&original);
    return ok;
}

}  // namespace

bool SysPenLineArea(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w, int32_t h,
                    pixman_region32_t* out) {
    // A level or upright line covers one box.
    if (w > 0 && h > 0 && (x1 == x2 || y1 == y2)) {
        pixman_box32_t box{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + w, std::max(y1, y2) + h};
        pixman_region32_reset(out, &box);
        return true;
    }
    std::vector<pixman_box32_t> boxes;
    if (w > 0 && h > 0) {
        const int64_t dx = std::llabs(int64_t(x2) - x1), dy = std::llabs(int64_t(y2) - y1);
        const int32_t sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
        int64_t error = dx - dy;
        int32_t x = x1, y = y1;
        int32_t runStart = x;  // points of one row make one box
        for (;;) {
            const bool last = x == x2 && y == y2;
            int32_t nx = x, ny = y;
            if (!last) {
                const int64_t e2 = 2 * error;
                if (e2 > -dy) error -= dy, nx += sx;
                if (e2 < dx) error += dx, ny += sy;
            }
            if (last || ny != y) {
                const int32_t lo = std::min(runStart, x), hi = std::max(runStart, x);
                boxes.push_back({lo, y, hi + w, y + h});
                runStart = nx;
            }
            if (last) break;
            x = nx, y = ny;
        }
    }
    return RegionOfBoxes(boxes, out);
}

bool SysRegionErode(pixman_region32_t* region, int32_t w, int32_t h) {
    if (w > 0) {
        if (!IntersectRun(region, 2 * w + 1, 1, 0)) return false;
        pixman_region32_translate(region, w, 0);
    }
    if (h > 0) {
        if (!IntersectRun(region, 2 * h + 1, 0, 1)) return false;
        pixman_region32_translate(region, 0, h);
    }
    return true;
}

bool SysEdgesFill(const std::vector<SysEdge>& edges, pixman_region32_t* out) {
    int32_t top = INT32_MAX, bottom = INT32_MIN;
    for (const SysEdge& e : edges) {
        if (e.y1 == e.y2) continue;
        top = std::min({top, e.y1, e.y2});
        bottom = std::max({bottom, e.y1, e.y2});
    }
    std::vector<pixman_box32_t> boxes;
    std::vector<double> crossings;
    for (int64_t y = top; y < bottom; ++y) {
        const double centre = double(y) + 0.5;  // never a vertex: those lie on whole rows
        crossings.clear();
        for (const SysEdge& e : edges) {
            if (e.y1 == e.y2) continue;
            if (centre < std::min(e.y1, e.y2) || centre > std::max(e.y1, e.y2)) continue;
            crossings.push_back(e.x1 + (centre - e.y1) * double(int64_t(e.x2) - e.x1) /
                                           double(int64_t(e.y2) - e.y1));
        }
        std::sort(crossings.begin(), crossings.end());
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Columns whose centre c + 0.5 lies in [a, b).
            const auto first = int32_t(std::ceil(crossings[i] - 0.5));
            const auto end = int32_t(std::ceil(crossings[i + 1] - 0.5));
            boxes.push_back({first, int32_t(y), end, int32_t(y + 1)});
        }
    }
    return RegionOfBoxes(boxes, out);
}

void SysEdgesOfRegion(const pixman_region32_t* region, std::vector<SysEdge>* edges) {
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(region, &count);
    for (int i = 0; i < count; ++i) {
        const pixman_box32_t& b = boxes[i];
        edges->push_back({b.x1, b.y1, b.x2, b.y1});
        edges->push_back({b.x2, b.y1, b.x2, b.y2});
        edges->push_back({b.x2, b.y2, b.x1, b.y2});
        edges->push_back({b.x1, b.y2, b.x1, b.y1});
    }
}
