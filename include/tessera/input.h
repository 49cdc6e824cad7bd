/**
 * @file
 * Tessera input tool: the keyboard and the mouse seen the same way on every
 * host. Keys are named by the tool's own virtual key codes (VirtKey), which
 * two tables convert to and from the host's key codes (the classic Mac virtual
 * key codes: A is 0x00, Return 0x24).
 */
#ifndef TESSERA_INPUT_H
#define TESSERA_INPUT_H

#include "tessera/core.h"
#include "tessera/system.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Modifier and button bits of an input record. */
typedef uint32_t InputModifiers;
#define kInputCapsLock 0x00000001u    /**< caps lock */
#define kInputShift 0x00000002u       /**< shift */
#define kInputControl 0x00000004u     /**< control */
#define kInputOption 0x00000008u      /**< option (Alt) */
#define kInputCommand 0x00000010u     /**< command (the logo key) */
#define kInputButton 0x00010000u      /**< mouse button down */
#define kInputStillDown 0x10000000u   /**< button still down since the last mouse-down event */
#define kInputAutoKey 0x40000000u     /**< key event is an automatic repeat */
#define kInputHardware 0x80000000u    /**< read from the current hardware state */

/**
 * A virtual key code; 0 is no key. 0x01-0x1A the letters in keyboard order
 * (Q W E R T Y U I O P, A S D F G H J K L, Z X C V B N M); 0x20-0x29 the digits;
 * 0x30-0x39 the keypad digits; 0x40-0x4A grave, minus, equals, brackets,
 * backslash, semicolon, quote, comma, period, slash; 0x50-0x55 the keypad's
 * equals, divide, multiply, minus, plus and decimal point; 0x80-0x84 caps lock,
 * shift, control, option, command; 0x89-0x8C their right-hand keys (shift,
 * control, option, command); 0x90-0xA0 space, return, tab, delete, clear,
 * keypad enter, help, forward delete, home, end, page up, page down, the arrows
 * left, down, right, up, and escape; 0xA1-0xAF F1-F15.
 */
typedef uint8_t VirtKey;

/** Host key code (index) to VirtKey; 0 for keys without one. */
TS_API extern const uint8_t gIT_SysKey2VirtKey[256];
/** VirtKey (index) to host key code; 0x7F for codes without a key. Right command
 * gives the command key's code, which reads back as command. */
TS_API extern const uint8_t gIT_VirtKey2SysKey[256];

/** A key event: the character as a byte and sign-extended, both key codes, and the modifiers. */
typedef struct KeyEvent {
    uint8_t character;      /**< low byte of the event's character (Mac Roman) */
    VirtKey virtKey;        /**< the key */
    uint8_t sysKey;         /**< the host key code */
    int32_t sCharacter;     /**< the character sign-extended: above 127 negative */
    InputModifiers modifiers; /**< the modifier keys held with it */
} KeyEvent;

/** A mouse event or the mouse's state. */
typedef struct MouseEvent {
    DT_Point global;          /**< desktop coordinates */
    DT_Point local;           /**< the window's content coordinates (its port's), else the global point */
    WindowRef window;         /**< the window concerned, or null */
    InputModifiers modifiers; /**< modifier keys and button bits */
} MouseEvent;

/** The keys held down: up to 16 VirtKey codes (unused slots 0) and the modifiers. */
typedef struct KeyState {
    VirtKey keys[16];         /**< the keys held down; unused slots 0 */
    InputModifiers modifiers; /**< the modifier keys held down */
} KeyState;

/**
 * Key names a game supplies: a buffer of 256 offsets (uint32_t, host order,
 * indexed by VirtKey; at least 1024 bytes), each the offset within the same
 * buffer of a NUL-terminated name, 0 for keys without a name.
 */
typedef Indirect KeyNameTable;

/** The procedure a game hands to InputTool_Open; the library keeps it and never calls it. */
typedef void (*InputEventProc)(void);

/** Set while the tool is open. */
TS_API extern uint8_t gInputTool_Open;
/** The procedure given to InputTool_Open; null while closed. */
TS_API extern InputEventProc gIT_EventProc;

/**
 * Opens the tool: opens the platform, registers InputTool_Idle and
 * InputTool_Close as idle and quit procedures and keeps proc. A second open
 * only replaces the procedure.
 * @param proc kept in gIT_EventProc; may be null
 * @return 0, or the error of PlatformOpen (the tool stays closed). Game thread.
 */
TS_API TSError InputTool_Open(InputEventProc proc);
/** Closes the tool: forgets the procedure and clears the open flag. Game thread. */
TS_API void InputTool_Close(void);
/** The tool's idle procedure; it has nothing to do. */
TS_API void InputTool_Idle(void);

/**
 * Copies the name of key from table into name (256 bytes): the bytes at the
 * key's offset up to their NUL or the buffer's end, at most 255, or
 * "<Unknown>" for a table shorter than 1024 bytes, an offset of 0 or one
 * outside the buffer.
 * @return name. Any thread; table may be null.
 */
TS_API char* KeyGetName(VirtKey key, char* name, KeyNameTable table);

/**
 * Translates key with the modifiers (kInputShift, kInputOption ...) through the
 * current keyboard layout into a Mac Roman character, sign-extended (so
 * characters above 127 are negative). A dead key (Option-e) gives 0 and
 * changes the next key (then e gives é, -114); a new layout forgets it. The
 * classic special keys give their control codes (Return 0x0D, Enter 0x03,
 * delete 0x08, Tab 0x09, Escape 0x1B, arrows 0x1C-0x1F, Home 0x01, End 0x04,
 * page up 0x0B, page down 0x0C, Help 0x05, forward delete 0x7F); characters
 * Mac Roman lacks give the substitute; keys without a character give 0.
 * Needs the platform open (PlatformOpen), for the Mac Roman tables; the tool
 * itself may be closed. Game thread (the dead-key state is shared by all calls).
 */
TS_API int32_t KeyToAscii(VirtKey key, InputModifiers modifiers);
/** The same as KeyToAscii: the Mac Roman character, sign-extended. */
TS_API int32_t KeyToUnicode(VirtKey key, InputModifiers modifiers);

/**
 * Reads the mouse as it is now (the host's events are taken in first): its desktop
 * point; the point in window's content coordinates, or, without a window, in those of
 * the window whose content holds it (else the desktop point again); the window given,
 * else the one under the mouse (null over the desk); the modifier keys, the button
 * (kInputButton), still down since the last mouse-down (kInputStillDown) and
 * kInputHardware.
 * @param window the window to measure from, or null
 * @param out    cleared, then filled; may not be null
 * @return 1 when the button is down (or still down), else 0. Game thread.
 */
TS_API uint8_t InputReadMouseState(WindowRef window, MouseEvent* out);

/**
 * Reads the keys held now (the host's events are taken in first): up to 16 VirtKey
 * codes in the order of their host key codes (within each byte of the key map the
 * highest bit first), modifier keys included, and the modifier word as
 * InputReadMouseState gives it. A right-hand modifier key sets the same bit as the
 * left one.
 * @param window not used; may be null
 * @param out    cleared, then filled; may not be null
 * @return 1 when at least one key is held, else 0. Game thread.
 */
TS_API uint8_t InputReadKeyState(WindowRef window, KeyState* out);

/**
 * Converts a classic event's mouse part: for a mouse-down its desktop point, the point
 * in the content coordinates of the window whose content holds it (else the desktop
 * point) and kInputButton; for every event the modifier keys (caps lock, shift,
 * control, option, command). The window field stays null; kInputHardware is not set.
 * @param event the event; may not be null
 * @param out   cleared, then filled; may not be null
 * @return 1 for a mouse-down, else 0. Game thread.
 */
TS_API uint8_t MacEventToMouseEvent(const EventRecord* event, MouseEvent* out);

/**
 * Converts a classic key event: the character (message bits 0-7, also sign-extended),
 * the host key code (bits 8-15) and its VirtKey, kInputAutoKey for auto-key events;
 * for every event the modifier keys, and kInputButton from the event's btnState.
 * @param event the event; may not be null
 * @param out   cleared, then filled; may not be null
 * @return 1 for key-down and auto-key events, else 0. Any thread.
 */
TS_API uint8_t MacEventToKeyEvent(const EventRecord* event, KeyEvent* out);

#ifdef __cplusplus
}
#endif

#endif
