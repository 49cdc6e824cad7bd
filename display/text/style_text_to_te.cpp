// UTF-16 text with a style-run stream to 8-bit text in the scripts' encodings with a
// TextEdit style table.
#include <algorithm>

#include "display/text/font_names.h"
#include "display/text/handle_use.h"
#include "display/text/style_stream.h"
#include "platform/sys_font.h"
#include "platform/sys_port.h"
#include "platform/sys_script.h"
#include "platform/sys_script_text.h"
#include "tessera/core.h"
#include "tessera/display.h"

using namespace stylestream;

namespace {

// Rounds a 16.16 value to the nearest whole number, halves upward: 12.5 (0x000C8000) gives 13 and
// -12.5 gives -12. The sum is made in 64 bits so that the largest values do not overflow.
int32_t Fix2Long(int32_t fixed) { return int32_t((int64_t(fixed) + 0x8000) >> 16); }

std::string ToUTF8(const uint16_t* units, size_t count) {
    // A UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its two
    // units, so this is always room enough.
    std::string out(count * 3, '\0');
    const uint16_t* source = units;
    uint8_t* target = reinterpret_cast<uint8_t*>(out.data());
    uint32_t limit = 0xFFFFFFFFu;
    ConvertUTF16toUTF8(&source, units + count, &target,
                       reinterpret_cast<uint8_t*>(out.data()) + out.size(), &limit, kUTFConvertNul);
    out.resize(size_t(target - reinterpret_cast<uint8_t*>(out.data())));
    return out;
}

// One style entry from a run's attributes, for a script run that starts at start.
Entry ConvertAndAppendUnicodeStyleData(const SysFontCatalogList& fonts, const Run& run,
                                       int16_t script, size_t start) {
    // The entry begins with the script's own application font and size, and the attributes then
    // change it in order. A later font, size or color replaces an earlier one, while face bits
    // only add up.
    Entry e;
    e.start = int32_t(start);
    e.font = int16_t(SysScriptVariable(script, kSysScriptAppFont));
    e.size = int16_t(SysScriptVariable(script, kSysScriptAppFontSize));
    for (const Attribute& a : run.attributes) {
        if (a.tag == kTagFont) {
            const std::string name(reinterpret_cast<const char*>(a.value),
                                   std::min<size_t>(a.size, kNameMax));
            const SysFontEntry* font = FindFontFromName(fonts, name, kNameCodeUnique);
            // The run's text is already encoded for script, so a font of another script would show
            // the bytes as different characters. Such a font is passed over and the current one
            // kept.
            if (font && font->family && SysScriptOfFont(font->family) == script) {
                e.font = font->family;
                // The entry stores only the family, so the face that belongs to the named font has
                // to be carried over in the face bits.
                e.face |= font->face;
            }
        } else if (a.tag == kTagSize && a.size == 4) {
            // Rounding can give one more than 16 bits hold: 0x7FFF8000 becomes 32768 and is
            // clamped to 32767.
            e.size = int16_t(std::clamp<int32_t>(Fix2Long(Get<int32_t>(a.value)), INT16_MIN, INT16_MAX));
        } else if (a.tag == kTagColor && a.size == 6) {
            e.red = Get<uint16_t>(a.value);
            e.green = Get<uint16_t>(a.value + 2);
            e.blue = Get<uint16_t>(a.value + 4);
        } else if (a.tag >= kTagBold && a.tag <= kTagExtend && a.size >= 1 && a.value[0]) {
            // Tag 259 has index 3 and sets 0x20. A zero value sets nothing, and does not clear a
            // bit that an earlier attribute set.
            e.face |= kFaceBits[a.tag - kTagBold];
        }
    }
    // The current port takes the font and size (and keeps them); its face goes into the
    // metrics, as the old font metrics call measured the port's text settings.
    uint8_t portFace = 0;
    if (SysPort* port = SysPortCurrent()) {
        port->txFont = e.font;
        port->txSize = e.size;
        portFace = port->txFace;
    }
    const SysFontInfo info = SysFontGetInfo({e.font, e.size, portFace});
    e.height = int16_t(std::min<int32_t>(info.ascent + info.descent + info.leading, INT16_MAX));
    e.ascent = int16_t(std::min<int32_t>(info.ascent, INT16_MAX));
    return e;
}

}  // namespace

int32_t ATSUConvertToTEStyledText(Handle utf16Text, Handle styleStream, Handle outText,
                                  Handle outStyles) {
    // styleStream and outStyles may be null; both cases are handled below.
    if (!utf16Text || !outText) return -50;
    // Copies of the inputs: the outputs may be the same handles.
    std::vector<uint16_t> units;
    std::string streamBytes;
    {
        // The block ends the holds before any output is resized. They end in reverse order, so if
        // both arguments are the same handle, its original lock state is the last one put back.
        HandleHold source(utf16Text), streamHold(styleStream);
        // An odd last byte is dropped: 7 bytes give 3 units.
        units.resize(source.size() / 2);
        if (!units.empty()) std::memcpy(units.data(), source.data(), units.size() * 2);
        if (streamHold.size())
            streamBytes.assign(reinterpret_cast<const char*>(streamHold.data()), streamHold.size());
    }
    const size_t unitCount = units.size();

    // Without a style table nothing could tell the caller which script each part is in, so the
    // text goes out as UTF-8. The stream is not checked in this case.
    if (!outStyles) return SetHandleBytes(outText, ToUTF8(units.data(), unitCount));

    // A missing or empty stream becomes one run over the whole text with no attributes, so its
    // entries get the default font and size of their scripts.
    if (streamBytes.empty()) {
        streamBytes = NewStream();
        AppendRun(&streamBytes, uint32_t(std::min<size_t>(unitCount, UINT32_MAX)), {});
    }
    const uint8_t* stream = reinterpret_cast<const uint8_t*>(streamBytes.data());
    const size_t streamSize = streamBytes.size();
    std::vector<Run> runs;
    // The runs point into streamBytes, which must not change until the loop below is done.
    if (!Read(stream, streamSize, &runs)) return -50;
    uint64_t covered = 0;
    for (const Run& run : runs) covered += run.length;
    // The sum is kept in 64 bits so that many large lengths cannot wrap to a small total. This
    // check keeps units.data() + at inside the text, and it comes before any output is touched.
    if (covered > unitCount) return -50;

    const SysFontCatalogList fonts = SysFontCatalogFonts();
    // The first two bytes of the table are held for the entry count, which is known only after the
    // loop.
    std::string text, table(2, '\0');
    size_t entries = 0, at = 0;
    int32_t status = 0;
    for (const Run& run : runs) {
        // Script run starts count from the start of this run's converted text, so the length
        // before it is added to place an entry in the whole text. One run can make several
        // entries.
        const size_t before = text.size();
        const std::vector<SysScriptRun> scriptRuns = SysScriptFromUnicodeRuns(
            units.data() + at, run.length, kMaximumTextRunCount, &text);
        at += run.length;
        if (text.size() > kMaxTextBytes) {
            status = -50;
            break;
        }
        for (const SysScriptRun& scriptRun : scriptRuns) {
            if (entries == kMaxEntries) {  // checked before every entry: the table has room for these
                status = -50;
                break;
            }
            PutEntry(&table, ConvertAndAppendUnicodeStyleData(fonts, run, scriptRun.script,
                                                              before + scriptRun.start));
            ++entries;
        }
        // The break above leaves only the inner loop; this one stops the remaining runs too. The
        // text and entries made so far are still written out along with the error.
        if (status) break;
    }
    // At most 1600 entries are made, so the count fits in 16 bits.
    PutAt<int16_t>(&table, 0, int16_t(entries));
    if (int32_t failed = SetHandleBytes(outText, text)) return failed;
    if (int32_t failed = SetHandleBytes(outStyles, table)) return failed;
    return status;
}
