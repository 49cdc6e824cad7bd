// Opening and closing the session tool.
#include "platform/sys_signals.h"
#include "tessera/internal/session.h"

extern "C" {

TS_API Indirect gNT_ResolveCache = nullptr;
TS_API Indirect gNT_LookupCache = nullptr;

namespace {

void CloseAtQuit() { NT_Close(); }

}  // namespace

TS_API TSError NT_Open(void) {
    if (gNT_Opened) return kTSNoError;
    TSError error = PlatformOpen();
    if (error) return error;
    const uint32_t stacks = NetworkStackGetAllStacks();
    if (!stacks) return kNetErrUnavailable;
    if ((error = NetworkStackLoad(stacks)) != kTSNoError) return error;
    SystemSetIdleProc(NT_Idle);
    SystemSetQuitProc(CloseAtQuit);
    gNT_MatchedProc = _NT_SessionMatched;
    gNT_InvitedProc = _NT_SessionInvited;
    gNT_AliasesProc = _NT_SessionAliases;
    gNT_Opened = 1;
    gNT_SessionList = nullptr;
    return kTSNoError;
}

TS_API TSError NT_Close(void) {
    if (!gNT_Opened) return kTSNoError;
    // Leaving waits for the notifier; a callback context keeps it out. The quit run on the
    // signal path is the exception: its leaves send without waiting.
    if (SystemCheckCallback() && !SysSignalPathActive()) return kTSErrState;
    while (NT_Session* s = gNT_SessionList) {
        _NT_SessionLeave(s, 0);
        if (gNT_SessionList == s) gNT_SessionList = s->next;  // a failed leave must not stop the loop
    }
    if (gNT_ResolveCache) IndirectDeallocate(gNT_ResolveCache);
    if (gNT_LookupCache) IndirectDeallocate(gNT_LookupCache);
    gNT_ResolveCache = gNT_LookupCache = nullptr;
    NetworkStackUnload();
    gNT_Opened = 0;
    return kTSNoError;
}

}  // extern "C"
