// Text in the scripts' encodings: Roman through the core's Mac Roman tables, the
// second script (sys_script.h) through ICU's converter for its Mac encoding; and UTF-16
// text split into runs of the installed scripts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The Mac Roman byte of a code point; false when Mac Roman has none.
bool SysMacRomanByte(uint32_t codePoint, char* out);

// The ICU name of a script's encoding ("macintosh" for Roman), or null for a script
// this host cannot convert.
const char* SysScriptEncodingName(int16_t script);

// Appends the UTF-16 form of bytes in a script's encoding to out; false when the script
// has no converter (out then unchanged). Bytes without a character become U+FFFD.
bool SysScriptToUnicode(int16_t script, const uint8_t* bytes, size_t length,
                        std::u16string* out);

// A run of 8-bit text in one script: it starts at byte offset start of the converted text.
struct SysScriptRun {
    size_t start = 0;
    int16_t script = 0;
};

// Converts UTF-16 text to 8-bit text in the installed scripts, appended to out, and
// returns its script runs (offsets from the first byte appended). Each character stays
// in the script of the run before it when that script has it, else goes to the first
// installed script that has it (Roman first); a character no installed script has
// becomes the core's substitute character in the current script. At most maxRuns runs
// are made: past that the text stays in the last run's script. Unpaired surrogates
// count as characters no script has.
std::vector<SysScriptRun> SysScriptFromUnicodeRuns(const uint16_t* text, size_t length,
                                                   size_t maxRuns, std::string* out);
