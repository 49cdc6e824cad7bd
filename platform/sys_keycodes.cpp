/*
 * Translates key codes between the Linux input layer, SDL's scancodes and the Mac codes. kKeys is
 * the one source; on first use the constructor of Tables spreads it into three arrays indexed by
 * code, and the public functions are bounds-checked lookups in them. The arrays do not change
 * after that, so a lookup needs no lock.
 */
#include "platform/sys_keycodes.h"

#include <linux/input-event-codes.h>

#include <array>

namespace {

// Two rows may share a Mac code (0x37 and 0x72 do), but an evdev code or a scancode must stand in
// one row only, or the earlier row would hide the later.
struct Pair {
    uint8_t mac;
    uint16_t evdev;
    uint16_t scancode;  // USB usage, as SDL numbers its scancodes
};

// One row per key of a full keyboard. The right command key has no Mac code of
// its own: it reads as the command key.
constexpr Pair kKeys[] = {
    {0x00, KEY_A, 4},           {0x01, KEY_S, 22},          {0x02, KEY_D, 7},
    {0x03, KEY_F, 9},           {0x04, KEY_H, 11},          {0x05, KEY_G, 10},
    {0x06, KEY_Z, 29},          {0x07, KEY_X, 27},          {0x08, KEY_C, 6},
    {0x09, KEY_V, 25},          {0x0A, KEY_102ND, 100},     {0x0B, KEY_B, 5},
    {0x0C, KEY_Q, 20},          {0x0D, KEY_W, 26},          {0x0E, KEY_E, 8},
    {0x0F, KEY_R, 21},          {0x10, KEY_Y, 28},          {0x11, KEY_T, 23},
    {0x12, KEY_1, 30},          {0x13, KEY_2, 31},          {0x14, KEY_3, 32},
    {0x15, KEY_4, 33},          {0x16, KEY_6, 35},          {0x17, KEY_5, 34},
    {0x18, KEY_EQUAL, 46},      {0x19, KEY_9, 38},          {0x1A, KEY_7, 36},
    {0x1B, KEY_MINUS, 45},      {0x1C, KEY_8, 37},          {0x1D, KEY_0, 39},
    {0x1E, KEY_RIGHTBRACE, 48}, {0x1F, KEY_O, 18},          {0x20, KEY_U, 24},
    {0x21, KEY_LEFTBRACE, 47},  {0x22, KEY_I, 12},          {0x23, KEY_P, 19},
    {0x24, KEY_ENTER, 40},      {0x25, KEY_L, 15},          {0x26, KEY_J, 13},
    {0x27, KEY_APOSTROPHE, 52}, {0x28, KEY_K, 14},          {0x29, KEY_SEMICOLON, 51},
    {0x2A, KEY_BACKSLASH, 49},  {0x2B, KEY_COMMA, 54},      {0x2C, KEY_SLASH, 56},
    {0x2D, KEY_N, 17},          {0x2E, KEY_M, 16},          {0x2F, KEY_DOT, 55},
    {0x30, KEY_TAB, 43},        {0x31, KEY_SPACE, 44},      {0x32, KEY_GRAVE, 53},
    {0x33, KEY_BACKSPACE, 42},  {0x35, KEY_ESC, 41},        {0x37, KEY_LEFTMETA, 227},
    {0x37, KEY_RIGHTMETA, 231}, {0x38, KEY_LEFTSHIFT, 225}, {0x39, KEY_CAPSLOCK, 57},
    {0x3A, KEY_LEFTALT, 226},   {0x3B, KEY_LEFTCTRL, 224},  {0x3C, KEY_RIGHTSHIFT, 229},
    {0x3D, KEY_RIGHTALT, 230},  {0x3E, KEY_RIGHTCTRL, 228}, {0x41, KEY_KPDOT, 99},
    {0x43, KEY_KPASTERISK, 85}, {0x45, KEY_KPPLUS, 87},     {0x47, KEY_NUMLOCK, 83},
    {0x4B, KEY_KPSLASH, 84},    {0x4C, KEY_KPENTER, 88},    {0x4E, KEY_KPMINUS, 86},
    {0x51, KEY_KPEQUAL, 103},   {0x52, KEY_KP0, 98},        {0x53, KEY_KP1, 89},
    {0x54, KEY_KP2, 90},        {0x55, KEY_KP3, 91},        {0x56, KEY_KP4, 92},
    {0x57, KEY_KP5, 93},        {0x58, KEY_KP6, 94},        {0x59, KEY_KP7, 95},
    {0x5B, KEY_KP8, 96},        {0x5C, KEY_KP9, 97},        {0x60, KEY_F5, 62},
    {0x61, KEY_F6, 63},         {0x62, KEY_F7, 64},         {0x63, KEY_F3, 60},
    {0x64, KEY_F8, 65},         {0x65, KEY_F9, 66},         {0x67, KEY_F11, 68},
    {0x69, KEY_F13, 104},       {0x6B, KEY_F14, 105},       {0x6D, KEY_F10, 67},
    {0x6F, KEY_F12, 69},        {0x71, KEY_F15, 106},       {0x72, KEY_HELP, 117},
    {0x72, KEY_INSERT, 73},     {0x73, KEY_HOME, 74},       {0x74, KEY_PAGEUP, 75},
    {0x75, KEY_DELETE, 76},     {0x76, KEY_F4, 61},         {0x77, KEY_END, 77},
    {0x78, KEY_F2, 59},         {0x79, KEY_PAGEDOWN, 78},   {0x7A, KEY_F1, 58},
    {0x7B, KEY_LEFT, 80},       {0x7C, KEY_RIGHT, 79},      {0x7D, KEY_DOWN, 81},
    {0x7E, KEY_UP, 82},
};

// The constructor indexes with the codes of kKeys unchecked, so a new row's evdev code and
// scancode must stay below this, and its Mac code below 128.
constexpr uint32_t kTableSize = 512;

struct Tables {
    std::array<uint8_t, kTableSize> fromEvdev{};
    std::array<uint8_t, kTableSize> fromScancode{};
    // Stays 0 where no row has the Mac code, as for 0x34 or kSysNoKey.
    std::array<uint16_t, 128> toEvdev{};
    Tables() {
        // Zero cannot mean "no key" here, since 0x00 is the Mac code of A.
        fromEvdev.fill(kSysNoKey);
        fromScancode.fill(kSysNoKey);
        // The first row of a Mac code names its key: Help, not Insert; Command, not right Command.
        for (auto it = std::rbegin(kKeys); it != std::rend(kKeys); ++it) {
            // Going backwards, the first row is written last and wins: toEvdev[0x72] gets
            // KEY_INSERT, then KEY_HELP. The other two arrays keep both keys, as their indexes
            // differ.
            fromEvdev[it->evdev] = it->mac;
            fromScancode[it->scancode] = it->mac;
            toEvdev[it->mac] = it->evdev;
        }
    }
};

const Tables& TheTables() {
    // Built once, on the first call, even when several threads make that call together.
    static const Tables tables;
    return tables;
}

}  // namespace

uint8_t SysMacKeyFromEvdev(uint32_t evdev) {
    return evdev < kTableSize ? TheTables().fromEvdev[evdev] : kSysNoKey;
}

// 0 is the input layer's reserved code, so it cannot be mistaken for a real key.
uint32_t SysEvdevFromMacKey(uint8_t mac) { return mac < 128 ? TheTables().toEvdev[mac] : 0; }

uint8_t SysMacKeyFromScancode(uint32_t scancode) {
    return scancode < kTableSize ? TheTables().fromScancode[scancode] : kSysNoKey;
}
