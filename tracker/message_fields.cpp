// Field helpers of tracker messages: numbers, time shifting, record fields and
// the queue of messages kept in a buffer.
#include <cstdio>
#include <cstring>

#include "tessera/internal/tracker.h"

namespace {

bool IsTimeKey(const char* key) {
    return std::strcmp(key, "$TIME") == 0 || std::strncmp(key, "$TIME$", 6) == 0;
}

// The operator byte sits just before an entry's value.
uint8_t OperatorOf(const char* value) { return uint8_t(value[-1]); }

// A decimal number of the whole value; false for anything else (or 0 digits).
bool ReadDecimal(const char* text, uint32_t* number) {
    uint32_t n = 0;
    if (!*text) return false;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        n = n * 10u + uint32_t(*p - '0');
    }
    *number = n;
    return true;
}

}  // namespace

TSError _MorlixHashTimestamp(Hash* message, uint8_t incoming, uint32_t offset) {
    if (!message) return kTSErrParam;
    const char* key = nullptr;
    const char* value = nullptr;
    for (uint32_t i = 0; HashIndex(message, i, &key, &value); ++i) {
        uint32_t seconds = 0;
        if (!IsTimeKey(key) || !ReadDecimal(value, &seconds) || seconds == 0) continue;
        seconds = incoming ? seconds + offset : seconds - offset;
        const uint8_t op = OperatorOf(value);
        if (op == '=' || op == 0) seconds = (seconds + 30u) / 60u * 60u;
        char text[16];
        int length = std::snprintf(text, sizeof text, "%u", seconds);
        TSError err = _HashReplaceValue(message, value, text, uint32_t(length), nullptr);
        if (err != kTSNoError) return err;
    }
    return kTSNoError;
}

TSError _MorlixHashInsertNumber(Hash* message, const char* key, uint32_t number) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", number);
    return HashInsert(message, key, text);
}

uint32_t _MorlixHashLookupNumber(Hash* message, const char* key) {
    const char* value = message && key ? HashLookup(message, key, nullptr) : nullptr;
    return value && *value ? StringToNumber(value) : 0;
}

void _MorlixStripCommands(Hash* message) {
    if (!message) return;
    const char* key = nullptr;
    for (uint32_t i = 0; HashIndex(message, i, &key, nullptr);) {
        if (key[0] == '$') {
            ++i;
            continue;
        }
        // HashRemove takes an entry of that key, and every entry of it goes in
        // turn; the key bytes are read before their entry is freed.
        if (!HashRemove(message, key)) ++i;
    }
}

Hash* _MorlixHashArrayPop(Indirect array) {
    if (!array || IndirectGetSize(array) < sizeof(Hash*)) return nullptr;
    Hash* first = nullptr;
    std::memcpy(&first, *array, sizeof first);
    if (IndirectSpliceData(array, 0, sizeof first, nullptr, 0) != kTSNoError) return nullptr;
    return first;
}
