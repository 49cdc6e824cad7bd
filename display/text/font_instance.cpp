// A style's named font instance: the variation values of a named instance (or the
// defaults) set on a style with its font, and read back as an instance index.
#include <algorithm>

#include "display/text/font_names.h"
#include "platform/sys_text_style.h"
#include "tessera/display.h"

namespace {

// Instance indexes whose values are set only when there are fewer axes than this.
constexpr size_t kSetAxesBelow = kSysFontMaxAxes;

// Values and axes pair by position, so there must be no more values than the font has axes. The
// old variations are cleared first, or axes left out of the new set would keep their earlier
// values.
int32_t SetVariations(ATSUStyle style, const SysFontEntry& font, const std::vector<int32_t>& values) {
    std::vector<uint32_t> axes;
    for (size_t a = 0; a < values.size(); ++a) axes.push_back(font.axes[a].tag);
    SysTextStyleClearVariations(style, 0, nullptr);
    return SysTextStyleSetVariations(style, uint32_t(values.size()), axes.data(), values.data());
}

}  // namespace

int32_t InstanceMatchingVariations(const SysFontEntry& font, const std::vector<int32_t>& values) {
    for (size_t i = 0; i < font.instances.size(); ++i) {
        const std::vector<int32_t>& v = font.instances[i].values;
        // The full counts must agree, even though only the first kSysFontMaxAxes values are
        // compared.
        if (v.size() != values.size()) continue;
        const size_t compared = std::min(v.size(), kSysFontMaxAxes);
        if (std::equal(v.begin(), v.begin() + ptrdiff_t(compared), values.begin())) return int32_t(i);
    }
    return -1;
}

int32_t atsuSetStyleFontInstance(ATSUStyle style, ATSUFontID fontID, int16_t instance) {
    if (!SysTextStyleValid(style)) return kATSUInvalidStyleErr;
    SysFontEntry font;
    const bool known = SysFontCatalogGet(fontID, &font);
    if (instance == kATSUDefaultFontInstance) {
        // The style loses its variations even if the font then proves unknown. For a font without
        // axes this clearing is all that the default instance needs.
        SysTextStyleClearVariations(style, 0, nullptr);
        if (!known) return kATSUInvalidFontErr;
        if (!font.axes.empty() && font.axes.size() < kSetAxesBelow) {
            std::vector<int32_t> defaults;
            for (const SysFontAxis& axis : font.axes) defaults.push_back(axis.defaultValue);
            if (int32_t status = SetVariations(style, font, defaults)) return status;
        }
    } else if (instance >= 0) {
        if (!known) return kATSUInvalidFontErr;
        if (size_t(instance) >= font.instances.size()) return -50;
        std::vector<int32_t> values = font.instances[size_t(instance)].values;
        if (values.size() > kSysFontMaxAxes) values.resize(kSysFontMaxAxes);
        // With 32 values or more the style's variations stay as they were.
        if (values.size() < kSetAxesBelow)
            if (int32_t status = SetVariations(style, font, values)) return status;
    }
    // The font is set last, so a failure above leaves the style's font alone. A negative instance
    // comes straight here: its variations stay and the catalog's answer is not used.
    const uint32_t tag = kATSUFontTag, size = sizeof fontID;
    const void* value = &fontID;
    return SysTextStyleSet(style, 1, &tag, &size, &value);
}

int32_t atsuGetStyleFontInstance(ATSUStyle style, ATSUFontID* fontOut, uint16_t* instanceOut) {
    ATSUFontID fontID = 0;
    const int32_t status = atsuGetOneAttribute(style, kATSUFontTag, sizeof fontID, &fontID);
    if (status) return status;
    uint16_t instance = kATSUDefaultFontInstance;
    SysFontEntry font;
    // A font that is unknown or has no axes reads back as the default instance.
    if (SysFontCatalogGet(fontID, &font) && !font.axes.empty()) {
        // Starts from the defaults, so an axis the style does not set counts as its default. With
        // defaults 400 and 100 and a style setting only the first axis to 700, the values looked
        // up are 700 and 100.
        std::vector<int32_t> values;
        const size_t count = std::min(font.axes.size(), kSysFontMaxAxes);
        for (size_t a = 0; a < count; ++a) values.push_back(font.axes[a].defaultValue);
        bool changed = false;
        // Variations on axes this font lacks are passed over.
        for (const SysTextVariation& v : SysTextStyleVariations(style))
            for (size_t a = 0; a < count; ++a)
                if (font.axes[a].tag == v.axis && v.value != values[a])
                    values[a] = v.value, changed = true;
        // A named instance wins even when nothing was changed, so defaults equal to instance 2
        // read back as 2. Unnamed values give kATSUNoFontInstance if changed, else the default
        // instance.
        const int32_t named = InstanceMatchingVariations(font, values);
        instance = named >= 0 ? uint16_t(named)
                              : changed ? uint16_t(kATSUNoFontInstance)
                                        : uint16_t(kATSUDefaultFontInstance);
    }
    if (fontOut) *fontOut = fontID;
    if (instanceOut) *instanceOut = instance;
    return 0;
}
