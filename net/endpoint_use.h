// What datagram and stream endpoints share: the guard of their calls and the flag-bit helpers.
#pragma once

#include "tessera/internal/net.h"

namespace tessera::net {

// Holds the endpoint's Critical for one of its calls. An endpoint disposed meanwhile (by one
// of its own event procedures) is freed when the outermost call ends, so that the chains that
// raised the event never run on freed memory. Record has a header, busy and disposed.
template <class Record>
class EndpointUse {
public:
    explicit EndpointUse(Record* r) : r_(r) {
        CriticalEnter(&r->header.critical);
        ++r->busy;
    }
    ~EndpointUse() {
        const bool release = --r_->busy == 0 && r_->disposed;
        CriticalLeave(&r_->header.critical);
        if (release) MemoryDeallocate(r_);
    }
    EndpointUse(const EndpointUse&) = delete;
    EndpointUse& operator=(const EndpointUse&) = delete;

private:
    Record* r_;
};

template <class Record>
bool IsSet(Record* r, uint32_t bit) {
    return AtomicMaskTest(&r->header.flags, bit);
}
template <class Record>
bool Set(Record* r, uint32_t bit) {
    return AtomicMaskApply(&r->header.flags, bit);
}
template <class Record>
bool Clear(Record* r, uint32_t bit) {
    return AtomicMaskClear(&r->header.flags, bit);
}

// Binds the provider's socket: to local when it names a port or a host, else to the
// any-address and a port the system picks; bound := the address it got. 0, -7103 when the
// address is taken or not ours, -7100 when the socket refuses.
TSError EndpointBind(ProviderRef provider, const Address* local, Address* bound);

// Takes an element off the endpoint's free queue (position which of its queues); on none,
// event 14 once (until an element is found again, flagged by bit) and one more look.
template <class Record>
QueueElement* TakeFreeElement(Record* r, uint32_t bit, int which = kEndpointFreeQueue) {
    Queue* free = r->header.queues[which];
    QueueElement* element = QueueRemove(free);
    if (!element && !Set(r, bit)) {
        _EndpointReport(&r->header, kEndpointEventFreeEmpty);
        element = QueueRemove(free);
    }
    if (element) Clear(r, bit);
    return element;
}

}  // namespace tessera::net
