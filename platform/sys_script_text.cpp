// Script text conversion: the core's Mac Roman tables, ICU for the second script.
#include "platform/sys_script_text.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include "platform/sys_script.h"
#include "tessera/core.h"

namespace {

// The Mac Roman byte of every BMP code point (0: none), made from the core's table once
// it is open.
struct RomanBytes {
    uint8_t bytes[0x10000] = {};
    char16_t units[256] = {};  // and the other way
    RomanBytes() {
        for (int b = 0; b < 0x80; ++b) units[b] = char16_t(b);
        for (int b = 0x80; b < 0x100; ++b) {
            units[b] = char16_t(Char8_2UnicodePoint(uint8_t(b)));
            bytes[units[b]] = uint8_t(b);
        }
    }
};

// The reverse table, or null while the core's tables are not open (0xA5, the bullet,
// maps to U+2022 once they are).
const RomanBytes* RomanTable() {
    if (Char8_2UnicodePoint(0xA5) != 0x2022) return nullptr;
    static const RomanBytes* table = new RomanBytes;
    return table;
}

}  // namespace

bool SysMacRomanByte(uint32_t cp, char* out) {
    if (cp < 0x80) {
        *out = char(cp);
        return true;
    }
    if (cp > 0xFFFF) return false;
    if (const RomanBytes* table = RomanTable()) {
        if (!table->bytes[cp]) return false;
        *out = char(table->bytes[cp]);
        return true;
    }
    const char byte = UnicodePoint2Char8(cp);
    if (uint8_t(byte) < 0x80 || Char8_2UnicodePoint(uint8_t(byte)) != cp) return false;
    *out = byte;
    return true;
}

namespace {

bool RomanByte(uint32_t cp, char* out) { return SysMacRomanByte(cp, out); }

// One ICU converter that stops at characters it lacks, opened for one conversion.
class Converter {
public:
    explicit Converter(const char* name) {
        if (!name || !*name) return;
        UErrorCode status = U_ZERO_ERROR;
        converter_ = ucnv_open(name, &status);
        if (U_FAILURE(status)) converter_ = nullptr;
        if (!converter_) return;
        ucnv_setFromUCallBack(converter_, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                              &status);
    }
    ~Converter() {
        if (converter_) ucnv_close(converter_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    UConverter* get() const { return converter_; }

    // The bytes of one character (its units), appended; false when it has none.
    bool FromUnicode(const uint16_t* units, int32_t count, std::string* out) const {
        if (!converter_) return false;
        char bytes[8];
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetFromUnicode(converter_);
        const int32_t n = ucnv_fromUChars(converter_, bytes, sizeof bytes,
                                          reinterpret_cast<const UChar*>(units), count, &status);
        if (U_FAILURE(status) || n <= 0 || n > int32_t(sizeof bytes)) return false;
        out->append(bytes, size_t(n));
        return true;
    }

private:
    UConverter* converter_ = nullptr;
};

}  // namespace

const char* SysScriptEncodingName(int16_t script) {
    switch (script) {
    case kSysScriptRoman: return "macintosh";
    case kSysScriptCentralEuropean: return "x-mac-centraleurroman";
    default: return nullptr;
    }
}

bool SysScriptToUnicode(int16_t script, const uint8_t* bytes, size_t length,
                        std::u16string* out) {
    if (script == kSysScriptRoman) {
        const size_t start = out->size();
        out->resize(start + length);
        char16_t* to = &(*out)[0] + start;
        if (const RomanBytes* table = RomanTable()) {
            for (size_t i = 0; i < length; ++i) to[i] = table->units[bytes[i]];
        } else {
            for (size_t i = 0; i < length; ++i)
                to[i] = bytes[i] < 0x80 ? char16_t(bytes[i]) : char16_t(Char8_2UnicodePoint(bytes[i]));
        }
        return true;
    }
    const char* name = SysScriptEncodingName(script);
    if (!name) return false;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name, &status);
    if (U_FAILURE(status) || !converter) return false;
    // A single-byte encoding: never more units than bytes.
    const size_t start = out->size();
    out->resize(start + length + 1);
    const int32_t n = length ? ucnv_toUChars(converter, reinterpret_cast<UChar*>(&(*out)[start]),
                                             int32_t(length + 1),
                                             reinterpret_cast<const char*>(bytes),
                                             int32_t(length), &status)
                             : 0;
    ucnv_close(converter);
    if (U_FAILURE(status) || n < 0) {
        out->resize(start);
        return false;
    }
    out->resize(start + size_t(n));
    return true;
}

std::vector<SysScriptRun> SysScriptFromUnicodeRuns(const uint16_t* text, size_t length,
                                                   size_t maxRuns, std::string* out) {
    std::vector<SysScriptRun> runs;
    const size_t base = out->size();
    const int16_t second = SysScriptSecond();
    const char* secondName = second != kSysScriptRoman ? SysScriptEncodingName(second) : nullptr;
    Converter converter(secondName ? secondName : "");
    const bool hasSecond = secondName && converter.get();

    // Appends the character's bytes in the script; false when the script lacks it.
    auto put = [&](int16_t script, uint32_t cp, const uint16_t* units, int32_t count) {
        if (script == kSysScriptRoman) {
            char byte = 0;
            if (!RomanByte(cp, &byte)) return false;
            out->push_back(byte);
            return true;
        }
        return converter.FromUnicode(units, count, out);
    };

    out->reserve(out->size() + length);
    int16_t current = kSysScriptRoman;
    for (size_t i = 0; i < length;) {
        // Most text is ASCII in a Roman run: every script here has ASCII as it is.
        if (text[i] < 0x80 && !runs.empty()) {
            out->push_back(char(text[i++]));
            continue;
        }
        uint32_t cp = text[i];
        int32_t count = 1;
        if (U16_IS_LEAD(cp) && i + 1 < length && U16_IS_TRAIL(text[i + 1])) {
            cp = U16_GET_SUPPLEMENTARY(cp, text[i + 1]);
            count = 2;
        } else if (U16_IS_SURROGATE(cp)) {
            cp = 0xFFFD;
        }
        const uint16_t* units = text + i;
        const size_t at = out->size() - base;
        bool placed = !runs.empty() && put(current, cp, units, count);
        if (!placed && (runs.empty() || runs.size() < maxRuns)) {
            for (int16_t script : {kSysScriptRoman, second}) {
                if (script != kSysScriptRoman && !hasSecond) continue;
                if (!put(script, cp, units, count)) continue;
                if (runs.empty() || script != current) runs.push_back({at, script});
                current = script;
                placed = true;
                break;
            }
        }
        if (!placed) {
            if (runs.empty()) runs.push_back({at, current});
            out->push_back(EncodingGetSubstitute());  // the substitute is ASCII in every script
        }
        i += size_t(count);
    }
    return runs;
}
