// The mapping list: what was learnt of each local port (its public port and
// address and its NAT kind), kept for the life of the program.
#include "tracker/nat.h"

MorlixMapping* gMappingList = nullptr;

namespace {

MorlixMapping* ByLocalPort(uint16_t port) {
    for (MorlixMapping* m = gMappingList; m; m = m->link)
        if (m->localPort == port) return m;
    return nullptr;
}

}  // namespace

MorlixMapping* _MorlixFindMapping(uint16_t port, uint32_t host) {
    if (!host || tessera::nat::IsLocalHost(host)) return ByLocalPort(port);
    for (MorlixMapping* m = gMappingList; m; m = m->link)
        if (m->publicHost == host && m->publicPort == port) return m;
    return nullptr;
}

MorlixMapping* _MorlixAddMapping(uint16_t localPort, uint16_t publicPort, uint32_t publicHost, uint32_t kind,
                                 uint8_t tcp) {
    MorlixMapping* m = ByLocalPort(localPort);
    if (!m && publicPort) m = _MorlixFindMapping(publicPort, publicHost);
    if (!m) {
        m = static_cast<MorlixMapping*>(MemoryAllocateClear(sizeof(MorlixMapping)));
        if (!m) return nullptr;
        m->link = gMappingList;
        gMappingList = m;
    }
    m->localPort = localPort;
    if (m->natKind < kind) {
        if (publicHost) {
            m->publicPort = publicPort;
            m->publicHost = publicHost;
        } else {
            m->publicPort = localPort;
        }
        m->natKind = kind;
    }
    m->time = TimerGetElapsedSeconds();
    m->tcp = tcp;
    return m;
}
