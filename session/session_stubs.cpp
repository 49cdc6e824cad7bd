// Seams not built yet.
#include "tessera/internal/session.h"
extern "C" {
TS_API void _NT_SessionSendChain(NT_Session* s, NetworkQueueElement* e, uint32_t) { _NT_SessionFreeElement(s, e); }
TS_API void _NT_SessionRecvChain(NT_Session* s, NetworkQueueElement* e, uint32_t, uint8_t) { _NT_SessionFreeElement(s, e); }
TS_API void _NT_TimerCallback(Timer* timer, uintptr_t refcon) {
    auto* s = reinterpret_cast<NT_Session*>(refcon);
    if (!AtomicMaskTest(&s->flags, NT_FLAG_STOPPED)) TimerPrime(timer, 50);
}
TS_API NT_Member* _NT_SessionIdentifyMember(NT_Session*, const Address*, uint8_t) { return nullptr; }
TS_API uint32_t _NT_MemberStateFailed(NT_Session*, uint16_t, uint8_t) { return 0; }
TS_API uint16_t _NT_SessionSeverity(uint64_t, uint32_t) { return 0; }
TS_API uint8_t _NT_SessionProblemCallback(NT_Session*, uint16_t, uint16_t, uint16_t) { return 0; }
}
