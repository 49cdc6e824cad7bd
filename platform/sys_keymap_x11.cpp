/*
 * Reads the keyboard layout of a running X server over a connection of its own and installs it in
 * the layout module as keymap text. The connection and the xkb objects made here last for this one
 * call.
 */
#include "platform/sys_keymap_x11.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <cstdlib>

#include "platform/sys_keymap.h"

TSError SysKeymapUseServer(const char* display) {
    const char* name = display ? display : std::getenv("DISPLAY");
    if (!name || !*name) return kTSErrUnsupported;
    xcb_connection_t* connection = xcb_connect(name, nullptr);
    if (!connection || xcb_connection_has_error(connection)) {
        // xcb_connect hands back an object even when it fails, and that still has to be released.
        if (connection) xcb_disconnect(connection);
        return kTSErrUnsupported;
    }
    TSError err = kTSErrUnsupported;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    char* text = nullptr;
    if (xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
        const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
        context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        if (!context) err = kTSErrMemory;
        if (context && device >= 0)
            keymap = xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (keymap) text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        // The layout goes over as text because the keymap belongs to this call's context, while
        // SysKeymapUseText compiles in its own.
        if (text) err = SysKeymapUseText(text);
    }
    // Steps that were not reached left null, which these three calls accept.
    std::free(text);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    xcb_disconnect(connection);
    return err;
}
