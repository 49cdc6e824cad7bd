// The corners of a rotated line's image.
#include <cmath>

#include "platform/sys_text_draw.h"
#include "tessera/display.h"

namespace {

// 1144 / 65536 is pi / 180, rounded: degrees times it are radians.
constexpr Fixed kRadiansPerDegree = 1144;

Fixed FixMul(Fixed a, Fixed b) {
    const int64_t product = int64_t(a) * int64_t(b);
    return Fixed((product + (product >= 0 ? 0x8000 : -0x8000)) / 0x10000);
}

// The Fract cosine and sine of Fixed radians.
Fract FracCos(Fixed radians) { return Fract(std::lround(std::cos(radians / 65536.0) * 0x40000000)); }
Fract FracSin(Fixed radians) { return Fract(std::lround(std::sin(radians / 65536.0) * 0x40000000)); }
Fixed Frac2Fix(Fract value) { return Fixed((int64_t(value) + 0x2000) >> 14); }

// x' = x cos + y sin + dx, y' = y cos - x sin + dy, in 16.16 products.
FixedPoint RotateAndTranslate(FixedPoint p, Fixed cosine, Fixed sine, Fixed dx, Fixed dy) {
    return FixedPoint{FixMul(p.x, cosine) + FixMul(p.y, sine) + dx,
                      FixMul(p.y, cosine) - FixMul(p.x, sine) + dy};
}

bool IsQuarterTurnDrawnExactly(Fixed rotation) {
    return rotation == 0 || rotation == (90 << 16) || rotation == -(90 << 16) ||
           rotation == (180 << 16) || rotation == -(180 << 16);
}

}  // namespace

extern "C" {

TSError atsuMeasureRotatedTextImage(ATSUTextLayout layout, uint32_t lineOffset,
                                    uint32_t lineLength, Fixed x, Fixed y, FixedPoint* topLeft,
                                    FixedPoint* topRight, FixedPoint* bottomRight,
                                    FixedPoint* bottomLeft) {
    Fixed rotation = 0;
    if (TSError status = atsuGetOneLayoutControl(layout, kSysTextRotation, 4, &rotation))
        return status;
    Rect image{};
    FixedPoint corners[4];
    TSError result = 0;
    if (IsQuarterTurnDrawnExactly(rotation)) {
        if (TSError status = SysTextMeasureImage(layout, lineOffset, lineLength, x, y, &image))
            return status;
        corners[0] = FixedPoint{Fixed(image.left) << 16, Fixed(image.top) << 16};
        corners[1] = FixedPoint{Fixed(image.right) << 16, Fixed(image.top) << 16};
        corners[2] = FixedPoint{Fixed(image.right) << 16, Fixed(image.bottom) << 16};
        corners[3] = FixedPoint{Fixed(image.left) << 16, Fixed(image.bottom) << 16};
    } else {
        // Measured upright at the origin, the corners turned and moved by hand.
        if (TSError status = atsuSetFixedLayoutControl(layout, 0, kSysTextRotation)) return status;
        const TSError measured = SysTextMeasureImage(layout, lineOffset, lineLength, 0, 0, &image);
        const TSError restored = atsuSetFixedLayoutControl(layout, rotation, kSysTextRotation);
        // A failed measure is the answer; no corners of an unmeasured rectangle.
        if (measured) return measured;
        const Fixed radians = FixMul(rotation, kRadiansPerDegree);
        const Fixed cosine = Frac2Fix(FracCos(radians)), sine = Frac2Fix(FracSin(radians));
        const FixedPoint upright[4] = {
            {Fixed(image.left) << 16, Fixed(image.top) << 16},
            {Fixed(image.right) << 16, Fixed(image.top) << 16},
            {Fixed(image.right) << 16, Fixed(image.bottom) << 16},
            {Fixed(image.left) << 16, Fixed(image.bottom) << 16},
        };
        for (int i = 0; i < 4; ++i) corners[i] = RotateAndTranslate(upright[i], cosine, sine, x, y);
        result = restored;
    }
    if (topLeft) *topLeft = corners[0];
    if (topRight) *topRight = corners[1];
    if (bottomRight) *bottomRight = corners[2];
    if (bottomLeft) *bottomLeft = corners[3];
    return result;
}

}  // extern "C"
