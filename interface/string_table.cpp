// String tables: the STRING entries of a STRINGTABLE folded into finished texts.
#include <new>
#include <string>

#include "interface/markup_node.h"

namespace {

// Loads a name-to-text table from a parsed markup tree: PT_StringTableLoad finds the first
// STRINGTABLE, walks the STRING elements below it, and adds the NAME and folded text of each to a
// hash. The text of one STRING passes through a single Folder, so white space is folded across
// neighbouring text nodes and breaks. Texts are built as UTF-16 whatever form the tree holds, and
// narrowed only for an 8-bit table.
bool IsWhite(char16_t c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// The UTF-16 text of a node's data, whichever form the node holds.
std::u16string TextOf(const PT_ParseTree* node) {
    if (!node->data) return u"";
    if (node->unicode) return static_cast<const char16_t*>(node->data);
    return pt::Widen(static_cast<const char*>(node->data));
}

const char16_t* BreakOf(const PT_ParseTree* node) {
    if (_PT_ParseTreeIsElement(node, "P")) return u"\r\r";
    if (_PT_ParseTreeIsElement(node, "BR") || _PT_ParseTreeIsElement(node, "DT") ||
        _PT_ParseTreeIsElement(node, "DD"))
        return u"\r";
    if (_PT_ParseTreeIsElement(node, "LI")) return u"\r\u2022 ";
    return nullptr;
}

// Text pieces fold runs of white space into one blank and drop it at the start of a piece
// that follows white space; break pieces are copied.
class Folder {
public:
    void Text(const std::u16string& piece) {
        if (piece.empty()) return;
        bool atStart = true;
        for (size_t i = 0; i < piece.size();) {
            if (IsWhite(piece[i])) {
                while (i < piece.size() && IsWhite(piece[i])) ++i;
                // With "Hello " and then " world", the first piece ends in white space, so the
                // second drops its blank and the result is "Hello world". As endsWhite_ starts out
                // true, leading white space of the whole string goes too, but a trailing blank
                // stays.
                if (!(atStart && endsWhite_)) out_ += u' ';
            } else {
                out_ += piece[i++];
            }
            atStart = false;
        }
        endsWhite_ = IsWhite(piece.back());
    }
    void Break(const char16_t* piece) {
        out_ += piece;
        // A break counts as white space, so text after it does not start with a blank.
        endsWhite_ = true;
    }
    const std::u16string& Result() const { return out_; }

private:
    std::u16string out_;
    bool endsWhite_ = true;
};

std::u16string StringText(PT_ParseTree* tree, PT_ParseTree* string) {
    Folder folder;
    // The walk would run on past this STRING into its neighbours, so it stops at the node after
    // its subtree.
    PT_ParseTree* end = _PT_ParseTreeSkip(tree, string);
    for (PT_ParseTree* n = string->child; n && n != end; n = PT_ParseTreeGetNext(tree, n)) {
        if (n->kind == PT_KIND_TEXT) folder.Text(TextOf(n));
        else if (const char16_t* piece = BreakOf(n)) folder.Break(piece);
    }
    return folder.Result();
}

std::u16string NameOf(const PT_ParseTree* string) {
    const void* name = _PT_ParseTreeAttribute(string, "NAME");
    // A STRING without NAME is still added, under the empty name.
    if (!name) return u"";
    if (string->unicode) return static_cast<const char16_t*>(name);
    return pt::Widen(static_cast<const char*>(name));
}

std::string Narrow(const std::u16string& s, uint32_t limit) {
    // One byte for each UTF-16 unit and one for the terminator; the result is then cut at its
    // first NUL.
    std::string out(s.size() + 1, '\0');
    U2CStringCopySafe(out.data(), reinterpret_cast<const UString*>(s.c_str()),
                      uint32_t(out.size()), limit);
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

TSError Add(Hash* table, bool wide, const std::u16string& name, const std::u16string& text) {
    if (wide)
        return HashAppendUnicode(table, reinterpret_cast<const uint16_t*>(name.c_str()),
                                 reinterpret_cast<const uint16_t*>(text.c_str()));
    return HashAppend(table, Narrow(name, 255).c_str(), Narrow(text, kUnicodeNoLimit).c_str());
}

}  // namespace

extern "C" TSError PT_StringTableLoad(PT_ParseTree* tree, uint8_t asBytes, PT_StringTable* out) {
    if (!out) return kTSErrParam;
    *out = nullptr;
    const bool wide = !asBytes && _PT_ParseTreeUnicode(tree);
    Hash* table = HashCreate(wide ? HASH_UNICODE : 0);
    if (!table) return kTSErrMemory;
    PT_ParseTree* stringTable = tree;
    // Without a STRINGTABLE the load still succeeds, with an empty table.
    while (stringTable && !_PT_ParseTreeIsElement(stringTable, "STRINGTABLE"))
        stringTable = PT_ParseTreeGetNext(tree, stringTable);
    TSError e = kTSNoError;
    try {
        PT_ParseTree* end = stringTable ? _PT_ParseTreeSkip(tree, stringTable) : nullptr;
        for (PT_ParseTree* n = stringTable ? stringTable->child : nullptr; n && n != end && !e;) {
            if (!_PT_ParseTreeIsElement(n, "STRING")) {
                n = PT_ParseTreeGetNext(tree, n);
                continue;
            }
            e = Add(table, wide, NameOf(n), StringText(tree, n));
            // Skipping the whole subtree keeps a STRING nested in another from becoming an entry
            // of its own; its text is already part of the outer one.
            n = _PT_ParseTreeSkip(tree, n);
        }
    } catch (const std::bad_alloc&) {
        e = kTSErrMemory;
    }
    if (e) {
        // The table is handed over only when complete; on failure the caller's pointer stays null.
        HashDispose(table);
        return e;
    }
    *out = table;
    return kTSNoError;
}
