// Counting, enumerating and looking up the entries of a localisation index.
#include <new>
#include <string>
#include <vector>

#include "interface/markup_node.h"

namespace {

// Widens first, so the result compares directly with attribute text in UTF-16. Surrogate units
// pass through unmapped.
std::u16string Upper(const char* s) {
    std::u16string out = pt::Widen(s);
    for (char16_t& c : out)
        if (c < 0xD800 || c > 0xDFFF) c = char16_t(unicode_toupper(c));
    return out;
}

// Walks the entries of a kind with a NAME (any for an empty name) in document order; an
// entry's own inside is not searched.
template <typename F>
void ForEachEntry(PT_ParseTree* tree, const char* kind, const char* name, F visit) {
    // Folded once before the walk. The comparison below is exact and does not fold the stored
    // NAME.
    const std::u16string wanted = Upper(name);
    for (PT_ParseTree* n = tree; n;) {
        // An element that fails the test is still entered, so a wanted entry inside another
        // element, or inside an entry of another name, is found.
        if (!_PT_ParseTreeIsElement(n, kind) ||
            (!wanted.empty() && pt::AttributeText(n, "NAME") != wanted)) {
            n = PT_ParseTreeGetNext(tree, n);
            continue;
        }
        // The visitor returns true to go on and false to end the walk.
        if (!visit(n)) return;
        n = _PT_ParseTreeSkip(tree, n);
    }
}

// An entry matches a language (upper-cased, empty for any) by its own ISO code, else its
// own LANGUAGE, else, when it has no LANGUAGE, by the code or name of its LANGUAGE element.
bool Matches(PT_ParseTree* tree, PT_ParseTree* entry, const std::u16string& language) {
    bool has = false;
    const std::u16string iso = pt::AttributeText(entry, "ISO_639_1", &has);
    // A different code does not rule the entry out. With ISO_639_1 "DE" and LANGUAGE "GERMAN", a
    // search for "GERMAN" fails here and succeeds on the next test.
    if (has && (language.empty() || language == iso)) return true;
    const std::u16string own = pt::AttributeText(entry, "LANGUAGE", &has);
    // An own LANGUAGE settles the matter either way, and the enclosing elements are not asked.
    if (has) return language.empty() || language == own;
    PT_ParseTree* element = _PT_LocalizationLanguage(tree, entry);
    // An entry that names no LANGUAGE and has no named LANGUAGE element around it fails here. An
    // empty language accepts such an entry only through its own code above.
    if (!element) return false;
    const std::u16string code = pt::AttributeText(element, "ISO_639_1", &has);
    if (has && (language.empty() || language == code)) return true;
    const std::u16string title = pt::AttributeText(element, "NAME", &has);
    return has && (language.empty() || language == title);
}

// The items of a language list: split at ",", blanks after a comma skipped, at most 255
// characters each. A null or empty list is one empty item.
std::vector<std::u16string> Languages(const char* list) {
    // "de, fr" gives "DE" and "FR". "de," gives "DE" and an empty item, which matches entries of
    // any language and so works as a fallback. Blanks before a comma stay part of the item.
    std::vector<std::u16string> items;
    std::string item;
    const char* p = list ? list : "";
    for (;;) {
        if (*p == ',' || !*p) {
            // The cut counts bytes of the 8-bit text, before widening.
            if (item.size() > 255) item.resize(255);
            items.push_back(Upper(item.c_str()));
            item.clear();
            if (!*p) break;
            ++p;
            while (*p == ' ') ++p;
            continue;
        }
        item += *p++;
    }
    return items;
}

void Answer(PT_ParseTree* tree, PT_ParseTree* entry, char* reference, char* language, char* iso,
            UString* title) {
    // With an own LANGUAGE the element is the entry itself; with none found the entry stands in,
    // so the reads below have a node to work on.
    PT_ParseTree* element = _PT_LocalizationLanguage(tree, entry);
    if (!element) element = entry;
    // Presence decides, not content: a first attribute that is there but empty still wins over the
    // second.
    auto either = [](PT_ParseTree* first, const char* a, PT_ParseTree* second, const char* b) {
        bool has = false;
        std::u16string v = pt::AttributeText(first, a, &has);
        return has ? v : pt::AttributeText(second, b);
    };
    pt::CopyOut(reference, either(entry, "HREF", element, "HREF"));
    pt::CopyOut(language, either(entry, "LANGUAGE", element, "NAME"));
    pt::CopyOut(iso, either(entry, "ISO_639_1", element, "ISO_639_1"));
    if (title) {
        // The order is turned round for the title: the language element's TITLE comes before the
        // entry's own.
        const std::u16string t = either(element, "TITLE", entry, "TITLE");
        UnicodeCopySafe(title, reinterpret_cast<const UString*>(t.c_str()), 256, kUnicodeNoLimit);
    }
}

// Each output is optional. The queries clear them before searching, so a caller that gets an error
// finds empty strings and not old text.
void Clear(char* reference, char* language, char* iso, UString* title) {
    if (reference) *reference = 0;
    if (language) *language = 0;
    if (iso) *iso = 0;
    if (title) *title = 0;
}

}  // namespace

extern "C" {

int32_t _PT_LocalizationCount(PT_Localization localization, const char* kind, const char* name) {
    int32_t count = 0;
    // The comma expression counts the entry and then returns true, so the walk reaches the end.
    ForEachEntry(localization, kind, name, [&](PT_ParseTree*) { return ++count, true; });
    return count;
}

// Positions start at 0 and count only entries of the given kind and name, as in Find, so a
// position from a lookup can be passed here with the same kind and name. A negative or too large
// position gives kTSErrNotFound.
TSError _PT_LocalizationIndex(PT_Localization localization, const char* kind, const char* name,
                              int32_t position, char* reference, char* language, char* iso,
                              UString* title) {
    Clear(reference, language, iso, title);
    PT_ParseTree* found = nullptr;
    int32_t at = 0;
    ForEachEntry(localization, kind, name, [&](PT_ParseTree* entry) {
        // The counter moves on after the comparison, so the first entry visited is number 0.
        if (at++ != position) return true;
        found = entry;
        return false;
    });
    if (!found) return kTSErrNotFound;
    Answer(localization, found, reference, language, iso, title);
    return kTSNoError;
}

// The first matching entry for the first language of the list that has one, and its place
// among the entries of that kind and name.
static PT_ParseTree* Find(PT_Localization localization, const char* kind, const char* name,
                          const char* languages, int32_t* position) {
    // The order of the list outranks the order of the document, since each language gets a walk of
    // its own. For "fr,de" and the entries DE, FR the result is FR at position 1, although DE
    // comes first.
    for (const std::u16string& language : Languages(languages)) {
        PT_ParseTree* found = nullptr;
        // Starts again for each language, because the position counts from the start of the index.
        int32_t at = 0;
        ForEachEntry(localization, kind, name, [&](PT_ParseTree* entry) {
            if (Matches(localization, entry, language)) {
                found = entry;
                return false;
            }
            // Counts the entries passed over, so at the match it equals the entry's zero-based
            // position.
            ++at;
            return true;
        });
        if (found) {
            if (position) *position = at;
            return found;
        }
    }
    // Reached only when no language of the list had an entry.
    if (position) *position = -1;
    return nullptr;
}

// Running out of memory also gives null here, so a caller that must tell it from no match uses
// _PT_LocalizationLookup.
PT_ParseTree* _PT_LocalizationFind(PT_Localization localization, const char* kind,
                                   const char* name, const char* languages) {
    try {
        return Find(localization, kind, name, languages, nullptr);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

TSError _PT_LocalizationLookup(PT_Localization localization, const char* kind, const char* name,
                               const char* languages, char* reference, char* language, char* iso,
                               UString* title, int32_t* position) {
    Clear(reference, language, iso, title);
    // Set before the search, because Find can throw before it stores a position.
    if (position) *position = -1;
    try {
        PT_ParseTree* found = Find(localization, kind, name, languages, position);
        if (!found) return kTSErrNotFound;
        Answer(localization, found, reference, language, iso, title);
    } catch (const std::bad_alloc&) {
        return kTSErrMemory;
    }
    return kTSNoError;
}

// The INTERFACE and STRINGTABLE calls from here on fix the element name and share the queries
// above, so a change there reaches both families.
int32_t PT_InterfaceCount(PT_Localization localization, const char* name) {
    return _PT_LocalizationCount(localization, "INTERFACE", name);
}

TSError PT_InterfaceIndex(PT_Localization localization, const char* name, int32_t position,
                          char* reference, char* language, char* iso, UString* title) {
    return _PT_LocalizationIndex(localization, "INTERFACE", name, position, reference, language,
                                 iso, title);
}

TSError PT_InterfaceLookup(PT_Localization localization, const char* name, const char* languages,
                           char* reference, char* language, char* iso, UString* title,
                           int32_t* position) {
    return _PT_LocalizationLookup(localization, "INTERFACE", name, languages, reference, language,
                                  iso, title, position);
}

int32_t PT_StringTableCount(PT_Localization localization, const char* name) {
    return _PT_LocalizationCount(localization, "STRINGTABLE", name);
}

TSError PT_StringTableIndex(PT_Localization localization, const char* name, int32_t position,
                            char* reference, char* language, char* iso, UString* title) {
    return _PT_LocalizationIndex(localization, "STRINGTABLE", name, position, reference, language,
                                 iso, title);
}

TSError PT_StringTableLookup(PT_Localization localization, const char* name,
                             const char* languages, char* reference, char* language, char* iso,
                             UString* title, int32_t* position) {
    return _PT_LocalizationLookup(localization, "STRINGTABLE", name, languages, reference,
                                  language, iso, title, position);
}

}  // extern "C"
