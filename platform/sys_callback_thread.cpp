/*
 * Runs one thread that sleeps in epoll_wait until the earliest queued deadline, a ready descriptor
 * or an explicit wake. Tasks sit in a binary heap ordered by deadline; a timerfd is armed for its
 * top, and an eventfd interrupts the sleep for a stop or a moved test clock. Heap, watch table and
 * timer state share one mutex, which is released around task and watch procedures so that they may
 * call back into these functions. SysCallbackThreadStart must come before SysCallbackWatch,
 * because it opens the epoll descriptor; tasks can be queued earlier.
 */
#include "platform/sys_callback_thread.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <initializer_list>

#include "platform/sys_clock.h"
#include "platform/sys_signals.h"

namespace {

constexpr uint64_t kNoDeadline = UINT64_MAX;
// The low 32 bits of a watch's tag are its slot, below kWatchSlots, so neither of these two tags
// can collide with one.
constexpr uint64_t kWakeTag = UINT64_MAX;
constexpr uint64_t kTimerTag = UINT64_MAX - 1;
constexpr size_t kWatchSlots = 128;  // descriptors watched at once: every session, stream and tracker link
// Watches are level-triggered, so descriptors beyond this batch are reported by the next wait.
constexpr int kEventsPerWait = 16;

struct Watch {
    int fd;
    bool used;
    // Set while proc is being called; it can outlast used, and keeps the slot from being given
    // away.
    bool running;
    // Tells this watch from earlier ones in the same slot, so that an event fetched before an
    // unwatch is not delivered to the slot's next owner.
    uint32_t generation;
    SysWatchProc proc;
    void* context;
};

// Plain data with static initialisers only: a thread that outlives the quit run may still
// touch it while the process exits, so it must never be destroyed. The mutex guards all of
// it except the atomics, which the signal path reads without taking it.
struct State {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed;  // the thread ended, or a watch call or a due task returned
    SysCallbackTask** heap = nullptr;
    size_t count = 0;
    size_t capacity = 0;
    int epoll = -1;
    int timer = -1;
    std::atomic<int> wake{-1};
    // The deadline the timer is set for; kNoDeadline once it has fired, so that the next ArmLocked
    // sets it again.
    uint64_t armed = kNoDeadline;
    std::atomic<bool> running{false};
    std::atomic<bool> stopping{false};
    std::atomic<bool> abandoned{false};  // stopped without a join: it detaches itself
    // The pthread handle still needs a join or a detach. It stays set after running clears, until
    // one of the two happens.
    bool joinable = false;
    pthread_t thread{};
    SysCallbackEnter enter = nullptr;
    SysCallbackLeave leave = nullptr;
    Watch watches[kWatchSlots] = {};
    uint32_t generation = 0;
    bool taskRunning = false;  // a due task was taken and runs (SysCallbackSettle waits)
};

State gState;
pthread_once_t gOnce = PTHREAD_ONCE_INIT;
std::atomic<uint64_t (*)()> gClock{nullptr};
thread_local bool tOnThread = false;

void Lock() { pthread_mutex_lock(&gState.mutex); }
void Unlock() { pthread_mutex_unlock(&gState.mutex); }

void InitChanged() {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // The timed waits compute their end from CLOCK_MONOTONIC, so the condition must measure by the
    // same clock.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&gState.changed, &attr);
    pthread_condattr_destroy(&attr);
}

// A forked child has no callback thread, and the descriptors it inherited are the parent's.
void ForkPrepare() { Lock(); }
void ForkParent() { Unlock(); }
// ForkPrepare held the mutex across the fork, so the copied heap is whole and its queued tasks
// stay for a thread the child may start. Watches are dropped, since they belonged to the parent's
// epoll set.
void ForkChild() {
    pthread_mutex_init(&gState.mutex, nullptr);
    InitChanged();
    for (int* fd : {&gState.epoll, &gState.timer}) {
        // Closing drops only the child's references. Kept open, the epoll descriptor would still
        // share the parent's set, and changes made here would show up there.
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    if (int wake = gState.wake.exchange(-1); wake >= 0) close(wake);
    gState.armed = kNoDeadline;
    gState.running = false;
    gState.stopping = false;
    gState.abandoned = false;
    gState.joinable = false;
    for (Watch& w : gState.watches) w = Watch{};
}

// Must run once only: with the fork handlers registered twice, ForkPrepare would lock the mutex
// twice on one thread and hang.
void InitOnce() {
    InitChanged();
    pthread_atfork(ForkPrepare, ForkParent, ForkChild);
}

// --- deadline heap (under the mutex) ---

void Place(size_t slot, SysCallbackTask* task) {
    gState.heap[slot] = task;
    task->slot = slot;
}

void SiftUp(size_t slot) {
    SysCallbackTask* task = gState.heap[slot];
    while (slot > 0) {
        size_t parent = (slot - 1) / 2;
        if (gState.heap[parent]->deadline <= task->deadline) break;
        Place(slot, gState.heap[parent]);
        slot = parent;
    }
    Place(slot, task);
}

// Follows the child with the smaller deadline at each level, moving it up until the task is no
// later than both children.
void SiftDown(size_t slot) {
    SysCallbackTask* task = gState.heap[slot];
    for (;;) {
        size_t child = slot * 2 + 1;
        if (child >= gState.count) break;
        if (child + 1 < gState.count && gState.heap[child + 1]->deadline < gState.heap[child]->deadline) ++child;
        if (gState.heap[child]->deadline >= task->deadline) break;
        Place(slot, gState.heap[child]);
        slot = child;
    }
    Place(slot, task);
}

// The last task fills the hole and may have to move either way. With deadlines 10, 50, 20, 60, 70,
// 30, removing slot 3 (60) puts 30 there, below 50 in slot 1, so it must rise. At most one of the
// two sifts moves it.
void RemoveAt(size_t slot) {
    SysCallbackTask* task = gState.heap[slot];
    task->slot = kSysCallbackNotQueued;
    SysCallbackTask* last = gState.heap[--gState.count];
    if (last == task) return;
    Place(slot, last);
    SiftUp(slot);
    SiftDown(last->slot);
}

bool GrowLocked(size_t tasks) {
    if (tasks <= gState.capacity) return true;
    // Doubles from 16 until the request fits: 40 tasks on an empty heap give 16, 32, 64. When
    // realloc fails, the old heap and capacity stay valid.
    size_t capacity = gState.capacity ? gState.capacity * 2 : 16;
    while (capacity < tasks) capacity *= 2;
    void* heap = realloc(gState.heap, capacity * sizeof(SysCallbackTask*));
    if (!heap) return false;
    gState.heap = static_cast<SysCallbackTask**>(heap);
    gState.capacity = capacity;
    return true;
}

// --- descriptors ---

void Drain(int fd) {
    // Both descriptors are non-blocking, so the loop ends once the counter is empty. Left unread,
    // it would make every later epoll_wait return at once.
    uint64_t value;
    while (read(fd, &value, sizeof value) > 0) {
    }
}

// Uses only an atomic load and write, no lock, because SysCallbackThreadStop calls it on the way
// out of a signal.
void WakeFd() {
    int wake = gState.wake.load();
    if (wake < 0) return;
    uint64_t one = 1;
    // A full counter already wakes the thread.
    while (write(wake, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool AddToEpoll(int fd, uint32_t events, uint64_t tag) {
    epoll_event event{};
    event.events = events;
    event.data.u64 = tag;
    return epoll_ctl(gState.epoll, EPOLL_CTL_ADD, fd, &event) == 0;
}

bool OpenDescriptorsLocked() {
    if (gState.epoll >= 0) return true;
    int epoll = epoll_create1(EPOLL_CLOEXEC);
    int timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Stored before the checks because AddToEpoll reads it; reset below on failure, since a value
    // of 0 or more means that all three descriptors are open.
    gState.epoll = epoll;
    if (epoll < 0 || timer < 0 || wake < 0 || !AddToEpoll(timer, EPOLLIN, kTimerTag) ||
        !AddToEpoll(wake, EPOLLIN, kWakeTag)) {
        for (int fd : {epoll, timer, wake}) {
            if (fd >= 0) close(fd);
        }
        gState.epoll = -1;
        return false;
    }
    gState.timer = timer;
    gState.wake = wake;
    return true;
}

// Arms the timer descriptor for the earliest deadline. The real clock is the timer's own,
// so it is armed at the absolute time; a test clock only gives a distance from now.
void ArmLocked(uint64_t deadline) {
    const bool testClock = gClock.load() != nullptr;
    // With a test clock the same deadline may now be a different distance away, so the timer is
    // set again every time.
    if (deadline == gState.armed && !testClock) return;
    itimerspec spec{};
    int flags = 0;
    if (deadline != kNoDeadline) {
        uint64_t at = deadline;
        if (testClock) {
            uint64_t now = SysCallbackClock();
            at = deadline > now ? deadline - now : 1;
        } else {
            flags = TFD_TIMER_ABSTIME;
            if (at == 0) at = 1;  // a zero time would disarm it
        }
        // Microseconds split into seconds and nanoseconds: 2500000 gives 2 s and 500000000 ns. For
        // kNoDeadline both stay zero, which disarms the timer.
        spec.it_value.tv_sec = time_t(at / 1000000u);
        spec.it_value.tv_nsec = long(at % 1000000u) * 1000;
    }
    timerfd_settime(gState.timer, flags, &spec, nullptr);
    gState.armed = deadline;
}

// --- the thread ---

void RunDue(SysCallbackEnter enter, SysCallbackLeave leave) {
    const bool entered = enter();
    SysCallbackTask* task = nullptr;
    Lock();
    if (gState.count != 0 && gState.heap[0]->deadline <= SysCallbackClock()) {
        task = gState.heap[0];
        RemoveAt(0);
    }
    Unlock();
    if (task && entered) task->proc(task);
    leave();
}

uint32_t EpollEvents(uint32_t events) {
    return ((events & kSysWatchReadable) ? uint32_t(EPOLLIN) : 0u) |
           ((events & kSysWatchWritable) ? uint32_t(EPOLLOUT) : 0u);
}

uint32_t ReadyBits(uint32_t events) {
    // epoll reports errors and hang-ups unasked, so kSysWatchError can arrive even for a watch
    // with events 0.
    return ((events & EPOLLIN) ? kSysWatchReadable : 0u) | ((events & EPOLLOUT) ? kSysWatchWritable : 0u) |
           ((events & (EPOLLERR | EPOLLHUP)) ? kSysWatchError : 0u);
}

void RunWatch(uint64_t tag, uint32_t events) {
    const size_t slot = size_t(tag & 0xFFFFFFFFu);
    if (slot >= kWatchSlots) return;
    Lock();
    Watch& w = gState.watches[slot];
    // An earlier event of the same batch may have ended this watch, and the slot may even have a
    // new owner.
    if (!w.used || w.generation != uint32_t(tag >> 32)) {
        Unlock();
        return;
    }
    w.running = true;
    SysWatchProc proc = w.proc;
    void* context = w.context;
    Unlock();
    proc(context, ReadyBits(events));
    Lock();
    w.running = false;
    pthread_cond_broadcast(&gState.changed);
    Unlock();
}

void* ThreadMain(void*) {
    tOnThread = true;
    epoll_event events[kEventsPerWait];
    Lock();
    while (!gState.stopping) {
        // One due task a round: the stop flag and the heap's top are read afresh before the next
        // one.
        SysCallbackTask* top = gState.count ? gState.heap[0] : nullptr;
        if (top && top->deadline <= SysCallbackClock()) {
            // Copied under the mutex, because SysCallbackThreadStart may replace the pair while
            // the thread runs; enter and leave must match.
            SysCallbackEnter enter = gState.enter;
            SysCallbackLeave leave = gState.leave;
            gState.taskRunning = true;
            Unlock();
            RunDue(enter, leave);
            Lock();
            gState.taskRunning = false;
            pthread_cond_broadcast(&gState.changed);
            continue;
        }
        ArmLocked(top ? top->deadline : kNoDeadline);
        const int epoll = gState.epoll;
        const int timer = gState.timer;
        const int wake = gState.wake;
        Unlock();
        // An interrupted wait returns -1: the loop below is skipped and the deadlines are checked
        // again.
        const int n = epoll_wait(epoll, events, kEventsPerWait, -1);
        for (int i = 0; i < n; ++i) {
            const uint64_t tag = events[i].data.u64;
            if (tag == kWakeTag) {
                Drain(wake);
            } else if (tag == kTimerTag) {
                Drain(timer);
                Lock();
                gState.armed = kNoDeadline;
                Unlock();
            } else {
                RunWatch(tag, events[i].events);
            }
        }
        Lock();
    }
    // Cleared under the same hold of the mutex in which stopping was seen. SysCallbackThreadStart
    // thus either takes the stop back in time or finds no thread running.
    gState.running = false;
    if (gState.abandoned && gState.joinable) {
        pthread_detach(pthread_self());
        gState.joinable = false;
    }
    pthread_cond_broadcast(&gState.changed);
    Unlock();
    return nullptr;
}

// The thread starts with the library's signals blocked, so they reach the game's threads.
bool CreateThreadLocked() {
    sigset_t previous;
    pthread_sigmask(SIG_SETMASK, nullptr, &previous);
    // A new thread inherits its creator's mask, so the signals are blocked before pthread_create
    // and the caller's mask is put back whether or not it succeeds.
    SysBlockLibrarySignals();
    const int result = pthread_create(&gState.thread, nullptr, ThreadMain, nullptr);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return result == 0;
}

}  // namespace

bool SysCallbackThreadStart(SysCallbackEnter enter, SysCallbackLeave leave) {
    pthread_once(&gOnce, InitOnce);
    Lock();
    gState.enter = enter;
    gState.leave = leave;
    if (gState.running) {
        gState.stopping = false;
        gState.abandoned = false;
        Unlock();
        return true;
    }
    // An earlier thread that was not joined has ended by now (running is clear).
    if (gState.joinable) {
        // Joining under the mutex cannot hang: with running seen clear here, the old thread has
        // already released the mutex for the last time.
        pthread_join(gState.thread, nullptr);
        gState.joinable = false;
    }
    gState.stopping = false;
    gState.abandoned = false;
    bool started = OpenDescriptorsLocked() && CreateThreadLocked();
    if (started) {
        // The new thread waits at its first Lock until this function unlocks, so it cannot end
        // before these two flags are set.
        gState.running = true;
        gState.joinable = true;
    }
    Unlock();
    return started;
}

bool SysCallbackThreadStop(bool mayJoin) {
    // Touches atomics only, as the interrupted code may hold the mutex. The result is usually
    // false here, since the thread has had no time to end; it detaches itself later.
    if (!mayJoin || tOnThread) {
        if (!gState.running) return true;
        gState.abandoned = true;
        gState.stopping = true;
        WakeFd();
        return !gState.running;
    }
    Lock();
    if (gState.running) {
        gState.stopping = true;
        WakeFd();
    }
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += 1;
    // The condition also signals finished tasks and watch calls, so running is tested again after
    // each wake. After the second is up, the thread stays joinable and a later stop or start can
    // join it.
    while (gState.running) {
        if (pthread_cond_timedwait(&gState.changed, &gState.mutex, &until) == ETIMEDOUT) break;
    }
    const bool gone = !gState.running;
    if (gone && gState.joinable) {
        pthread_join(gState.thread, nullptr);
        gState.joinable = false;
    }
    Unlock();
    return gone;
}

bool SysCallbackThreadIsCurrent() { return tOnThread; }

bool SysCallbackReserve(size_t tasks) {
    Lock();
    const bool ok = GrowLocked(tasks);
    Unlock();
    return ok;
}

bool SysCallbackSchedule(SysCallbackTask* task, uint64_t deadline) {
    Lock();
    if (task->slot == kSysCallbackNotQueued) {
        if (!GrowLocked(gState.count + 1)) {
            Unlock();
            return false;
        }
        // Appended at the end with its old deadline; the sifts below run only after the new one is
        // set.
        ++gState.count;
        Place(gState.count - 1, task);
    }
    task->deadline = deadline;
    SiftUp(task->slot);
    SiftDown(task->slot);
    // Only an earlier top needs action. When the top moves later or is cancelled, the thread wakes
    // at the old time, finds nothing due and arms the timer anew.
    const bool earliest = gState.heap[0] == task && deadline < gState.armed;
    const bool testClock = gClock.load() != nullptr;
    if (earliest && !testClock && gState.timer >= 0) ArmLocked(deadline);
    Unlock();
    if (earliest && testClock) WakeFd();
    return true;
}

bool SysCallbackCancel(SysCallbackTask* task, uint64_t* remaining) {
    Lock();
    // For a task that is not queued, *remaining is left unwritten.
    const bool queued = task->slot != kSysCallbackNotQueued;
    if (queued) {
        const uint64_t now = SysCallbackClock();
        *remaining = task->deadline > now ? task->deadline - now : 0;
        RemoveAt(task->slot);
    }
    Unlock();
    return queued;
}

uint64_t SysCallbackClock() {
    // Loaded once, so that the pointer tested is the pointer called even if SysCallbackSetClock
    // changes it in between.
    uint64_t (*clock)() = gClock.load();
    return clock ? clock() : SysClockMicroseconds();
}

void SysCallbackSetClock(uint64_t (*now)()) {
    gClock = now;
    SysCallbackWake();
}

void SysCallbackWake() { WakeFd(); }

void SysCallbackSettle() {
    if (SysCallbackThreadIsCurrent()) return;
    Lock();
    // Gives up when the thread is gone or stopping, as nobody would then run the due tasks.
    // taskRunning covers the time after a task has left the heap but has not returned.
    while (gState.running && !gState.stopping &&
           (gState.taskRunning || (gState.count != 0 && gState.heap[0]->deadline <= SysCallbackClock()))) {
        // The thread may sleep on a distance measured before the test clock moved: wake it.
        WakeFd();
        timespec until;
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_nsec += 2000000;
        // Carries into the seconds: 999000000 + 2000000 becomes one second more and 1000000 ns.
        if (until.tv_nsec >= 1000000000) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000;
        }
        pthread_cond_timedwait(&gState.changed, &gState.mutex, &until);
    }
    Unlock();
}

bool SysCallbackWatch(int fd, uint32_t events, SysWatchProc proc, void* context) {
    if (fd < 0 || !proc) return false;
    Lock();
    Watch* free = nullptr;
    bool watched = false;
    for (Watch& w : gState.watches) {
        if (w.used && w.fd == fd) watched = true;
        // A slot whose last call is still running stays taken until it returns.
        if (!w.used && !w.running && !free) free = &w;
    }
    bool ok = !watched && free && gState.epoll >= 0;
    if (ok) {
        const size_t slot = size_t(free - gState.watches);
        const uint32_t generation = ++gState.generation;
        // The descriptor may be ready at once, but RunWatch needs the mutex held here, so it finds
        // the slot filled in. Generation 5 in slot 3 gives the tag 0x500000003.
        ok = AddToEpoll(fd, EpollEvents(events), (uint64_t(generation) << 32) | slot);
        if (ok) *free = Watch{fd, true, false, generation, proc, context};
    }
    Unlock();
    return ok;
}

bool SysCallbackWatchChange(int fd, uint32_t events) {
    Lock();
    bool ok = false;
    for (Watch& w : gState.watches) {
        if (!w.used || w.fd != fd) continue;
        epoll_event event{};
        event.events = EpollEvents(events);
        // EPOLL_CTL_MOD replaces the stored tag too, so the same one is given again.
        event.data.u64 = (uint64_t(w.generation) << 32) | size_t(&w - gState.watches);
        ok = epoll_ctl(gState.epoll, EPOLL_CTL_MOD, fd, &event) == 0;
        break;
    }
    Unlock();
    return ok;
}

// With wait there is no time limit, so the caller must hold nothing that the running procedure
// needs in order to return.
void SysCallbackUnwatch(int fd, bool wait) {
    Lock();
    for (Watch& w : gState.watches) {
        if (!w.used || w.fd != fd) continue;
        epoll_ctl(gState.epoll, EPOLL_CTL_DEL, fd, nullptr);
        w.used = false;
        // A thread stopped on the way out of a signal may never return from its call.
        const bool mayWait = wait && !tOnThread && !SysSignalPathActive();
        while (w.running && mayWait) pthread_cond_wait(&gState.changed, &gState.mutex);
        break;
    }
    Unlock();
}
