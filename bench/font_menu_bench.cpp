// Font menus and styled-text conversion against the libraries they stand on: the font
// menu of the installed fonts against fontconfig's listing plus an ICU collator sort of
// the same families, and UTF-16 to TextEdit styled text and back against ICU's Mac Roman
// converter on the same text.
#include <fontconfig/fontconfig.h>
#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys_font.h"
#include "support/paired.h"
#include "tessera/core.h"
#include "tessera/display.h"

namespace {

// The library and the reference's fontconfig configuration are given these same folders, so both
// sides list the same fonts.
const std::vector<std::string> kFolders = {"/usr/share/fonts/truetype/dejavu",
                                           "/usr/share/fonts/truetype/inter-vf"};

void InstallFonts() {
    PlatformOpen();
    SysFontUseBackend(nullptr);
    SysFontUseDirectories(kFolders);
}

// Our side builds a complete menu and takes it down again in each run; the reference produces only
// the sorted family names, without menu objects.
void FontMenu(benchmark::State& state) {
    InstallFonts();
    auto ours = [] {
        MenuRef menu = NewMenu(1, nullptr);
        Handle table = nullptr;
        uint16_t submenus = 0;
        atsuAppendFontMenu(menu, 100, &submenus, &table);
        // The submenus have consecutive numbers from 100 and the call reports how many it made:
        // with 3 submenus, the menus 100, 101 and 102 are fetched by number and disposed of. The
        // lookup table is released separately below.
        for (uint16_t k = 0; k < submenus; ++k) DisposeMenu(GetMenuHandle(MenuID(100 + k)));
        DisposeMenu(menu);
        atsuDisposeFontMenuLookupCookie(table);
    };
    // FcConfigCreate gives an empty configuration, so the fonts installed elsewhere on the system
    // stay out of the listing and only the added folders count.
    FcConfig* config = FcConfigCreate();
    for (const std::string& folder : kFolders)
        FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(folder.c_str()));
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open("", &status);
    // Primary strength compares base letters only, so names that differ just in case or accents
    // count as equal in the sort.
    ucol_setStrength(collator, UCOL_PRIMARY);
    auto reference = [&] {
        // An empty pattern matches every font of the configuration; the object set limits what is
        // returned for them to family and style.
        FcPattern* all = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, nullptr);
        FcFontSet* set = FcFontList(config, all, objects);
        std::vector<std::u16string> names;
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* family = nullptr;
            // The string returned belongs to the font set, so it is converted and copied into
            // names before the set is destroyed. A font without a family is passed over.
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch) continue;
            UChar text[256];
            int32_t length = 0;
            UErrorCode error = U_ZERO_ERROR;
            u_strFromUTF8(text, 256, &length, reinterpret_cast<const char*>(family), -1, &error);
            // For a name too long for the buffer, ICU reports the full length needed, which may
            // exceed 256; the minimum keeps the copy inside text.
            names.emplace_back(reinterpret_cast<const char16_t*>(text), size_t(std::min(length, 256)));
        }
        std::sort(names.begin(), names.end(), [&](const std::u16string& a, const std::u16string& b) {
            return ucol_strcoll(collator, reinterpret_cast<const UChar*>(a.data()), int32_t(a.size()),
                                reinterpret_cast<const UChar*>(b.data()), int32_t(b.size())) ==
                   UCOL_LESS;
        });
        // std::unique removes only neighbouring repeats, so it has to follow the sort. Repeats
        // occur because a family is listed once for each of its styles.
        names.erase(std::unique(names.begin(), names.end()), names.end());
        benchmark::DoNotOptimize(names.data());
        FcFontSetDestroy(set);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(all);
    };
    tsbench::Paired(state, ours, reference);
    ucol_close(collator);
    FcConfigDestroy(config);
}
BENCHMARK(FontMenu)->UseManualTime()->Unit(benchmark::kMicrosecond);

void StyledTextRoundTrip(benchmark::State& state) {
    InstallFonts();
    // The accented letters and the dash all exist in Mac Roman, so the text has a single-byte form
    // for each character and survives the round trip.
    std::u16string text;
    while (text.size() < 4096) text += u"Caf\u00e9 cr\u00e8me, na\u00efve r\u00e9sum\u00e9 \u2014 ";
    // Handle sizes are in bytes, and a UTF-16 unit takes two.
    Handle units = IndirectAllocate(uint32_t(text.size() * 2));
    std::memcpy(*units, text.data(), text.size() * 2);
    Handle bytes = IndirectAllocate(0), styles = IndirectAllocate(0);
    Handle back = IndirectAllocate(0), stream = IndirectAllocate(0);
    // The second call reads the bytes and styles that the first one wrote, so their order matters.
    // The four result handles are kept from run to run.
    auto ours = [&] {
        ATSUConvertToTEStyledText(units, nullptr, bytes, styles);
        ATSUConvertFromTEStyledText(bytes, styles, back, stream);
    };
    UErrorCode status = U_ZERO_ERROR;
    UConverter* mac = ucnv_open("macintosh", &status);
    std::vector<char> macBytes(text.size() * 2);
    // One unit more than the text, which leaves room for the terminating zero that ICU adds when
    // it fits.
    std::vector<UChar> macUnits(text.size() + 1);
    auto reference = [&] {
        UErrorCode error = U_ZERO_ERROR;
        const int32_t n = ucnv_fromUChars(mac, macBytes.data(), int32_t(macBytes.size()),
                                          reinterpret_cast<const UChar*>(text.data()),
                                          int32_t(text.size()), &error);
        // An ICU call does nothing when it is handed a failed status, so the conversion back
        // starts with a fresh one. It reads n bytes, the length the first conversion returned.
        error = U_ZERO_ERROR;
        ucnv_toUChars(mac, macUnits.data(), int32_t(macUnits.size()), macBytes.data(), n, &error);
        benchmark::DoNotOptimize(macUnits.data());
    };
    tsbench::Paired(state, ours, reference);
    ucnv_close(mac);
    for (Handle h : {units, bytes, styles, back, stream}) IndirectDeallocate(h);
}
BENCHMARK(StyledTextRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
