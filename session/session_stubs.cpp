// Seams not built yet.
#include "tessera/internal/session.h"
extern "C" {
TS_API void _NT_SessionRecvChain(NT_Session* s, NetworkQueueElement* e, uint32_t, uint8_t) { _NT_SessionFreeElement(s, e); }
TS_API void _NT_SessionAliasIdle(NT_Session*, uint16_t, uint32_t) {}
TS_API void _NT_SessionStateIdle(NT_Session*) {}
TS_API void _NT_SessionPingIdle(NT_Session*, uint32_t) {}
TS_API void _NT_SessionChangeIdle(NT_Session*) {}
TS_API void _NT_SessionDisconnectMember(NT_Session*, uint16_t) {}
}
