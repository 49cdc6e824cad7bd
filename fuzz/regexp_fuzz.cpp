// Searches and replaces in untrusted text with an untrusted pattern and
// replacement, through strings, Indirect buffers and compiled RegExp objects.
// Input: options, pattern length, replacement length, offset, buffer slack,
// then the pattern, the replacement and the text.
#include <regex.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tessera/core.h"

namespace {

constexpr size_t kMaxPattern = 32;
constexpr size_t kMaxReplacement = 16;
constexpr size_t kMaxText = 256;

void CheckRecords(const RegExpMatch* m, uint64_t size, int count = kRegExpMatchCount) {
    for (int i = 0; i < count; ++i)
        if (m[i].found ? m[i].start > m[i].end || m[i].end > size : m[i].start || m[i].end)
            abort();
}

// A counted repeat whose bound is larger than this; the C library's compiler
// spends time that grows much faster than the bound ("(){300}+" takes seconds).
bool LargeCount(const std::string& pattern, uint32_t most) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '{' && pattern[i] != ',') continue;
        uint32_t n = 0;
        for (size_t j = i + 1; j < pattern.size() && n <= most; ++j) {
            if (pattern[j] < '0' || pattern[j] > '9') break;
            n = n * 10 + uint32_t(pattern[j] - '0');
        }
        if (n > most) return true;
    }
    return false;
}

bool SameRecords(const RegExpMatch* a, const RegExpMatch* b) {
    for (int i = 0; i < kRegExpMatchCount; ++i)
        if (a[i].found != b[i].found || a[i].start != b[i].start || a[i].end != b[i].end)
            return false;
    return true;
}

// Whether the C library answers the first search alike with and without match records,
// asked as the search asks it. It does not always: glibc 2.36 finds no match with records
// for "(^b){0,3}" in "bb" from offset 1 (not at a line start), where it finds one without.
bool LibraryAgreesWithItself(const std::string& pattern, uint8_t options, const char* s,
                             uint64_t length, uint32_t offset) {
    if ((options & kRegExpLiteral) || offset > length) return true;
    int flags = REG_EXTENDED | REG_NEWLINE | ((options & kRegExpIgnoreCase) ? REG_ICASE : 0);
    int exec = offset > 0 && s[offset - 1] != '\n' && s[offset - 1] != '\r' ? REG_NOTBOL : 0;
    regex_t with, without;
    if (regcomp(&with, pattern.c_str(), flags) != 0) return true;
    if (regcomp(&without, pattern.c_str(), flags | REG_NOSUB) != 0) {
        regfree(&with);
        return true;
    }
    regmatch_t m[kRegExpMatchCount];
    bool a = regexec(&with, s + offset, kRegExpMatchCount, m, exec) == 0;
    bool b = regexec(&without, s + offset, 0, nullptr, exec) == 0;
    regfree(&with);
    regfree(&without);
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    uint8_t options = data[0] & 0xF;
    size_t patternLength = data[1] % (kMaxPattern + 1);
    size_t replacementLength = data[2] % (kMaxReplacement + 1);
    uint32_t offset = data[3] % 8;
    uint32_t slack = data[4] % 16;
    data += 5;
    size -= 5;
    if (patternLength + replacementLength > size) return 0;
    std::string pattern(reinterpret_cast<const char*>(data), patternLength);
    std::string replacement(reinterpret_cast<const char*>(data) + patternLength, replacementLength);
    std::string text(reinterpret_cast<const char*>(data) + patternLength + replacementLength,
                     std::min(size - patternLength - replacementLength, kMaxText));
    // The C library copies the operand of every "+" and counted repeat, so stacked ones
    // compile to automata that double in size with each; patterns come from the game, and a
    // few of each cover them.
    if (std::count(pattern.begin(), pattern.end(), '{') > 1) return 0;
    if (std::count(pattern.begin(), pattern.end(), '+') > 8) return 0;
    if (LargeCount(pattern, 64)) return 0;
    pattern = pattern.c_str();
    replacement = replacement.c_str();
    const char* s = text.c_str();
    uint64_t stringLength = std::strlen(s);

    // Searches: a pattern string and the same pattern compiled agree.
    RegExp re = RegExpCreate(pattern.c_str(), options);
    RegExpMatch fromString[kRegExpMatchCount], fromObject[kRegExpMatchCount];
    bool matched = StringRegExpParam(s, pattern.c_str(), options, offset, fromString);
    CheckRecords(fromString, stringLength);
    // Without outputs the pattern is compiled without groups, and the C library's matcher
    // then answers differently for back-references to repeated empty groups ("(){2}\\1").
    const bool backReference = pattern.find('\\') != std::string::npos;
    if (matched != StringRegExpParam(s, pattern.c_str(), options, offset, nullptr) &&
        !backReference && LibraryAgreesWithItself(pattern, options, s, stringLength, offset))
        abort();
    if (re) {
        if (matched != StringRegExpParam(s, re, options, offset, fromObject)) abort();
        if (!SameRecords(fromString, fromObject)) abort();
    } else if (matched) {
        abort();  // a pattern that does not compile matches nothing
    }
    uint32_t start, end;
    if (StringRegExp(s, pattern.c_str(), &start, &end) && (start > end || end > stringLength))
        abort();

    Indirect h = IndirectInitialize(text.data(), uint32_t(text.size()));
    if (!h) abort();
    TSError err = IndirectRegExpParam(h, pattern.c_str(), options, offset, fromString);
    if (err != kTSNoError && err != kTSErrParam && err != kTSErrMemory) abort();
    CheckRecords(fromString, text.size());
    if (re) {
        if (IndirectRegExpParam(h, re, options, offset, fromObject) != err) abort();
        if (!SameRecords(fromString, fromObject)) abort();
    }
    RegExpMatch one;
    IndirectRegExp(h, pattern.c_str(), &one);
    CheckRecords(&one, text.size(), 1);

    // Replacing: the Indirect result, and the string in a buffer that may be too small.
    err = IndirectRegExpMunge(h, pattern.c_str(), replacement.c_str(), options, offset);
    uint32_t capacity = uint32_t(stringLength + 1 + slack);
    char* buffer = static_cast<char*>(std::malloc(capacity));
    std::memcpy(buffer, s, stringLength + 1);
    StringRegExpMungeSafe(buffer, capacity, pattern.c_str(), replacement.c_str(), options, offset);
    if (std::memchr(buffer, 0, capacity) == nullptr) abort();
    std::free(buffer);

    // With room for every step, a string without 0 bytes gives the Indirect's result.
    if (err == kTSNoError && stringLength == text.size()) {
        std::string expected(*h, IndirectGetSize(h));
        capacity = uint32_t(expected.size() + stringLength + 1);
        buffer = static_cast<char*>(std::malloc(capacity));
        std::memcpy(buffer, s, stringLength + 1);
        StringRegExpMungeSafe(buffer, capacity, pattern.c_str(), replacement.c_str(), options,
                              offset);
        if (expected != buffer) abort();
        std::free(buffer);
    }
    IndirectDeallocate(h);
    RegExpDispose(re);
    return 0;
}
