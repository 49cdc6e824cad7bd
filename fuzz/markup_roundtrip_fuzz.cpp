// Loads untrusted markup, writes it, and loads the written form again: the second tree is
// sound, and for trees that the writer can render exactly (no comments, which may run to
// the end of the text, no raw-list elements, no text runs split by empty tags) it is the
// same tree.
#include "markup_fuzz.h"

namespace {

// Raw-list names of any kind: a tag the loader did not treat as raw (one with an error, a
// stray end tag) is written as one that is.
bool IsScript(const PT_ParseTree* node) {
    if (node->kind <= 0 || !node->name) return false;
    const char* script = "SCRIPT";
    for (size_t i = 0;; ++i) {
        const uint32_t c = node->unicode ? static_cast<const uint16_t*>(node->name)[i]
                                         : static_cast<const uint8_t*>(node->name)[i];
        if (c != uint8_t(script[i])) return false;
        if (!c) return true;
    }
}

// Kind, name, attributes and text of every node, in document order.
std::string Shape(PT_ParseTree* tree, bool* exact) {
    std::string out;
    int32_t previousKind = 0;
    const PT_ParseTree* previous = nullptr;
    for (PT_ParseTree* node = tree; node; node = PT_ParseTreeGetNext(tree, node)) {
        const size_t unit = node->unicode ? 2 : 1;
        out += std::to_string(node->kind) + ":" + std::to_string(node->number) + ":" +
               std::to_string(node->parent ? node->parent->number : 0) + ":";
        if (node->kind == PT_KIND_COMMENT || node->kind == PT_KIND_RAW || IsScript(node) ||
            (node->kind == PT_KIND_TEXT && previousKind == PT_KIND_TEXT && previous &&
             previous->next == node))
            *exact = false;
        auto append = [&](const void* s) {
            if (!s) return;
            size_t n = 0;
            if (unit == 2)
                while (static_cast<const uint16_t*>(s)[n]) ++n;
            else
                n = std::strlen(static_cast<const char*>(s));
            out.append(static_cast<const char*>(s), n * unit);
            out += '|';
        };
        append(node->name);
        if (node->kind < 0) append(node->data);
        if (node->kind > 0) {
            auto* hash = static_cast<Hash*>(node->data);
            for (uint32_t i = 0;; ++i) {
                const void* key = nullptr;
                const void* value = nullptr;
                const bool more = unit == 2
                    ? HashIndexUnicode(hash, i, reinterpret_cast<const uint16_t**>(&key),
                                       reinterpret_cast<const uint16_t**>(&value)) != nullptr
                    : HashIndex(hash, i, reinterpret_cast<const char**>(&key),
                                reinterpret_cast<const char**>(&value)) != nullptr;
                if (!more) break;
                append(key);
                append(value);
            }
        }
        out += '\n';
        previousKind = node->kind;
        previous = node;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool opened = PlatformOpen() == 0;
    if (!opened) return 0;
    bool wide = false;
    Indirect text = ptfuzz::Markup(data, size, &wide);
    PT_ParseTree* first = nullptr;
    if (PT_ParseTreeLoad(text, PT_RAW_ELEMENTS, PT_EMPTY_ELEMENTS, nullptr, &first) == 0) {
        Indirect saved = nullptr;
        ptfuzz::Require(PT_ParseTreeSave(first, 1, &saved) == 0);
        PT_ParseTree* second = nullptr;
        ptfuzz::Require(
            PT_ParseTreeLoad(saved, PT_RAW_ELEMENTS, PT_EMPTY_ELEMENTS, nullptr, &second) == 0);
        ptfuzz::CheckTree(second);
        bool exact = true;
        const std::string before = Shape(first, &exact);
        bool ignored = true;
        const std::string after = Shape(second, &ignored);
        if (exact) ptfuzz::Require(before == after);
        PT_ParseTree* copy = PT_ParseTreeClone(second);
        ptfuzz::Require(copy && ptfuzz::CheckTree(copy) == ptfuzz::CheckTree(second));
        PT_ParseTreeDispose(copy);
        PT_ParseTreeDispose(second);
        IndirectDeallocate(saved);
    }
    PT_ParseTreeDispose(first);
    IndirectDeallocate(text);
    return 0;
}
