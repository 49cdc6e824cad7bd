// Seams not built yet.
#include "tessera/internal/session.h"
extern "C" {
// Gives each admin entry point and idle step a minimal body: those handed a queue element release
// it through _NT_SessionFreeElement, so callers must not touch it afterwards, and the others
// return without changing the session.
TS_API void _NT_AdminHandlePacket(NT_Session* s, NetworkQueueElement* e) { _NT_SessionFreeElement(s, e); }
TS_API void _NT_AdminHandleRequest(NT_Session* s, NetworkQueueElement* e) { _NT_SessionFreeElement(s, e); }
TS_API void _NT_AdminHandleResponse(NT_Session* s, NetworkQueueElement* e) { _NT_SessionFreeElement(s, e); }
TS_API TSError _NT_AdminDoHint(NT_Session* s, NetworkQueueElement* e, uint16_t, uint8_t, uint32_t, uint32_t) { _NT_SessionFreeElement(s, e); return 0; }
TS_API void _NT_SessionAliasIdle(NT_Session*, uint16_t, uint32_t) {}
TS_API void _NT_SessionStateIdle(NT_Session*) {}
TS_API void _NT_SessionPingIdle(NT_Session*, uint32_t) {}
TS_API void _NT_SessionChangeIdle(NT_Session*) {}
TS_API void _NT_SessionDisconnectMember(NT_Session*, uint16_t) {}
}
