// Port-mapping channels: a mapping asked for, renewed on its schedule, and
// deleted when the channel closes.
#include <cstring>

#include "tracker/portmap.h"

using namespace tessera::portmap;

namespace {

// Moves a mapping through numbered states, one step for each call of _MorlixPortmapTickle: 0 and 1
// set up and ask, 2 renews, 3 holds the mapping, 4 waits after a failure and 5 starts the
// deletion. With NAT-PMP a request is a single datagram, and discovery's packet reader updates the
// channel when the answer comes. With UPnP the channel has its own stream and passes through 6 and
// 7 to add, or 8 and 9 to delete. A failed step releases the stream through _MorlixPortmapEnd,
// which in turn calls _MorlixPortmapTickle to begin a graceful deletion.
constexpr uint32_t kNatRenewSeconds = 120;
constexpr uint32_t kRetrySeconds = 120;

// UPnP requests name a definite external port, so a requested port of 0 falls back to the internal
// one; NAT-PMP requests pass the 0 on.
uint16_t AskedPort(const MorlixPortmapChannel* c) { return c->requestedPort ? c->requestedPort : c->internalPort; }

TSError NatSend(MorlixPortmap* pm, MorlixPortmapChannel* c, uint16_t publicPort, uint32_t lifetime) {
    uint8_t request[12];
    _MorlixPortmapNatRequest(request, c->tcp, c->internalPort, publicPort, lifetime);
    return SendDatagram(pm, &pm->gateway, request, sizeof request);
}

TSError Send(MorlixPortmap* pm, MorlixPortmapChannel* c) {
    if (pm->result == kMorlixPortmapNATPMP) {
        // The lifetime of 360 seconds is three renewal periods of 120, so a lost renewal does not
        // by itself end the mapping.
        const TSError err = NatSend(pm, c, c->requestedPort, 360);
        if (err != kTSNoError) return err;
        if (c->state == 2) {
            c->state = 3;
        } else if (++c->tries >= 4) {
            c->state = 3;
            Notify(pm, c->id);
        }
        c->time = TimerGetElapsedSeconds();
        return kTSNoError;
    }
    if (pm->result != kMorlixPortmapUPnP) return kTSNoError;
    const TSError err = StreamOpenClient(c->stream, nullptr, &pm->discovery, 0);
    if (err != kTSNoError) return err;
    // This start time bounds both the wait for the connection in SendSoap and the wait for the
    // answer in Collect.
    c->answerTicks = TimerGetTicks();
    c->state = 6;
    return kTSNoError;
}

TSError MakeChannelStream(MorlixPortmap* pm, MorlixPortmapChannel* c) {
    // Creates just what is absent, so it serves the first setup and also a later call that needs a
    // new stream on the existing queue.
    if (!c->hasStreamReceived) {
        if (QueueCreate(&c->streamReceived) != kTSNoError) return kTSErrMemory;
        c->hasStreamReceived = 1;
    }
    if (!c->stream && !(c->stream = MakeStream(pm, &c->streamReceived))) return kTSErrMemory;
    return kTSNoError;
}

// States 6 and 8: once connected, the SOAP request.
TSError SendSoap(MorlixPortmap* pm, MorlixPortmapChannel* c, bool add, uint32_t next) {
    const uint16_t status = EndpointGetStatus(c->stream);
    // The request goes out at status 4. Status 3 is waited on for up to kMorlixHttpSeconds, at 60
    // ticks a second; another status fails at once.
    if (status != 4) {
        if (status != 3 || TimerGetTicks() - c->answerTicks > kMorlixHttpSeconds * 60u) return kTSErrFailed;
        return kTSNoError;
    }
    char client[256];
    AddressTranscribe(&pm->local, client);
    // The transcribed address may carry a port after a colon; the request needs the host alone.
    if (char* colon = std::strchr(client, ':')) *colon = '\0';
    Indirect body = add ? _MorlixPortmapAddBody(pm->serviceType, AskedPort(c), c->tcp, c->internalPort, client,
                                                c->description, pm->lease)
                        : _MorlixPortmapDeleteBody(pm->serviceType, c->externalPort, c->tcp);
    Indirect request = _MorlixPortmapSoapRequest(pm->controlHost, pm->controlPath, pm->serviceType,
                                                 add ? "AddPortMapping" : "DeletePortMapping", body);
    IndirectDeallocate(body);
    if (!request) return kTSErrMemory;
    const TSError err = SimpleSend(c->stream, nullptr, request);
    IndirectDeallocate(request);
    if (err != kTSNoError) return err;
    // Collect gathers into this buffer, so each exchange starts with an empty one and an earlier
    // answer is freed first.
    IndirectDeallocate(c->soapAnswer);
    if (!(c->soapAnswer = IndirectAllocate(0))) return kTSErrMemory;
    c->state = next;
    return kTSNoError;
}

// The stream back to idle for the next exchange.
void Recycle(MorlixPortmap* pm, MorlixPortmapChannel* c) {
    StreamDispose(c->stream);
    c->stream = nullptr;
    MakeChannelStream(pm, c);
}

TSError AddAnswer(MorlixPortmap* pm, MorlixPortmapChannel* c) {
    const int32_t judged = Collect(c->stream, &c->streamReceived, &pm->free, c->soapAnswer, c->answerTicks);
    if (judged == 1) return kTSNoError;
    if (judged < 0) return judged;
    const char* text = *c->soapAnswer;
    const char* body = Body(text);
    // Must come before the retry below, which opens c->stream again. The text and body pointers
    // stay valid because Recycle does not touch soapAnswer.
    Recycle(pm, c);
    if (pm->lease != 0 && std::strstr(text, "OnlyPermanentLeasesSupported")) {
        // The lease belongs to the record, so its other channels also ask for permanent mappings
        // from now on. At 0 this branch cannot be taken again, and state 3 stops renewing.
        pm->lease = 0;
        IndirectDeallocate(c->soapAnswer);
        c->soapAnswer = nullptr;
        c->state = 1;
        return Send(pm, c);
    }
    const bool added = parse_response(text) < 400 && std::strstr(body, "AddPortMappingResponse") &&
                       !std::strstr(body, "UPnPError");
    IndirectDeallocate(c->soapAnswer);
    c->soapAnswer = nullptr;
    if (!added) return kTSErrFailed;
    c->time = TimerGetElapsedSeconds();
    // No port is read from the answer: a successful add means the router took the one asked for.
    c->externalPort = AskedPort(c);
    c->state = 3;
    Notify(pm, c->id);
    return kTSNoError;
}

TSError DeleteAnswer(MorlixPortmap* pm, MorlixPortmapChannel* c) {
    const int32_t judged = Collect(c->stream, &c->streamReceived, &pm->free, c->soapAnswer, c->answerTicks);
    if (judged == 1) return kTSNoError;
    const TSError result = judged < 0 ? TSError(judged)
                           : parse_response(*c->soapAnswer) < 400 && !std::strstr(Body(*c->soapAnswer), "UPnPError")
                               ? TSError(kTSNoError)
                               : TSError(kTSErrFailed);
    IndirectDeallocate(c->soapAnswer);
    c->soapAnswer = nullptr;
    // Set whatever the router answered, so the deletion is tried once; _MorlixPortmapTickle then
    // neither steps the channel again nor moves it to state 4.
    c->finished = 1;
    return result;
}

TSError Step(MorlixPortmap* pm, MorlixPortmapChannel* c) {
    const uint32_t now = TimerGetElapsedSeconds();
    TSError err = kTSNoError;
    switch (c->state) {
    case 0:
        if (pm->result == kMorlixPortmapUPnP && (err = MakeChannelStream(pm, c)) != kTSNoError) return err;
        c->state = 1;
        // A time of 0 lies far enough back that state 1 normally sends in this same call instead
        // of waiting 2 seconds.
        c->time = 0;
        c->tries = 0;
        [[fallthrough]];
    case 1:
        return now - c->time < 2 ? kTSNoError : Send(pm, c);
    case 2:
        return Send(pm, c);
    case 3: {
        if (pm->lease == 0) return kTSNoError;
        const uint32_t period = pm->result == kMorlixPortmapNATPMP ? kNatRenewSeconds : pm->lease;
        if (now - c->time < period) return kTSNoError;
        c->state = 2;
        return Send(pm, c);
    }
    case 4:
        if (now - c->time < kRetrySeconds) return kTSNoError;
        // The failure released the stream, so a UPnP channel goes back to state 0 to have one
        // made; NAT-PMP can send again directly.
        if (pm->result == kMorlixPortmapUPnP && !c->stream) {
            c->state = 0;
            return kTSNoError;
        }
        c->state = 2;
        return Send(pm, c);
    case 5:
        if (c->externalPort == 0) return kTSNoError;
        // A lifetime of 0 asks the router to delete the mapping.
        if (pm->result == kMorlixPortmapNATPMP) return NatSend(pm, c, c->externalPort, 0);
        if (pm->result != kMorlixPortmapUPnP) return kTSNoError;
        if ((err = StreamOpenClient(c->stream, nullptr, &pm->discovery, 0)) != kTSNoError) return err;
        c->answerTicks = TimerGetTicks();
        c->state = 8;
        return kTSNoError;
    case 6:
        return SendSoap(pm, c, true, 7);
    case 7:
        return AddAnswer(pm, c);
    case 8:
        return SendSoap(pm, c, false, 9);
    case 9:
        return DeleteAnswer(pm, c);
    default:
        return kTSNoError;
    }
}

void Unlink(MorlixPortmapChannel** list, MorlixPortmapChannel* channel) {
    // Walks the links themselves rather than the channels, so removing the head needs no special
    // case.
    for (; *list; list = &(*list)->link)
        if (*list == channel) {
            *list = channel->link;
            channel->link = nullptr;
            return;
        }
}

}  // namespace

extern "C" {

TSError _MorlixPortmapTickle(MorlixConnection* connection, MorlixPortmapChannel* channel) {
    MorlixPortmap* pm = _MorlixPortmapOf(connection);
    if (!pm || !channel) return kTSErrParam;
    if (channel->finished) return kTSNoError;
    const TSError err = Step(pm, channel);
    if (err != kTSNoError && !channel->finished) {
        // State 4 and the time start the retry wait of 120 seconds. The call below frees the
        // exchange's resources but leaves the channel in its list, so it can be tried again.
        channel->state = 4;
        channel->time = TimerGetElapsedSeconds();
        _MorlixPortmapEnd(connection, channel, 0);
    }
    return err;
}

TSError _MorlixPortmapEnd(MorlixConnection* connection, MorlixPortmapChannel* channel, uint8_t graceful) {
    MorlixPortmap* pm = _MorlixPortmapOf(connection);
    if (!channel) return kTSErrParam;
    TSError result = kTSNoError;
    // In state 0 nothing has been asked and in state 4 the last attempt failed, so those channels
    // go straight to the release below.
    if (pm && graceful && channel->state != 0 && channel->state != 4) {
        const bool upnp = pm->result == kMorlixPortmapUPnP;
        if (upnp) {
            // A UPnP deletion takes several steps, so the channel moves to the closing list and
            // keeps its stream until the answer. A NAT-PMP deletion is one datagram, after which
            // the release below follows at once.
            Unlink(&connection->channels, channel);
            channel->link = connection->closing;
            connection->closing = channel;
            if (channel->stream) {
                StreamDispose(channel->stream);  // whatever exchange was under way ends here
                channel->stream = nullptr;
            }
            IndirectDeallocate(channel->soapAnswer);
            channel->soapAnswer = nullptr;
            if (MakeChannelStream(pm, channel) != kTSNoError) return kTSErrMemory;
        }
        channel->state = 5;
        result = _MorlixPortmapTickle(connection, channel);
        if (upnp) return result;
    }
    // The stream goes first because it was made on the received queue that is emptied and disposed
    // of next.
    if (channel->stream) StreamDispose(channel->stream);
    channel->stream = nullptr;
    if (channel->hasStreamReceived) {
        // The elements are the record's; without it they are freed.
        if (pm) QueueTransfer(&pm->free, &channel->streamReceived);
        else NetworkQueueEmpty(&channel->streamReceived);
        QueueDispose(&channel->streamReceived);
        channel->hasStreamReceived = 0;
    }
    IndirectDeallocate(channel->soapAnswer);
    channel->soapAnswer = nullptr;
    return result;
}

}  // extern "C"
