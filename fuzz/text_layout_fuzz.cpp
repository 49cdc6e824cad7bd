// Layouts over untrusted UTF-16 (markup reaches them) with random runs, widths, rotations
// and fallback: breaking never hangs and leaves breaks = lines - 1, line records are
// contiguous and end at the range's end, boxes and rotated measures return cleanly.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/sys_font.h"
#include "platform/sys_memory.h"
#include "platform/sys_port.h"
#include "platform/sys_text_cg.h"
#include "platform/sys_text_draw.h"
#include "tessera/core.h"
#include "tessera/display.h"

namespace {

// Eight bytes without padding, copied as they stand from the front of the input; the text follows.
// split, boxWidth and bit 16 of flags are also passed to atsuCloneTextLayout.
struct Header {
    uint16_t boxWidth;   // of the box, 0 to 511 pixels
    uint16_t lineWidth;  // the line-width control, 0: unset
    uint8_t rotation;    // selects one of the angles below
    uint8_t sizes;       // two run sizes, 4 bits each
    uint8_t flags;       // 1 fallback, 2 justify, 4 right to left, 8 underline
    uint8_t split;       // where the second run starts
};

// Degrees in 16.16 fixed point: 0xFFA60000 is -90, 0x7FFFFFFF just under 32768, and 1 the smallest
// step above zero.
constexpr Fixed kAngles[] = {0, Fixed(0xFFA60000u), 90 << 16, 180 << 16, 45 << 16, -(30 << 16),
                             Fixed(0x7FFFFFFF), 1};

void Check(bool ok) {
    if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Made on the first input and kept for later ones; if it could not be made, each input returns
    // early.
    static SysCGContext* canvas = [] {
        PlatformOpen();
        SysFontUseDirectories({"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/wqy"});
        return SysCGContextCreate(96, 96);
    }();
    Header h;
    if (size < sizeof h || !canvas) return 0;
    std::memcpy(&h, data, sizeof h);
    std::vector<UniChar> text((size - sizeof h) / 2);
    if (text.size() > 1024) text.resize(1024);
    if (!text.empty()) std::memcpy(text.data(), data + sizeof h, text.size() * 2);
    const uint32_t n = uint32_t(text.size());
    SetPort(SysCGContextPort(canvas));

    ATSUStyle styles[2] = {};
    ATSUCreateStyle(&styles[0]);
    ATSUCreateStyle(&styles[1]);
    // The low four bits give sizes 1 to 16, the high four 2 to 47 in steps of 3: 0x52 gives 3 and
    // 17.
    atsuSetFixedAttribute(styles[0], Fixed((h.sizes & 15) + 1) << 16, kATSUSizeTag);
    atsuSetFixedAttribute(styles[1], Fixed((h.sizes >> 4) * 3 + 2) << 16, kATSUSizeTag);
    atsuSetQDStyleBits(styles[1], (h.flags & 8) ? 0x25 : 0x02);
    // Taken modulo n + 1 so that either run may be empty while the two still add up to n: with n =
    // 10, a split of 25 gives runs of 3 and 7.
    const uint32_t first = n ? h.split % (n + 1) : 0;
    const uint32_t lengths[2] = {first, n - first};
    ATSUTextLayout layout = nullptr;
    if (ATSUCreateTextLayoutWithTextPtr(text.data(), 0, n, n, 2, lengths, styles, &layout) != 0)
        abort();
    ATSUSetTransientFontMatching(layout, h.flags & 1);
    // A non-zero multiple of 600, such as 1200, sets a width of 0 explicitly, which is not the
    // same as leaving the control unset.
    if (h.lineWidth) atsuSetFixedLayoutControl(layout, Fixed(h.lineWidth % 600) << 16, kATSULineWidthTag);
    if (h.flags & 2) atsuSetFractLayoutControl(layout, 0x40000000, kATSULineJustificationFactorTag);
    atsuSetBooleanLayoutControl(layout, (h.flags & 4) != 0, kATSULineDirectionTag);

    // Breaking at the box width: always forward, and as many breaks as lines less one.
    const Fixed width = Fixed((h.boxWidth % 512) + 1) << 16;
    uint32_t lines = 0;
    for (uint32_t at = 0; at < n;) {
        uint32_t end = at;
        const int32_t status = SysTextBreakLine(layout, at, width, &end);
        // A break inside a word is an ordinary result at narrow widths, so that status counts as
        // success.
        Check(status == 0 || status == kATSULineBreakInWord);
        Check(end > at && end <= n);
        at = end;
        Check(++lines <= n);
    }
    std::vector<uint32_t> breaks;
    SysTextLayoutGetSoftBreaks(layout, 0, kSysTextToEnd, &breaks);
    // The last line's end at n is not a soft break, so three lines leave two; empty text has no
    // lines and needs its own case.
    Check(n == 0 ? breaks.empty() : breaks.size() + 1 == lines);

    // Boxes and records at a random angle.
    const Fixed rotation = kAngles[h.rotation % (sizeof kAngles / sizeof kAngles[0])];
    atsuSetFixedLayoutControl(layout, rotation, kATSULineRotationTag);
    const int16_t side = int16_t(h.boxWidth % 512);
    const Rect box{2, 3, int16_t(2 + side), int16_t(3 + side)};
    // Starts with 7 bytes so that a failed call which leaves the handle untouched trips the
    // zero-size check below.
    Indirect records = SysHandleNew(7, false);
    const TSError recorded = atsuDrawTextInBoxAndRecordLineInfo(layout, &box, records);
    const uint32_t bytes = SysHandleRecordOf(records)->size;
    Check(bytes % sizeof(atsuLineInfo) == 0);
    if (recorded == 0 && bytes) {
        std::vector<atsuLineInfo> info(bytes / sizeof(atsuLineInfo));
        std::memcpy(info.data(), *records, bytes);
        Check(info.front().start == 0 && info.back().end == n);
        for (size_t i = 1; i < info.size(); ++i) Check(info[i].start == info[i - 1].end);
        // Read again because drawing in the box may break the lines anew, at the box's width
        // instead of the loop's.
        SysTextLayoutGetSoftBreaks(layout, 0, kSysTextToEnd, &breaks);
        Check(breaks.size() + 1 == info.size());
    } else if (recorded != 0) {
        Check(bytes == 0);
    }
    SysHandleDispose(records);
    atsuDrawTextInBox(layout, &box);
    FixedPoint corners[4];
    atsuMeasureRotatedTextImage(layout, 0, n, 5 << 16, 40 << 16, &corners[0], &corners[1],
                                &corners[2], &corners[3]);
    Fixed back = 0;
    // Drawing and measuring must leave the layout's rotation as it was set above.
    atsuGetOneLayoutControl(layout, kATSULineRotationTag, 4, &back);
    Check(back == rotation);

    ATSUTextLayout clone = nullptr;
    // split and boxWidth go in unreduced and may reach past the text; a refusal is fine, but an
    // accepted clone must lie within the n units.
    if (atsuCloneTextLayout(layout, h.split, h.boxWidth, h.flags & 16, &clone) == 0) {
        SysTextLocation where;
        SysTextLayoutGetText(clone, &where);
        Check(where.offset + uint64_t(where.length) <= n);
        ATSUDisposeTextLayout(clone);
    }
    float w = 0;
    atsuTextWidth(text.data(), 0, n, &w);
    Check(w >= -32768 && w <= 32767);
    ATSUDisposeTextLayout(layout);
    ATSUDisposeStyle(styles[0]);
    ATSUDisposeStyle(styles[1]);
    SetPort(nullptr);
    return 0;
}
