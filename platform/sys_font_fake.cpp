// A font back end with fixed metrics, so that tests do not depend on font files.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/sys_font.h"

namespace {

// Serves box-shaped glyphs whose metrics follow from the pixel size alone, for a list of family
// names that tests can replace. SysFontUseFake sets the list and installs the function table; Open
// then accepts only names in it, and the strike it returns carries just the size that Info and
// Glyph compute from.
std::vector<std::string>& Names() {
    static auto* names =
        new std::vector<std::string>{"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"};
    return *names;
}

struct FakeStrike {
    int32_t size;
};

std::vector<std::string> Families() { return Names(); }

void* Open(const std::string& family, int32_t size, bool, bool) {
    const auto& names = Names();
    if (std::find(names.begin(), names.end(), family) == names.end()) return nullptr;
    return new FakeStrike{size};
}

void Close(void* strike) { delete static_cast<FakeStrike*>(strike); }

SysFontInfo Info(void* strike) {
    const int32_t size = static_cast<FakeStrike*>(strike)->size;
    return SysFontInfo{size - size / 4, size / 4, 1, size};
}

bool Glyph(void* strike, uint32_t codePoint, SysFontGlyph* out) {
    const int32_t size = static_cast<FakeStrike*>(strike)->size;
    // At size 12 the advance is 6 and the box 5 by 9 with top -9; below size 4 the advance is 1,
    // so the box is empty.
    out->advance = std::max(1, size / 2);
    out->left = 0;
    out->width = codePoint == ' ' ? 0 : out->advance - 1;
    out->height = out->width ? size - size / 4 : 0;
    out->top = -out->height;
    out->coverage.assign(size_t(out->width) * size_t(out->height), 255);
    return true;
}

// The null entries are preferred and file: no opinion on generic families, and no font files.
constexpr SysFontBackend kFake = {Families, nullptr, Open, Close, Info, Glyph, nullptr};

}  // namespace

void SysFontUseFake(const std::vector<std::string>& names) {
    SysFontUseBackend(nullptr);  // closes the strikes of the old list first
    Names() = names;
    SysFontUseBackend(&kFake);
}
