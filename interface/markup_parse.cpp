// The markup loader: text in 8-bit or UTF-16 form read into a parse tree.
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "interface/markup_codec.h"
#include "interface/markup_errors.h"
#include "interface/markup_node.h"

namespace {

using pt::ErrorLog;

constexpr const char* kUnexpected = "Unexpected character in tag";
constexpr const char* kDuplicate = "Ignoring duplicate parameter in tag <%s>";
constexpr const char* kUnclosed = "Unbalanced or badly nested tag <%s>";
constexpr const char* kStrayEnd = "Unbalanced or badly nested tag </%s>";

// Thrown inside the parser when memory runs out or the error log fails.
struct Failure {
    // Parse catches this and returns the code to the caller.
    TSError code;
};

// Characters that, once seen inside a quoted value, stop a later ">" in that value from ending the
// tag.
bool IsShield(uint32_t c) {
    switch (c) {
        case '#': case '$': case '&': case '(': case '*': case '+': case ',':
        case ';': case '=': case '@': case '[': case '{': case '|':
            return true;
        default:
            return false;
    }
}

bool IsQuote(uint32_t c) { return c == '"' || c == '\'' || c == '`'; }

// Run cuts the input into texts, comments and tags. An element stays on open_ until it is closed
// and is linked into its parent only then, so a finished node belongs to the tree under top_ or
// under an open element, never to both. Positions are in units of t_, while the offsets stored in
// nodes are in bytes.
template <typename Unit>
class Parser {
public:
    Parser(const Unit* text, size_t count, Hash* raw, Hash* empty, Indirect errors)
        : t_(text), n_(count), raw_(raw), empty_(empty), log_(errors, text, count, sizeof(Unit)) {}

    // After a failure this frees the finished nodes and each element still open. After a success
    // Run has handed the tree over and emptied open_, so nothing of the result is touched.
    ~Parser() {
        PT_ParseTreeDispose(top_);
        for (const Open& e : open_) PT_ParseTreeDispose(e.node);
    }

    PT_ParseTree* Run();

private:
    // An element waiting for its end tag, with the end of its child list and its name's span.
    struct Open {
        PT_ParseTree* node;
        // Lets a child be appended without walking the list; null while the element has no
        // children.
        PT_ParseTree* last;
        size_t nameAt;
        size_t nameUnits;
    };

    static constexpr bool kWide = sizeof(Unit) == 2;

    uint32_t Class(uint32_t c) const { return c < 128 ? __PT_ParseFlags[c] : 0; }
    bool IsSpace(uint32_t c) const { return Class(c) & PT_CHAR_SPACE; }
    // In UTF-16 text each unit above 127 counts as part of a name, surrogates included; in 8-bit
    // text bytes above 127 do not.
    bool IsName(uint32_t c) const { return (Class(c) & PT_CHAR_NAME) || (kWide && c > 127); }

    void Check(TSError e) {
        if (e) throw Failure{e};
    }
    template <typename T>
    T* Need(T* p) {
        if (!p) throw Failure{kTSErrMemory};
        return p;
    }

    bool OddQuotesFollow(size_t i);
    size_t FindTagEnd(size_t from);
    size_t FindRawEnd(size_t from, const PT_ParseTree* element) const;
    void Comment(size_t at, size_t* resume);
    void Text(size_t from, size_t to);
    bool Tag(size_t from, size_t to, uint32_t special);
    void Store(PT_ParseTree* node, size_t name, size_t nameEnd, size_t value, size_t valueEnd,
               size_t tagFrom, size_t tagTo);
    PT_ParseTree* MakeElement(size_t from, size_t to);
    bool InList(Hash* list, const PT_ParseTree* node) const;
    std::string Key(const PT_ParseTree* node) const;
    std::string Name8(const PT_ParseTree* node) const;
    void PlaceClosed(PT_ParseTree* node);
    void Push(PT_ParseTree* node, size_t nameAt, size_t nameUnits);
    void CloseInnermost(bool report);
    void EndTag(PT_ParseTree* node, size_t nameAt, size_t nameUnits);

    const Unit* t_;
    size_t n_;
    Hash* raw_;
    Hash* empty_;
    ErrorLog log_;
    // One entry per unit of the cached line: 1 when an odd number of the same quote character
    // follows that position.
    std::vector<uint8_t> parity_;  // for the line [lineFrom_, lineTo_)
    size_t lineFrom_ = 0;
    size_t lineTo_ = 0;
    // Reused for every name, value and text, so a document costs no allocation per piece.
    std::vector<Unit> scratch_;
    // MakeElement and Store fill both buffers and Text the first, so nothing may keep a pointer
    // into them across those calls; Tag holds positions in t_ instead.
    std::vector<Unit> scratch2_;
    std::vector<Open> open_;
    // Maps a name's bytes to the positions in open_ of the open elements with that name, innermost
    // last. It must change together with open_, as Push and CloseInnermost do, or EndTag would
    // close the wrong element.
    std::unordered_map<std::string, std::vector<size_t>> openByName_;
    PT_ParseTree* top_ = nullptr;
    PT_ParseTree* topLast_ = nullptr;
};

// Whether an odd number of the character at i follows it on its line. Each line is counted
// once, in one backward pass, when a quote on it is first asked about; scans only move
// forward, so the whole text costs linear time.
template <typename Unit>
bool Parser<Unit>::OddQuotesFollow(size_t i) {
    // The cached line is reused while i lies within it; otherwise the line around i is located and
    // counted afresh.
    if (i < lineFrom_ || i >= lineTo_) {
        auto isBreak = [&](size_t k) { return t_[k] == '\r' || t_[k] == '\n'; };
        lineFrom_ = i;
        while (lineFrom_ > 0 && !isBreak(lineFrom_ - 1)) --lineFrom_;
        lineTo_ = i;
        while (lineTo_ < n_ && !isBreak(lineTo_)) ++lineTo_;
        parity_.assign(lineTo_ - lineFrom_, 0);
        uint8_t odd[3] = {0, 0, 0};
        for (size_t k = lineTo_; k-- > lineFrom_;) {
            const uint32_t c = t_[k];
            const int q = c == '"' ? 0 : c == '\'' ? 1 : c == '`' ? 2 : -1;
            if (q < 0) continue;
            // The state is stored before it is flipped, so a quote does not count itself. For the
            // line "a" "b with its three double quotes, going backwards, the last gets 0, the
            // middle one 1 and the first 0. The three kinds of quote are counted apart.
            parity_[k - lineFrom_] = odd[q];
            odd[q] ^= 1;
        }
    }
    return parity_[i - lineFrom_] != 0;
}

// The ">" that ends a tag started before from, a "<" that cuts it short, or the end.
template <typename Unit>
size_t Parser<Unit>::FindTagEnd(size_t from) {
    // The flag shielded matters only inside quotes, because an opening quote sets it again. While
    // it is false, a ">" ends the tag even though the quote is still open.
    uint32_t quote = 0;
    bool shielded = false;
    for (size_t i = from; i < n_; ++i) {
        const uint32_t c = t_[i];
        if (quote && c == quote) {
            quote = 0;
            shielded = false;
        } else if (IsQuote(c)) {
            if (quote) {
                // A quote of another kind inside the value shields it too.
                shielded = true;
            } else {
                quote = c;
                // An odd count ahead suggests that the quote has a partner. In <a b="x>y"> one
                // more quote follows, so the inner ">" is passed over; in <a b="x>y none does, and
                // the tag ends at that ">".
                shielded = OddQuotesFollow(i);
            }
        } else if (IsShield(c)) {
            shielded = true;
        } else if (c == '<') {
            // Inside quotes a "<" is ordinary text. Outside, its position is returned and Run
            // starts a new tag there.
            if (!quote) return i;
        } else if (c == '>') {
            if (!quote || !shielded) return i;
        }
    }
    return n_;
}

// The "<" of the end tag of a raw element ("<", blanks, "/", blanks, the name in any case).
template <typename Unit>
size_t Parser<Unit>::FindRawEnd(size_t from, const PT_ParseTree* element) const {
    // MakeElement has already upper-cased the name, so only the text side is folded in the
    // comparison.
    const Unit* name = static_cast<const Unit*>(element->name);
    const size_t length = pt::UnitCount(name, kWide);
    for (size_t q = from; q < n_; ++q) {
        if (t_[q] != '<') continue;
        size_t r = q + 1;
        while (r < n_ && IsSpace(t_[r])) ++r;
        if (r >= n_ || t_[r] != '/') continue;
        ++r;
        while (r < n_ && IsSpace(t_[r])) ++r;
        // Keeps the comparison below from reading past the end of the text.
        if (n_ - r < length) continue;
        size_t k = 0;
        for (; k < length; ++k) {
            uint32_t c = t_[r + k];
            c = kWide ? unicode_toupper(c) : (c >= 'a' && c <= 'z' ? c - 32 : c);
            if (c != name[k]) break;
        }
        // The position returned is that of the "<", so Run next reads the end tag as a normal tag,
        // which closes the raw element. Without a match the rest of the text is raw.
        if (k == length) return q;
    }
    return n_;
}

template <typename Unit>
void Parser<Unit>::PlaceClosed(PT_ParseTree* node) {
    // The references pick the list to extend: the top level when nothing is open, else the
    // children of the innermost open element. The node becomes the head of the list if it is
    // empty, or else follows the last one.
    PT_ParseTree*& first = open_.empty() ? top_ : open_.back().node->child;
    PT_ParseTree*& last = open_.empty() ? topLast_ : open_.back().last;
    (last ? last->next : first) = node;
    last = node;
}

template <typename Unit>
std::string Parser<Unit>::Key(const PT_ParseTree* node) const {
    // The length is given explicitly because UTF-16 names hold zero bytes: "BR" makes a key of 2 *
    // 2 = 4 bytes there.
    return std::string(static_cast<const char*>(node->name),
                       pt::UnitCount(node->name, kWide) * sizeof(Unit));
}

template <typename Unit>
std::string Parser<Unit>::Name8(const PT_ParseTree* node) const {
    if (!kWide) return static_cast<const char*>(node->name);
    const auto* name = static_cast<const UString*>(node->name);
    // One byte more than the converted text leaves room for the terminator; the string is then cut
    // back to the length actually written.
    std::string out(U2CStringByteCount(name) + 1, '\0');
    U2CStringCopySafe(out.data(), name, uint32_t(out.size()), kUnicodeNoLimit);
    out.resize(std::strlen(out.c_str()));
    return out;
}

template <typename Unit>
void Parser<Unit>::Push(PT_ParseTree* node, size_t nameAt, size_t nameUnits) {
    // The stack takes the node first. If indexing the name then fails, the node is already owned
    // by open_, which Tag checks before deciding whether to free it.
    open_.push_back({node, nullptr, nameAt, nameUnits});
    openByName_[Key(node)].push_back(open_.size() - 1);
}

template <typename Unit>
void Parser<Unit>::CloseInnermost(bool report) {
    // A copy, because the entry is popped before the node is placed. Placing it first would make
    // the node its own child.
    const Open e = open_.back();
    // Logged while the element is still on the stack, so that a failing log leaves it for the
    // destructor to free.
    if (report) Check(log_.Add(0, kUnclosed, Name8(e.node).c_str(), e.nameAt, e.nameUnits));
    // The innermost element is by definition the latest one with its name, so the last position in
    // its list is the right one to drop.
    openByName_.find(Key(e.node))->second.pop_back();  // kept when empty: names recur
    open_.pop_back();
    PlaceClosed(e.node);
}

template <typename Unit>
void Parser<Unit>::EndTag(PT_ParseTree* node, size_t nameAt, size_t nameUnits) {
    const auto found = openByName_.find(Key(node));
    if (found == openByName_.end() || found->second.empty()) {
        // An end tag that matches nothing open stays in the tree as a node. It is placed before
        // the error is logged, so a failure there does not lose it.
        PlaceClosed(node);
        Check(log_.Add(0, kStrayEnd, Name8(node).c_str(), nameAt, nameUnits));
        return;
    }
    const size_t match = found->second.back();
    // A matched end tag leaves no node of its own; its name was needed only for the lookup.
    pt::FreeNode(node);
    while (open_.size() > match + 1) CloseInnermost(true);
    CloseInnermost(false);
}

template <typename Unit>
bool Parser<Unit>::InList(Hash* list, const PT_ParseTree* node) const {
    // No list means that no element belongs to it.
    if (!list) return false;
    if (kWide)
        return HashLookupUnicode(list, static_cast<const uint16_t*>(node->name), nullptr) != nullptr;
    return HashLookup(list, static_cast<const char*>(node->name), nullptr) != nullptr;
}

template <typename Unit>
PT_ParseTree* Parser<Unit>::MakeElement(size_t from, size_t to) {
    std::vector<Unit>& name = scratch_;
    name.assign(t_ + from, t_ + to);
    name.push_back(0);
    if constexpr (kWide) {
        std::vector<Unit>& upper = scratch2_;
        // Twice the units, terminator included, since some characters grow when upper-cased. The
        // length is therefore counted again from the result instead of being taken from the
        // source.
        upper.assign(name.size() * 2, 0);
        Unicode2UpperCopySafe(upper.data(), name.data(), uint32_t(upper.size() * 2),
                              kUnicodeNoLimit);
        return Need(pt::NewNode(PT_KIND_ELEMENT, upper.data(), pt::UnitCount(upper.data(), kWide),
                                kWide));
    } else {
        // Only ASCII letters change here. The size passed on leaves out the terminator added
        // above.
        for (Unit& c : name)
            if (c >= 'a' && c <= 'z') c = Unit(c - 32);
        return Need(pt::NewNode(PT_KIND_ELEMENT, name.data(), uint32_t(name.size() - 1), kWide));
    }
}

template <typename Unit>
void Parser<Unit>::Store(PT_ParseTree* node, size_t name, size_t nameEnd, size_t value,
                         size_t valueEnd, size_t tagFrom, size_t tagTo) {
    auto* hash = static_cast<Hash*>(node->data);
    std::vector<Unit>& key = scratch_;
    key.assign(t_ + name, t_ + nameEnd);
    key.push_back(0);
    std::vector<Unit>& text = scratch2_;
    // Decode rewrites its buffer in place and returns the new length, so it works on a copy and
    // the source text stays intact for later positions and error records.
    text.assign(t_ + value, t_ + valueEnd);
    text.resize(pt::Decode(text.data(), text.size(), true));
    bool duplicate;
    if constexpr (kWide)
        duplicate = HashLookupUnicode(hash, key.data(), nullptr) != nullptr;
    else
        duplicate = HashLookup(hash, reinterpret_cast<const char*>(key.data()), nullptr) != nullptr;
    // The first value wins: <a x=1 x=2> keeps 1. The second is reported with the span of the whole
    // tag and dropped, and parsing goes on.
    if (duplicate) {
        Check(log_.Add(kTSErrDuplicate, kDuplicate, Name8(node).c_str(), tagFrom, tagTo - tagFrom));
        return;
    }
    TSError e;
    if constexpr (kWide)
        e = HashAppendUnicodeData(hash, key.data(), text.data(), uint32_t(text.size() * 2));
    else
        e = HashAppendData(hash, reinterpret_cast<const char*>(key.data()), text.data(),
                           uint32_t(text.size()));
    Check(e);
}

// Reads one tag's content [from, to) and places the node it makes. True when raw content
// follows.
template <typename Unit>
bool Parser<Unit>::Tag(size_t from, size_t to, uint32_t special) {
    // "<>" and a tag made of a delimiter alone make no node.
    if (from >= to) return false;
    enum State { kStart, kName, kSpace, kAttrName, kAfterName, kAfterEquals, kValue, kQuoted };
    State s = kStart;
    bool endTag = false, selfClosed = false, reported = false;
    PT_ParseTree* node = nullptr;
    size_t nameAt = 0, nameEnd = 0, attr = 0, attrEnd = 0, value = 0;
    uint32_t quote = 0;
    // Logs at most once per tag, however many odd characters it holds. The flag also keeps a
    // faulty tag from starting raw content.
    auto unexpected = [&] {
        if (reported) return;
        reported = true;
        Check(log_.Add(0, kUnexpected, "", from, to - from));
    };
    try {
        // The loop takes one step past the content with c = 0, which acts as a blank and so
        // finishes a name or unquoted value that runs to the end. Zero cannot come from the text,
        // as the loader has turned zeros into spaces.
        for (size_t i = from; i <= to; ++i) {
            const uint32_t c = i < to ? t_[i] : 0;
            const bool blank = c == 0 || IsSpace(c);
            switch (s) {
                case kStart:
                    if (blank) break;
                    if (c == '/') endTag = true;
                    else if (IsName(c)) { nameAt = i; s = kName; }
                    else unexpected();
                    break;
                case kName:
                    if (IsName(c)) break;
                    nameEnd = i;
                    // The node exists from the first character after the name, and until it is
                    // placed below, this function owns it.
                    node = MakeElement(nameAt, nameEnd);
                    node->offset = uint32_t(from * sizeof(Unit));
                    if (c == '/') selfClosed = true;
                    s = kSpace;
                    break;
                case kSpace:
                    if (blank) break;
                    // A slash counts as self-closing only if no attribute follows: the next
                    // attribute name clears the flag again.
                    if (c == '/') selfClosed = true;
                    else if (IsName(c)) { attr = i; selfClosed = false; s = kAttrName; }
                    else unexpected();
                    break;
                case kAttrName:
                    if (IsName(c)) break;
                    attrEnd = i;
                    if (c == '=') s = kAfterEquals;
                    else { if (c == '/') selfClosed = true; s = kAfterName; }
                    break;
                // Blanks may stand between a name and its "=", so the value is settled only by the
                // next character. In <td nowrap> none comes, and the name is stored empty after
                // the loop.
                case kAfterName:
                    if (blank) break;
                    if (c == '=') s = kAfterEquals;
                    else if (IsName(c)) {
                        Store(node, attr, attrEnd, i, i, from, to);
                        attr = i;
                        s = kAttrName;
                    } else unexpected();
                    break;
                case kAfterEquals:
                    if (blank) break;
                    // A slash seen before the "=" did not close the tag, since a value is still to
                    // come.
                    selfClosed = false;
                    if (IsQuote(c)) { quote = c; value = i + 1; s = kQuoted; }
                    else { value = i; s = kValue; }
                    break;
                case kValue:
                    // An unquoted value ends at a blank or a slash, so size=3/ stores "3" and
                    // closes the element. Its first character was accepted without this test and
                    // may itself be a slash.
                    if (!blank && c != '/') break;
                    Store(node, attr, attrEnd, value, i, from, to);
                    if (c == '/') selfClosed = true;
                    s = kSpace;
                    break;
                case kQuoted:
                    if (i < to && c == quote) {
                        Store(node, attr, attrEnd, value, i, from, to);
                        s = kSpace;
                    }
                    break;
            }
            // The switch's own break statements leave only the switch; this one ends the scan.
            // Whatever follows the name in an end tag is ignored.
            if (node && endTag) break;
        }
        // A name still waiting for its value keeps an empty one.
        if (node && !endTag && (s == kAfterName || s == kAfterEquals || s == kQuoted))
            Store(node, attr, attrEnd, attr, attr, from, to);
    } catch (...) {
        // The node is not in the tree yet, so nobody else would free it.
        if (node) pt::FreeNode(node);
        throw;
    }
    if (!node) return false;
    bool raw = false;
    // The list overrides the spelling: its elements are closed at once without a slash, and since
    // selfClosed is tested first below, an end tag with such a name also makes an empty node.
    if (InList(empty_, node)) selfClosed = true;
    else if (!selfClosed && !endTag && !reported && InList(raw_, node)) raw = true;
    // A special tag takes its delimiter's character code as its kind.
    node->kind = special ? int32_t(special) : selfClosed ? PT_KIND_EMPTY : PT_KIND_ELEMENT;
    if (selfClosed) {
        PlaceClosed(node);
    } else if (endTag) {
        EndTag(node, nameAt, nameEnd - nameAt);
    } else {
        try {
            Push(node, nameAt, nameEnd - nameAt);
        } catch (...) {
            // Frees the node only if Push failed before putting it on open_; otherwise the
            // destructor would free it a second time.
            if (open_.empty() || open_.back().node != node) pt::FreeNode(node);
            throw;
        }
    }
    // True implies that the node was pushed just now, so Run can take open_.back() as the raw
    // element.
    return raw;
}

template <typename Unit>
void Parser<Unit>::Text(size_t from, size_t to) {
    std::vector<Unit>& text = scratch_;
    text.assign(t_ + from, t_ + to);
    // The decoded length, not the source length, sizes the node.
    const size_t length = pt::Decode(text.data(), text.size(), false);
    PT_ParseTree* node = Need(pt::NewNode(PT_KIND_TEXT, text.data(), uint32_t(length), kWide));
    node->offset = uint32_t(from * sizeof(Unit));
    PlaceClosed(node);
}

// A comment runs to the first ">" after the first "--" that follows "<!--".
template <typename Unit>
void Parser<Unit>::Comment(size_t at, size_t* resume) {
    // Stays at the end of the text when the comment is never closed, so the node then takes
    // everything left.
    size_t end = n_;
    // Skips "<!--". In <!-- a --> starting at 0 the search finds "--" at 7, the ">" at 9, and end
    // becomes 10.
    size_t i = at + 4;
    while (i + 1 < n_ && !(t_[i] == '-' && t_[i + 1] == '-')) ++i;
    if (i + 1 < n_) {
        for (i += 2; i < n_ && t_[i] != '>'; ++i) {
        }
        if (i < n_) end = i + 1;
    }
    // The node keeps the markers along with the text, and nothing in it is decoded.
    PT_ParseTree* node = Need(pt::NewNode(PT_KIND_COMMENT, t_ + at, uint32_t(end - at), kWide));
    node->offset = uint32_t(at * sizeof(Unit));
    PlaceClosed(node);
    *resume = end;
}

template <typename Unit>
PT_ParseTree* Parser<Unit>::Run() {
    size_t pos = 0;
    while (pos < n_) {
        size_t lt = pos;
        while (lt < n_ && t_[lt] != '<') ++lt;
        if (lt > pos) Text(pos, lt);
        if (lt >= n_) break;
        // The length test comes first so that the three units after "<" can be read.
        const bool comment = n_ - lt >= (kWide ? 4u : 5u) && t_[lt + 1] == '!' &&
                             t_[lt + 2] == '-' && t_[lt + 3] == '-';
        if (comment) {
            Comment(lt, &pos);
            continue;
        }
        const size_t end = FindTagEnd(lt + 1);
        size_t from = lt + 1, to = end;
        uint32_t special = 0;
        // The delimiter is removed from the content, and so is its partner if it stands last: for
        // a special "[", <[x]> leaves just x. The test to > from keeps a lone delimiter from being
        // taken off twice.
        if (from < end && (Class(t_[from]) & PT_CHAR_SPECIAL)) {
            special = t_[from++];
            if (to > from && t_[to - 1] == pt::Partner(special)) --to;
        }
        // Moves past a ">", but stays on a "<" that cut the tag short, so that it opens the next
        // tag. As end lies beyond lt, each round makes progress.
        pos = end < n_ && t_[end] == '>' ? end + 1 : end;
        if (Tag(from, to, special)) {
            Open& e = open_.back();
            // Everything up to the end tag becomes one undecoded child, even when it is empty.
            const size_t rawEnd = FindRawEnd(pos, e.node);
            PT_ParseTree* node =
                Need(pt::NewNode(PT_KIND_RAW, t_ + pos, uint32_t(rawEnd - pos), kWide));
            node->offset = uint32_t(pos * sizeof(Unit));
            PlaceClosed(node);
            pos = rawEnd;
        }
    }
    while (!open_.empty()) CloseInnermost(true);
    // A successful load returns at least one node: empty input gives a single empty text node.
    if (!top_) top_ = Need(pt::NewNode(PT_KIND_TEXT, nullptr, 0, kWide));
    PT_ParseTree* tree = top_;
    // Cleared before the return so that the destructor does not dispose of the tree given to the
    // caller.
    top_ = topLast_ = nullptr;
    _PT_ParseTreeRenumber(tree);
    return tree;
}

// A blank-separated name list as a caseless table; null for none.
Hash* NameList(const char* list, bool wide, TSError* error) {
    // Null without an error means no list. The error is written only when building the table
    // fails, so the caller must set it beforehand.
    if (!list || !*list) return nullptr;
    Hash* hash;
    if (wide) {
        UString units[256];
        // The limit is in bytes, 512 for the 256 units.
        C2UStringCopySafe(units, list, sizeof units, kUnicodeNoLimit);
        hash = HashInitializeUnicode(HASH_CASELESS | HASH_UNICODE, units);
    } else {
        hash = HashInitialize(HASH_CASELESS, list);
    }
    if (!hash) *error = kTSErrMemory;
    return hash;
}

template <typename Unit>
TSError Parse(const Unit* text, size_t count, const char* rawList, const char* emptyList,
              Indirect errors, PT_ParseTree** out) {
    TSError error = kTSNoError;
    Hash* raw = NameList(rawList, sizeof(Unit) == 2, &error);
    // Skipped once the first table has failed, which would otherwise lose its error among later
    // steps.
    Hash* empty = error ? nullptr : NameList(emptyList, sizeof(Unit) == 2, &error);
    if (!error) {
        try {
            // The parser only borrows both tables. It is destroyed at the end of this block,
            // before they are disposed of, and out is assigned only if Run returns.
            Parser<Unit> parser(text, count, raw, empty, errors);
            *out = parser.Run();
        } catch (const Failure& f) {
            error = f.code;
        } catch (const std::bad_alloc&) {
            error = kTSErrMemory;
        }
    }
    HashDispose(raw);
    HashDispose(empty);
    return error;
}

}  // namespace

extern "C" TSError PT_ParseTreeLoad(Indirect text, const char* rawList, const char* emptyList,
                                    Indirect errors, PT_ParseTree** out) {
    if (out) *out = nullptr;
    if (!text || !out) return kTSErrParam;
    if (IndirectIsNormalizedUnicode(text)) {
        // The first unit is skipped here and in the copy below: 10 bytes give 4 units of text.
        const size_t units = IndirectGetSize(text) / 2 - 1;
        // Zeros are replaced in this copy, so the caller's UTF-16 text is unchanged.
        std::vector<uint16_t> copy;
        try {
            copy.resize(units);
        } catch (const std::bad_alloc&) {
            return kTSErrMemory;
        }
        if (units) std::memcpy(copy.data(), *text + 2, units * 2);
        for (uint16_t& c : copy)
            if (c == 0) c = ' ';
        return Parse(copy.data(), units, rawList, emptyList, errors, out);
    }
    // Unicode text that is not in the normalised form is refused; _PT_ParseTreeLoadMarkup
    // normalises before it calls.
    if (IndirectIsUnicode(text, nullptr)) return kTSErrWrongText;
    const size_t size = IndirectGetSize(text);
    // The parser keeps a raw pointer into the block while it allocates and appends errors, so the
    // block must not move. The earlier lock state is put back afterwards.
    const uint8_t wasLocked = IndirectSetLock(text, 1);
    auto* bytes = reinterpret_cast<uint8_t*>(*text);
    // Zeros would look like the end of a tag or name. They become spaces in the caller's own
    // buffer, and stay so after the call.
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] == 0) bytes[i] = ' ';
    const TSError error = Parse(bytes, size, rawList, emptyList, errors, out);
    IndirectSetLock(text, wasLocked);
    return error;
}
