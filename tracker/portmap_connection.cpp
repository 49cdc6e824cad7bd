// Where router port mapping meets a tracker connection: the connection's
// record made at its first discovery step, datagrams from the router handed
// over, and the record ended with the connection.
#include <arpa/inet.h>

#include "tracker/portmap.h"

namespace {

// The endpoint discovery sends through when it has none of its own.
Endpoint* SharedEndpoint(MorlixConnection* c) { return c->transport == kMorlixTCP ? nullptr : c->endpoint; }

// Whether a port-mapping channel still deletes its mapping.
bool Deleting(MorlixConnection* c) {
    for (MorlixChannel* ch = c->closing; ch; ch = ch->link)
        if (ch->kind == kMorlixChannelPortmap) return true;
    return false;
}

}  // namespace

extern "C" {

void _MorlixDiscoveryStep(MorlixConnection* c) {
    MorlixPortmap* pm = _MorlixPortmapOf(c);
    if (!pm) {
        pm = static_cast<MorlixPortmap*>(MemoryAllocateClear(sizeof(MorlixPortmap)));
        if (!pm) return;
        pm->transport = c->transport;
        pm->notify = _MorlixNotify;
        if (_MorlixPortmapAttach(c, pm) != kTSNoError) {
            MemoryDeallocate(pm);
            return;
        }
    }
    pm->connectionEndpoint = SharedEndpoint(c);
    _MorlixPortmapRun(c);
}

uint8_t _MorlixPortmapTakeDatagram(MorlixConnection* c, NetworkQueueElement* element) {
    MorlixPortmap* pm = _MorlixPortmapOf(c);
    if (!pm || !element || c->transport == kMorlixTCP || pm->endpoint) return 0;
    const DatagramElement* d = reinterpret_cast<const DatagramElement*>(element);
    uint16_t port = 0;
    uint32_t host = 0;
    AddressDecomposeTCPIP(&d->peer, &port, &host);
    if (!pm->routerHost || host != pm->routerHost) return 0;
    _MorlixPortmapPacket(c, element, ntohs(port) == kMorlixNatPort);
    return 1;
}

void _MorlixPortmapDispose(MorlixConnection* c, uint8_t graceful) {
    MorlixPortmap* pm = _MorlixPortmapOf(c);
    if (!pm) return;
    if (graceful) {
        for (MorlixChannel* ch = c->channels; ch;) {
            MorlixChannel* next = ch->link;
            if (ch->kind == kMorlixChannelPortmap) _MorlixChannelClose(c, ch, 1);
            ch = next;
        }
        // A UPnP router gets up to 2.5 s to delete the mappings.
        const uint32_t start = TimerGetTicks();
        while (Deleting(c) && TimerGetTicks() - start < 150) {
            SystemIdle();
            _MorlixPortmapRun(c);
        }
    }
    _MorlixPortmapDetach(c);  // what is left ends without deleting
    MemoryDeallocate(pm);
}

}  // extern "C"
