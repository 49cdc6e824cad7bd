// The script system's answers: this host runs one script, Roman, left to right, with
// fixed settings, so text drawn and converted never depends on the machine's locale.
#pragma once
#include <cstdint>

// The Roman script, the only one installed.
constexpr int16_t kSysScriptRoman = 0;

// Selectors of script variables.
constexpr int16_t kSysScriptAppFont = 14;      // the script's application font: 1
constexpr int16_t kSysScriptLanguage = 28;     // the script's default language: 0 (English)
constexpr int16_t kSysScriptRegion = 40;       // the system region code: 0 (United States)
constexpr int16_t kSysScriptPreferredSize = 80;  // the preferred font size, low 16 bits: 12
constexpr int16_t kSysScriptAppFontSize = 86;  // the application font's size: 12

// The script a font family belongs to: always Roman.
int16_t SysScriptOfFont(int16_t font);
// A script variable of the Roman script by selector (above); 0 for any other selector
// or script, as for a script that is not installed.
int32_t SysScriptVariable(int16_t script, int16_t selector);
// The system's text direction: 0, left to right.
int16_t SysScriptSystemDirection();

// The Central European script, which tests install as a second script.
constexpr int16_t kSysScriptCentralEuropean = 29;
// Test hook: installs a second script (its text in the encoding SysScriptEncodingName
// names) whose fonts are the family font, which becomes its application font (language
// 0, size 12 like Roman's); kSysScriptRoman takes the second script away again. Set it
// only while no other thread asks the script system.
void SysScriptInstallSecond(int16_t script, int16_t font);
// The second script installed, or kSysScriptRoman when there is none.
int16_t SysScriptSecond();
