// The one-line text form of Hash tables: HashLoad reads it, HashSave writes it.
//
//   NAME=Bob AGE=42 FLAG TITLE="two words" NOTE='say "hi"' A!=3
//
// Entries are separated by blanks; values are bare, or quoted with ", ' or `;
// %XX in a value stands for a byte. The tracker protocol depends on every byte.
#include <algorithm>
#include <cstring>

#include "core/hash.h"
#include "core/utf_convert.h"

namespace {

// A growable scratch block; null data after an allocation failure.
class Scratch {
public:
    ~Scratch() { MemoryDeallocate(data_); }
    uint8_t* Reserve(size_t size) {
        if (size <= capacity_) return data_;
        if (size > 0xFFFFFFF0u) return nullptr;
        const size_t grown = size < 256 ? 256 : size + size / 2;
        const uint32_t capacity = uint32_t(grown > 0xFFFFFFF0u ? size : grown);
        MemoryDeallocate(data_);
        data_ = static_cast<uint8_t*>(MemoryAllocate(capacity));
        capacity_ = data_ ? capacity : 0;
        return data_;
    }

private:
    uint8_t* data_ = nullptr;
    size_t capacity_ = 0;
};

// In UTF-16 text and tables every character from 127 (DEL, which has no class of its own)
// up belongs to keys and forces a value into the escaped form; reader and writer share the
// bound so that what is saved loads back as the same keys.
template <class Unit>
bool IsWide(uint32_t c) {
    return sizeof(Unit) == 2 && c > 126;
}

int HexDigit(uint32_t c) {
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
    return -1;
}

// Decodes %XX escapes from front to back; %00 becomes a space, decoded bytes
// are not scanned again. Returns the decoded length (never longer).
size_t PercentDecode(const uint8_t* in, size_t length, uint8_t* out) {
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) {
        if (in[i] == '%' && i + 2 < length) {
            const int hi = HexDigit(in[i + 1]), lo = HexDigit(in[i + 2]);
            if (hi >= 0 && lo >= 0) {
                const uint8_t b = uint8_t(hi * 16 + lo);
                out[n++] = b ? b : ' ';
                i += 2;
                continue;
            }
        }
        out[n++] = in[i];
    }
    return n;
}

bool IsQuote(uint32_t c) { return c == '"' || c == '\'' || c == '`'; }

// ---------------------------------------------------------------------------
// Reading

template <class Unit>
class Reader {
public:
    Reader(Hash* hash, uint32_t flags, const Unit* text, size_t length)
        : hash_(hash), text_(text), extended_(flags & HASH_EXTENDED) {
        // A zero inside the text ends it.
        length_ = Find(text, length, 0);
    }

    bool Run();

private:
    enum class State { kBetween, kKey, kAfterKey, kAfterOperator, kBeforeValue, kBare, kQuoted };

    uint32_t At(size_t i) const { return i < length_ ? text_[i] : 0; }
    bool IsKey(uint32_t c) const {
        if (IsWide<Unit>(c)) return true;
        return c < 128 && (_HashFlags[c] & hash_->keyMask);
    }
    bool IsBlank(uint32_t c) const { return c < 128 && (_HashFlags[c] & kHashBlank); }
    bool IsOperator(uint32_t c) const {
        return c == '=' || (extended_ && c < 128 && (_HashFlags[c] & kHashOperator));
    }

    // The index of the first unit c in text[0, length), or length.
    static size_t Find(const Unit* text, size_t length, Unit c) {
        if (sizeof(Unit) == 1) {
            const void* at = std::memchr(text, c, length);
            return at ? size_t(static_cast<const Unit*>(at) - text) : length;
        }
        size_t i = 0;
        while (i < length && text[i] != c) ++i;
        return i;
    }
    // The first index from i on that holds no key character (KeyEnd) or that
    // holds a blank (BareEnd), or else length_.
    size_t KeyEnd(size_t i) const {
        while (i < length_ && IsKey(text_[i])) ++i;
        return i;
    }
    size_t BareEnd(size_t i) const {
        while (i < length_ && !IsBlank(text_[i])) ++i;
        return i;
    }

    bool Add(size_t valueStart, size_t valueEnd);
    bool AddValue(const uint8_t* bytes, size_t length);

    Hash* hash_;
    const Unit* text_;
    size_t length_;
    bool extended_;
    size_t keyStart_ = 0, keyEnd_ = 0;
    uint8_t op_ = 0;
    Scratch decoded_, wide_;
};

template <class Unit>
bool Reader<Unit>::Run() {
    State state = State::kBetween;
    size_t valueStart = 0;
    uint32_t quote = 0;
    for (size_t i = 0; i <= length_; ++i) {
        // Inside a key or a value every character but the one that ends it
        // keeps the state: go straight to that one.
        if (state == State::kKey) i = KeyEnd(i);
        else if (state == State::kBare) i = BareEnd(i);
        else if (state == State::kQuoted) i += Find(text_ + i, length_ - i, Unit(quote));
        const uint32_t c = At(i);
        switch (state) {
        case State::kBetween:
            if (IsKey(c)) {
                keyStart_ = i;
                op_ = 0;
                state = State::kKey;
            }
            break;  // blanks, the end and anything else
        case State::kKey:
            if (IsKey(c)) break;
            keyEnd_ = i;
            if (c == 0) break;
            if (IsOperator(c)) {
                op_ = uint8_t(c);
                state = State::kAfterOperator;
            } else {
                state = State::kAfterKey;  // a blank or a character read as one
            }
            break;
        case State::kAfterKey:
            if (IsOperator(c)) {
                op_ = uint8_t(c);
                state = State::kAfterOperator;
            } else if (c == 0 || IsKey(c)) {
                if (!Add(0, 0)) return false;
                state = State::kBetween;
                if (c) {
                    keyStart_ = i;
                    op_ = 0;
                    state = State::kKey;
                }
            }
            break;
        case State::kAfterOperator:
            if (c == '=') break;
            if (IsBlank(c) || IsOperator(c)) {
                state = State::kBeforeValue;
            } else if (IsQuote(c)) {
                quote = c;
                valueStart = i + 1;
                state = State::kQuoted;
            } else if (c == 0) {
                if (!Add(i, i)) return false;
                state = State::kBetween;
            } else {
                valueStart = i;
                state = State::kBare;
            }
            break;
        case State::kBeforeValue:
            if (IsBlank(c) || c == 0) break;
            if (IsQuote(c)) {
                quote = c;
                valueStart = i + 1;
                state = State::kQuoted;
            } else {
                valueStart = i;
                state = State::kBare;
            }
            break;
        case State::kBare:
            if (c == 0 || IsBlank(c)) {
                if (!Add(valueStart, i)) return false;
                state = State::kBetween;
            }
            break;
        case State::kQuoted:
            if (c == 0 || c == quote) {
                if (!Add(valueStart, i)) return false;
                state = State::kBetween;
            }
            break;
        }
    }
    // A key still waiting for its value is added bare, with its operator.
    switch (state) {
    case State::kKey:
    case State::kAfterKey:
    case State::kAfterOperator:
    case State::kBeforeValue:
        return Add(0, 0);
    default:
        return true;
    }
}

// Adds the pending key with the value text_[valueStart, valueEnd), %-decoded.
// An empty key is never added.
template <class Unit>
bool Reader<Unit>::Add(size_t valueStart, size_t valueEnd) {
    if (keyEnd_ <= keyStart_) return true;
    const Unit* value = text_ + valueStart;
    const size_t units = valueEnd - valueStart;
    if (sizeof(Unit) == 1) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(value);
        // Without a '%' decoding changes nothing: the value is stored as it is.
        if (!std::memchr(bytes, '%', units)) return AddValue(bytes, units);
        uint8_t* out = decoded_.Reserve(units + 1);
        if (!out) return false;
        return AddValue(out, PercentDecode(bytes, units, out));
    }
    // UTF-16: decode over the value's UTF-8 bytes.
    const uint32_t bytes = count_UTF16_to_UTF8_bounded(value, value + units);
    uint8_t* utf8 = decoded_.Reserve(size_t(bytes) + 1);
    if (!utf8) return false;
    convert_UTF16_to_UTF8_bounded(utf8, value, value + units, bytes + 1, 0xFFFFFFFFu, 1);
    const size_t length = PercentDecode(utf8, bytes, utf8);
    utf8[length] = 0;
    const uint32_t wideBytes = count_UTF8_to_UTF16_bounded(utf8, utf8 + length);
    uint8_t* wide = wide_.Reserve(size_t(wideBytes) + 2);
    if (!wide) return false;
    convert_UTF8_to_UTF16_bounded(wide, utf8, utf8 + length, wideBytes + 2, 0xFFFFFFFFu, 1);
    return AddValue(wide, wideBytes);
}

template <class Unit>
bool Reader<Unit>::AddValue(const uint8_t* bytes, size_t length) {
    const TSError err = HashAdd(hash_, text_ + keyStart_,
                                uint32_t((keyEnd_ - keyStart_) * sizeof(Unit)), bytes,
                                uint32_t(length), op_, HashFillMode(hash_), HashKind(hash_));
    keyStart_ = keyEnd_ = 0;
    return err == kTSNoError || err == kTSErrDuplicate;  // a refused duplicate is dropped
}

// ---------------------------------------------------------------------------
// Writing

// The text being written: an Indirect that doubles its room when an entry
// needs more (a pass over the entries to size it up front costs more than the
// few moves). Each entry reserves its room once and writes through a local
// cursor (a byte pointer may alias anything, so writes through a member would
// make every unit reload the member), then commits the cursor.
constexpr size_t kFirstCapacity = 256;

template <class Unit>
class Output {
public:
    explicit Output(size_t capacity) {
        text_ = IndirectAllocate(uint32_t(capacity * sizeof(Unit)));
        if (text_) capacity_ = capacity;
    }
    ~Output() { IndirectDeallocate(text_); }

    // A cursor with room for n more units; null (the text freed) when memory
    // runs out.
    Unit* Reserve(size_t n) {
        if (!text_) return nullptr;
        const size_t needed = count_ + n;
        if (needed > capacity_ && !Grow(needed)) return nullptr;
        return reinterpret_cast<Unit*>(*text_) + count_;  // the block may have moved
    }
    void Commit(const Unit* cursor) { count_ = size_t(cursor - reinterpret_cast<Unit*>(*text_)); }

    // Hands over the text cut to the units written; null after a failure.
    Indirect Finish() {
        if (!text_ || IndirectSetSize(text_, uint32_t(count_ * sizeof(Unit))) != kTSNoError) {
            Fail();
            return nullptr;
        }
        Indirect done = text_;
        text_ = nullptr;
        return done;
    }

private:
    static constexpr size_t kMaxUnits = 0xFFFFFFFFu / sizeof(Unit);

    bool Grow(size_t needed) {
        if (needed > kMaxUnits) return Fail();
        const size_t grown = std::min(std::max(needed, capacity_ * 2), kMaxUnits);
        if (IndirectSetSize(text_, uint32_t(grown * sizeof(Unit))) != kTSNoError) return Fail();
        capacity_ = grown;
        return true;
    }
    bool Fail() {
        IndirectDeallocate(text_);
        text_ = nullptr;
        return false;
    }

    Indirect text_ = nullptr;
    size_t count_ = 0;     // units written
    size_t capacity_ = 0;  // units the text holds
};

// Copies n units and returns the cursor after them. Keys and values are mostly
// short, where a call to memcpy costs more than the copy: up to 16 bytes go as
// two fixed-size moves that overlap in the middle, reading and writing only
// the bytes [0, bytes) of each side.
template <class Unit>
Unit* Copy(Unit* to, const Unit* from, size_t n) {
    const size_t bytes = n * sizeof(Unit);
    auto* d = reinterpret_cast<uint8_t*>(to);
    const auto* s = reinterpret_cast<const uint8_t*>(from);
    if (bytes >= 8 && bytes <= 16) {
        uint64_t head, tail;
        std::memcpy(&head, s, 8);
        std::memcpy(&tail, s + bytes - 8, 8);
        std::memcpy(d, &head, 8);
        std::memcpy(d + bytes - 8, &tail, 8);
    } else if (bytes >= 4 && bytes < 8) {
        uint32_t head, tail;
        std::memcpy(&head, s, 4);
        std::memcpy(&tail, s + bytes - 4, 4);
        std::memcpy(d, &head, 4);
        std::memcpy(d + bytes - 4, &tail, 4);
    } else {
        std::memcpy(d, s, bytes);
    }
    return to + n;
}

template <class Unit>
Unit* Put(Unit* to, uint32_t c) {
    *to = Unit(c);
    return to + 1;
}

template <class Unit>
Unit* PutHex(Unit* to, uint8_t b) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    to[0] = Unit('%');
    to[1] = Unit(uint8_t(kDigits[b >> 4]));
    to[2] = Unit(uint8_t(kDigits[b & 15]));
    return to + 3;
}

// The forms a value can be written in, in the order they are tried; kBare
// covers both the word and the digits-and-percent form.
enum class Form { kBare, kDoubleQuoted, kSingleQuoted, kEscaped };

// One pass over the value finds its length (up to its first 0: a value may
// hold one) and gathers what the forms ask: the class bits seen in every
// character and in some character, and whether a wide UTF-16 character
// rules out all but form e. Which quotes occur is looked at only when some
// escape character does.
template <class Unit>
Form FormOf(const Unit* value, size_t most, size_t& units) {
    uint8_t all = 0xFF, any = 0;
    bool wide = false;
    size_t n = 0;
    for (; n < most && value[n]; ++n) {
        const uint32_t c = value[n];
        if (IsWide<Unit>(c)) {
            wide = true;
            continue;
        }
        all &= _HashFlags[c];
        any |= _HashFlags[c];
    }
    units = n;
    if (wide) return Form::kEscaped;
    if (n > 0 && (all & kHashWord)) return Form::kBare;
    if (n > 0 && value[n - 1] == '%') {
        bool digits = true;
        for (size_t i = 0; i + 1 < n; ++i) digits &= value[i] >= '0' && value[i] <= '9';
        if (digits) return Form::kBare;
    }
    if (!(any & kHashEscape)) return Form::kDoubleQuoted;
    bool noDouble = true, noSingle = true, otherEscapes = false;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = value[i];
        if (!(_HashFlags[c] & kHashEscape)) continue;
        if (c == '"') noDouble = false;
        else if (c == '\'') noSingle = false;
        else otherEscapes = true;
    }
    if (otherEscapes) return Form::kEscaped;
    if (noDouble) return Form::kDoubleQuoted;
    if (noSingle) return Form::kSingleQuoted;
    return Form::kEscaped;
}

template <class Unit>
class Writer {
public:
    Writer(Hash* hash, Output<Unit>& out) : hash_(hash), out_(out) {}
    bool Entry(HashEntry* e);

private:
    bool KeyWritable(const Unit* key, size_t units) const;
    Unit* Escaped(const Unit* value, size_t units);

    Hash* hash_;
    Output<Unit>& out_;
    Scratch utf8_;
};

template <class Unit>
bool Writer<Unit>::KeyWritable(const Unit* key, size_t units) const {
    if (units == 0) return false;
    // 8-bit string tables take only keys of key characters (checked on every
    // addition, and upper-casing keeps them so): nothing more to look at.
    if (HashKind(hash_) == 0) return true;
    bool writable = true;
    for (size_t i = 0; i < units; ++i) {
        const uint32_t c = key[i];
        if (IsWide<Unit>(c)) continue;
        writable &= c <= 255 && (_HashFlags[c] & hash_->keyMask);
    }
    return writable;
}

// Writes one entry; false only when memory runs out.
template <class Unit>
bool Writer<Unit>::Entry(HashEntry* e) {
    const auto* key = reinterpret_cast<const Unit*>(e->key);
    const size_t keyUnits = e->keyLength / sizeof(Unit);
    if (!KeyWritable(key, keyUnits)) return true;
    const auto* value = reinterpret_cast<const Unit*>(HashEntryValue(e));
    size_t units;
    const Form form = FormOf(value, e->valueLength / sizeof(Unit), units);
    // The key, the operator, "=", two quotes, the value and the space; form e
    // reserves its escapes itself.
    Unit* p = out_.Reserve(keyUnits + units + 5);
    if (!p) return false;
    p = Copy(p, key, keyUnits);

    if ((e->op == 0 || e->op == '=') && units == 0) {
        out_.Commit(Put(p, ' '));
        return true;
    }
    if (e->op != 0 && e->op != '=') p = Put(p, e->op);

    switch (form) {
    case Form::kBare:
        p = Copy(Put(p, '='), value, units);
        break;
    case Form::kDoubleQuoted:
        p = Put(Copy(Put(Put(p, '='), '"'), value, units), '"');
        break;
    case Form::kSingleQuoted:
        p = Put(Copy(Put(Put(p, '='), '\''), value, units), '\'');
        break;
    case Form::kEscaped:
        out_.Commit(p);
        p = Escaped(value, units);
        if (!p) return false;
        break;
    }
    out_.Commit(Put(p, ' '));
    return true;
}

// Form e: double-quoted, every escape character as %XX, except a final '%'
// when nothing before it needed escaping. UTF-16 values escape their UTF-8
// bytes. Returns the cursor after the closing quote, with room for the space.
template <class Unit>
Unit* Writer<Unit>::Escaped(const Unit* value, size_t units) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(value);
    size_t length = units;
    if (sizeof(Unit) == 2) {
        const uint32_t size = count_UTF16_to_UTF8_bounded(value, value + units);
        uint8_t* utf8 = utf8_.Reserve(size_t(size) + 1);
        if (!utf8) return nullptr;
        convert_UTF16_to_UTF8_bounded(utf8, value, value + units, size + 1, 0xFFFFFFFFu, 1);
        bytes = utf8;
        length = size;
    }
    // "=", the quotes, three units per byte at most, and the space after.
    Unit* p = out_.Reserve(3 * length + 4);
    if (!p) return nullptr;
    p = Put(Put(p, '='), '"');
    bool escaped = false;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t b = bytes[i];
        const bool keepPercent = b == '%' && i + 1 == length && !escaped;
        if ((_HashFlags[b] & kHashEscape) && !keepPercent) {
            p = PutHex(p, b);
            escaped = true;
        } else {
            p = Put(p, b);
        }
    }
    return Put(p, '"');
}

template <class Unit>
Indirect Save(Hash* hash) {
    Output<Unit> out(kFirstCapacity);
    Writer<Unit> writer(hash, out);
    for (HashEntry* e = hash->first; e; e = e->orderNext)
        if (!writer.Entry(e)) return nullptr;
    return out.Finish();
}

}  // namespace

Hash* HashLoad(uint32_t flags, Indirect text) {
    if (!text) return nullptr;
    Hash* hash = HashCreate(flags);
    if (!hash) return nullptr;
    const uint8_t wasLocked = IndirectSetLock(text, 1);
    const uint32_t size = IndirectGetSize(text);
    bool ok;
    // The table's key kind decides how the text is read, so that what HashSave
    // writes for a table is read back by the same reader.
    if (HashKind(hash) == HASH_UNICODE) {
        Reader<uint16_t> reader(hash, flags, reinterpret_cast<const uint16_t*>(*text), size / 2);
        ok = reader.Run();
    } else {
        Reader<uint8_t> reader(hash, flags, reinterpret_cast<const uint8_t*>(*text), size);
        ok = reader.Run();
    }
    IndirectSetLock(text, wasLocked);
    if (!ok) {
        HashDispose(hash);
        return nullptr;
    }
    HashEndFill(hash, HashFillMode(hash));
    return hash;
}

Hash* HashInitialize(uint32_t flags, const char* text) {
    if (!text || (flags & HASH_UNICODE)) return nullptr;
    Indirect copy = IndirectInitialize(text, uint32_t(std::strlen(text)));
    if (!copy) return nullptr;
    Hash* hash = HashLoad(flags, copy);
    IndirectDeallocate(copy);
    return hash;
}

Hash* HashInitializeUnicode(uint32_t flags, const uint16_t* text) {
    if (!text || (flags & HASH_BINARY)) return nullptr;
    Indirect copy = IndirectInitialize(text, uint32_t(HashLength16(text) * 2));
    if (!copy) return nullptr;
    Hash* hash = HashLoad(flags | HASH_UNICODE, copy);
    IndirectDeallocate(copy);
    return hash;
}

Indirect HashSave(Hash* hash) {
    if (!hash) return nullptr;
    return HashKind(hash) == HASH_UNICODE ? Save<uint16_t>(hash) : Save<uint8_t>(hash);
}
