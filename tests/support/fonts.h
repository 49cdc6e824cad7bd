// Fonts for tests: the host back end over one known folder only.
#pragma once

namespace tstest {

// The folder of Debian's fonts-dejavu-core.
constexpr const char* kDejaVuFolder = "/usr/share/fonts/truetype/dejavu";

// The folder of Debian's fonts-wqy-microhei: Chinese, which DejaVu lacks.
constexpr const char* kWenQuanYiFolder = "/usr/share/fonts/truetype/wqy";

// Installs the host font back end listing nothing but kDejaVuFolder, so that
// family numbers, metrics and glyphs do not depend on the machine's other fonts.
void PinHostFonts();
// The same over kDejaVuFolder and kWenQuanYiFolder, for fallback fonts.
void PinHostFontsWithFallback();

}  // namespace tstest
