// Fonts for tests: the host back end over one known folder only.
#pragma once

namespace tstest {

// The folder of Debian's fonts-dejavu-core.
constexpr const char* kDejaVuFolder = "/usr/share/fonts/truetype/dejavu";

// Installs the host font back end listing nothing but kDejaVuFolder, so that
// family numbers, metrics and glyphs do not depend on the machine's other fonts.
void PinHostFonts();

}  // namespace tstest
