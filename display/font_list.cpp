/*
 * Turns a written list of font names into the name of one installed font. The list is cut into
 * entries from left to right, and each is tried first as a font name and then, if that fails, as a
 * generic family word whose own list is searched the same way. The first hit ends the search, so
 * the order of the list is the order of preference, and a real font named like a generic word wins
 * over the word.
 */
#include "display/font_list.h"

#include <cstring>

#include "platform/sys_font.h"

namespace {

// The generic family words and the lists they stand for.
struct Generic {
    const char* word;
    const char* list;
};
constexpr Generic kGenerics[] = {
    {"SYSTEM", "Charcoal,Lucida_Grande,Chicago"},
    {"MONOSPACE", "Monaco,Courier"},
    {"FIXED", "Monaco,Courier"},
    {"SANS-SERIF", "Geneva,Arial,Verdana,Helvetica"},
    {"SANS", "Geneva,Arial,Verdana,Helvetica"},
    {"SERIF", "Palatino,Times New Roman,Times"},
};

constexpr size_t kEntryMax = 255;

// Any other character, digits included, ends an entry.
bool InName(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' || c == '_' || c == '-';
}

// Installed: the registry knows the name, or it is the system font's (number 0).
bool Installed(const char* name) {
    if (SysFontGetFNum(name) != 0) return true;
    char system[kSysFontNameMax + 1];
    SysFontGetName(kSysFontSystem, system);
    return SysFontNamesEqual(name, system);
}

// The words in the table are upper case, so the entry is raised to upper case first and "Sans"
// finds SANS. Only ASCII letters are changed, and the entry must not exceed kEntryMax characters.
const char* GenericList(const char* entry) {
    char upper[kEntryMax + 1];
    size_t i = 0;
    for (; entry[i]; ++i) {
        const char c = entry[i];
        upper[i] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    upper[i] = 0;
    for (const Generic& g : kGenerics)
        if (std::strcmp(upper, g.word) == 0) return g.list;
    return nullptr;
}

// Writes out only on success.
bool Resolve(const char* list, char* out, bool allowGenerics) {
    const char* p = list;
    while (*p) {
        const char* start = p;
        while (*p && InName(static_cast<unsigned char>(*p))) ++p;
        const size_t length = size_t(p - start);
        if (*p) ++p;  // the separator
        // Separators in a row or at the start give empty entries, which are skipped.
        if (length == 0) continue;

        char entry[kEntryMax + 1];
        // A longer entry is cut to 255 characters, so that with its terminator it fits both this
        // buffer and the caller's 256 bytes.
        const size_t kept = length < kEntryMax ? length : kEntryMax;
        for (size_t i = 0; i < kept; ++i) entry[i] = start[i] == '_' ? ' ' : start[i];
        entry[kept] = 0;
        if (Installed(entry)) {
            std::memcpy(out, entry, kept + 1);
            return true;
        }
        // The generic lists hold only names, so one level of lists is all there is.
        if (allowGenerics)
            if (const char* generic = GenericList(entry))
                if (Resolve(generic, out, false)) return true;
    }
    return false;
}

}  // namespace

char* FontListResolve(const char* list, char* out) {
    if (list && Resolve(list, out, true)) return out;
    out[0] = 0;
    return nullptr;
}
