// Resolvers: host names to up to ten IPv4 Addresses and Addresses to names, one request at a
// time, answered by the host's name service on its worker thread. The worker's answer is
// copied into a job of the resolver's own and handed to the callback thread, which writes it
// into the request under the global lock; a resolver that closed meanwhile has let go of the
// job, and the answer is dropped.
#include <cstring>
#include <new>

#include "net/resolver.h"
#include "platform/sys_callback_thread.h"
#include "platform/sys_dns.h"
#include "tessera/internal/core.h"

namespace tessera::net {

struct ResolverJob {
    SysCallbackTask task;  // first: the task is the job
    SysDnsRequest request;
    Resolver* owner;       // null once the resolver let go: the answer is dropped
};

namespace {

// Callback tasks the answers of open resolvers may need at once.
constexpr size_t kReservedTasks = 16;

bool IsOpen(Resolver* r) { return r->header.status == kEndpointStatusOpen; }

void Answered(Resolver* r, ResolverElement* element) {
    QueueInsert(r->header.queues[kResolverAnswerQueue], &element->element.header);
    _EndpointReport(&r->header, kEndpointEventAnswer);
}

// Takes the current request off; the caller answers it.
ResolverElement* TakeCurrent(Resolver* r) {
    ResolverElement* element = r->current;
    r->current = nullptr;
    Clear(r, kResolverUnanswered);
    return element;
}

// Hosts found for the current request: the first in its own element, the others (up to the
// budget) in free elements; then the end of the request.
void CompleteResolve(Resolver* r, const uint32_t* hosts, int count, const char* canonical) {
    ResolverElement* element = TakeCurrent(r);
    if (!element) return;
    if (count > 0 && (hosts[0] != 0 || std::strcmp(canonical, "0.0.0.0") == 0))
        AddressComposeTCPIP(&element->address, r->port, hosts[0]);
    Answered(r, element);
    for (uint32_t n = 2; n <= r->budget && n <= kResolverMostAnswers && int(n) <= count && IsOpen(r); ++n) {
        if (hosts[n - 1] == 0) break;
        auto* extra = reinterpret_cast<ResolverElement*>(TakeFreeElement(r, kResolverFreeEmpty, kResolverFreeQueue));
        if (!extra) break;
        std::memcpy(extra->name, r->host, sizeof extra->name);
        AddressComposeTCPIP(&extra->address, r->port, hosts[n - 1]);
        Answered(r, extra);
    }
    _EndpointReport(&r->header, kEndpointEventRequestDone);
}

// The name found for the current request's Address, or none.
void CompleteLookup(Resolver* r, const char* name) {
    ResolverElement* element = TakeCurrent(r);
    if (!element) return;
    if (name) ResolverFormatName(name, r->port, element->name);
    Answered(r, element);
    _EndpointReport(&r->header, kEndpointEventRequestDone);
}

void Finish(SysCallbackTask* task);

// Hands the worker's answer to the callback thread.
void Done(SysDnsRequest* request) {
    auto* job = reinterpret_cast<ResolverJob*>(reinterpret_cast<char*>(request) - offsetof(ResolverJob, request));
    SysCallbackSchedule(&job->task, SysCallbackClock());
}

// Asks the worker; false when it cannot be asked.
bool Submit(Resolver* r, bool reverse, uint32_t host) {
    auto* job = new (std::nothrow) ResolverJob{};
    if (!job) return false;
    job->task.proc = Finish;
    job->owner = r;
    job->request.reverse = reverse;
    job->request.host = host;
    std::memcpy(job->request.name, r->host, sizeof job->request.name);
    job->request.done = Done;
    r->job = job;
    if (SysDnsSubmit(&job->request)) return true;
    r->job = nullptr;
    delete job;
    return false;
}

// Starts the current request; true when it was answered at once.
bool Start(Resolver* r) {
    ResolverElement* element = r->current;
    Set(r, kResolverUnanswered);
    r->budget = r->limit;
    if (element->name[0] != '\0') {
        if (!ResolverParseName(element->name, sizeof element->name, r->host, &r->port) || r->host[0] == '\0') {
            CompleteResolve(r, nullptr, 0, "");
            return true;
        }
        uint32_t numeric = 0;
        if (ResolverNumericHost(r->host, &numeric)) {
            CompleteResolve(r, &numeric, 1, r->host);
            return true;
        }
        if (Submit(r, false, 0)) return false;
        CompleteResolve(r, nullptr, 0, "");
        return true;
    }
    uint32_t host = 0;
    AddressDecomposeTCPIP(&element->address, &r->port, &host);
    r->host[0] = '\0';
    if (AddressToNetworkStack(&element->address) != kNetworkStackTCPIP || AddressIsEmpty(&element->address) ||
        !Submit(r, true, host)) {
        CompleteLookup(r, nullptr);
        return true;
    }
    return false;
}

// The request chain: serves the queued requests in order until one waits for the worker.
void RunChain(Resolver* r, bool forced) {
    if (!forced && (QueueIsEmpty(&r->requests) || Set(r, kResolverChainRunning))) return;
    for (;;) {
        if (!IsOpen(r) || r->current) return;
        r->current = reinterpret_cast<ResolverElement*>(QueueRemove(&r->requests));
        if (!r->current) {
            Clear(r, kResolverChainRunning);
            // A request queued by an event procedure meanwhile starts the chain again.
            if (!QueueIsEmpty(&r->requests) && !Set(r, kResolverChainRunning)) continue;
            return;
        }
        if (!Start(r)) return;
    }
}

// On the callback thread, holding the global lock.
void Finish(SysCallbackTask* task) {
    auto* job = reinterpret_cast<ResolverJob*>(task);
    Resolver* r = job->owner;
    if (!r) {
        delete job;
        return;
    }
    ResolverUse use(r);
    r->job = nullptr;
    const SysDnsRequest& answer = job->request;
    if (answer.reverse)
        CompleteLookup(r, answer.found ? answer.name : nullptr);
    else
        CompleteResolve(r, answer.hosts, answer.count, answer.canonical);
    delete job;
    RunChain(r, true);
}

TSError Enqueue(Endpoint* endpoint, ResolverElement* element) {
    Resolver* r = AsResolver(endpoint);
    QueueInsert(&r->requests, &element->element.header);
    RunChain(r, false);
    return kTSNoError;
}

}  // namespace
}  // namespace tessera::net

using namespace tessera::net;

extern "C" {

TS_API Endpoint* _ResolverCreateOT(NetworkStack stack, uintptr_t refcon, EndpointCallback proc, Queue* answer,
                                   Queue* free) {
    auto* r = static_cast<Resolver*>(MemoryAllocateClear(sizeof(Resolver)));
    if (!r) return nullptr;
    _EndpointInitialize(&r->header, kEndpointResolver, stack, refcon, proc, free, answer, nullptr, nullptr);
    QueueCreate(&r->requests);
    r->limit = 1;
    _EndpointRegister(&r->header, kEndpointResolver);
    _EndpointReport(&r->header, kEndpointEventCreated);
    _EndpointReport(&r->header, kEndpointEventClosed);
    return &r->header;
}

TS_API TSError _ResolverOpenOT(Endpoint* endpoint) {
    Resolver* r = AsResolver(endpoint);
    ResolverUse use(r);
    if (IsOpen(r)) return kTSNoError;
    // This system has no name binding protocol; answers travel on the callback thread.
    if (endpoint->stack != kNetworkStackTCPIP || !gXTILoaded) return kNetErrNoProvider;
    if (!SysCallbackReserve(kReservedTasks)) return kNetErrService;
    endpoint->status = kEndpointStatusOpen;
    Clear(r, kResolverFreeEmpty);
    Clear(r, kResolverChainRunning);
    Clear(r, kResolverUnanswered);
    return kTSNoError;
}

TS_API TSError _ResolveNameOT(Endpoint* endpoint, ResolverElement* element) {
    ResolverUse use(AsResolver(endpoint));
    if (!IsOpen(AsResolver(endpoint))) return kNetErrNotOpen;
    if (!element) return kTSErrParam;
    AddressComposeEmpty(&element->address);
    return Enqueue(endpoint, element);
}

TS_API TSError _LookupNameOT(Endpoint* endpoint, ResolverElement* element) {
    ResolverUse use(AsResolver(endpoint));
    if (!IsOpen(AsResolver(endpoint))) return kNetErrNotOpen;
    if (!element) return kTSErrParam;
    std::memset(element->name, 0, sizeof element->name);
    return Enqueue(endpoint, element);
}

TS_API TSError _ResolverControlOT(Endpoint* endpoint, void*, uint32_t selector, uint32_t value) {
    ResolverUse use(AsResolver(endpoint));
    if (selector != kResolverControlAnswerLimit) return kTSErrUnsupported;
    AsResolver(endpoint)->limit = value;
    return kTSNoError;
}

TS_API TSError _ResolverCloseOT(Endpoint* endpoint) {
    Resolver* r = AsResolver(endpoint);
    ResolverUse use(r);
    // A lookup under way cannot be stopped: its answer finds no owner and is dropped.
    if (r->job) r->job->owner = nullptr;
    r->job = nullptr;
    // Requests not answered go back to the caller as they are.
    Queue* answers = endpoint->queues[kResolverAnswerQueue];
    if (r->current) QueueInsert(answers, &r->current->element.header);
    r->current = nullptr;
    while (QueueElement* element = QueueRemove(&r->requests)) QueueInsert(answers, element);
    endpoint->status = kEndpointStatusClosed;
    Clear(r, kResolverFreeEmpty);
    Clear(r, kResolverChainRunning);
    Clear(r, kResolverUnanswered);
    _EndpointReport(endpoint, kEndpointEventClosed);
    return kTSNoError;
}

TS_API TSError _ResolverDisposeOT(Endpoint* endpoint) {
    Resolver* r = AsResolver(endpoint);
    ResolverUse use(r);
    if (r->disposed) return kTSNoError;
    _ResolverCloseOT(endpoint);
    _EndpointReport(endpoint, kEndpointEventDisposing);
    _EndpointUnregister(endpoint, kEndpointResolver);
    r->disposed = true;  // freed as the last call in progress ends
    return kTSNoError;
}

TS_API void _ResolverTickleOT(Endpoint* endpoint) {
    ResolverUse use(AsResolver(endpoint));
    if (IsOpen(AsResolver(endpoint))) _EndpointReport(endpoint, kEndpointEventIdle);
}

TS_API uint8_t _ResolverGetBacklogOT(Endpoint* endpoint, uint32_t* count) {
    Resolver* r = AsResolver(endpoint);
    ResolverUse use(r);
    const uint32_t queued = QueueGetCount(&r->requests);
    if (!r->current && queued == 0) return 0;
    if (count) *count = queued + 1;
    return 1;
}

// Answers arrive as callback tasks; the resolver has no socket to hear.
TS_API void _ResolverNotifyOT(ProviderRef, void*, uint32_t) {}

}  // extern "C"
