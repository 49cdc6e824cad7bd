#include "platform/sys_thread.h"

#include <pthread.h>
#include <time.h>

#include <new>

struct SysSemaphore {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    bool available;
};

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
    s->available = available;
    return s;
}

void SysSemaphoreDelete(SysSemaphore* s) {
    if (!s) return;
    pthread_cond_destroy(&s->cond);
    pthread_mutex_destroy(&s->mutex);
    delete s;
}

bool SysSemaphoreWait(SysSemaphore* s, uint32_t timeoutMilliseconds) {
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
    bool timedOut = false;
    while (!s->available && !timedOut) {
        if (forever)
            pthread_cond_wait(&s->cond, &s->mutex);
        else
            timedOut = pthread_cond_timedwait(&s->cond, &s->mutex, &deadline) != 0 && !s->available;
    }
    const bool taken = s->available;
    s->available = false;
    pthread_mutex_unlock(&s->mutex);
    return taken;
}

void SysSemaphoreSignal(SysSemaphore* s) {
    pthread_mutex_lock(&s->mutex);
    s->available = true;
    pthread_cond_signal(&s->cond);
    pthread_mutex_unlock(&s->mutex);
}
