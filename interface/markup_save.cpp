// Writing a parse tree back as markup.
#include <cstring>
#include <new>
#include <vector>

#include "interface/markup_codec.h"
#include "interface/markup_node.h"

namespace {

// The kind of a special node doubles as the character written after "<". The range is tested
// before the table is indexed, so negative or larger kinds do not reach it.
bool IsSpecial(int32_t kind) {
    return kind >= 3 && kind <= 126 && (__PT_ParseFlags[kind] & PT_CHAR_SPECIAL);
}

// Output of Unit (uint8_t or uint16_t); 8-bit node texts are widened for UTF-16 output.
template <typename Unit>
class Writer {
public:
    // The writer keeps a reference to the output vector, which must outlive it.
    Writer(std::vector<Unit>& out, bool slashEmpty) : out_(out), slashEmpty_(slashEmpty) {}

    void Run(const PT_ParseTree* tree);

private:
    void Put(uint32_t c) { out_.push_back(Unit(c)); }
    void PutAscii(const char* s) {
        for (; *s; ++s) Put(uint8_t(*s));
    }
    // A node's own units appended as they are (8-bit ones widened).
    void PutText(const void* text, bool wide, size_t count);
    void PutEncoded(const void* text, bool wide, pt::EncodeMode mode);
    void PutValue(const void* value, bool wide);
    void PutName(const PT_ParseTree* node) { PutText(node->name, node->unicode, pt::UnitCount(node->name, node->unicode)); }
    bool Open(const PT_ParseTree* node);
    void Close(const PT_ParseTree* node);

    std::vector<Unit>& out_;
    bool slashEmpty_;
    // PutEncoded clears these before each use, which keeps their capacity from one text to the
    // next.
    std::vector<uint8_t> narrow_;  // encoded texts, reused
    std::vector<uint16_t> wide_;
};

template <typename Unit>
void Writer<Unit>::PutText(const void* text, bool wide, size_t count) {
    // A null text adds nothing, so nodes without a name or data can be passed as they are.
    if (!text) return;
    if (wide) {
        const auto* s = static_cast<const uint16_t*>(text);
        out_.insert(out_.end(), s, s + count);  // only reached for UTF-16 output
        return;
    }
    const auto* s = static_cast<const uint8_t*>(text);
    // For UTF-16 output each byte is mapped to its code point, one unit per byte; for 8-bit output
    // it is copied unchanged.
    for (size_t i = 0; i < count; ++i) Put(sizeof(Unit) == 2 ? Char8_2UnicodePoint(s[i]) : s[i]);
}

// Encodes into the scratch vector of the text's own width and lets PutText do any widening, so the
// encoder does not depend on the output's width.
template <typename Unit>
void Writer<Unit>::PutEncoded(const void* text, bool wide, pt::EncodeMode mode) {
    const size_t count = pt::UnitCount(text, wide);
    if (wide) {
        wide_.clear();
        pt::Encode(static_cast<const uint16_t*>(text), count, mode, wide_);
        PutText(wide_.data(), true, wide_.size());
    } else {
        narrow_.clear();
        pt::Encode(static_cast<const uint8_t*>(text), count, mode, narrow_);
        PutText(narrow_.data(), false, narrow_.size());
    }
}

// Values go bare when they hold only name-like characters, else in quotation marks, in
// apostrophes when they hold a quotation mark, and with both escaped when they hold both.
// Their characters are written in the entity forms the loader decodes in values; "%"
// escapes of links pass through untouched.
template <typename Unit>
void Writer<Unit>::PutValue(const void* value, bool wide) {
    const size_t count = pt::UnitCount(value, wide);
    bool bare = true, doubleQuote = false, apostrophe = false;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t c = wide ? static_cast<const uint16_t*>(value)[i]
                                : static_cast<const uint8_t*>(value)[i];
        // The comparison with 126 comes first and short-circuits, which bounds the table index.
        // Any character above 126 forces quotation marks.
        if (c > 126 || (__PT_ParseFlags[c] & (PT_CHAR_NEEDS_QUOTES | PT_CHAR_SPACE))) bare = false;
        doubleQuote |= c == '"';
        apostrophe |= c == '\'';
    }
    // Example: a value with a space and an apostrophe but no quotation mark goes between quotation
    // marks, and its apostrophe needs no escape.
    const uint32_t quote = bare ? 0 : (doubleQuote && !apostrophe) ? '\'' : '"';
    if (quote) Put(quote);
    // The third flag asks for escaped quotes and is set when both kinds occur, because then no
    // delimiter is free of conflict.
    PutEncoded(value, wide, {false, false, doubleQuote && apostrophe});
    if (quote) Put(quote);
}

// Writes what comes before a node's children; true when its children and end follow.
template <typename Unit>
bool Writer<Unit>::Open(const PT_ParseTree* node) {
    // A false result also makes Run pass over any children of the node; after a true result Run
    // must call Close for the same node.
    const int32_t kind = node->kind;
    if (kind == PT_KIND_COMMENT || kind == PT_KIND_RAW) {
        // Comments and raw data go out unencoded, since entity forms would change their content.
        // Text nodes take the encoding path below.
        PutText(node->data, node->unicode, pt::UnitCount(node->data, node->unicode));
        return false;
    }
    if (kind == PT_KIND_TEXT) {
        if (node->data) PutEncoded(node->data, node->unicode, {});
        return false;
    }
    // A bare node has no tags of its own: its children are written and Close adds nothing.
    if (kind == PT_KIND_BARE) return true;
    const bool special = IsSpecial(kind);
    // Nodes of any other kind are left out of the markup together with their children.
    if (kind != PT_KIND_EMPTY && kind != PT_KIND_ELEMENT && !special) return false;
    Put('<');
    if (special) Put(uint32_t(kind));
    PutName(node);
    // For the kinds that get this far, data is the attribute hash. Attributes are written in the
    // hash's index order until an index finds no entry.
    if (auto* hash = static_cast<Hash*>(node->data)) {
        for (uint32_t i = 0;; ++i) {
            const void* key = nullptr;
            const void* value = nullptr;
            if (node->unicode) {
                if (!HashIndexUnicode(hash, i, reinterpret_cast<const uint16_t**>(&key),
                                      reinterpret_cast<const uint16_t**>(&value)))
                    break;
            } else if (!HashIndex(hash, i, reinterpret_cast<const char**>(&key),
                                  reinterpret_cast<const char**>(&value))) {
                break;
            }
            Put(' ');
            PutText(key, node->unicode, pt::UnitCount(key, node->unicode));
            // An attribute with an empty value is written as its name alone, so CHECKED="" comes
            // out as CHECKED.
            if (pt::UnitCount(value, node->unicode)) {
                Put('=');
                PutValue(value, node->unicode);
            }
        }
    }
    // PT_KIND_ELEMENT gets an end tag even without children. The other kinds end here when
    // childless, as <BR> or, with slashEmpty, <BR/>, but are written as a start and end pair once
    // they have children.
    if (kind != PT_KIND_ELEMENT && !node->child) {
        if (slashEmpty_) Put('/');
        if (special) Put(pt::Partner(uint32_t(kind)));
        Put('>');
        return false;
    }
    if (special) Put(pt::Partner(uint32_t(kind)));
    Put('>');
    return true;
}

template <typename Unit>
void Writer<Unit>::Close(const PT_ParseTree* node) {
    // This must mirror Open: a bare node wrote no start tag, so it gets no end tag either.
    if (node->kind == PT_KIND_BARE) return;
    const bool special = IsSpecial(node->kind);
    Put('<');
    if (special) Put(uint32_t(node->kind));
    Put('/');
    PutName(node);
    if (special) Put(pt::Partner(uint32_t(node->kind)));
    Put('>');
}

// Preorder with a stack of the elements whose end tags are due.
template <typename Unit>
void Writer<Unit>::Run(const PT_ParseTree* tree) {
    // Holds just the elements whose children are being written. Nesting therefore costs heap
    // rather than call stack, and the walk needs child and next links but no parent links or
    // numbers.
    std::vector<const PT_ParseTree*> open;
    const PT_ParseTree* node = tree;
    for (;;) {
        while (node) {
            if (Open(node)) {
                if (node->child) {
                    open.push_back(node);
                    node = node->child;
                    continue;
                }
                // A childless element is closed at once. For A holding B and C the order is Open
                // A, Open B, Close B, Open C, Close C, Close A.
                Close(node);
            }
            node = node->next;
        }
        if (open.empty()) break;
        node = open.back();
        open.pop_back();
        Close(node);
        // The sibling may be null; the inner loop is then skipped and the next enclosing element
        // is closed.
        node = node->next;
    }
}

// Builds the whole output in memory before making the Indirect. Siblings after tree are saved too,
// and a null tree gives an empty 8-bit result.
template <typename Unit>
Indirect Save(const PT_ParseTree* tree, bool slashEmpty) {
    std::vector<Unit> out;
    // The tag leads UTF-16 output so that a reader can tell it from 8-bit text.
    if (sizeof(Unit) == 2) out.push_back(Unit(kUnicodeTag));
    Writer<Unit>(out, slashEmpty).Run(tree);
    const uint64_t bytes = uint64_t(out.size()) * sizeof(Unit);
    // The size is computed in 64 bits because an Indirect takes a 32-bit byte count; a larger
    // result is reported as a memory error.
    if (bytes > 0xFFFFFFFFu) return nullptr;
    return out.empty() ? IndirectAllocate(0) : IndirectInitialize(out.data(), uint32_t(bytes));
}

}  // namespace

extern "C" TSError PT_ParseTreeSave(PT_ParseTree* tree, uint8_t slashEmpty, Indirect* out) {
    if (!out) return kTSErrParam;
    *out = nullptr;
    // The vectors can throw, and the exception must not leave a function with C linkage.
    try {
        // One UTF-16 node anywhere in the tree makes the whole output UTF-16, which is why PutText
        // can append wide units without narrowing them.
        Indirect result = _PT_ParseTreeUnicode(tree) ? Save<uint16_t>(tree, slashEmpty)
                                                     : Save<uint8_t>(tree, slashEmpty);
        if (!result) return kTSErrMemory;
        *out = result;
        return kTSNoError;
    } catch (const std::bad_alloc&) {
        return kTSErrMemory;
    }
}
