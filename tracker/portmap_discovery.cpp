// Router discovery of a connection: NAT-PMP's public address request and the
// SSDP search, then for a UPnP router its description and its public address.
#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "tracker/portmap.h"

using namespace tessera::portmap;

namespace {

// Finds out whether the router speaks NAT-PMP or UPnP and learns its public address. Phase 0
// prepares, phase 1 sends both kinds of request, phases 3 to 5 fetch a UPnP description, and 7 and
// 8 ask for the address; phase 2 ends success and failure alike, with result telling them apart.
// _MorlixPortmapPreflight advances the phases, while _MorlixPortmapPacket takes in datagrams and
// may change phase and result between steps. An empty gateway or discovery address means that
// protocol is out of the running; after a UPnP success, discovery holds the address that channels
// connect to.
MorlixPortmap* Record(MorlixConnection* connection) { return _MorlixPortmapOf(connection); }

// One field holds the datagram endpoint of the search and later the HTTP streams, so its kind has
// to be asked before the matching dispose call.
void DisposeEndpoint(MorlixPortmap* pm) {
    if (!pm->endpoint) return;
    if (EndpointGetElem(pm->endpoint) == kEndpointDatagram)
        DatagramDispose(pm->endpoint);
    else
        StreamDispose(pm->endpoint);
    pm->endpoint = nullptr;
}

// The elements are freed before the queues that hold them. An endpoint made on these queues has to
// go first, which is the order Connect and Step follow.
void DisposeQueues(MorlixPortmap* pm) {
    if (!pm->hasQueues) return;
    NetworkQueueEmpty(&pm->received);
    NetworkQueueEmpty(&pm->free);
    QueueDispose(&pm->received);
    QueueDispose(&pm->free);
    pm->hasQueues = 0;
}

// If the second queue cannot be made the first is taken back, so hasQueues set means that both
// exist.
TSError MakeQueues(MorlixPortmap* pm) {
    DisposeQueues(pm);
    if (QueueCreate(&pm->received) != kTSNoError) return kTSErrMemory;
    if (QueueCreate(&pm->free) != kTSNoError) {
        QueueDispose(&pm->received);
        return kTSErrMemory;
    }
    pm->hasQueues = 1;
    return kTSNoError;
}

TSError MakeDatagramEndpoint(MorlixPortmap* pm) {
    TSError err = MakeQueues(pm);
    if (err != kTSNoError) return err;
    pm->endpoint = DatagramCreate(kNetworkStackTCPIP, uintptr_t(pm->connection), nullptr, &pm->free, &pm->free,
                                  &pm->received, &pm->received);
    if (!pm->endpoint) return kTSErrMemory;
    // Four receive buffers are in place before the endpoint opens, so an early answer finds room.
    if ((err = NetworkQueueFill(&pm->free, kEndpointDatagram, 4, 2048)) != kTSNoError) return err;
    if ((err = DatagramControl(pm->endpoint, nullptr, 0x6000, 1)) != kTSNoError) return err;
    // Datagram endpoints send multicast with a time to live of 1: the search stays on the link.
    return DatagramOpen(pm->endpoint, nullptr);
}

// Phases 3 and 6: a stream to the discovery Address; phase 3 makes its queues.
TSError Connect(MorlixPortmap* pm, uint32_t next) {
    DisposeEndpoint(pm);
    TSError err = kTSNoError;
    // The first connection replaces the search's 2048-byte datagram elements with six stream
    // elements of 4096. The second, to the control address, reuses those queues.
    if (next == 4) {
        if ((err = MakeQueues(pm)) != kTSNoError) return err;
        if ((err = NetworkQueueFill(&pm->free, kEndpointStream, 6, 4096)) != kTSNoError) return err;
    }
    pm->endpoint = MakeStream(pm, &pm->received);
    if (!pm->endpoint) return kTSErrMemory;
    if ((err = StreamOpenClient(pm->endpoint, nullptr, &pm->discovery, 0)) != kTSNoError) return err;
    // Both the wait for the connection and the wait for the answer are measured from here. The
    // phase changes last, once the open has been accepted.
    pm->httpTicks = TimerGetTicks();
    pm->phase = next;
    return kTSNoError;
}

// Frees nothing itself: the step for phase 2 releases the endpoint and the queues of a failed
// discovery.
void Fail(MorlixPortmap* pm) {
    pm->result = kMorlixPortmapFailed;
    pm->phase = 2;
}

// The first "name" element's text, or null.
const char* TextOf(XapNode* node) { return node && node->child && node->child->text ? node->child->text : nullptr; }

// Consumes the buffer whether or not the parse succeeds, so callers must read the status line
// beforehand. A non-null tree belongs to the caller, who ends it with xap_free.
XapNode* ParseBody(Indirect* buffer) {
    XapParser parser;
    XapNode* root = nullptr;
    if (xap_parse(&parser, Body(**buffer)) == kTSNoError) root = xap_parse_done(&parser);
    IndirectDeallocate(*buffer);
    *buffer = nullptr;
    return root;
}

bool JoinHostPort(const char* host, const char* port, char out[256]) {
    const std::string joined = std::string(host) + ":" + port;
    // The output holds 255 characters and the NUL; a longer name is refused rather than cut, since
    // a cut one could name another host or port.
    if (joined.size() > 255) return false;
    std::strcpy(out, joined.c_str());
    return true;
}

// The WANIPConnection service of the first device that has one.
XapNode* FindService(XapNode* root) {
    // Each search resumes from the previous hit, so the outer loop goes through the devices and
    // the inner one through the services of the current device.
    for (XapNode* device = xap_node_search(root, nullptr, "device"); device;
         device = xap_node_search(root, device, "device"))
        for (XapNode* service = xap_path_search(device, nullptr, "serviceList/service"); service;
             service = xap_path_search(device, service, "serviceList/service")) {
            const char* type = TextOf(xap_path_search(service, nullptr, "serviceType"));
            if (type && std::strcmp(type, kWanIp) == 0) return service;
        }
    return nullptr;
}

TSError ReadDescription(MorlixPortmap* pm) {
    if (parse_response(*pm->description) >= 400) {
        IndirectDeallocate(pm->description);
        pm->description = nullptr;
        return kTSErrFailed;
    }
    XapNode* root = ParseBody(&pm->description);
    if (!root) return kTSErrFailed;
    std::string base;
    const char* urlBase = TextOf(xap_path_search(root, nullptr, "URLBase"));
    // A relative controlURL such as "/ctl" needs a base. Without a URLBase element that is the
    // address the description itself was fetched from.
    if (urlBase && *urlBase)
        base = urlBase;
    else
        base = std::string("http://") + pm->descriptionHost + pm->descriptionPath;
    const char* model = TextOf(xap_node_search(root, nullptr, "modelName"));
    std::strncpy(pm->gatewayName, model ? model : "unknown UPnP device", 255);
    // strncpy writes no NUL when the name has 255 characters or more.
    pm->gatewayName[255] = '\0';
    TSError err = kTSErrFailed;
    XapNode* service = FindService(root);
    const char* control = service ? TextOf(xap_path_search(service, nullptr, "controlURL")) : nullptr;
    char host[256], port[256], path[256];
    if (control && *control && parse_url(control, base.c_str(), host, port, path) &&
        JoinHostPort(host, port, pm->controlHost)) {
        std::strcpy(pm->controlPath, path);
        // Only the router that answered the search, named by its number: no name lookups.
        _MorlixPortmapNumericHost(pm->controlHost, pm->routerHost, &pm->discovery);
        if (!AddressIsEmpty(&pm->discovery)) err = kTSNoError;
    }
    // The model, control and urlBase pointers lead into the tree, so it is freed after their last
    // use.
    xap_free(root);
    return err;
}

TSError ReadExternal(MorlixPortmap* pm) {
    if (parse_response(*pm->soapAnswer) >= 400) {
        IndirectDeallocate(pm->soapAnswer);
        pm->soapAnswer = nullptr;
        return kTSErrFailed;
    }
    XapNode* root = ParseBody(&pm->soapAnswer);
    if (!root) return kTSErrFailed;
    const char* text = TextOf(xap_node_search(root, nullptr, "NewExternalIPAddress"));
    in_addr parsed;
    if (text && std::strcmp(text, "0.0.0.0") != 0 && inet_pton(AF_INET, text, &parsed) == 1)
        AddressComposeTCPIP(&pm->external, 0, parsed.s_addr);
    xap_free(root);
    if (AddressIsEmpty(&pm->external)) return kTSErrFailed;
    pm->result = kMorlixPortmapUPnP;
    pm->phase = 2;
    return kTSNoError;
}

TSError SendRequests(MorlixPortmap* pm) {
    TSError err = kTSNoError;
    if (!AddressIsEmpty(&pm->gateway)) {
        static const uint8_t kPublicRequest[2] = {0, 0};
        if ((err = SendDatagram(pm, &pm->gateway, kPublicRequest, 2)) != kTSNoError) return err;
    }
    // Each service type needs its own search message. An empty address skips its protocol, so a
    // later attempt does not ask again where sending was refused.
    if (!AddressIsEmpty(&pm->discovery))
        for (const char* type : {kWanIp, kWanPpp}) {
            Indirect text = _MorlixPortmapSearchRequest(type);
            if (!text) return kTSErrMemory;
            err = SendDatagram(pm, &pm->discovery, *text, IndirectGetSize(text));
            // Freed before the error is looked at, so a failed send does not leak the text.
            IndirectDeallocate(text);
            if (err != kTSNoError) return err;
        }
    return err;
}

TSError StartDiscovery(MorlixPortmap* pm) {
    pm->attempts = 0;
    Address gateway;
    TSError err = NetworkStackGetGateway(nullptr, &gateway, &pm->local);
    if (err == kTSErrNotFound && NetworkStackGetGateway(nullptr, &gateway, nullptr) == kTSNoError)
        err = NetworkStackGetSelfAddress(kNetworkStackTCPIP, &pm->local);  // no route out: the listed address
    if (err != kTSNoError) return err;
    uint16_t port = 0;
    // This host is the filter for what comes back: datagrams from other hosts are ignored, and the
    // description and control addresses must match it.
    AddressDecomposeTCPIP(&gateway, &port, &pm->routerHost);
    AddressComposeTCPIP(&pm->gateway, htons(kMorlixNatPort), pm->routerHost);
    // Known before the first request leaves: a shared endpoint's sniffer may hear the answer at once.
    SystemEnterInterrupt();
    pm->connection->routerHost = pm->routerHost;
    SystemLeaveInterrupt();
    _MorlixPortmapGetSearchTarget(&pm->discovery);
    // Transport 3 gets a datagram endpoint of its own; with the others pm->endpoint is left as it
    // is and requests can go through the connection's endpoint.
    if (pm->transport == 3) return MakeDatagramEndpoint(pm);
    return kTSNoError;
}

}  // namespace

// Step 1 of a discovery step: the datagrams and refusals of the own endpoint.
void tessera::portmap::TakeDatagrams(MorlixPortmap* pm) {
    if (!pm->endpoint || EndpointGetElem(pm->endpoint) != kEndpointDatagram) return;
    while (QueueElement* e = QueueRemove(&pm->received)) {
        DatagramElement* d = reinterpret_cast<DatagramElement*>(e);
        uint16_t port = 0;
        uint32_t host = 0;
        AddressDecomposeTCPIP(&d->peer, &port, &host);
        if (pm->routerHost && host == pm->routerHost)
            _MorlixPortmapPacket(pm->connection, &d->element, ntohs(port) == kMorlixNatPort);
        if (pm->hasQueues) QueueInsert(&pm->free, e);
        // Handling the packet can end the discovery: when the router refuses, ReadNat runs a
        // forced step that disposes of the endpoint and the queues. Both are therefore tested
        // again before the loop touches the received queue.
        if (!pm->endpoint || EndpointGetElem(pm->endpoint) != kEndpointDatagram) return;
    }
    Address failed;
    // A refused send rules out the protocol it belonged to. Once both addresses are empty, Step
    // gives up without waiting for the remaining attempts.
    while (pm->endpoint && DatagramGetFailedAddress(pm->endpoint, &failed)) {
        if (AddressCompare(&failed, &pm->gateway)) AddressComposeEmpty(&pm->gateway);
        if (AddressCompare(&failed, &pm->discovery)) AddressComposeEmpty(&pm->discovery);
    }
}

namespace {

TSError Step(MorlixPortmap* pm, uint32_t forced) {
    TSError err = kTSNoError;
    switch (pm->phase) {
    case 0:
        // Falls through on success, so the first requests leave in the same step that finds the
        // gateway.
        if ((err = StartDiscovery(pm)) != kTSNoError) return err;
        [[fallthrough]];
    case 1:
        // Requests go out at attempts 0 and 1. The third step sends nothing and just gives late
        // answers their chance; it raises attempts to 3, and the discovery fails below.
        if (!forced && pm->attempts <= 1 && (err = SendRequests(pm)) != kTSNoError) return err;
        break;
    case 2:
        // With NAT-PMP the endpoint is kept, because mapping requests and their answers still
        // travel through it.
        if (pm->result != kMorlixPortmapNATPMP) {
            DisposeEndpoint(pm);
            DisposeQueues(pm);
        }
        break;
    case 3:
        return Connect(pm, 4);
    case 4:
        if (EndpointGetStatus(pm->endpoint) == 4) {
            Indirect request = _MorlixPortmapDescriptionRequest(pm->descriptionHost, pm->descriptionPath);
            if (!request) return kTSErrMemory;
            err = SimpleSend(pm->endpoint, nullptr, request);
            IndirectDeallocate(request);
            if (err != kTSNoError) return err;
            // Collect fills this buffer over the coming steps, so it starts empty.
            if (!(pm->description = IndirectAllocate(0))) return kTSErrMemory;
            pm->phase = 5;
        } else if (EndpointGetStatus(pm->endpoint) != 3 || TimerGetTicks() - pm->httpTicks > kMorlixHttpSeconds * 60u) {
            return kTSErrFailed;
        }
        return kTSNoError;
    case 5: {
        const int32_t judged = Collect(pm->endpoint, &pm->received, &pm->free, pm->description, pm->httpTicks);
        if (judged == 1) return kTSNoError;
        // The error goes up to _MorlixPortmapPreflight, which turns it into a failed discovery
        // through Fail.
        if (judged < 0) return judged;
        if ((err = ReadDescription(pm)) != kTSNoError) return err;
        // Phase 6 lasts no longer than this call: Connect sets 7, or its error makes Fail set 2. A
        // new stream is needed because Collect closed the one that brought the description.
        pm->phase = 6;
        return Connect(pm, 7);
    }
    case 7:
        if (EndpointGetStatus(pm->endpoint) == 4) {
            Indirect body = _MorlixPortmapExternalBody(pm->serviceType);
            Indirect request = _MorlixPortmapSoapRequest(pm->controlHost, pm->controlPath, pm->serviceType,
                                                         "GetExternalIPAddress", body);
            IndirectDeallocate(body);
            // The body is freed in either case, so a null request leaves nothing behind.
            if (!request) return kTSErrMemory;
            err = SimpleSend(pm->endpoint, nullptr, request);
            IndirectDeallocate(request);
            if (err != kTSNoError) return err;
            if (!(pm->soapAnswer = IndirectAllocate(0))) return kTSErrMemory;
            pm->phase = 8;
        } else if (EndpointGetStatus(pm->endpoint) != 3 || TimerGetTicks() - pm->httpTicks > kMorlixHttpSeconds * 60u) {
            return kTSErrFailed;
        }
        return kTSNoError;
    case 8: {
        const int32_t judged = Collect(pm->endpoint, &pm->received, &pm->free, pm->soapAnswer, pm->httpTicks);
        if (judged == 1) return kTSNoError;
        if (judged < 0) return judged;
        return ReadExternal(pm);
    }
    default:
        return kTSNoError;
    }
    // After the send step, or when forced.
    if (pm->phase == 0) pm->phase = 1;
    // A forced step comes from an answer that arrived, not from time passing, so it does not use
    // up an attempt.
    if (!forced) ++pm->attempts;
    if (pm->result != kMorlixPortmapNATPMP &&
        (pm->attempts >= 3 || (AddressIsEmpty(&pm->gateway) && AddressIsEmpty(&pm->discovery)))) {
        pm->result = kMorlixPortmapFailed;
        pm->phase = 2;
        // Emptying both addresses keeps the failed discovery from sending again.
        AddressComposeEmpty(&pm->gateway);
        AddressComposeEmpty(&pm->discovery);
        DisposeEndpoint(pm);
        DisposeQueues(pm);
    }
    return kTSNoError;
}

void ReadNat(MorlixPortmap* pm, const DatagramElement* d) {
    MorlixNatAnswer answer;
    const uint32_t kind = _MorlixPortmapReadNat(d->data, d->length, &answer);
    // The public address counts while the protocol is still open; a repeated answer finds result
    // already set and changes nothing.
    if (pm->phase <= 1 && pm->result == kMorlixPortmapNothingYet && kind == 1) {
        AddressComposeEmpty(&pm->discovery);  // NAT-PMP wins over UPnP
        if (answer.result == 0) {
            AddressComposeTCPIP(&pm->external, 0, answer.publicHost);
            std::strcpy(pm->gatewayName, "Airport Base Station");
            pm->result = kMorlixPortmapNATPMP;
        } else {
            // The router speaks NAT-PMP but refused, and the UPnP address was cleared above, so
            // neither way is left and the discovery ends as failed.
            AddressComposeEmpty(&pm->gateway);
            pm->result = kMorlixPortmapFailed;
        }
        // Moves to phase 2 at once rather than at the next step. This re-enters TakeDatagrams,
        // which is why the result has to be set first.
        _MorlixPortmapPreflight(pm->connection, 2);
        return;
    }
    if (pm->phase != 2 || pm->result != kMorlixPortmapNATPMP || kind != 2) return;
    for (MorlixPortmapChannel* c = pm->connection->channels; c; c = c->link) {
        // The answer carries no channel number, so protocol and internal port identify the
        // channel, and the first match takes it.
        if (c->kind != kMorlixChannelPortmap || c->tcp != answer.tcp || c->internalPort != answer.internalPort) continue;
        const uint32_t now = TimerGetElapsedSeconds();
        if (answer.result != 0) {
            // A refusal: the mapping failed and is tried again later.
            c->state = 4;
            c->time = now;
            // Cleared before the event, so a reader of the channel finds no port after a refusal.
            c->externalPort = 0;
            Notify(pm, c->id);
        } else if (c->state == 2) {
            // A renewal changes nothing the program can see, so no event is raised.
            c->state = 3;
            c->time = now;
        } else if (c->state != 3) {
            // The router may grant another port than the one asked for, so the answer's port is
            // taken. In state 3 neither branch applies, and a second answer to a repeated request
            // raises no second event.
            c->externalPort = answer.externalPort;
            c->state = 3;
            c->time = now;
            Notify(pm, c->id);
        }
        return;
    }
}

void ReadSearch(MorlixPortmap* pm, DatagramElement* d) {
    // The first usable answer wins: it sets phase 3, which turns away the rest, such as the reply
    // to the second service type.
    if (pm->phase > 1 || pm->result != kMorlixPortmapNothingYet) return;
    char service[256], host[256], path[256];
    const uint32_t length = d->length < d->capacity ? d->length : d->capacity;
    if (!_MorlixPortmapReadSearch(reinterpret_cast<const char*>(d->data), length, pm->routerHost, service, host, path))
        return;
    AddressComposeEmpty(&pm->gateway);  // a UPnP answer wins over NAT-PMP
    std::strcpy(pm->serviceType, service);
    std::strcpy(pm->descriptionHost, host);
    std::strcpy(pm->descriptionPath, path);
    // The address changes from the search target to the router's own HTTP address. It cannot come
    // out empty, since _MorlixPortmapReadSearch already passed the same text and host through this
    // check.
    _MorlixPortmapNumericHost(host, pm->routerHost, &pm->discovery);
    // Just the phase changes here; the connection is opened by the next step, outside the handling
    // of the datagram.
    pm->phase = 3;
}

}  // namespace

extern "C" {

TSError _MorlixPortmapPreflight(MorlixConnection* connection, uint32_t forced) {
    MorlixPortmap* pm = Record(connection);
    if (!pm) return kTSErrParam;
    // Waiting answers are read before the step, so one that has already come can decide the phase
    // before another attempt is counted.
    TakeDatagrams(pm);
    if (forced) pm->phase = forced;
    const TSError err = Step(pm, forced);
    if (err != kTSNoError) Fail(pm);
    return err;
}

TSError _MorlixPortmapPacket(MorlixConnection* connection, NetworkQueueElement* element, uint8_t fromGateway) {
    MorlixPortmap* pm = Record(connection);
    if (!pm || !element) return kTSErrParam;
    DatagramElement* d = reinterpret_cast<DatagramElement*>(element);
    uint16_t port = 0;
    uint32_t host = 0;
    AddressDecomposeTCPIP(&d->peer, &port, &host);
    // A foreign or truncated datagram is no error: it is ignored and the discovery goes on.
    if (!pm->routerHost || host != pm->routerHost || d->length > d->capacity) return kTSNoError;
    const bool natPort = ntohs(port) == kMorlixNatPort;
    // The caller's flag and the source port must agree; a datagram where they differ reaches
    // neither reader.
    if (fromGateway && natPort)
        ReadNat(pm, d);
    else if (!fromGateway && !natPort)
        ReadSearch(pm, d);
    return kTSNoError;
}

}  // extern "C"
