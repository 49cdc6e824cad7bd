// 8-bit text with a TextEdit style table to UTF-16 text with a style-run stream.
#include <algorithm>

#include "display/text/font_names.h"
#include "display/text/handle_use.h"
#include "display/text/style_stream.h"
#include "platform/sys_font.h"
#include "platform/sys_script.h"
#include "platform/sys_script_text.h"
#include "tessera/core.h"
#include "tessera/display.h"

using namespace stylestream;

namespace {

constexpr int32_t kTextUnsupportedEncodingErr = -8738;

std::u16string FromUTF8(const std::string& bytes) {
    // Valid UTF-8 never gives more UTF-16 units than it has bytes (four bytes make at most two
    // units), so this buffer is large enough. It is cut to the converted length afterwards.
    std::u16string out(bytes.size() + 1, u'\0');
    const uint8_t* source = reinterpret_cast<const uint8_t*>(bytes.data());
    uint16_t* target = reinterpret_cast<uint16_t*>(out.data());
    uint32_t limit = 0xFFFFFFFFu;
    ConvertUTF8toUTF16(&source, source + bytes.size(), &target,
                       reinterpret_cast<uint16_t*>(out.data()) + out.size(), &limit, kUTFConvertNul);
    out.resize(size_t(target - reinterpret_cast<uint16_t*>(out.data())));
    return out;
}

// Appends one stream run of units in the entry's style.
void ConvertAndAppendScrpSTElement(std::string* stream, const Entry& e, uint32_t units) {
    // The attributes below only point at name, size and color, which must therefore live until
    // AppendRun has copied them. When no font is found the name stays empty and the font attribute
    // is written with size 0.
    std::string name;
    const SysFontCatalogList fonts = SysFontCatalogFonts();
    if (const SysFontEntry* font = SysFontCatalogFind(fonts, SysFontCatalogFromFamily(e.font, e.face)))
        name = FontUniqueName(*font, kNameMax);

    // Makes a 16.16 fixed-point size: 12 becomes 0x000C0000. Going through unsigned types keeps
    // the shift well defined for a negative size.
    const int32_t size = int32_t(uint32_t(uint16_t(e.size)) << 16);
    const uint16_t color[3] = {e.red, e.green, e.blue};
    static const uint8_t kOne = 1;
    std::vector<Attribute> attributes = {
        {kTagSize, reinterpret_cast<const uint8_t*>(&size), 4},
        {kTagColor, reinterpret_cast<const uint8_t*>(color), 6},
        {kTagFont, reinterpret_cast<const uint8_t*>(name.data()), uint32_t(name.size())},
    };
    // The index picks both the bit and the tag: face 0x21 matches at t = 0 and t = 3, giving tags
    // 256 and 259.
    for (uint32_t t = 0; t < 5; ++t)  // outline and shadow have no attribute
        if (e.face & kFaceBits[t]) attributes.push_back({kTagBold + t, &kOne, 1});
    AppendRun(stream, units, attributes);
}

// Reads and checks the style table: a count that fits the handle, starts that do not
// decrease and lie within the text. False when it is malformed.
bool ReadTable(const std::string& table, size_t textLength, std::vector<Entry>* entries) {
    if (table.size() < 2) return false;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(table.data());
    const int16_t count = Get<int16_t>(p);
    // A count of 3 needs 2 + 3 * 20 = 62 bytes. A longer table is accepted and its tail ignored.
    if (count < 0 || 2 + size_t(count) * kEntrySize > table.size()) return false;
    int64_t previous = 0;
    for (int16_t i = 0; i < count; ++i) {
        const Entry e = GetEntry(p + 2 + size_t(i) * kEntrySize);
        // previous begins at 0, so a negative start fails the first test and the unsigned cast
        // sees only values from 0 up. Equal starts pass and make an empty piece.
        if (e.start < previous || uint64_t(e.start) > textLength) return false;
        previous = e.start;
        entries->push_back(e);
    }
    return true;
}

// The handle is locked only while its bytes are copied, and the result no longer depends on it.
std::string Copy(char** handle) {
    HandleHold hold(handle);
    return std::string(reinterpret_cast<const char*>(hold.data()), hold.size());
}

int32_t SetUnits(char** handle, const std::u16string& units) {
    // The bytes are the units in host order, two per unit, with no terminator added.
    return SetHandleBytes(handle, std::string(reinterpret_cast<const char*>(units.data()),
                                              units.size() * 2));
}

}  // namespace

int32_t ATSUConvertFromTEStyledText(Handle text, Handle styles, Handle outUtf16,
                                    Handle outStyleStream) {
    // Only the text and its output are required. Null styles mean unstyled text, and a null
    // outStyleStream means that the caller wants no stream.
    if (!text || !outUtf16) return -50;
    const std::string bytes = Copy(text);  // copies: the outputs may be the same handles
    const std::string table = styles ? Copy(styles) : std::string();

    std::string stream = NewStream();
    // With no table the whole text is read as UTF-8 and gets one run in the Roman script's
    // application font and size. With a table, each piece is read in the encoding of its font's
    // script instead.
    if (table.empty()) {
        const std::u16string units = FromUTF8(bytes);
        if (int32_t failed = SetUnits(outUtf16, units)) return failed;
        if (!outStyleStream) return 0;
        Entry plain;
        plain.font = int16_t(SysScriptVariable(kSysScriptRoman, kSysScriptAppFont));
        plain.size = int16_t(SysScriptVariable(kSysScriptRoman, kSysScriptAppFontSize));
        ConvertAndAppendScrpSTElement(&stream, plain, uint32_t(units.size()));
        return SetHandleBytes(outStyleStream, stream);
    }

    std::vector<Entry> entries;
    if (!ReadTable(table, bytes.size(), &entries)) return -50;
    std::u16string units;
    int32_t status = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t start = size_t(entries[i].start);
        // A piece ends where the next entry starts, and the last one ends with the text: starts 0
        // and 5 in 12 bytes give the pieces 0 to 5 and 5 to 12.
        const size_t end = i + 1 < entries.size() ? size_t(entries[i + 1].start) : bytes.size();
        const size_t before = units.size();
        if (!SysScriptToUnicode(SysScriptOfFont(entries[i].font),
                                reinterpret_cast<const uint8_t*>(bytes.data()) + start,
                                end - start, &units)) {
            // The loop stops here but the function does not return yet: the runs made so far are
            // still written to the outputs, and the error is returned after that.
            status = kTextUnsupportedEncodingErr;
            break;
        }
        // The run length is what this piece added in UTF-16 units, which can differ from its
        // length in bytes.
        ConvertAndAppendScrpSTElement(&stream, entries[i], uint32_t(units.size() - before));
    }
    if (int32_t failed = SetUnits(outUtf16, units)) return failed;
    // The text has been stored by now, so a failure here leaves outUtf16 already changed.
    if (outStyleStream)
        if (int32_t failed = SetHandleBytes(outStyleStream, stream)) return failed;
    return status;
}
