// The family table, name lookups and the strike cache over the installed back end.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/sys_font.h"
#include "platform/sys_font_host.h"
#include "platform/sys_name.h"
#include "tessera/core.h"

namespace {

enum Generic { kSans, kSerif, kMono, kGenericCount };

// The host families the generic kinds draw with, and the host's own generic words.
constexpr const char* kGenericFamily[kGenericCount] = {"DejaVu Sans", "DejaVu Serif",
                                                       "DejaVu Sans Mono"};
constexpr const char* kGenericWord[kGenericCount] = {"sans-serif", "serif", "monospace"};

struct Alias {
    int16_t number;
    const char* name;
    Generic generic;
};

// The fixed numbers. Font 1 is not here: it has no name of its own.
constexpr Alias kAliases[] = {
    {0, "Chicago", kSans},          {2, "New York", kSerif},       {3, "Geneva", kSans},
    {4, "Monaco", kMono},           {20, "Times", kSerif},         {21, "Helvetica", kSans},
    {22, "Courier", kMono},         {1024, "Charcoal", kSans},     {1025, "Lucida Grande", kSans},
    {1026, "Arial", kSans},         {1027, "Verdana", kSans},      {1028, "Palatino", kSerif},
    {1029, "Times New Roman", kSerif},
};

constexpr int32_t kMaxSize = 1024;
constexpr size_t kMaxStrikes = 32;

// Every key of byFoldedName and every installed-name lookup goes through this, which is what makes
// name matching caseless.
std::string Fold(const std::string& name) {
    std::string folded(name);
    for (char& c : folded) c = char(SysNameFoldByte(uint8_t(c)));
    return folded;
}

struct Family {
    std::string name;    // what the number answers with
    std::string target;  // the installed family it draws with
};

// One opened family, size, bold and italic combination. A null handle records that opening failed,
// so the back end is not asked again for it until the entry is evicted or the tables are
// forgotten.
struct Strike {
    std::string family;
    int32_t size = 0;
    bool bold = false;
    bool italic = false;
    void* handle = nullptr;
    SysFontInfo info;
    // Glyphs by Mac Roman byte, made on first use.
    std::unique_ptr<SysFontGlyph> glyphs[256];
    // Marks bytes the back end had no glyph for, so that GlyphFor asks once per strike.
    bool failed[256] = {};
};

// All of it is guarded by lock, except generation, which is also read without it. The lock is
// recursive because SysFontWalkText holds it while calling emit, which may call back into these
// functions on the same thread.
struct Registry {
    std::recursive_mutex lock;
    const SysFontBackend* backend = nullptr;
    bool built = false;
    std::unordered_map<int32_t, Family> byNumber;
    std::unordered_map<std::string, int16_t> byFoldedName;
    // What font 1 and every number missing from byNumber draw with; empty when no family is
    // installed.
    std::string applicationTarget;
    std::vector<std::unique_ptr<Strike>> strikes;  // oldest first
    std::atomic<uint32_t> generation{0};           // counts the tables forgotten
};

// Never destroyed: strikes may outlive the static destructors' order at exit.
Registry& R() {
    static Registry* registry = new Registry;
    return *registry;
}

// Falls back to the host back end while none has been set, so passing null to SysFontUseBackend
// returns to the host's.
const SysFontBackend* Backend(Registry& r) {
    if (!r.backend) r.backend = SysFontHostBackend();
    return r.backend;
}

// Handles belong to the back end that opened them, so this must run while r.backend is still that
// one.
void CloseStrikes(Registry& r) {
    for (auto& strike : r.strikes)
        if (strike->handle) Backend(r)->close(strike->handle);
    r.strikes.clear();
}

// Drops everything derived from the back end; the next lookup builds the tables again. The
// generation step lets holders of older results notice the change.
void Forget(Registry& r) {
    CloseStrikes(r);
    r.byNumber.clear();
    r.byFoldedName.clear();
    r.applicationTarget.clear();
    r.built = false;
    r.generation.fetch_add(1, std::memory_order_relaxed);
}

// Fills both tables once per generation: installed families are gathered, the generic kinds
// resolved, then the fixed numbers entered, and last the remaining families numbered upwards from
// kSysFontFirstInstalled. Needs the lock held.
void Build(Registry& r) {
    if (r.built) return;
    r.built = true;
    const SysFontBackend* backend = Backend(r);

    // Installed families, each once (caselessly), in the order of their folded names.
    std::vector<std::pair<std::string, std::string>> installed;  // folded, name
    for (const std::string& name : backend->families()) {
        // Longer names are left out, so SysFontGetName never has to cut an installed family's name
        // short.
        if (name.empty() || name.size() > kSysFontNameMax) continue;
        installed.emplace_back(Fold(name), name);
    }
    // Pairs sort by folded name and then by spelling, so of several spellings the bytewise
    // smallest survives: with "ARIAL" and "Arial" both listed, "ARIAL" is kept.
    std::sort(installed.begin(), installed.end());
    installed.erase(std::unique(installed.begin(), installed.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    installed.end());
    std::unordered_map<std::string, std::string> installedByFold(installed.begin(),
                                                                 installed.end());
    auto installedName = [&](const std::string& name) -> std::string {
        auto it = installedByFold.find(Fold(name));
        return it == installedByFold.end() ? std::string() : it->second;
    };

    // Each kind tries its fixed DejaVu family, then the back end's preference for the generic word
    // if that is installed, then the first installed family. It stays empty only when nothing is
    // installed.
    std::string generic[kGenericCount];
    for (int g = 0; g < kGenericCount; ++g) {
        generic[g] = installedName(kGenericFamily[g]);
        if (generic[g].empty() && backend->preferred)
            generic[g] = installedName(backend->preferred(kGenericWord[g]));
        if (generic[g].empty() && !installed.empty()) generic[g] = installed.front().second;
    }
    r.applicationTarget = generic[kSans];

    // The alias keeps its own name even when another family draws it: without an installed Geneva,
    // number 3 still answers "Geneva" but draws with the sans family.
    for (const Alias& alias : kAliases) {
        std::string own = installedName(alias.name);
        r.byNumber[alias.number] = {alias.name, own.empty() ? generic[alias.generic] : own};
        r.byFoldedName[Fold(alias.name)] = alias.number;
    }
    int32_t next = kSysFontFirstInstalled;
    for (const auto& [folded, name] : installed) {
        // next is 32 bits wide, so it can step past INT16_MAX without wrapping; families beyond
        // that point get no number.
        if (next > INT16_MAX) break;
        if (r.byFoldedName.count(folded)) continue;  // drawn through its alias
        r.byNumber[next] = {name, name};
        r.byFoldedName[folded] = int16_t(next);
        ++next;
    }
}

// The installed family a style's number draws with ("" when none).
const std::string& TargetOf(Registry& r, int16_t font) {
    // The reference returned points into the registry's own tables, so it is good only while the
    // lock is held and until Forget runs.
    Build(r);
    auto found = r.byNumber.find(font);
    return found == r.byNumber.end() ? r.applicationTarget : found->second.target;
}

// Zero and negative sizes mean the default, and large ones are capped: 5000 becomes 1024. Strikes
// are keyed by this result, so such styles share one.
int32_t SizeOf(const SysFontStyle& style) {
    return style.size <= 0 ? kSysFontDefaultSize : std::min<int32_t>(style.size, kMaxSize);
}

// The strike a style draws with, opened on first use; null when it cannot be drawn.
Strike* StrikeFor(Registry& r, const SysFontStyle& style) {
    const std::string& family = TargetOf(r, style.font);
    if (family.empty()) return nullptr;
    const int32_t size = SizeOf(style);
    const bool bold = style.face & kSysFaceBold;
    const bool italic = style.face & kSysFaceItalic;
    // The key holds the resolved family and not the font number, so two numbers drawing with the
    // same family share a strike.
    for (auto& strike : r.strikes)
        if (strike->size == size && strike->bold == bold && strike->italic == italic &&
            strike->family == family)
            return strike->handle ? strike.get() : nullptr;

    // The entry evicted is the one opened longest ago, however recently it was used. This frees
    // its glyphs too, so a Strike or glyph pointer must not be kept across another call that may
    // open a strike.
    if (r.strikes.size() >= kMaxStrikes) {
        if (r.strikes.front()->handle) Backend(r)->close(r.strikes.front()->handle);
        r.strikes.erase(r.strikes.begin());
    }
    auto strike = std::make_unique<Strike>();
    strike->family = family;
    strike->size = size;
    strike->bold = bold;
    strike->italic = italic;
    strike->handle = Backend(r)->open(family, size, bold, italic);
    if (strike->handle) strike->info = Backend(r)->info(strike->handle);
    // Stored even when opening failed, so the search above finds the failure next time.
    r.strikes.push_back(std::move(strike));
    return r.strikes.back()->handle ? r.strikes.back().get() : nullptr;
}

// One extra pixel per character for extend, one less for condense; with both set they cancel to 0.
int32_t FaceSpacing(uint8_t face) {
    return ((face & kSysFaceExtend) ? 1 : 0) - ((face & kSysFaceCondense) ? 1 : 0);
}

// Returns the cached glyph or makes it. The pointer belongs to the strike and lives as long as the
// strike does.
const SysFontGlyph* GlyphFor(Registry& r, Strike* strike, uint8_t byte) {
    if (strike->glyphs[byte]) return strike->glyphs[byte].get();
    if (strike->failed[byte]) return nullptr;
    // Bytes below 0x80 are their own code points; the upper half goes through the conversion
    // table.
    const uint32_t codePoint = byte < 0x80 ? byte : Char8_2UnicodePoint(byte);
    auto glyph = std::make_unique<SysFontGlyph>();
    if (!Backend(r)->glyph(strike->handle, codePoint, glyph.get())) {
        strike->failed[byte] = true;
        return nullptr;
    }
    strike->glyphs[byte] = std::move(glyph);
    return strike->glyphs[byte].get();
}

}  // namespace

// Gives 0 for a null, empty or unknown name, which is also Chicago's number, so 0 alone does not
// tell whether the name was found. "geneva" gives 3.
int16_t SysFontGetFNum(const char* name) {
    if (!name || !*name) return 0;
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    Build(r);
    auto it = r.byFoldedName.find(Fold(name));
    return it == r.byFoldedName.end() ? 0 : it->second;
}

// out needs room for kSysFontNameMax bytes and the terminator. An unknown number gives an empty
// string.
void SysFontGetName(int16_t number, char* out) {
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    Build(r);
    std::string name;
    // Font 1 has no table entry, so it is answered first, with the name of the family it draws
    // with.
    if (number == kSysFontApplication) {
        name = r.applicationTarget.empty() ? kGenericFamily[kSans] : r.applicationTarget;
    } else if (auto it = r.byNumber.find(number); it != r.byNumber.end()) {
        name = it->second.name;
    }
    const size_t n = std::min(name.size(), kSysFontNameMax);
    std::memcpy(out, name.data(), n);
    out[n] = 0;
}

bool SysFontNamesEqual(const char* a, const char* b) {
    return SysNameEqualFolded(reinterpret_cast<const uint8_t*>(a), std::strlen(a),
                              reinterpret_cast<const uint8_t*>(b), std::strlen(b));
}

// A style that cannot be drawn gives a default-constructed SysFontInfo.
SysFontInfo SysFontGetInfo(const SysFontStyle& style) {
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    Strike* strike = StrikeFor(r, style);
    return strike ? strike->info : SysFontInfo{};
}

int32_t SysFontCharWidth(const SysFontStyle& style, uint8_t byte) {
    return SysFontTextWidth(style, reinterpret_cast<const char*>(&byte), 1);
}

// Measuring is the same walk with no emit, so widths agree with the pen positions used for
// drawing.
int32_t SysFontTextWidth(const SysFontStyle& style, const char* text, size_t length) {
    return SysFontWalkText(style, text, length, nullptr, nullptr);
}

// Calls emit with each glyph and the pen position before its advance, and returns the final pen. A
// glyph advancing 7 in an extended face moves the pen by 8.
int32_t SysFontWalkText(const SysFontStyle& style, const char* text, size_t length,
                        SysFontEmit emit, void* refcon) {
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    Strike* strike = StrikeFor(r, style);
    if (!strike || !text) return 0;
    const int32_t spacing = FaceSpacing(style.face);
    int32_t pen = 0;
    for (size_t i = 0; i < length; ++i) {
        const SysFontGlyph* glyph = GlyphFor(r, strike, uint8_t(text[i]));
        // A byte without a glyph takes no room at all, not even the face's spacing.
        if (!glyph) continue;
        if (emit) emit(refcon, *glyph, pen);
        // Widths of absurd strings stay within 32 bits.
        const int64_t advanced = int64_t(pen) + glyph->advance + spacing;
        pen = int32_t(std::clamp<int64_t>(advanced, INT32_MIN / 2, INT32_MAX / 2));
    }
    return pen;
}

// Does not open a strike. size is written only on success and is the clamped size, not the one in
// the style.
bool SysFontGetFile(const SysFontStyle& style, std::string* path, int* index, int32_t* size) {
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    const std::string& family = TargetOf(r, style.font);
    const SysFontBackend* backend = Backend(r);
    if (family.empty() || !backend->file) return false;
    if (!backend->file(family, style.face & kSysFaceBold, style.face & kSysFaceItalic, path,
                       index))
        return false;
    *size = SizeOf(style);
    return true;
}

void SysFontUseBackend(const SysFontBackend* backend) {
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    // Must come before the assignment below, so that open strikes are closed by the back end that
    // made them.
    Forget(r);
    r.backend = backend;
}

void SysFontUseDirectories(const std::vector<std::string>& folders) {
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    Forget(r);  // strikes of the old listing close before it goes
    SysFontHostSetFolders(folders);
}

// Takes no lock, so it is cheap to poll; the value serves only for comparison with one seen
// earlier.
uint32_t SysFontGeneration() { return R().generation.load(std::memory_order_relaxed); }

// The generation is read under the same lock as the listing, so the two belong together and a
// later difference means the list is stale.
bool SysFontListFaceFiles(std::vector<SysFontFaceFile>* out, uint32_t* generation) {
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    *generation = r.generation.load(std::memory_order_relaxed);
    out->clear();
    // The face list is the host's own, so it would not describe the fonts of another back end.
    if (Backend(r) != SysFontHostBackend()) return false;
    *out = SysFontHostListFaces();
    return true;
}
