// 'ALRT' alert templates from resource data.
#include "platform/sys_alert.h"

#include <vector>

#include "platform/sys_resource.h"

namespace {

// Joins two big-endian bytes; the cast makes values from 0x8000 up negative, so FF FE reads as -2.
int16_t Big16(const uint8_t* b) { return int16_t(uint16_t(b[0] << 8 | b[1])); }

}  // namespace

bool SysAlertTemplateDecode(const void* bytes, size_t size, SysAlertTemplate* out) {
    *out = SysAlertTemplate{};
    constexpr size_t kTemplateSize = 8 + 2 + 2;
    if (!bytes || size < kTemplateSize) return false;
    const auto* b = static_cast<const uint8_t*>(bytes);
    // Filled apart from *out, so a refused rectangle leaves the caller the zeroed template.
    SysAlertTemplate t;
    t.bounds = Rect{Big16(b), Big16(b + 2), Big16(b + 4), Big16(b + 6)};
    // Equal edges pass: an empty rectangle is accepted.
    if (t.bounds.bottom < t.bounds.top || t.bounds.right < t.bounds.left) return false;
    t.itemsId = Big16(b + 8);
    // The trip through the signed type keeps all 16 bits of the stages word.
    t.stages = uint16_t(Big16(b + 10));
    *out = t;
    return true;
}

bool SysGetAlertTemplate(int16_t id, SysAlertTemplate* out) {
    constexpr uint32_t kAlert = 0x414C5254;  // 'ALRT'
    std::vector<uint8_t> bytes;
    if (SysResReadAll(kAlert, id, &bytes) != 0) {
        *out = SysAlertTemplate{};
        return false;
    }
    return SysAlertTemplateDecode(bytes.data(), bytes.size(), out);
}
