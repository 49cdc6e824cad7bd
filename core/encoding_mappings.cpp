// The byte, reverse and flag tables built from the character table, the
// substitute character and the conversions of single characters.
#include <cstring>
#include <initializer_list>

#include "core/encoding_tables.h"

TextMapping gTextMappingsIso[256];
TextMapping gTextMappingsWin[256];
TextMapping gTextMappingsMac[256];
UnicodeMapping gUnicodeMappings[256];
uint32_t gUnicodeMappingCount = 0;
uint8_t gTextMappingsFlags[256];
uint8_t gTextMappingsValid = 0;
char gTextMappingSubstitute = 0x1A;

namespace {

// The flag bits let the byte statistics tell the three 8-bit encodings apart.
// A byte carries an encoding's bit when the character it stands for in that
// encoding is common in French, German or Spanish running text, so the
// intersection over a text's bytes keeps the encodings in which every byte reads
// as ordinary text:
// - ISO-8859-1 and Windows-1252: every character of A0-FF. The two encodings
//   agree there, so they carry the same bits and Latin-1 text reads as both.
// - Windows-1252 in 80-9F: only its everyday punctuation (curly quotes, dashes,
//   ellipsis, bullet, euro, trade mark, guillemets, OE). Its Czech letters,
//   daggers, per mille, florin and spacing accents, which share bytes with Mac
//   Roman's lower-case accented letters, carry none; nor do its holes.
// - Mac Roman: the Latin letters and the same everyday punctuation, but not the
//   upper-case accented letters it keeps at E5-F4, where the other two keep their
//   lower-case letters: a lower-case accent then rules Mac Roman out, and a byte
//   in 80-9F (a control in ISO-8859-1) rules ISO-8859-1 out. Mathematical signs,
//   spacing accents, ligatures and the Apple logo carry no bit either.
// Text that only uses bytes readable in two encodings stays "Unknown". The French,
// German and Spanish samples of the detection tests hold these choices in place.

// Windows-1252's everyday punctuation; Mac Roman has all of it.
constexpr char16_t kEverydayPunctuation[] =
    u"\u20AC\u201E\u2026\u2018\u2019\u201C\u201D\u2022"
    u"\u2013\u2014\u2122\u2039\u203A\u0152\u0153";
// Signs of the Latin-1 range that Mac Roman text commonly holds, and Y diaeresis.
constexpr char16_t kMacRomanSigns[] =
    u"\u00A0\u00A1\u00A3\u00A7\u00A9\u00AA\u00AB\u00AE\u00B0\u00BA\u00BB\u00BF\u0178";
// Mac Roman's accented capitals at E5-F4, where Latin-1 keeps its lower-case letters.
constexpr char16_t kMacRomanRareCapitals[] =
    u"\u00C2\u00CA\u00C1\u00CB\u00C8\u00CD\u00CE\u00CF"
    u"\u00CC\u00D3\u00D4\u00D2\u00DA\u00DB\u00D9";

bool IsIn(const char16_t* set, uint16_t c) {
    for (; *set; ++set)
        if (*set == c) return true;
    return false;
}

bool IsCommonInWindows(uint16_t c) {
    return (c >= 0xA0 && c <= 0xFF) || c == 0x201A || IsIn(kEverydayPunctuation, c);
}

bool IsCommonInMacRoman(uint16_t c) {
    if (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7) return !IsIn(kMacRomanRareCapitals, c);
    return IsIn(kMacRomanSigns, c) || IsIn(kEverydayPunctuation, c);
}

void AddFlags(const TextMapping& row) {
    if (row.iso >= 0x80) gTextMappingsFlags[row.iso] |= kFlagISOLatin1;
    if (row.win >= 0x80 && IsCommonInWindows(row.unicode))
        gTextMappingsFlags[row.win] |= kFlagWindows1252;
    if (row.mac >= 0x80 && IsCommonInMacRoman(row.unicode))
        gTextMappingsFlags[row.mac] |= kFlagMacRoman;
}

TextMapping SubstituteRow() {
    const uint8_t s = uint8_t(gTextMappingSubstitute);
    TextMapping row{};
    row.unicode = uint16_t(int16_t(int8_t(s)));
    row.iso = row.win = row.mac = s;
    return row;
}

void ResetByteTables() {
    const TextMapping substitute = SubstituteRow();
    for (TextMapping* table : {gTextMappingsIso, gTextMappingsWin, gTextMappingsMac}) {
        table[0] = substitute;
        for (int b = 1; b < 128; ++b) {
            TextMapping& entry = table[b];
            entry = TextMapping{};
            entry.unicode = uint16_t(b);
            entry.iso = entry.win = entry.mac = uint8_t(b);
        }
        for (int b = 128; b < 256; ++b) table[b] = substitute;
    }
    gTextMappingsFlags[0] = 0;
    std::memset(gTextMappingsFlags + 1, 0xFF, 127);
    std::memset(gTextMappingsFlags + 128, 0, 128);
}

}  // namespace

TSError _EncodingPreflightMappings(Hash* hash) {
    gTextMappingsValid = 0;
    std::memset(gUnicodeMappings, 0, sizeof gUnicodeMappings);
    gUnicodeMappingCount = 0;
    ResetByteTables();

    const uint8_t s = uint8_t(gTextMappingSubstitute);
    for (uint32_t index = 0; index < kTextMappingCount; ++index) {
        const TextMapping& row = gTextMappings[index];
        TextMapping copy = row;
        if (!copy.unicode) copy.unicode = uint16_t(int16_t(int8_t(s)));
        if (!copy.iso) copy.iso = s;
        if (!copy.win) copy.win = s;
        if (!copy.mac) copy.mac = s;
        if (row.iso) gTextMappingsIso[row.iso] = copy;
        if (row.win) gTextMappingsWin[row.win] = copy;
        if (row.mac) gTextMappingsMac[row.mac] = copy;

        AddFlags(row);

        if (row.unicode >= 128 && row.mac && gUnicodeMappingCount < 256)
            gUnicodeMappings[gUnicodeMappingCount++] = UnicodeMapping{row.unicode, row.mac};

        if (hash && row.entity[0]) {
            char entity[256];
            StringFormatSafe(entity, sizeof entity, "&%s;", row.entity);
            const uint8_t value = uint8_t(index);
            if (TSError error = HashInsertData(hash, entity, &value, 1)) return error;
        }
    }
    gTextMappingsValid = 1;
    return kTSNoError;
}

void EncodingEnsureMappings() {
    if (!gTextMappingsValid) _EncodingPreflightMappings(nullptr);
}

char EncodingGetSubstitute() { return gTextMappingSubstitute; }

char EncodingSetSubstitute(char substitute) {
    const char previous = gTextMappingSubstitute;
    gTextMappingSubstitute = substitute;
    gTextMappingsValid = 0;
    return previous;
}

uint16_t Char8_2UnicodePoint(uint8_t c) { return gTextMappingsMac[c].unicode; }

char UnicodePoint2Char8(uint32_t codePoint) {
    if (codePoint < 128) return char(codePoint);
    for (uint32_t i = 0; i < gUnicodeMappingCount; ++i)
        if (gUnicodeMappings[i].unicode == codePoint) return char(gUnicodeMappings[i].mac);
    return gTextMappingSubstitute;
}
