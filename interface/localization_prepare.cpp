// Localisation indexes as trees: which elements are entries, their languages, and the
// references made relative to the index's folder.
#include <string>

#include "interface/markup_node.h"

namespace {

bool IsEntryOrLanguage(const PT_ParseTree* node) {
    return _PT_ParseTreeIsElement(node, "LANGUAGE") || _PT_ParseTreeIsElement(node, "INTERFACE") ||
           _PT_ParseTreeIsElement(node, "STRINGTABLE");
}

// Upper-cases a stored value in place; simple case mappings keep its length.
void UpperInPlace(const PT_ParseTree* node, const char* attribute) {
    // The cast lets the loop write into the tree's own storage, so no attribute has to be set
    // again. That holds only because the length never changes.
    void* value = const_cast<void*>(_PT_ParseTreeAttribute(node, attribute));
    if (!value) return;
    if (!node->unicode) {
        String2Upper(static_cast<char*>(value));
        return;
    }
    for (auto* u = static_cast<uint16_t*>(value); *u; ++u) {
        // Each unit is mapped alone, so surrogate halves are left as they are and a letter beyond
        // U+FFFF keeps its case.
        if (*u >= 0xD800 && *u <= 0xDFFF) continue;
        const uint32_t upper = unicode_toupper(*u);
        // A mapping whose result does not fit one ordinary unit is dropped and the old character
        // stays.
        if (upper < 0x10000 && (upper < 0xD800 || upper > 0xDFFF)) *u = uint16_t(upper);
    }
}

constexpr size_t kPathLimit = 255;
const char* const kReferences[] = {"HREF", "SRC", "SOURCE"};

}  // namespace

extern "C" {

// The queries upper-case only the wanted name and language and then compare for equality, so
// entries are found reliably only after this has run on the tree.
void _PT_LocalizationPrepare(PT_ParseTree* tree) {
    for (PT_ParseTree* n = tree; n; n = PT_ParseTreeGetNext(tree, n)) {
        if (!IsEntryOrLanguage(n)) continue;
        for (const char* attribute : {"NAME", "LANGUAGE", "ISO_639_1"}) UpperInPlace(n, attribute);
    }
}

// The entry's own LANGUAGE wins. Otherwise the nearest enclosing LANGUAGE element with a NAME is
// taken, and those without a NAME are passed over. The result is null when there is neither.
PT_ParseTree* _PT_LocalizationLanguage(PT_ParseTree* tree, PT_ParseTree* entry) {
    if (_PT_ParseTreeAttribute(entry, "LANGUAGE")) return entry;
    for (PT_ParseTree* n = PT_ParseTreeGetParent(tree, entry); n; n = PT_ParseTreeGetParent(tree, n))
        if (_PT_ParseTreeIsElement(n, "LANGUAGE") && _PT_ParseTreeAttribute(n, "NAME")) return n;
    return nullptr;
}

uint8_t _PT_LocalizationIsIndex(PT_ParseTree* tree) {
    for (PT_ParseTree* n = tree; n; n = PT_ParseTreeGetNext(tree, n)) {
        if (_PT_ParseTreeIsElement(n, "LANGUAGE")) return 1;
        // A LANGUAGE attribute on a POPUP does not count, so a tree whose only such attributes sit
        // on POPUP elements is no index.
        if (pt::IsElement(n) && !_PT_ParseTreeIsElement(n, "POPUP") &&
            _PT_ParseTreeAttribute(n, "LANGUAGE"))
            return 1;
    }
    return 0;
}

// Each call puts the prefix in front again, so a tree should go through here once. An error ends
// the walk with the earlier elements already changed.
TSError _PT_LocalizationSetPath(PT_ParseTree* tree, const char* prefix) {
    std::u16string lead = pt::Widen(prefix);
    // An empty prefix adds no slash, which would otherwise stand at the front of each reference.
    if (!lead.empty()) lead += u'/';
    try {
        for (PT_ParseTree* n = tree; n; n = PT_ParseTreeGetNext(tree, n)) {
            if (!pt::IsElement(n)) continue;
            const char* attribute = nullptr;
            std::u16string value;
            // Only the first attribute present, in the order of kReferences, is rewritten; the
            // others on the same element keep their values.
            for (const char* candidate : kReferences) {
                bool present = false;
                value = pt::AttributeText(n, candidate, &present);
                if (present) {
                    attribute = candidate;
                    break;
                }
            }
            if (attribute) {
                // A bare fragment points into the index itself, so the file name is put in. With
                // prefix "Lang", "#MAIN" becomes "Lang/index.iml#MAIN" and "a.iml" becomes
                // "Lang/a.iml".
                value = lead + (value.rfind(u"#", 0) == 0 ? u"index.iml" : u"") + value;
            } else if (_PT_ParseTreeIsElement(n, "INTERFACE") ||
                       _PT_ParseTreeIsElement(n, "STRINGTABLE")) {
                // An entry without a reference gets one to itself in the index: NAME "MAIN" gives
                // "Lang/index.iml#MAIN", and without a NAME just the file.
                attribute = "HREF";
                bool named = false;
                const std::u16string name = pt::AttributeText(n, "NAME", &named);
                value = lead + u"index.iml" + (named ? u"#" + name : u"");
            } else {
                continue;
            }
            if (value.size() > kPathLimit) value.resize(kPathLimit);
            if (TSError e = pt::SetAttributeText(n, attribute, value)) return e;
        }
    } catch (const std::bad_alloc&) {
        return kTSErrMemory;
    }
    return kTSNoError;
}

}  // extern "C"
