// Building a TEXTBOX's text from the markup inside it: the pieces that text and line
// elements contribute, the whitespace rules, and the runs with their links and styles.
#include <cstring>

#include "interface/text_internal.h"
#include "tessera/internal/parsetree.h"

namespace {

// Turns the markup inside a TEXTBOX into its text: _IT_TextBuild asks the item callback for node
// after node, gets the raw piece of each, applies the whitespace rules and appends it to the
// field's editor or to the static text, where it also gets a style run and perhaps a link. One
// IT_TextWhitespace lives through the whole build, so blanks are folded across node borders. The
// MacRoman converters serve 8-bit nodes and the field's editor, which holds bytes.
constexpr char16_t kBlank = u' ', kTab = u'\t', kCR = u'\r', kLF = u'\n';

bool IsBreak(char16_t c) { return c == kBlank || c == kTab || c == kCR || c == kLF; }

// An upper-case element name (8-bit or UTF-16) equals word.
bool NameIs(const PT_ParseTree* node, const char* word) {
    if (!node->name) return false;
    if (!node->unicode) return std::strcmp(static_cast<const char*>(node->name), word) == 0;
    const auto* u = static_cast<const UString*>(node->name);
    size_t i = 0;
    for (; word[i]; ++i)
        if (u[i] != static_cast<UString>(static_cast<uint8_t>(word[i]))) return false;
    return u[i] == 0;
}

}  // namespace

std::u16string IT_TextWhitespace::Piece(const std::u16string& raw, bool collapse) {
    std::u16string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        const char16_t c = raw[i];
        if (collapse) {
            if (IsBreak(c)) {
                // At the start of a piece the end of the previous piece decides, later the last
                // character written does: "a", two blanks and "b" give "a b", while " b" after a
                // piece that ended in a break gives "b".
                const bool skip = out.empty() ? afterSpace_ : out.back() == kBlank;
                if (!skip) out.push_back(kBlank);
            } else {
                out.push_back(c);
            }
            continue;
        }
        if (c == kTab) {
            out.append(4, kBlank);
        } else if (c == kCR || c == kLF) {
            // CR LF is one line end, so the LF is stepped over; a lone CR or LF also becomes one
            // CR.
            if (c == kCR && i + 1 < raw.size() && raw[i + 1] == kLF) ++i;
            out.push_back(kCR);
        } else {
            out.push_back(c);
        }
    }
    // A piece that folded away to nothing leaves the state as it was, so the blank before it still
    // counts.
    if (!out.empty()) afterSpace_ = IsBreak(out.back());
    return out;
}

std::u16string _IT_TextNodePiece(const PT_ParseTree* node, bool* tag) {
    *tag = false;
    if (node->kind == PT_KIND_TEXT) {
        if (!node->data) return {};
        if (node->unicode) return std::u16string(reinterpret_cast<const char16_t*>(node->data));
        const char* bytes = static_cast<const char*>(node->data);
        return _IT_TextFromMacRoman(bytes, std::strlen(bytes));
    }
    if (node->kind != PT_KIND_ELEMENT && node->kind != PT_KIND_EMPTY) return {};
    *tag = true;
    // The line feeds become CRs in IT_TextWhitespace::Piece, so a P ends up as two CRs.
    if (NameIs(node, "P")) return u"\n\n";
    if (NameIs(node, "BR") || NameIs(node, "DT") || NameIs(node, "DD")) return u"\n";
    if (NameIs(node, "LI")) return u"\n\u2022 ";
    *tag = false;
    return {};
}

std::string _IT_TextToMacRoman(const std::u16string& units) {
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t cp = units[i];
        // A surrogate pair becomes one code point and so one byte: 0xD83D 0xDE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600. A lone surrogate is looked up by its own value.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00u);
        out.push_back(cp < 0x80 ? static_cast<char>(cp) : UnicodePoint2Char8(cp));
    }
    return out;
}

std::u16string _IT_TextFromMacRoman(const char* bytes, size_t length) {
    std::u16string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const uint8_t c = static_cast<uint8_t>(bytes[i]);
        out.push_back(c < 0x80 ? char16_t(c) : char16_t(Char8_2UnicodePoint(c)));
    }
    return out;
}

TSError _IT_TextBuild(IT_TextState* s, CGrafPtr port) {
    if (!s->editable && !s->links && !(s->links = IndirectAllocate(0))) return kTSErrMemory;
    IT_TextWhitespace whitespace;
    const bool canOpenLinks = SystemMacOSXOrLater() || gIT_InternetConfig;
    const char* face = nullptr;
    const char* href = nullptr;
    int32_t size = 0;
    uint32_t flags = 0, key = 0;
    DT_Color color = s->fg;
    auto next = [&](PT_ParseTree* after) {
        // Each node starts from the box's own colour, so a colour set for one piece does not carry
        // over to the next.
        color = s->fg;
        return IT_ItemCallbackGetNextNode(after, &face, &size, &flags, &color, &href, &key);
    };
    for (PT_ParseTree* n = next(nullptr); n; n = next(n)) {
        bool tag = false;
        const std::u16string raw = _IT_TextNodePiece(n, &tag);
        if (raw.empty()) continue;
        // Breaks made by tags must not be folded into blanks, so they are exempt just as
        // preformatted text is.
        const std::u16string piece = whitespace.Piece(raw, !(flags & IT_FONT_PRE) && !tag);
        if (piece.empty()) continue;
        // Where links cannot be opened the flag goes before both uses below, so the text is
        // neither recorded as a link nor formatted as one.
        if (!canOpenLinks) flags &= ~IT_FONT_LINK;
        TSError err = 0;
        if (s->editable) {
            if ((err = _IT_TextAppendField(s, piece))) return err;
            continue;
        }
        // Taken before the append, since it is where the new run starts; the text is UTF-16, so 10
        // bytes put the run at unit 5.
        const uint32_t start = IndirectGetSize(s->text) / 2;
        if ((err = _IT_TextAppendStatic(s, piece))) return err;
        const uint32_t length = static_cast<uint32_t>(piece.size());
        if ((flags & IT_FONT_LINK) && href) {
            const PT_ParseTree* anchor = _IT_ParseTreeFindParentTag(n->root ? n->root : n, n, "A");
            if ((err = _IT_TextAddLink(s, anchor, href, start, length))) return err;
        }
        ATSUStyle style = nullptr;
        if ((err = _IT_TextFormat(s, port, &style, face, size, flags, color, key))) return err;
        if (ATSUSetRunStyle(s->layout, style, start, length)) return kITErrSystem;
    }
    return 0;
}
