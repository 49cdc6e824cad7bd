// A datagram endpoint lent to the tracker the way a session lends its own.
#pragma once
#include <gtest/gtest.h>

#include "tessera/internal/session.h"
#include "tessera/internal/tracker.h"

// A datagram endpoint used as a session uses its own: every datagram is offered to
// the tracker's slot first, on the callback thread; what it does not take is dropped.
struct LentEndpoint {
    Queue free{}, received{};
    Endpoint* endpoint = nullptr;
    static void Callback(Endpoint* e, uintptr_t refcon, uint16_t event) {
        auto* self = reinterpret_cast<LentEndpoint*>(refcon);
        if (event != kEndpointEventReceived) return;
        while (QueueElement* q = QueueRemove(&self->received)) {
            auto* d = reinterpret_cast<DatagramElement*>(q);
            if (gMorlixPacketProc) gMorlixPacketProc(e, d->data, d->length, &d->peer);
            QueueInsert(&self->free, q);
        }
    }
    LentEndpoint() {
        QueueCreate(&free);
        QueueCreate(&received);
        EXPECT_EQ(NetworkQueueFill(&free, kEndpointDatagram, 16, 1500), kTSNoError);
        endpoint = DatagramCreate(kNetworkStackTCPIP, uintptr_t(this), Callback, &free, &free, &received, &received);
        EXPECT_EQ(DatagramOpen(endpoint, nullptr), kTSNoError);
    }
    ~LentEndpoint() {
        DatagramDispose(endpoint);
        NetworkQueueEmpty(&free);
        NetworkQueueEmpty(&received);
    }
};
