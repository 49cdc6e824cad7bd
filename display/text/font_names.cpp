// The best name of a font, and name lookups for the font menu and the conversions.
#include "display/text/font_names.h"

#include <algorithm>
#include <cstring>

#include "platform/sys_text_order.h"
#include "tessera/display.h"

namespace {

// Searches the name records of fonts, by exact values or by rank. Wanted holds what the caller
// asks for, with kNameAny accepting every value, and Better compares two records against it.
// FindBestFontName walks a font's records with Better and replaces the caller's platform, script
// and language with those of the winner. atsuFindBestFontName adds the catalog lookup and copies
// the name's bytes out.
struct Wanted {
    uint32_t platform, script, language;
    bool Matches(const SysFontName& n) const {
        return (platform == kNameAny || n.platform == platform) &&
               (script == kNameAny || n.script == script) &&
               (language == kNameAny || n.language == language);
    }
};

// True when candidate c is a better name than the best so far b.
bool Better(const SysFontName& c, const SysFontName& b, const Wanted& w) {
    // A record that meets the whole request beats one that does not, before any ranking.
    const bool mc = w.Matches(c), mb = w.Matches(b);
    if (mc != mb) return mc;
    // Among matching names only what was not asked for is ranked; among others, all.
    const bool usePlatform = !mc || w.platform == kNameAny;
    // If the Macintosh platform is wanted with any script and language, two matching names are
    // ranked by script, then by language.
    const bool useScript = !mc || w.script == kNameAny;
    const bool useLanguage = !mc || w.language == kNameAny;
    // Macintosh names come first and Unicode names second. Two different platforms outside these
    // are not ranked here and go on to the language.
    if (usePlatform && c.platform != b.platform) {
        if (c.platform == kSysNamePlatformMac) return true;
        if (b.platform == kSysNamePlatformMac) return false;
        if (c.platform == kSysNamePlatformUnicode) return true;
        if (b.platform == kSysNamePlatformUnicode) return false;
    }
    // Scripts are ranked only between two Macintosh names, as script numbers mean something else
    // on other platforms.
    if (useScript && c.platform == kSysNamePlatformMac && b.platform == kSysNamePlatformMac &&
        c.script != b.script)
        return SysScriptOrder(int16_t(c.script), int16_t(b.script)) < 0;
    if (useLanguage && c.language != b.language)
        return SysLanguageOrder(int16_t(c.language), int16_t(b.language)) < 0;
    // A tie is not better, so the earlier record keeps its place.
    return false;
}

}  // namespace

int32_t FindFontNameIndex(const SysFontEntry& font, uint32_t code, uint32_t platform,
                          uint32_t script, uint32_t language) {
    const Wanted wanted{platform, script, language};
    for (size_t i = 0; i < font.names.size(); ++i)
        if (font.names[i].code == code && wanted.Matches(font.names[i])) return int32_t(i);
    return -1;
}

std::string FontUniqueName(const SysFontEntry& font, size_t maxLength) {
    const int32_t i = FindFontNameIndex(font, kNameCodeUnique, kNameAny, kNameAny, kNameAny);
    if (i < 0) return std::string();
    return font.names[size_t(i)].bytes.substr(0, maxLength);
}

// The result points into the list, so the caller must hold the list for as long as it uses the
// font.
const SysFontEntry* FindFontFromName(const SysFontCatalogList& fonts, const std::string& name,
                                     uint32_t code) {
    for (const SysFontEntry& font : *fonts)
        for (const SysFontName& n : font.names)
            if (n.code == code && n.bytes == name) return &font;
    return nullptr;
}

int32_t FindBestFontName(const SysFontEntry& font, uint32_t nameCode, uint32_t* platform,
                         uint32_t* script, uint32_t* language, int32_t* index) {
    const Wanted wanted{*platform, *script, *language};
    if (wanted.script != kNameAny && wanted.platform == kNameAny) return -50;
    int32_t best = -1;
    // A complete request takes the first exact match and needs no ranking; without one, the
    // ranking below finds the nearest.
    if (wanted.platform != kNameAny && wanted.script != kNameAny && wanted.language != kNameAny)
        best = FindFontNameIndex(font, nameCode, wanted.platform, wanted.script, wanted.language);
    if (best < 0) {
        best = FindFontNameIndex(font, nameCode, kNameAny, kNameAny, kNameAny);
        if (best < 0) return kATSUNotSetErr;
        // Records before best do not have this code, so the walk starts after it.
        for (size_t i = size_t(best) + 1; i < font.names.size(); ++i)
            if (font.names[i].code == nameCode &&
                Better(font.names[i], font.names[size_t(best)], wanted))
                best = int32_t(i);
    }
    const SysFontName& found = font.names[size_t(best)];
    *index = best;
    *platform = found.platform;
    *script = found.script;
    *language = found.language;
    return 0;
}

int32_t atsuFindBestFontName(ATSUFontID fontID, uint32_t nameCode, uint32_t* platform,
                             uint32_t* script, uint32_t* language, uint32_t maxLength, char* name,
                             uint32_t* actualLength, uint32_t* index) {
    if (!platform || !script || !language) return -50;
    if (*script != kNameAny && *platform == kNameAny) return -50;
    // Held to the end of the function because font points into this list.
    const SysFontCatalogList fonts = SysFontCatalogFonts();
    const SysFontEntry* font = SysFontCatalogFind(fonts, fontID);
    if (!font) return kATSUInvalidFontErr;
    int32_t best = -1;
    if (int32_t status = FindBestFontName(*font, nameCode, platform, script, language, &best))
        return status;
    const std::string& bytes = font->names[size_t(best)].bytes;
    if (index) *index = uint32_t(best);
    // Copies at most maxLength bytes and adds no terminator. The full length is reported below: a
    // 12-byte name with maxLength 8 gives 8 bytes and a length of 12, so the caller can tell it
    // was cut.
    if (name) std::memcpy(name, bytes.data(), std::min<size_t>(maxLength, bytes.size()));
    if (actualLength) *actualLength = uint32_t(bytes.size());
    return 0;
}
