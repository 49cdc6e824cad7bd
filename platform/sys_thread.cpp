#include "platform/sys_thread.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <new>

// A binary semaphore whose free take and uncontended signal are single atomic operations:
// the mutex and the condition serve only a thread that has to sleep and the signal that
// wakes it.
struct SysSemaphore {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    std::atomic<bool> available;
    std::atomic<uint32_t> sleepers;
    std::atomic<uint32_t> signalling;  // signals under way, which a delete waits out
};

namespace {

// How long a taker tries before it sleeps. The library's lock is mostly held for a few
// microseconds (a send, a queue change); sleeping costs the taker and the holder a
// futex call and a wake-up each, which cost more than this wait.
constexpr uint64_t kSpinNanoseconds = 100000;

bool TryTake(SysSemaphore* s) { return s->available.exchange(false, std::memory_order_seq_cst); }

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

uint64_t Nanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

// Tries for a short while; true when taken.
bool Spin(SysSemaphore* s) {
    const uint64_t until = Nanoseconds() + kSpinNanoseconds;
    do {
        for (int i = 0; i < 16; ++i) {
            Pause();
            if (s->available.load(std::memory_order_relaxed) && TryTake(s)) return true;
        }
    } while (Nanoseconds() < until);
    return false;
}

}  // namespace

uintptr_t SysThreadId() {
    // The address of a thread-local object differs between live threads and is never 0.
    static thread_local char marker;
    return reinterpret_cast<uintptr_t>(&marker);
}

SysSemaphore* SysSemaphoreCreate(bool available) {
    auto* s = new (std::nothrow) SysSemaphore;
    if (!s) return nullptr;
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    bool ok = pthread_mutex_init(&s->mutex, nullptr) == 0;
    if (ok && pthread_cond_init(&s->cond, &attr) != 0) {
        pthread_mutex_destroy(&s->mutex);
        ok = false;
    }
    pthread_condattr_destroy(&attr);
    if (!ok) {
        delete s;
        return nullptr;
    }
    s->available.store(available);
    s->sleepers.store(0);
    s->signalling.store(0);
    return s;
}

void SysSemaphoreDelete(SysSemaphore* s) {
    if (!s) return;
    // A thread that took the semaphore from a signal still under way may delete it.
    while (s->signalling.load(std::memory_order_seq_cst) != 0) Pause();
    pthread_cond_destroy(&s->cond);
    pthread_mutex_destroy(&s->mutex);
    delete s;
}

bool SysSemaphoreWait(SysSemaphore* s, uint32_t timeoutMilliseconds) {
    if (TryTake(s)) return true;
    if (timeoutMilliseconds == 0) return false;
    if (Spin(s)) return true;
    const bool forever = timeoutMilliseconds >= 0x7FFFFFFFu;
    timespec deadline{};
    if (!forever) {
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += timeoutMilliseconds / 1000u;
        deadline.tv_nsec += long(timeoutMilliseconds % 1000u) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
    }
    pthread_mutex_lock(&s->mutex);
    // Counted before the next try: a signal after that try sees the sleeper and wakes it.
    s->sleepers.fetch_add(1, std::memory_order_seq_cst);
    bool taken = false, timedOut = false;
    while (!(taken = TryTake(s)) && !timedOut) {
        if (forever)
            pthread_cond_wait(&s->cond, &s->mutex);
        else
            timedOut = pthread_cond_timedwait(&s->cond, &s->mutex, &deadline) != 0;
    }
    s->sleepers.fetch_sub(1, std::memory_order_seq_cst);
    pthread_mutex_unlock(&s->mutex);
    return taken;
}

void SysSemaphoreSignal(SysSemaphore* s) {
    s->signalling.fetch_add(1, std::memory_order_seq_cst);
    s->available.store(true, std::memory_order_seq_cst);
    if (s->sleepers.load(std::memory_order_seq_cst) != 0) {
        // Under the mutex: a sleeper counted is waiting already or still holds the mutex.
        pthread_mutex_lock(&s->mutex);
        pthread_cond_signal(&s->cond);
        pthread_mutex_unlock(&s->mutex);
    }
    s->signalling.fetch_sub(1, std::memory_order_seq_cst);
}
