// Pattern matching over byte strings and Indirect buffers, on the C library's
// POSIX regular expressions (extended syntax, "^" and "$" at line breaks).
#include <regex.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_set>

#include "tessera/core.h"

namespace {

constexpr uint32_t kMarker = 0xFFFFFFFFu;
constexpr uint32_t kRepeat = kRegExpByLine | kRegExpByMatch;
constexpr uint64_t kMaxRange = uint64_t(std::numeric_limits<regoff_t>::max());

// The block behind a RegExp: the marker, then the compiled pattern.
struct RegExpRecord {
    uint32_t marker;
    regex_t compiled;
};

// Text can start with FF FF FF FF too, so only the objects handed out by
// RegExpCreate and not yet disposed are taken as compiled patterns.
std::mutex gLiveLock;
std::unordered_set<const void*>* gLive = nullptr;

bool Register(const void* p) {
    std::lock_guard<std::mutex> guard(gLiveLock);
    try {
        if (!gLive) gLive = new std::unordered_set<const void*>;
        gLive->insert(p);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool Unregister(const void* p) {
    std::lock_guard<std::mutex> guard(gLiveLock);
    return gLive && gLive->erase(p) != 0;
}

bool IsLive(const void* p) {
    std::lock_guard<std::mutex> guard(gLiveLock);
    return gLive && gLive->count(p) != 0;
}

// Byte by byte: the pattern may be shorter than the marker.
bool HasMarker(const char* pattern) {
    const auto* p = reinterpret_cast<const unsigned char*>(pattern);
    for (int i = 0; i < 4; ++i)
        if (p[i] != 0xFF) return false;
    return true;
}

// The pattern with every extended-syntax special character escaped, so that each
// byte matches only itself. From MemoryAllocate; null when memory runs out.
char* EscapeLiteral(const char* pattern) {
    static const char kSpecial[] = "\\^$.[]|()*+?{}";
    uint64_t length = std::strlen(pattern);
    if (2 * length + 1 > UINT32_MAX) return nullptr;
    char* escaped = static_cast<char*>(MemoryAllocate(uint32_t(2 * length + 1)));
    if (!escaped) return nullptr;
    char* out = escaped;
    for (const char* p = pattern; *p; ++p) {
        if (std::strchr(kSpecial, *p)) *out++ = '\\';
        *out++ = *p;
    }
    *out = 0;
    return escaped;
}

int Compile(regex_t* compiled, const char* pattern, uint32_t options, bool wantOffsets) {
    int flags = REG_EXTENDED | REG_NEWLINE;
    if (options & kRegExpIgnoreCase) flags |= REG_ICASE;
    if (!wantOffsets) flags |= REG_NOSUB;
    if (!(options & kRegExpLiteral)) return regcomp(compiled, pattern, flags);
    char* escaped = EscapeLiteral(pattern);
    if (!escaped) return REG_ESPACE;
    int rc = regcomp(compiled, escaped, flags);
    MemoryDeallocate(escaped);
    return rc;
}

// The compiled form of one call's pattern argument: a live RegExp as it is, or
// the pattern string compiled for the call and freed with it.
class CallPattern {
public:
    CallPattern() = default;
    CallPattern(const CallPattern&) = delete;
    CallPattern& operator=(const CallPattern&) = delete;
    ~CallPattern() {
        if (owned_) regfree(&own_);
    }

    // 0, or the library's compile error.
    int Prepare(const char* pattern, uint32_t options, bool wantOffsets) {
        if (!pattern) return REG_BADPAT;
        if (HasMarker(pattern) && IsLive(pattern)) {
            compiled_ = &reinterpret_cast<const RegExpRecord*>(pattern)->compiled;
            return 0;
        }
        int rc = Compile(&own_, pattern, options, wantOffsets);
        if (rc != 0) return rc;
        owned_ = true;
        compiled_ = &own_;
        return 0;
    }
    const regex_t* Compiled() const { return compiled_; }

private:
    regex_t own_{};
    const regex_t* compiled_ = nullptr;
    bool owned_ = false;
};

TSError ErrorOf(int rc) { return rc == REG_ESPACE ? kTSErrMemory : kTSErrParam; }

// Searches text that has no terminator.
int Execute(const regex_t* compiled, const char* text, uint64_t range, regmatch_t* m, int flags) {
#ifdef TESSERA_SANITIZED
    // The sanitizers' wrapper of regexec measures the text with strlen whatever
    // REG_STARTEND says, so it gets a terminated copy.
    char* copy = static_cast<char*>(std::malloc(range + 1));
    if (!copy) return REG_ESPACE;
    std::memcpy(copy, text, range);
    copy[range] = 0;
    int rc = regexec(compiled, copy, kRegExpMatchCount, m, flags);
    std::free(copy);
    return rc;
#else
    (void)range;
    return regexec(compiled, text, kRegExpMatchCount, m, flags);
#endif
}

// The searched text: a byte string inside its buffer, or an Indirect's bytes.
class Subject {
public:
    Subject(char* s, uint32_t length, uint32_t capacity)
        : s_(s), length_(length), capacity_(capacity) {}
    explicit Subject(Indirect h) : h_(h) {}

    const char* Bytes() const { return h_ ? *h_ : s_; }
    uint32_t Size() const { return h_ ? IndirectGetSize(h_) : length_; }

    // One search of [at, size); "^" matches at `at` only when a line starts there.
    // Offsets in m are relative to `at`.
    int Search(const regex_t* compiled, uint32_t at, regmatch_t* m) const {
        uint64_t range = uint64_t(Size()) - at;
        if (range > kMaxRange) return REG_ESPACE;  // beyond what the library's offsets hold
        // The library takes only LF for a line break before the start; CR counts too here.
        int flags = REG_STARTEND;
        if (at > 0 && Bytes()[at - 1] != '\n' && Bytes()[at - 1] != '\r') flags |= REG_NOTBOL;
        m[0].rm_so = 0;
        m[0].rm_eo = regoff_t(range);
        if (!h_) return regexec(compiled, Bytes() + at, kRegExpMatchCount, m, flags);
        uint8_t wasLocked = IndirectSetLock(h_, 1);
        int rc = Execute(compiled, Bytes() + at, range, m, flags);
        if (!wasLocked) IndirectSetLock(h_, 0);
        return rc;
    }

    // Replaces [start, end) by count bytes of data; *inserted receives how many went
    // in. A string keeps within its buffer: what would pass its last byte is dropped.
    TSError Replace(uint32_t start, uint32_t end, const char* data, uint32_t count,
                    uint32_t* inserted) {
        if (h_) {
            *inserted = count;
            return IndirectSpliceData(h_, start, end - start, data, count);
        }
        uint64_t limit = uint64_t(capacity_) - 1;
        uint64_t keep = std::min<uint64_t>(count, limit - start);
        uint64_t tail = std::min<uint64_t>(length_ - end, limit - start - keep);
        std::memmove(s_ + start + keep, s_ + end, tail);
        std::memcpy(s_ + start, data, keep);
        length_ = uint32_t(start + keep + tail);
        s_[length_] = 0;
        *inserted = uint32_t(keep);
        return kTSNoError;
    }

    // The start of the line after `at`: past the next LF, CR or CR LF; a 0 byte and
    // the end of the text stop it.
    uint64_t NextLine(uint64_t at) const {
        const char* bytes = Bytes();
        uint64_t size = Size();
        while (at > 0 && at < size && bytes[at] != 0) {
            char before = bytes[at - 1];
            if (before == '\n') break;
            if (before == '\r') {
                if (bytes[at] == '\n') ++at;
                break;
            }
            ++at;
        }
        return at;
    }

private:
    Indirect h_ = nullptr;
    char* s_ = nullptr;
    uint32_t length_ = 0;
    uint32_t capacity_ = 0;
};

void Clear(RegExpMatch* matches, int count) {
    if (matches) std::memset(matches, 0, sizeof(RegExpMatch) * size_t(count));
}

void Record(RegExpMatch* matches, const regmatch_t* m, uint32_t at) {
    for (int i = 0; i < kRegExpMatchCount; ++i) {
        bool found = m[i].rm_so >= 0;
        matches[i].found = found;
        matches[i].start = found ? at + uint32_t(m[i].rm_so) : 0;
        matches[i].end = found ? at + uint32_t(m[i].rm_eo) : 0;
    }
}

// Where the next pass starts, or false when the search is over.
bool Advance(const Subject& subject, uint64_t* at, uint32_t options) {
    if (options & kRegExpByLine) *at = subject.NextLine(*at);
    return (options & kRepeat) && *at < subject.Size();
}

// The repeated search: matches (ten records, or null for a yes-or-no answer from
// the first pass) end with the last match found. 0 or the library's error.
int SearchPasses(const Subject& subject, const regex_t* compiled, uint32_t options,
                 uint32_t offset, RegExpMatch* matches, bool* matched) {
    Clear(matches, kRegExpMatchCount);
    *matched = false;
    uint64_t at = offset;
    if (at > subject.Size()) return 0;
    for (;;) {
        regmatch_t m[kRegExpMatchCount];
        int rc = subject.Search(compiled, uint32_t(at), m);
        if (rc == REG_NOMATCH) return 0;
        if (rc != 0) return rc;
        *matched = true;
        if (!matches) return 0;  // later passes cannot change the answer
        Record(matches, m, uint32_t(at));
        at += uint64_t(m[0].rm_eo) + (m[0].rm_so == m[0].rm_eo);
        if (!Advance(subject, &at, options)) return 0;
    }
}

// The replacement of one match: "\1" to "\9" become the groups' text (nothing for
// a group that took no part); any other byte, a lone backslash included, stays.
class Replacement {
public:
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    Replacement(const char* replacement, bool literal, const char* text, uint32_t at,
                const regmatch_t* m) {
        if (literal) {
            uint64_t length = std::strlen(replacement);
            if (length <= UINT32_MAX) {
                bytes_ = replacement;
                length_ = uint32_t(length);
            }
            return;
        }
        uint64_t length = Expand(replacement, text, at, m, nullptr);
        if (length > UINT32_MAX) return;
        block_ = static_cast<char*>(MemoryAllocate(uint32_t(length)));
        if (!block_) return;
        Expand(replacement, text, at, m, block_);
        bytes_ = block_;
        length_ = uint32_t(length);
    }
    ~Replacement() {
        if (block_) MemoryDeallocate(block_);
    }

    bool Ready() const { return bytes_ != nullptr; }
    const char* Bytes() const { return bytes_; }
    uint32_t Length() const { return length_; }

private:
    // Measures the expansion, and writes it when out is not null.
    static uint64_t Expand(const char* p, const char* text, uint32_t at, const regmatch_t* m,
                           char* out) {
        uint64_t length = 0;
        for (; *p; ++p) {
            if (p[0] == '\\' && p[1] >= '1' && p[1] <= '9') {
                const regmatch_t& group = m[p[1] - '0'];
                ++p;
                if (group.rm_so < 0) continue;
                uint64_t count = uint64_t(group.rm_eo - group.rm_so);
                if (out) std::memcpy(out + length, text + at + group.rm_so, count);
                length += count;
                continue;
            }
            if (out) out[length] = *p;
            ++length;
        }
        return length;
    }

    const char* bytes_ = nullptr;
    char* block_ = nullptr;
    uint32_t length_ = 0;
};

enum class MungeEnd { kDone, kNoMemory, kFailed };

// The passes of a replacement. *error receives the library's or the buffer's error.
MungeEnd MungePasses(Subject& subject, const regex_t* compiled, const char* replacement,
                     uint32_t options, uint32_t offset, bool* matched, TSError* error) {
    *matched = false;
    *error = kTSNoError;
    uint64_t at = offset;
    if (at > subject.Size()) return MungeEnd::kDone;
    for (;;) {
        regmatch_t m[kRegExpMatchCount];
        int rc = subject.Search(compiled, uint32_t(at), m);
        if (rc == REG_NOMATCH) return MungeEnd::kDone;
        if (rc != 0) {
            *error = ErrorOf(rc);
            return MungeEnd::kFailed;
        }
        *matched = true;
        Replacement text(replacement, options & kRegExpLiteral, subject.Bytes(), uint32_t(at), m);
        if (!text.Ready()) return MungeEnd::kNoMemory;
        uint32_t start = uint32_t(at + uint64_t(m[0].rm_so));
        uint32_t end = uint32_t(at + uint64_t(m[0].rm_eo));
        uint32_t inserted = 0;
        *error = subject.Replace(start, end, text.Bytes(), text.Length(), &inserted);
        if (*error != kTSNoError) return MungeEnd::kFailed;
        // Past the inserted text; after an empty match one byte further as well, so
        // that a pattern matching nothing moves on and an empty replacement does
        // not skip a byte.
        at = uint64_t(start) + inserted + (start == end);
        // Line by line, a match removed without trace still leaves its line behind: the
        // next line is looked for from past the match's start.
        if (options & kRegExpByLine) at = std::max<uint64_t>(at, uint64_t(start) + 1);
        if (!Advance(subject, &at, options)) return MungeEnd::kDone;
    }
}

// The string's length, or false when it is too long for 32-bit offsets.
bool StringLength(const char* s, uint32_t* length) {
    size_t n = std::strlen(s);
    if (n > UINT32_MAX) return false;
    *length = uint32_t(n);
    return true;
}

}  // namespace

RegExp RegExpCreate(const char* pattern, uint32_t options) {
    if (!pattern) return nullptr;
    auto* record = static_cast<RegExpRecord*>(MemoryAllocateClear(sizeof(RegExpRecord)));
    if (!record) return nullptr;
    record->marker = kMarker;
    if (Compile(&record->compiled, pattern, options & (kRegExpIgnoreCase | kRegExpLiteral), true)) {
        MemoryDeallocate(record);
        return nullptr;
    }
    if (!Register(record)) {
        regfree(&record->compiled);
        MemoryDeallocate(record);
        return nullptr;
    }
    return reinterpret_cast<RegExp>(record);
}

void RegExpDispose(RegExp regExp) {
    // Anything but a live object is left alone.
    if (!regExp || !Unregister(regExp)) return;
    auto* record = reinterpret_cast<RegExpRecord*>(regExp);
    regfree(&record->compiled);
    MemoryDeallocate(record);
}

uint8_t StringRegExp(const char* s, const char* pattern, uint32_t* start, uint32_t* end) {
    if (start) *start = 0;
    if (end) *end = 0;
    bool wantOffsets = start || end;
    uint32_t length;
    CallPattern compiled;
    if (!s || !StringLength(s, &length) || compiled.Prepare(pattern, 0, wantOffsets)) return 0;
    RegExpMatch matches[kRegExpMatchCount];
    bool matched;
    Subject subject(const_cast<char*>(s), length, 0);
    SearchPasses(subject, compiled.Compiled(), 0, 0, wantOffsets ? matches : nullptr, &matched);
    if (matched && wantOffsets) {
        if (start) *start = matches[0].start;
        if (end) *end = matches[0].end;
    }
    return matched;
}

uint8_t StringRegExpParam(const char* s, const char* pattern, uint8_t options, uint32_t offset,
                          RegExpMatch* matches) {
    Clear(matches, kRegExpMatchCount);
    uint32_t length;
    CallPattern compiled;
    if (!s || !StringLength(s, &length) || compiled.Prepare(pattern, options, matches != nullptr))
        return 0;
    bool matched;
    Subject subject(const_cast<char*>(s), length, 0);
    SearchPasses(subject, compiled.Compiled(), options, offset, matches, &matched);
    return matched;
}

uint8_t StringRegExpMungeSafe(char* s, uint32_t size, const char* pattern,
                              const char* replacement, uint8_t options, uint32_t offset) {
    // No terminator within the buffer (or no buffer): nothing is touched.
    if (!s || size == 0 || !replacement) return 0;
    const void* terminator = std::memchr(s, 0, size);
    if (!terminator) return 0;
    uint32_t length = uint32_t(static_cast<const char*>(terminator) - s);
    CallPattern compiled;
    if (compiled.Prepare(pattern, options, true)) return 0;
    Subject subject(s, length, size);
    bool matched;
    TSError error;
    MungePasses(subject, compiled.Compiled(), replacement, options, offset, &matched, &error);
    return matched;
}

TSError IndirectRegExp(Indirect h, const char* pattern, RegExpMatch* match) {
    Clear(match, 1);
    if (!h) return kTSErrParam;
    CallPattern compiled;
    if (int rc = compiled.Prepare(pattern, 0, match != nullptr)) return ErrorOf(rc);
    RegExpMatch matches[kRegExpMatchCount];
    bool matched;
    int rc = SearchPasses(Subject(h), compiled.Compiled(), 0, 0, match ? matches : nullptr,
                          &matched);
    if (rc != 0) return ErrorOf(rc);
    if (matched && match) *match = matches[0];
    return kTSNoError;
}

TSError IndirectRegExpParam(Indirect h, const char* pattern, uint32_t options, uint32_t offset,
                            RegExpMatch* matches) {
    Clear(matches, kRegExpMatchCount);
    if (!h) return kTSErrParam;
    CallPattern compiled;
    if (int rc = compiled.Prepare(pattern, options, matches != nullptr)) return ErrorOf(rc);
    bool matched;
    int rc = SearchPasses(Subject(h), compiled.Compiled(), options, offset, matches, &matched);
    return rc != 0 ? ErrorOf(rc) : kTSNoError;
}

TSError IndirectRegExpMunge(Indirect h, const char* pattern, const char* replacement,
                            uint32_t options, uint32_t offset) {
    if (!h || !replacement) return kTSErrParam;
    CallPattern compiled;
    if (int rc = compiled.Prepare(pattern, options, true)) return ErrorOf(rc);
    Subject subject(h);
    bool matched;
    TSError error;
    switch (MungePasses(subject, compiled.Compiled(), replacement, options, offset, &matched,
                        &error)) {
    case MungeEnd::kDone: return kTSNoError;
    case MungeEnd::kNoMemory: return kTSErrMemory;
    case MungeEnd::kFailed: return error;
    }
    return kTSNoError;
}
