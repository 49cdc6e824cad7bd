/*
 * Turns a Mac key code with modifier flags into a Mac Roman character by way of an xkb keymap and
 * a Compose table. Installing a layout replaces the keymap in gLayout; a translation finds the xkb
 * keycode, builds a fresh keyboard state with the modifiers applied, reads the symbol, and then
 * gives a control code, holds back a dead key or returns a character. The public functions take
 * gMutex and the helpers rely on it being held, so a helper must not call a public function.
 */
#include "platform/sys_keymap.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <linux/input-event-codes.h>

#include <clocale>
#include <cstdlib>
#include <mutex>

#include "platform/sys_keycodes.h"

namespace {

// xkb keycodes are the input layer's plus 8.
constexpr xkb_keycode_t kXkbOffset = 8;

struct Layout {
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_compose_table* compose = nullptr;
    // 0 when the layout has no such key; Option then changes nothing.
    xkb_keycode_t level3 = 0;  // a key that shifts to level 3: what Option does
    uint32_t generation = 0;
};

std::mutex gMutex;
Layout gLayout;

xkb_context* Context() {
    if (!gLayout.context) gLayout.context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    return gLayout.context;
}

// The locale's Compose table, or the English UTF-8 one: dead keys compose the same in both.
xkb_compose_table* ComposeTable(xkb_context* context) {
    // An empty variable counts as unset, so the next one is asked.
    const char* locale = std::getenv("LC_ALL");
    if (!locale || !*locale) locale = std::getenv("LC_CTYPE");
    if (!locale || !*locale) locale = std::getenv("LANG");
    xkb_compose_table* table = nullptr;
    if (locale && *locale)
        table = xkb_compose_table_new_from_locale(context, locale, XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (!table) table = xkb_compose_table_new_from_locale(context, "en_US.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS);
    return table;
}

xkb_keycode_t FindLevel3Key(xkb_keymap* keymap) {
    const xkb_keycode_t lo = xkb_keymap_min_keycode(keymap), hi = xkb_keymap_max_keycode(keymap);
    for (xkb_keycode_t kc = lo; kc <= hi; ++kc) {
        const xkb_keysym_t* syms = nullptr;
        // Layout 0, level 0 is the key's unshifted symbol; the count of 1 makes syms[0] valid to
        // read.
        if (xkb_keymap_key_get_syms_by_level(keymap, kc, 0, 0, &syms) == 1 &&
            syms[0] == XKB_KEY_ISO_Level3_Shift)
            return kc;
    }
    return 0;
}

TSError Install(xkb_keymap* keymap) {
    // Install takes over the reference passed in. Null returns before anything changes, so the
    // installed layout and the generation stay.
    if (!keymap) return kTSErrUnsupported;
    if (!gLayout.compose) gLayout.compose = ComposeTable(gLayout.context);
    xkb_keymap_unref(gLayout.keymap);
    gLayout.keymap = keymap;
    gLayout.level3 = FindLevel3Key(keymap);
    ++gLayout.generation;
    return kTSNoError;
}

// The default layout on first use.
bool Ready() {
    if (gLayout.keymap) return true;
    if (!Context()) return false;
    return Install(xkb_keymap_new_from_names(gLayout.context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS)) ==
           kTSNoError;
}

void Tap(xkb_state* state, xkb_keycode_t kc) {
    // Lock keys toggle on a full press and release, so the lock stays on after the key is up.
    xkb_state_update_key(state, kc, XKB_KEY_DOWN);
    xkb_state_update_key(state, kc, XKB_KEY_UP);
}

// A keyboard state with the modifiers held, made by pressing their keys, so the
// layout's own modifier mapping applies.
xkb_state* StateFor(uint16_t key) {
    // The caller releases the state. It starts with nothing held, so no modifier carries over from
    // an earlier key; Command is not applied, so it leaves the character as it is.
    xkb_state* state = xkb_state_new(gLayout.keymap);
    if (!state) return nullptr;
    Tap(state, KEY_NUMLOCK + kXkbOffset);  // keypad keys give their digits
    if (key & kSysKeyCapsLock) Tap(state, KEY_CAPSLOCK + kXkbOffset);
    if (key & kSysKeyShift) xkb_state_update_key(state, KEY_LEFTSHIFT + kXkbOffset, XKB_KEY_DOWN);
    if (key & kSysKeyControl) xkb_state_update_key(state, KEY_LEFTCTRL + kXkbOffset, XKB_KEY_DOWN);
    if ((key & kSysKeyOption) && gLayout.level3) xkb_state_update_key(state, gLayout.level3, XKB_KEY_DOWN);
    return state;
}

// The classic control codes of the keys that carry no printable character.
int32_t SpecialKey(xkb_keysym_t sym) {
    switch (sym) {
    case XKB_KEY_Return: return 0x0D;
    case XKB_KEY_KP_Enter: return 0x03;
    case XKB_KEY_BackSpace: return 0x08;
    case XKB_KEY_Tab:
    // Shift with Tab commonly yields this symbol, and it keeps Tab's code.
    case XKB_KEY_ISO_Left_Tab: return 0x09;
    case XKB_KEY_Escape: return 0x1B;
    case XKB_KEY_Left: return 0x1C;
    case XKB_KEY_Right: return 0x1D;
    case XKB_KEY_Up: return 0x1E;
    case XKB_KEY_Down: return 0x1F;
    case XKB_KEY_Home: return 0x01;
    case XKB_KEY_End: return 0x04;
    case XKB_KEY_Prior: return 0x0B;
    case XKB_KEY_Next: return 0x0C;
    case XKB_KEY_Help:
    case XKB_KEY_Insert: return 0x05;
    case XKB_KEY_Delete: return 0x7F;
    default: return -1;
    }
}

// The core's Unicode to Mac Roman table, filled when the platform opens.
uint8_t MacRoman(uint32_t codePoint) { return uint8_t(UnicodePoint2Char8(codePoint)); }

// Runs the pending dead key and sym through the Compose table.
xkb_keysym_t Compose(xkb_keysym_t dead, xkb_keysym_t sym, bool* composing) {
    *composing = false;
    if (!gLayout.compose) return sym;
    // The compose state lives for one call, so the caller's dead key is replayed into it first. A
    // dead acute followed by e ends as composed, with é; a dead acute alone ends as composing.
    xkb_compose_state* state = xkb_compose_state_new(gLayout.compose, XKB_COMPOSE_STATE_NO_FLAGS);
    if (!state) return sym;
    if (dead) xkb_compose_state_feed(state, dead);
    xkb_compose_state_feed(state, sym);
    xkb_keysym_t result = sym;
    switch (xkb_compose_state_get_status(state)) {
    case XKB_COMPOSE_COMPOSING: *composing = true; break;
    case XKB_COMPOSE_COMPOSED: result = xkb_compose_state_get_one_sym(state); break;
    default: break;  // nothing to compose, or a cancelled sequence: the key as it is
    }
    xkb_compose_state_unref(state);
    return result;
}

}  // namespace

TSError SysKeymapUseNames(const char* layout, const char* variant, const char* options) {
    std::lock_guard<std::mutex> hold(gMutex);
    if (!Context()) return kTSErrMemory;
    xkb_rule_names names{};
    names.layout = layout;
    names.variant = variant;
    names.options = options;
    return Install(xkb_keymap_new_from_names(gLayout.context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

TSError SysKeymapUseText(const char* text) {
    if (!text) return kTSErrParam;
    std::lock_guard<std::mutex> hold(gMutex);
    if (!Context()) return kTSErrMemory;
    return Install(xkb_keymap_new_from_string(gLayout.context, text, XKB_KEYMAP_FORMAT_TEXT_V1,
                                              XKB_KEYMAP_COMPILE_NO_FLAGS));
}

uint32_t SysKeymapGeneration() {
    std::lock_guard<std::mutex> hold(gMutex);
    // The default layout counts too: the first translation that installs it moves this from 0 to
    // 1.
    return gLayout.generation;
}

uint8_t SysKeyTranslate(uint16_t key, uint32_t* deadKey) {
    std::lock_guard<std::mutex> hold(gMutex);
    // Shift-A arrives as 0x0200: the mask leaves 0x00, which is KEY_A, 30, and so xkb keycode 38.
    uint32_t evdev = SysEvdevFromMacKey(uint8_t(key & 0x7F));
    if (!evdev || !Ready()) return 0;
    xkb_state* state = StateFor(key);
    if (!state) return 0;
    const xkb_keycode_t kc = evdev + kXkbOffset;
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(state, kc);
    const uint32_t plain = xkb_state_key_get_utf32(state, kc);  // with Control's codes
    xkb_state_unref(state);
    // This return and those above leave *deadKey as it was, so a pending accent survives a key
    // without a symbol.
    if (sym == XKB_KEY_NoSymbol) return 0;
    const int32_t special = SpecialKey(sym);
    // Special keys skip Compose, and a waiting dead key is dropped.
    if (special >= 0) {
        if (deadKey) *deadKey = 0;
        return uint8_t(special);
    }
    const xkb_keysym_t pending = deadKey ? *deadKey : 0;
    bool composing = false;
    const xkb_keysym_t composed = Compose(pending, sym, &composing);
    if (composing) {
        if (deadKey) *deadKey = sym;
        return 0;
    }
    if (deadKey) *deadKey = 0;
    // The symbol's character counts once Compose changed it or a dead key was pending. Otherwise
    // plain is used, since it has Control applied: Control-C gives 0x03, where the symbol c would
    // give 0x63.
    if (composed != sym || pending) return MacRoman(xkb_keysym_to_utf32(composed));
    return MacRoman(plain);
}
