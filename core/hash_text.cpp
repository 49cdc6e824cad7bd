// The one-line text form of Hash tables: HashLoad reads it, HashSave writes it.
//
//   NAME=Bob AGE=42 FLAG TITLE="two words" NOTE='say "hi"' A!=3
//
// Entries are separated by blanks; values are bare, or quoted with ", ' or `;
// %XX in a value stands for a byte. The tracker protocol depends on every byte.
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
        length_ = 0;
        while (length_ < length && text[length_]) ++length_;
    }

    bool Run();

private:
    enum class State { kBetween, kKey, kAfterKey, kAfterOperator, kBeforeValue, kBare, kQuoted };

    uint32_t At(size_t i) const { return i < length_ ? text_[i] : 0; }
    // In UTF-16 text every character above 127 belongs to keys.
    bool IsKey(uint32_t c) const {
        if (c > 127) return sizeof(Unit) == 2;
        return _HashFlags[c] & hash_->keyMask;
    }
    bool IsBlank(uint32_t c) const { return c < 128 && (_HashFlags[c] & kHashBlank); }
    bool IsOperator(uint32_t c) const {
        return c == '=' || (extended_ && c < 128 && (_HashFlags[c] & kHashOperator));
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
        uint8_t* out = decoded_.Reserve(units + 1);
        if (!out) return false;
        return AddValue(out, PercentDecode(reinterpret_cast<const uint8_t*>(value), units, out));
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
    const TSError err = _HashInsertAppend(hash_, text_ + keyStart_,
                                          uint32_t((keyEnd_ - keyStart_) * sizeof(Unit)), bytes,
                                          uint32_t(length), op_, 0, HashKind(hash_));
    keyStart_ = keyEnd_ = 0;
    return err == kTSNoError || err == kTSErrDuplicate;  // a refused duplicate is dropped
}

// ---------------------------------------------------------------------------
// Writing

// Counts units when out is null, writes them otherwise.
template <class Unit>
struct Output {
    Unit* out = nullptr;
    size_t count = 0;
    void Put(uint32_t c) {
        if (out) out[count] = Unit(c);
        ++count;
    }
    void Run(const Unit* units, size_t n) {
        if (out) std::memcpy(out + count, units, n * sizeof(Unit));
        count += n;
    }
    void Hex(uint8_t b) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        Put('%');
        Put(uint8_t(kDigits[b >> 4]));
        Put(uint8_t(kDigits[b & 15]));
    }
};

template <class Unit>
class Writer {
public:
    Writer(Hash* hash, Output<Unit>& out) : hash_(hash), out_(out) {}
    bool Entry(HashEntry* e);

private:
    bool KeyWritable(const Unit* key, size_t units) const;
    void Value(const Unit* value, size_t units);
    bool Escaped(const Unit* value, size_t units);

    Hash* hash_;
    Output<Unit>& out_;
    Scratch utf8_;
};

template <class Unit>
bool Writer<Unit>::KeyWritable(const Unit* key, size_t units) const {
    if (units == 0) return false;
    for (size_t i = 0; i < units; ++i) {
        const uint32_t c = key[i];
        if (sizeof(Unit) == 2 && c > 126) continue;
        if (c > 255 || !(_HashFlags[c] & hash_->keyMask)) return false;
    }
    return true;
}

// Writes one entry; false only when memory runs out.
template <class Unit>
bool Writer<Unit>::Entry(HashEntry* e) {
    const auto* key = reinterpret_cast<const Unit*>(e->key);
    const size_t keyUnits = e->keyLength / sizeof(Unit);
    if (!KeyWritable(key, keyUnits)) return true;
    out_.Run(key, keyUnits);

    const auto* value = reinterpret_cast<const Unit*>(HashEntryValue(e));
    size_t units = 0;
    while (units < e->valueLength / sizeof(Unit) && value[units]) ++units;
    if ((e->op == 0 || e->op == '=') && units == 0) {
        out_.Put(' ');
        return true;
    }
    if (e->op != 0 && e->op != '=') out_.Put(e->op);

    // One pass gathers what the forms ask: the class bits seen in every
    // character and in some character, and which quotes occur.
    bool plain = true, noDouble = true, noSingle = true, otherEscapes = false;
    uint8_t all = 0xFF;
    for (size_t i = 0; i < units; ++i) {
        const uint32_t c = value[i];
        if (sizeof(Unit) == 2 && c > 126) {
            plain = false;
            break;
        }
        const uint8_t cls = _HashFlags[c];
        all &= cls;
        if (cls & kHashEscape) {
            if (c == '"') noDouble = false;
            else if (c == '\'') noSingle = false;
            else otherEscapes = true;
        }
    }
    const bool wordOnly = units > 0 && (all & kHashWord);
    bool percentForm = false;
    if (plain && !wordOnly && units > 0 && value[units - 1] == '%') {
        percentForm = true;
        for (size_t i = 0; i + 1 < units; ++i)
            if (value[i] < '0' || value[i] > '9') percentForm = false;
    }

    if (plain && (wordOnly || percentForm)) {
        out_.Put('=');
        out_.Run(value, units);
    } else if (plain && noDouble && !otherEscapes) {
        out_.Put('=');
        out_.Put('"');
        out_.Run(value, units);
        out_.Put('"');
    } else if (plain && noSingle && !otherEscapes) {
        out_.Put('=');
        out_.Put('\'');
        out_.Run(value, units);
        out_.Put('\'');
    } else if (!Escaped(value, units)) {
        return false;
    }
    out_.Put(' ');
    return true;
}

// Form e: double-quoted, every escape character as %XX, except a final '%'
// when nothing before it needed escaping. UTF-16 values escape their UTF-8 bytes.
template <class Unit>
bool Writer<Unit>::Escaped(const Unit* value, size_t units) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(value);
    size_t length = units;
    if (sizeof(Unit) == 2) {
        const uint32_t size = count_UTF16_to_UTF8_bounded(value, value + units);
        uint8_t* utf8 = utf8_.Reserve(size_t(size) + 1);
        if (!utf8) return false;
        convert_UTF16_to_UTF8_bounded(utf8, value, value + units, size + 1, 0xFFFFFFFFu, 1);
        bytes = utf8;
        length = size;
    }
    out_.Put('=');
    out_.Put('"');
    bool escaped = false;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t b = bytes[i];
        const bool keepPercent = b == '%' && i + 1 == length && !escaped;
        if ((_HashFlags[b] & kHashEscape) && !keepPercent) {
            out_.Hex(b);
            escaped = true;
        } else {
            out_.Put(b);
        }
    }
    out_.Put('"');
    return true;
}

template <class Unit>
bool WriteAll(Hash* hash, Output<Unit>& out) {
    Writer<Unit> writer(hash, out);
    for (HashEntry* e = hash->first; e; e = e->orderNext)
        if (!writer.Entry(e)) return false;
    return true;
}

// Measures, then writes into a buffer of exactly that size.
template <class Unit>
Indirect Save(Hash* hash) {
    Output<Unit> measure;
    if (!WriteAll(hash, measure)) return nullptr;
    const uint64_t bytes = uint64_t(measure.count) * sizeof(Unit);
    if (bytes > 0xFFFFFFFFu) return nullptr;
    Indirect text = IndirectAllocate(uint32_t(bytes));
    if (!text) return nullptr;
    Output<Unit> write;
    write.out = reinterpret_cast<Unit*>(*text);
    if (!WriteAll(hash, write)) {
        IndirectDeallocate(text);
        return nullptr;
    }
    return text;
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
