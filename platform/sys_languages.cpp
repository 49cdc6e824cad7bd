/*
 * Builds an ordered, duplicate-free list of language names from environment variables.
 * SysPreferredLanguages splits LANGUAGE at its colons, then adds one locale setting as the last
 * choice; List.Add cleans and filters every candidate.
 */
#include "platform/sys_languages.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The language part of one locale name: up to its codeset or modifier.
std::string LanguageOf(const std::string& locale) {
    return locale.substr(0, locale.find_first_of(".@"));
}

struct List {
    char (*names)[256];
    uint32_t capacity;
    uint32_t count = 0;

    void Add(const std::string& locale) {
        std::string name = LanguageOf(locale);
        if (name.empty() || name == "C" || name == "POSIX" || count >= capacity) return;
        // Cut before the duplicate check, so that the comparison sees the name as stored: 255
        // bytes plus the NUL fill an entry.
        if (name.size() > 255) name.resize(255);
        for (uint32_t i = 0; i < count; ++i)
            if (name == names[i]) return;
        std::memcpy(names[count], name.c_str(), name.size() + 1);
        ++count;
    }
};

const char* Setting(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset, so an empty LC_ALL falls through to LC_MESSAGES.
    return value && *value ? value : nullptr;
}

}  // namespace

uint32_t SysPreferredLanguages(char (*names)[256], uint32_t capacity) {
    if (!names) return 0;
    List list{names, capacity};
    if (const char* languages = Setting("LANGUAGE")) {
        std::string all = languages;
        // For "fr:de" start goes 0, 3, 6 and stops; empty pieces are dropped by Add.
        for (size_t start = 0; start <= all.size();) {
            size_t colon = all.find(':', start);
            if (colon == std::string::npos) colon = all.size();
            list.Add(all.substr(start, colon - start));
            start = colon + 1;
        }
    }
    const char* locale = Setting("LC_ALL");
    if (!locale) locale = Setting("LC_MESSAGES");
    if (!locale) locale = Setting("LANG");
    if (locale) list.Add(locale);
    return list.count;
}
