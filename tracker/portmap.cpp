// Router port mapping of a tracker connection: the records, the calls the game
// makes and the step the connection's tickle runs.
#include "tracker/portmap.h"

#include <arpa/inet.h>

#include <cstring>
#include <vector>

namespace tessera::portmap {
namespace {

// Holds pointers to the attached records without owning them; _MorlixPortmapDetach removes the
// entry but does not free the record.
std::vector<MorlixPortmap*> gRecords;

// The connection's port-mapping channel with the id, or null.
MorlixPortmapChannel* Find(MorlixConnection* connection, uint32_t id) {
    // Ids are shared by channels of all kinds, so an id that belongs to a search or a probe must
    // not pass as a port mapping.
    MorlixChannel* channel = _MorlixChannelFind(connection, id);
    return channel && channel->kind == kMorlixChannelPortmap ? channel : nullptr;
}

// Ends every port-mapping channel of the list without deleting its mapping, and frees it.
void CloseAll(MorlixConnection* connection, MorlixChannel** list) {
    for (MorlixChannel* ch = *list; ch;) {
        // Read before the close, which frees ch.
        MorlixChannel* next = ch->link;
        if (ch->kind == kMorlixChannelPortmap) _MorlixChannelClose(connection, ch, 0);
        ch = next;
    }
}

}  // namespace

// Returns 1 while the answer is incomplete. Any other result is final and the stream has been
// closed, though not disposed, which is left to the caller.
int32_t Collect(Endpoint* stream, Queue* received, Queue* free, Indirect buffer, uint32_t startTicks) {
    // The state first: whatever came before the peer's release is queued by then.
    const uint16_t status = EndpointGetStatus(stream);
    while (QueueElement* e = QueueRemove(received)) {
        StreamElement* element = reinterpret_cast<StreamElement*>(e);
        // Past the limit, data is dropped but the elements still go back to the free queue, so the
        // stream can keep reading. The size is tested before appending, so the buffer may exceed
        // the limit by up to one element.
        const TSError appended = IndirectGetSize(buffer) > kMorlixHttpLimit
                                     ? TSError(kTSNoError)
                                     : IndirectAppendData(buffer, element->data, element->length);
        QueueInsert(free, e);
        if (appended != kTSNoError) {
            StreamClose(stream, 0);
            return appended;
        }
    }
    int32_t judged = _MorlixPortmapHttpAnswer(buffer, status != 4);
    // Lateness turns only a waiting state into a failure; an answer found complete in this pass
    // counts even after the time is up.
    if (judged == 1 && TimerGetTicks() - startTicks > kMorlixHttpSeconds * 60u) judged = kTSErrFailed;
    if (judged == 1) return 1;
    StreamClose(stream, judged == 0);
    return judged;
}

TSError SendDatagram(MorlixPortmap* pm, const Address* peer, const void* data, uint32_t length) {
    // pm->endpoint can also be a stream, which cannot send datagrams; the connection's own
    // endpoint then serves.
    Endpoint* endpoint = pm->endpoint && EndpointGetElem(pm->endpoint) == kEndpointDatagram ? pm->endpoint
                                                                                             : pm->connectionEndpoint;
    if (!endpoint) return kTSErrState;
    Indirect text = IndirectInitialize(data, length);
    if (!text) return kTSErrMemory;
    const TSError result = SimpleSend(endpoint, peer, text);
    IndirectDeallocate(text);
    return result;
}

// Streams share the record's free elements, while each caller chooses the received queue, so
// answers of different streams can be kept apart. The stream is created but not opened, and null
// means it could not be made.
Endpoint* MakeStream(MorlixPortmap* pm, Queue* received) {
    return StreamCreate(kNetworkStackTCPIP, uintptr_t(pm->connection), nullptr, &pm->free, &pm->free, received,
                        received);
}

void Notify(MorlixPortmap* pm, uint32_t channel) {
    if (pm->notify) pm->notify(pm->connection, channel, 12);
}

// Gives a pointer into text, not a copy, so it lasts no longer than the text. Without a blank line
// the whole text counts as the body.
const char* Body(const char* text) {
    const char* end = std::strstr(text, "\r\n\r\n");
    return end ? end + 4 : text;
}

}  // namespace tessera::portmap

using namespace tessera::portmap;

namespace {

Address gSearchTarget;
bool gSearchTargetSet = false;

}  // namespace

extern "C" {

// Replaces the address that discovery is sent to; null brings back the standard one.
void _MorlixPortmapSetSearchTarget(const Address* target) {
    gSearchTargetSet = target != nullptr;
    if (target) AddressDuplicate(&gSearchTarget, target);
}

void _MorlixPortmapGetSearchTarget(Address* target) {
    // The default is the multicast group and port of SSDP, the discovery protocol of UPnP.
    if (gSearchTargetSet)
        AddressDuplicate(target, &gSearchTarget);
    else
        AddressComposeTCPIP(target, htons(1900), inet_addr("239.255.255.250"));
}

TSError _MorlixPortmapAttach(MorlixConnection* connection, MorlixPortmap* pm) {
    if (!connection || !pm) return kTSErrParam;
    // The caller fills in these three fields before attaching, so they are carried over the
    // memset. Everything else is wiped, and a record that still has an endpoint, queues or buffers
    // must be detached first or they leak.
    const uint32_t transport = pm->transport;
    Endpoint* endpoint = pm->connectionEndpoint;
    MorlixPortmapNotifyProc notify = pm->notify;
    std::memset(pm, 0, sizeof *pm);
    pm->connection = connection;
    pm->transport = transport;
    pm->connectionEndpoint = endpoint;
    pm->notify = notify;
    pm->lease = 360;
    AddressComposeEmpty(&pm->gateway);
    AddressComposeEmpty(&pm->discovery);
    AddressComposeEmpty(&pm->local);
    AddressComposeEmpty(&pm->external);
    // push_back may throw, and callers of this C interface expect an error code. On failure the
    // record is not listed, and _MorlixPortmapOf will not find it.
    try {
        gRecords.push_back(pm);
    } catch (...) {
        return kTSErrMemory;
    }
    return kTSNoError;
}

MorlixPortmap* _MorlixPortmapOf(MorlixConnection* connection) {
    for (MorlixPortmap* pm : gRecords)
        if (pm->connection == connection) return pm;
    return nullptr;
}

void _MorlixPortmapDetach(MorlixConnection* connection) {
    MorlixPortmap* pm = _MorlixPortmapOf(connection);
    if (!pm) return;
    // Channels are closed while the record can still be found and its endpoint and queues exist.
    // Those on the closing list are dropped too, without waiting for their deletions to finish.
    CloseAll(connection, &connection->channels);
    CloseAll(connection, &connection->closing);
    // Only the record's own endpoint is disposed of; connectionEndpoint belongs to the connection
    // and is left alone.
    if (pm->endpoint) EndpointGetElem(pm->endpoint) == kEndpointDatagram ? DatagramDispose(pm->endpoint)
                                                                         : StreamDispose(pm->endpoint);
    pm->endpoint = nullptr;
    if (pm->hasQueues) {
        NetworkQueueEmpty(&pm->received);
        NetworkQueueEmpty(&pm->free);
        QueueDispose(&pm->received);
        QueueDispose(&pm->free);
        pm->hasQueues = 0;
    }
    IndirectDeallocate(pm->description);
    IndirectDeallocate(pm->soapAnswer);
    pm->description = pm->soapAnswer = nullptr;
    for (size_t i = 0; i < gRecords.size(); ++i)
        if (gRecords[i] == pm) gRecords.erase(gRecords.begin() + long(i));
}

TSError _MorlixPortmapRun(MorlixConnection* connection) {
    MorlixPortmap* pm = _MorlixPortmapOf(connection);
    if (!pm) return kTSErrParam;
    TSError result = kTSNoError;
    const uint32_t now = TimerGetTicks();
    // Until phase 2 the preflight runs at most once in 60 ticks, about a second, however often the
    // connection is tickled. A lastStep of 0 means it has not run yet, so a tick count of 0 is
    // stored as 1.
    if (pm->phase != 2 && (pm->lastStep == 0 || now - pm->lastStep >= 60)) {
        pm->lastStep = now ? now : 1;
        result = _MorlixPortmapPreflight(connection, 0);
    } else if (pm->phase == 2) {
        TakeDatagrams(pm);  // the NAT-PMP mapping answers come to the discovery endpoint
    }
    for (MorlixChannel* list : {connection->channels, connection->closing})
        for (MorlixChannel* c = list; c;) {
            // Taken before the tickle, which may move c to another list.
            MorlixChannel* next = c->link;
            if (c->kind == kMorlixChannelPortmap) _MorlixPortmapTickle(connection, c);
            c = next;
        }
    // Deletions that are over free their channels.
    for (MorlixChannel* c = connection->closing; c;) {
        MorlixChannel* next = c->link;
        if (c->kind == kMorlixChannelPortmap && c->finished) _MorlixChannelClose(connection, c, 0);
        c = next;
    }
    // Reports the preflight alone; what the channels' tickles return is not passed on.
    return result;
}

TSError _MorlixPortmapCloseChannel(MorlixConnection* connection, uint32_t id, uint8_t graceful) {
    MorlixPortmapChannel* channel = Find(connection, id);
    if (!channel) return kTSErrNotFound;
    return _MorlixChannelClose(connection, channel, graceful);
}

TSError MorlixPortmapBegin(MorlixConnection* connection, uint32_t id, uint8_t tcp, uint16_t internal,
                           uint16_t requested, const char* description) {
    MorlixPortmap* pm = _MorlixPortmapOf(connection);
    if (!pm) return kTSErrParam;
    // A mapping needs a gateway, so the game has to wait until the preflight has ended with one.
    if (pm->result == kMorlixPortmapNothingYet || pm->result == kMorlixPortmapFailed) return kTSErrState;
    if (!description || !*description) description = "Quenbrix Software UPnP Client";
    MorlixChannel* channel = _MorlixChannelFind(connection, id);
    if (channel && channel->kind != kMorlixChannelPortmap) return kTSErrState;
    if (channel) {
        // Whatever it mapped before is deleted first, as on close.
        _MorlixPortmapEnd(connection, channel, 1);
        // A channel whose deletion is still under way keeps running on the closing list, and the
        // id is then free for a new channel. The pointers are compared without reading the old
        // one.
        if (Find(connection, id) != channel) channel = nullptr;  // moved to the closing list
    }
    if (!channel && !(channel = _MorlixChannelMake(connection, kMorlixChannelPortmap, id))) return kTSErrMemory;
    channel->time = 0;
    channel->tries = 0;
    channel->tcp = tcp ? 1 : 0;
    channel->internalPort = internal;
    channel->requestedPort = requested;
    channel->externalPort = 0;
    // Longer descriptions are cut to 255 characters; strncpy adds no terminator in that case, so
    // the next line does.
    std::strncpy(channel->description, description, 255);
    channel->description[255] = '\0';
    // State 0 starts the mapping afresh, and the tickle below takes its first step at once instead
    // of waiting for _MorlixPortmapRun.
    channel->state = 0;
    return _MorlixPortmapTickle(connection, channel);
}

uint8_t MorlixPortmapCheck(MorlixConnection* connection, uint32_t id, uint16_t* internal, uint16_t* external) {
    SystemIdle();
    if (internal) *internal = 0;
    if (external) *external = 0;
    MorlixPortmapChannel* channel = connection && _MorlixPortmapOf(connection) ? Find(connection, id) : nullptr;
    if (!channel) return 0;
    if (channel->state == 2 || channel->state == 3) {
        if (internal) *internal = channel->internalPort;
        if (external) *external = channel->externalPort;
        return 1;
    }
    // State 4 also returns 1 but leaves both ports at 0, so the caller must look at the ports as
    // well as the result.
    return channel->state == 4;
}

uint32_t MorlixPortmapStatus(MorlixConnection* connection, char* name, Address* gateway, Address* external) {
    SystemIdle();
    MorlixPortmap* pm = _MorlixPortmapOf(connection);
    // Outputs are cleared before the record is checked, so a connection without one yields empty
    // values.
    if (gateway) AddressComposeEmpty(gateway);
    if (external) AddressComposeEmpty(external);
    if (name) name[0] = '\0';
    if (!pm) return kMorlixPortmapNothingYet;
    // The gateway's address lies in a different field for each protocol: discovery for UPnP,
    // gateway for NAT-PMP. With any other result it stays empty.
    if (gateway && pm->result == kMorlixPortmapUPnP) AddressDuplicate(gateway, &pm->discovery);
    if (gateway && pm->result == kMorlixPortmapNATPMP) AddressDuplicate(gateway, &pm->gateway);
    if (external) AddressDuplicate(external, &pm->external);
    // Copies the full 256 bytes whatever the length of the name, so the caller's buffer must be at
    // least that large.
    if (name) std::memcpy(name, pm->gatewayName, 256);
    return pm->result;
}

}  // extern "C"
