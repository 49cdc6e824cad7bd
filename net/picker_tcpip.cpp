// The address picker's TCP/IP panel: one host text field (base + 2), checked as the user
// types and resolved through a resolver with a 20-second wait. The typed text is kept across
// panel switches and later dialogs.
#include <cstdio>
#include <cstring>

#include "net/picker_panel.h"
#include "platform/sys_cursor_show.h"
#include "tessera/internal/net.h"
#include "tessera/internal/picker.h"

using tessera::net::PickerAlert;
using tessera::net::PickerString;

namespace {

// Takes the host typed in one dialog field, checks it and resolves it to an Address while the
// caller waits. Preflight must have created the two queues before a resolve, and Postflight
// empties and disposes of them. Load and Unload carry the text between the field and a global
// buffer, which is how it outlives the dialog.
constexpr int16_t kHostField = 2;
constexpr int16_t kHelpStrings = 4251, kFailureAlert = 4259;
constexpr uint32_t kResolveSeconds = 20;
constexpr int16_t kWatchCursor = 4;

// Length-prefixed; a first byte of 0 means that no text has been kept yet.
unsigned char gCurText[256];
uint16_t gFamily = 0;
Queue gDoneQ, gFreeQ;

// Resolves the normalised name; the first non-empty Address found, else an error.
TSError ResolveHost(const char* name, Address* address) {
    // No callback is given; the answers are collected from gDoneQ below.
    Endpoint* resolver = ResolverCreate(kNetworkStackTCPIP, 0, nullptr, &gDoneQ, &gFreeQ);
    if (!resolver) return kTSErrMemory;
    ResolverElement request{};
    TSError result = ResolverOpen(resolver);
    if (result == kTSNoError) {
        std::snprintf(request.name, sizeof request.name, "%s", name);
        result = ResolveName(resolver, &request);
    }
    if (result == kTSNoError) {
        // Stands unless an address arrives, so both a timeout and an empty answer end as not
        // found.
        result = kNetErrNotFound;
        for (;;) {
            // The wait starts afresh for each answer taken, and null means that none came in time.
            auto* answer = reinterpret_cast<ResolverElement*>(NetworkQueueWait(&gDoneQ, kResolveSeconds));
            if (!answer) break;
            const bool mine = answer == &request;
            if (mine && !AddressIsEmpty(&answer->address)) {
                AddressDuplicate(address, &answer->address);
                result = kTSNoError;
            }
            if (!mine) MemoryDeallocate(answer);
            if (mine) break;
        }
    }
    // Closing puts an unanswered request back on the answer queue. It must come before the drain
    // below, which takes that request off again; otherwise the queue would point into this
    // function's stack after the return.
    ResolverClose(resolver);
    ResolverDispose(resolver);
    // The request lives here; any other answer left is a block of the transport's.
    while (QueueElement* e = QueueRemove(&gDoneQ))
        if (e != &request.element.header) MemoryDeallocate(e);
    NetworkQueueEmpty(&gFreeQ);
    return result;
}

}  // namespace

extern "C" {

uint8_t _PickerTCPIPAvailable(void) { return NetworkStackGetLoaded(kNetworkStackTCPIP); }

TSError _PickerTCPIPPreflight(const char* type) {
    (void)type;
    if (TSError r = QueueCreate(&gDoneQ)) return r;
    return QueueCreate(&gFreeQ);
}

void _PickerTCPIPPostflight(void) {
    NetworkQueueEmpty(&gDoneQ);
    NetworkQueueEmpty(&gFreeQ);
    QueueDispose(&gDoneQ);
    QueueDispose(&gFreeQ);
}

TSError _PickerTCPIPLoad(DialogRef dialog, int16_t base, uint16_t family) {
    gFamily = family;
    // A kept text replaces the field's; with none kept, the text the dialog came with becomes the
    // kept one.
    if (gCurText[0] != 0) _SetDialogItemString(dialog, int16_t(base + kHostField), gCurText, 0);
    else _GetDialogItemString(dialog, int16_t(base + kHostField), gCurText);
    return kTSNoError;
}

void _PickerTCPIPUnload(DialogRef dialog, int16_t base) {
    unsigned char text[256];
    _GetDialogItemString(dialog, int16_t(base + kHostField), text);
    // An emptied field leaves the earlier text kept. The extra byte is the length itself, so a
    // text of 3 copies 4 bytes.
    if (text[0] != 0) std::memcpy(gCurText, text, size_t(text[0]) + 1);
    gFamily = 0;
}

uint8_t _PickerTCPIPValidate(DialogRef dialog, int16_t base) {
    unsigned char text[256];
    _GetDialogItemString(dialog, int16_t(base + kHostField), text);
    // The check gets a local copy, so the field keeps what was typed.
    return _TCPIPValidateString(text);
}

uint8_t _PickerTCPIPEvent(DialogRef dialog, int16_t base, EventRecord* event, int16_t* item) {
    (void)dialog, (void)base, (void)event, (void)item;
    return 0;
}

void _PickerTCPIPItem(DialogRef dialog, int16_t base, int16_t item) { (void)dialog, (void)base, (void)item; }

void _PickerTCPIPDesc(DialogRef dialog, int16_t base, unsigned char text[256], int16_t item) {
    (void)dialog;
    // For other items the caller's text is left untouched.
    if (item == base + kHostField) PickerString(kHelpStrings, 1, text);
}

uint8_t _PickerTCPIPResolve(DialogRef dialog, int16_t base, Address* address, char name[256]) {
    name[0] = '\0';
    AddressComposeEmpty(address);
    // ResolveHost blocks, so the cursor shows the wait; it is reset before the alert needs an
    // answer.
    SysSetThemeCursor(kWatchCursor);
    unsigned char text[256];
    _GetDialogItemString(dialog, int16_t(base + kHostField), text);
    TSError result = kNetErrNotFound;
    if (_TCPIPValidateString(text)) {
        // At most 255 characters and the closing zero fit the 256 bytes of name.
        std::memcpy(name, text + 1, text[0]);
        name[text[0]] = '\0';
        result = ResolveHost(name, address);
    }
    SysInitCursor();
    if (result == kTSNoError) return 1;
    // After a failure the address is empty, though name may still hold the host that was tried.
    AddressComposeEmpty(address);
    PickerAlert(kFailureAlert, result);
    return 0;
}

}  // extern "C"
