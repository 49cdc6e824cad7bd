// The library's one callback thread: it runs tasks at deadlines of the monotonic clock and,
// for the network transport, procedures when file descriptors become ready.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kSysCallbackNotQueued = SIZE_MAX;

// A task the thread runs once at its deadline. The caller owns the record; the thread only
// keeps a pointer to it while it is queued.
struct SysCallbackTask {
    void (*proc)(SysCallbackTask* task) = nullptr;
    uint64_t deadline = 0;                  // microseconds of SysCallbackClock()
    size_t slot = kSysCallbackNotQueued;    // position in the deadline heap
};

// The bracket around every due task: enter runs first, then the earliest due task is taken
// off the heap and run, then leave. A task cancelled by someone who holds what enter takes
// is therefore never run afterwards. When enter returns false the due task is dropped
// unrun (there is nothing left to run it under).
using SysCallbackEnter = bool (*)();
using SysCallbackLeave = void (*)();

// Starts the thread (or keeps the running one, taking back a stop that it has not acted on
// yet). False when it cannot be started.
bool SysCallbackThreadStart(SysCallbackEnter enter, SysCallbackLeave leave);
// Asks the thread to end. With mayJoin, waits at most one second for it to end (never on
// the thread itself). Without, only signals it, taking no lock, so that it can be called on
// the way out of a signal. True when no thread is left running.
bool SysCallbackThreadStop(bool mayJoin);
// True on the callback thread.
bool SysCallbackThreadIsCurrent();

// Makes room in the deadline heap for this many tasks; false when memory runs out.
bool SysCallbackReserve(size_t tasks);
// Queues the task at the deadline, or moves it there when already queued. False only when
// the heap is full and cannot grow (callers reserve first).
bool SysCallbackSchedule(SysCallbackTask* task, uint64_t deadline);
// Takes the task off the heap. True when it was queued; *remaining then holds the
// microseconds that were left (0 when it was due but not yet run).
bool SysCallbackCancel(SysCallbackTask* task, uint64_t* remaining);

// The clock of the deadlines, in microseconds: the monotonic clock unless a test set one.
uint64_t SysCallbackClock();
// Test hook: replaces the clock (null restores the monotonic one). After moving a replaced
// clock, call SysCallbackWake so that the thread looks at its deadlines again.
void SysCallbackSetClock(uint64_t (*now)());
void SysCallbackWake();
// Test hook: waits until no task is due by the clock of the deadlines and none is running,
// waking the thread as needed (after a test clock moved, say). Never call it holding what the
// bracket's enter takes (the global lock): the due tasks could not run.
void SysCallbackSettle();

// File descriptors, made for sockets. Watches are level-triggered: a procedure that leaves
// its descriptor ready (a readable socket left unread) is called again at once, so it must
// take its events away or pause the watch. 32 slots; each descriptor has one watch, for the
// directions of events.
enum : uint32_t {
    kSysWatchReadable = 1u << 0,
    kSysWatchWritable = 1u << 1,
    kSysWatchError = 1u << 2,  // reported only: an error or hang-up is pending
};
using SysWatchProc = void (*)(void* context, uint32_t ready);

// proc(context, ready) runs on the thread, outside the bracket, whenever fd is ready for one
// of events (ready holds the kSysWatch bits found). events may be 0: watched but paused.
// False before the thread was first started, when fd is watched already, when the table is
// full or when fd is refused.
bool SysCallbackWatch(int fd, uint32_t events, SysWatchProc proc, void* context);
// Changes the directions watched (0 pauses the watch, costing nothing while the descriptor
// stays ready). False when fd is not watched.
bool SysCallbackWatchChange(int fd, uint32_t events);
// Ends the watch. With wait, waits for a call of its procedure in progress, unless on the
// thread itself or on the way out of a signal; without, returns at once (the procedure must
// then find out by itself that what its context names is gone).
void SysCallbackUnwatch(int fd, bool wait);
