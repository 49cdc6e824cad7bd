/**
 * @file
 * Tessera runtime core: start-up and shut-down, idle and quit procedures, callback contexts,
 * the global recursive lock, atomics and Critical records, memory blocks and Indirect buffers,
 * clocks and timers, queues and pools, hash tables, byte and UTF-16 strings, text encodings,
 * pattern matching and UTF converters.
 *
 * Plain C interface, usable from C and C++. Call PlatformOpen() before anything else (every
 * tool's open function does it for you) and PlatformClose() when the game ends.
 *
 * Threads: unless a comment says otherwise, a function runs on the caller's thread, takes no
 * lock and may be called from any thread as long as no two threads use the same object
 * (buffer, table, string) at once. The functions that belong to the game's main thread say so.
 * Code running in a callback context (a timer procedure, see SystemCheckCallback()) must not
 * allocate: it takes preallocated queue elements or pool blocks instead.
 */
#ifndef TESSERA_CORE_H
#define TESSERA_CORE_H

#include <stddef.h>
#include <stdint.h>

/** Marks a declaration as exported from libtessera. */
#if defined(__GNUC__)
#define TS_API __attribute__((visibility("default")))
#else
#define TS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------
 * Results
 * ------------------------------------------------------------------------- */

/** The result of every call that can fail: 0 (kTSNoError) or a negative code. The core's
 *  codes are below; each tool adds a range of its own (the file tool -7200 to -7215). */
typedef int32_t TSError;

/** The core's result codes. */
enum {
    kTSNoError = 0,             /**< success */
    kTSErrFailed = -7000,       /**< failure or corrupt data */
    kTSErrParam = -7001,        /**< bad parameter */
    kTSErrState = -7002,        /**< locked, wrong state, out of range, not owner */
    kTSErrUnsupported = -7003,  /**< unsupported or unavailable */
    kTSErrMemory = -7004,       /**< out of memory, or larger than a limit allows */
    kTSErrNotFound = -7005,     /**< not found */
    kTSErrDuplicate = -7006,    /**< already present */
    kTSErrCancelled = -7007,    /**< cancelled by the user */
    kTSErrTimeout = -7008,      /**< timed out */
    kTSErrWrongText = -7009     /**< wrong kind of text, or an unknown encoding */
};

/** Codes the lock functions (MyCreateCriticalRegion() and its family) return, kept from the
 *  system the lock layer was first written for. */
enum {
    kTSLockErrParam = -50,       /**< no lock record */
    kTSLockErrMemory = -108,     /**< the lock cannot be allocated */
    kTSLockErrTimeout = -29296,  /**< a timed wait ran out */
    kTSLockErrNotOwner = -29298  /**< left by a non-owner, or deleted while held */
};

/** Builds a four-character code such as 'zlib' from its characters, the first one in the
 *  most significant byte. */
#define TS_FOURCC(a, b, c, d) \
    (((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) | \
     ((uint32_t)(uint8_t)(c) << 8) | (uint32_t)(uint8_t)(d))

/* ---------------------------------------------------------------------------
 * Start-up, shut-down, idle and quit procedures
 * ------------------------------------------------------------------------- */

/** A procedure of the idle list, run by SystemIdle(). */
typedef void (*IdleProc)(void);
/** A procedure of the quit list, run at PlatformClose(), at process exit and on fatal signals. */
typedef void (*QuitProc)(void);

/** Starts the runtime: the global lock, the per-thread callback depth, the elapsed-time base,
 *  the random seed and the text-encoding tables; it also installs the process-exit and
 *  fatal-signal handlers that run the quit procedures. Runs once: a call while open returns 0
 *  and changes nothing. Main thread only.
 *  @return 0; -7000 when the system cannot be queried, -7003 on an unsupported system, -7004
 *          when the lock or the per-thread storage cannot be made, or the error of the encoding
 *          tables (the runtime is then closed again). */
TS_API TSError PlatformOpen(void);
/** Runs the quit procedures, last registered first, then frees the global lock and removes the
 *  idle pump. Does nothing when the runtime is not open. Process exit and a fatal signal run the
 *  same procedures, never twice. Main thread only. */
TS_API void PlatformClose(void);
/** True between a successful PlatformOpen() and PlatformClose(). */
TS_API uint8_t IsPlatformOpen(void);
/** True on the systems the library runs on today; kept for code written for older ones. */
TS_API uint8_t SystemMacOSXOrLater(void);
/** True when the process runs with an effective user id of 0 (root). */
TS_API uint8_t SystemRunningAsAdmin(void);

/** Adds a procedure to the idle list (at most 50; one entry per procedure; no removal).
 *  A full list or a procedure already there is ignored. Main thread only.
 *  @return 0 when added, already present or the list is full. */
TS_API TSError SystemSetIdleProc(IdleProc proc);
/** Adds a procedure to the quit list (at most 50; one entry per procedure; no removal), first
 *  installing the exit and signal handlers when they are not. Main thread only.
 *  @return 0 when added, already present or the list is full; the handlers' error when they
 *          cannot be installed, and then nothing is added. */
TS_API TSError SystemSetQuitProc(QuitProc proc);
/** Runs each idle procedure once, in the order they were added; a procedure that is still
 *  running further up the stack (it waits in SystemWait(), say) is skipped. Call it from the
 *  game's loop. Main thread only. */
TS_API void SystemIdle(void);
/** Gives the system about a millisecond, then calls SystemIdle(). Main thread only. */
TS_API void SystemYield(void);
/** Waits the given milliseconds in steps of at most 50 ms, calling SystemIdle() at every step;
 *  0 returns at once without idling. Main thread only. */
TS_API void SystemWait(uint32_t milliseconds);

/** Enters a callback context on the calling thread: adds one to the thread's callback depth,
 *  then with lock set takes the global lock without time limit.
 *  Code that runs on its own thread on the library's behalf brackets its work this way;
 *  the library's timer procedures already run inside one. Any thread.
 *  @return 0, or the lock's error (kTSLockErrParam, -50, when the runtime is not open). */
TS_API TSError SystemEnterCallback(uint8_t lock);
/** Leaves a callback context entered with SystemEnterCallback() and the same lock flag: with
 *  lock set first releases one level of the global lock, then lowers the depth (never below 0). */
TS_API void SystemLeaveCallback(uint8_t lock);
/** True when the calling thread runs inside a callback context, where it must not allocate
 *  or call functions that belong to the main thread. */
TS_API uint8_t SystemCheckCallback(void);
/** SystemEnterCallback() with the global lock. */
TS_API TSError SystemEnterInterrupt(void);
/** SystemLeaveCallback() with the global lock. */
TS_API void SystemLeaveInterrupt(void);
/** The same answer as SystemCheckCallback(). */
TS_API uint8_t SystemCheckInterrupt(void);

/** Sets the random seed and returns the previous one. The generator is the Park-Miller
 *  minimal standard generator; PlatformOpen() seeds it from the clocks. Not thread-safe:
 *  one thread draws at a time. */
TS_API uint32_t RandomSeed(uint32_t seed);
/** A pseudo-random value from low up to but not including high (low itself when the two are
 *  equal); the range wraps in 32 bits. */
TS_API uint32_t RandomUInt32(uint32_t low, uint32_t high);
/** The signed form of RandomUInt32(): the same computation on the same bits. */
TS_API int32_t RandomSInt32(int32_t low, int32_t high);

/** The library's reference-counted UTF-16 string; see CFStringCreateFromString() and
 *  CFRelease() for making and freeing one. */
typedef struct SysString* CFStringRef;
/** A function looked up by name, to be cast to its real type. */
typedef void (*SystemProcPtr)(void);

/** Looks a function up by name. The framework names the module that should provide it; a
 *  function no module registered under that name is looked up among the process's loaded
 *  shared objects. Either string may be null.
 *  @return the function, or null when it is not found. */
TS_API SystemProcPtr SystemLoadMachOSymbol(CFStringRef framework, CFStringRef function);
/** Returns pointer unchanged: no glue is needed between code formats here. */
TS_API void* SystemCreateMachOWrapper(void* pointer);
/** Looks a symbol up in an already loaded library of the old code-fragment kind. Such
 *  libraries do not exist here: always null. */
TS_API void* SystemFindCFMSymbol(const char* library, const char* symbol);
/** Like SystemFindCFMSymbol(), loading the library first: always null here. */
TS_API void* SystemLoadCFMSymbol(const char* library, const char* symbol);

/** Prints one line to standard error for the game's assertion and trace macros:
 *  "label @ file:place", or "label : code @ file:place" when code is not 0. The label is the
 *  message when it is not null or empty, else "Assert", "Throw" or "Trace" by the flags.
 *  With isAssert set the process then exits with code (1 when code is 0). Nothing in the
 *  library calls it. Any thread.
 *  @param message what happened, or null
 *  @param code    a result code to show, or 0
 *  @param file    the source file (__FILE__)
 *  @param place   the place in it, such as the line number as text */
TS_API void Debug(const char* message, int32_t code, const char* file, const char* place,
                  uint8_t isThrow, uint8_t isAssert);
/** Fills addresses with the return addresses of the calling chain, innermost first (the
 *  first is the return address into the caller), by following saved frame pointers.
 *  @param addresses room for capacity addresses
 *  @param count     receives the number stored; set to 0 first */
TS_API void StackCrawler(uintptr_t* addresses, int32_t capacity, int32_t* count);
/** Names the function that holds a code address, such as one from StackCrawler().
 *  @param name   receives the name (at most 255 bytes and a terminator); "" when unknown
 *  @param offset receives the address's distance from the function's start; 0 when unknown */
TS_API void StackPrinter(uintptr_t address, char name[256], uintptr_t* offset);

/** Hooks for a memory-leak checker: they do nothing. The library brackets some of its work
 *  with SLDisable() and SLEnable(). @{ */
TS_API void SLInit(void);
TS_API void SLEnable(void);
TS_API void SLDisable(void);
TS_API void SLResetLeaks(void);
TS_API void SLEnterInterrupt(void);
TS_API void SLLeaveInterrupt(void);
/** @} */

/* ---------------------------------------------------------------------------
 * Locks, atomics and Critical records
 * ------------------------------------------------------------------------- */

/** A recursive lock: the thread that holds it may enter it again; only that thread may leave
 *  it, and it is free again after as many leaves as enters. */
typedef struct MyCriticalRegion MyCriticalRegion;

/** The timeout that waits without limit. */
#define kTSWaitForever 0x7FFFFFFFu

/** Makes a free recursive lock. Any thread.
 *  @param region receives the lock, or null on failure
 *  @return 0; kTSLockErrParam (-50) when region is null, kTSLockErrMemory (-108) when the
 *          lock cannot be allocated. */
TS_API int32_t MyCreateCriticalRegion(MyCriticalRegion** region);
/** Frees a lock that no thread holds.
 *  @return 0; -50 for null; kTSLockErrNotOwner (-29298) while it is held (it is kept). */
TS_API int32_t MyDeleteCriticalRegion(MyCriticalRegion* region);
/** Enters the lock, waiting at most timeoutMilliseconds for another holder to leave
 *  (kTSWaitForever: no limit); the holder enters again at once.
 *  @return 0; -50 for null; kTSLockErrTimeout (-29296) when the wait ran out. */
TS_API int32_t MyEnterCriticalRegion(MyCriticalRegion* region, uint32_t timeoutMilliseconds);
/** Leaves one level of the lock; the last level frees it.
 *  @return 0; -50 for null; -29298 when the calling thread does not hold it. */
TS_API int32_t MyExitCriticalRegion(MyCriticalRegion* region);
/** Tells how many levels of the lock the calling thread holds.
 *  @param count receives that number, 0 when another thread or none holds it
 *  @return 0; -50 when region or count is null. */
TS_API int32_t MyCheckCriticalRegion(MyCriticalRegion* region, uint32_t* count);

/** Enters the library's one global recursive lock, waiting without limit. Queues, timers,
 *  the atomic operations and callback contexts share it. Any thread, callbacks included.
 *  @return 0, or -50 when the runtime is not open (then nothing is excluded). */
TS_API int32_t AtomicEnterCritical(void);
/** Leaves one level of the global lock.
 *  @return 0; -50 when the runtime is not open; -29298 when the caller does not hold it. */
TS_API int32_t AtomicLeaveCritical(void);

/** Stores value in *p under the global lock and returns the previous value. Any thread. */
TS_API uint32_t AtomicValueSwap(uint32_t* p, uint32_t value);
/** Stores value in *p under the global lock and returns the previous value; the second
 *  argument is not used. */
TS_API uint32_t AtomicValueSwapSafe(uint32_t* p, uint32_t unused, uint32_t value);
/** Adds delta to *p (wrapping) under the global lock and returns the value before. */
TS_API int32_t AtomicIncrement(int32_t* p, int32_t delta);
/** Sets bit n (0 to 31; taken modulo 32) of *p under the global lock.
 *  @return true when the bit was already set (then the lock is not taken). */
TS_API uint8_t AtomicMaskApply(uint32_t* p, uint32_t n);
/** Clears bit n of *p under the global lock.
 *  @return true when the bit was set; false at once when it was already clear. */
TS_API uint8_t AtomicMaskClear(uint32_t* p, uint32_t n);
/** True when bit n of *p is set; takes no lock. */
TS_API uint8_t AtomicMaskTest(uint32_t* p, uint32_t n);

/** Bit operations for a word that no other thread touches: no lock. Each returns whether
 *  bit n (modulo 32) was set before (BitwiseMaskTest(): is set). @{ */
TS_API uint8_t BitwiseMaskApply(uint32_t* p, uint8_t n);
TS_API uint8_t BitwiseMaskClear(uint32_t* p, uint8_t n);
TS_API uint8_t BitwiseMaskTest(uint32_t* p, uint32_t n);
/** @} */

/** A network provider whose notifier a Critical record can hold off. */
typedef struct NetworkProvider* ProviderRef;

/** The magic word of a created Critical record. */
#define kCriticalMagic 0xDEAD1CE5u

/** A caller-owned exclusion record for one object. A lock-kind record (CriticalCreate()) owns
 *  a recursive lock of its own; a provider-kind record (CriticalCreateFromOTProvider()) keeps
 *  that provider's notifier from running while it is entered. Treat the fields as private. */
typedef struct Critical {
    uint32_t magic;            /**< kCriticalMagic once created */
    MyCriticalRegion* region;  /**< the record's own lock (lock kind), else null */
    ProviderRef provider;      /**< the provider held off (provider kind), else null */
    uint16_t nesting;          /**< enter depth of the provider kind */
    uint8_t entered;           /**< the provider's notifier is being held off */
    uint8_t reserved[5];       /**< kept 0 */
} Critical;

/** Makes a lock-kind record in caller-owned memory. Any thread.
 *  @return 0; -7001 for null; -7004 when its lock cannot be made (the record is then zeroed). */
TS_API TSError CriticalCreate(Critical* critical);
/** Makes a provider-kind record for the network transport's provider.
 *  @return 0; -7001 for null; -7004 when the per-thread storage cannot be made. */
TS_API TSError CriticalCreateFromOTProvider(Critical* critical, ProviderRef provider);
/** Enters the record: takes its lock (waiting without limit) or holds off its provider's
 *  notifier. Recursive on one thread; pair every enter with CriticalLeave(). */
TS_API void CriticalEnter(Critical* critical);
/** Leaves one level entered with CriticalEnter(). */
TS_API void CriticalLeave(Critical* critical);
/** Frees the record's lock and zeroes the record.
 *  @return 0; -7001 for null; -7002 while the record is entered (it is kept as it is). */
TS_API TSError CriticalDispose(Critical* critical);

/* ---------------------------------------------------------------------------
 * Memory blocks
 * ------------------------------------------------------------------------- */

/** A new block of size bytes that never moves, or null when memory runs out. Free it with
 *  MemoryDeallocate(). Any thread outside callback contexts. */
TS_API void* MemoryAllocate(uint32_t size);
/** MemoryAllocate() with the bytes zeroed. */
TS_API void* MemoryAllocateClear(uint32_t size);
/** Frees a block from MemoryAllocate() or MemoryAllocateClear(); null is ignored. */
TS_API void MemoryDeallocate(void* block);
/** The size a block was allocated with. */
TS_API uint32_t MemoryGetSize(const void* block);
/** Sets count bytes at p to 0. */
TS_API void MemoryClear(void* p, uint32_t count);
/** Sets count bytes at p to value. */
TS_API void MemoryFill(void* p, uint8_t value, uint32_t count);
/** Copies count bytes; the ranges may overlap. */
TS_API void MemoryCopy(void* destination, const void* source, uint32_t count);
/** The same as MemoryCopy(). */
TS_API void MemoryMove(void* destination, const void* source, uint32_t count);
/** The CRC-32 of count bytes (zlib's crc32, from its initial value); 0 for count 0. */
TS_API uint32_t MemoryChecksum(const void* p, uint32_t count);

/* ---------------------------------------------------------------------------
 * Indirect buffers
 * ------------------------------------------------------------------------- */

/** A relocatable, resizable byte buffer reached through a handle: *h is the address of the
 *  bytes, which may move on every call that resizes the buffer unless it is locked, so read
 *  *h again after such a call. The buffer belongs to whoever allocated it, who frees it with
 *  IndirectDeallocate(). A buffer is used by one thread at a time; none of these functions
 *  takes a lock, and none may allocate inside a callback context. Every call that resizes
 *  returns -7002 while the buffer is locked and -7004 when memory runs out, and leaves the
 *  contents as they were when it fails. */
typedef char** Indirect;

/** Expansion (IndirectDecompress()) refuses output of more than this many bytes with -7004;
 *  0, the default, sets no limit. Set it before expanding data from outside. */
TS_API extern uint64_t gIndirectExpandLimit;

/** Prepares for many buffer allocations; there is nothing to prepare here. Returns 0. */
TS_API TSError IndirectPreflight(uint32_t expected);
/** A new buffer of size bytes (contents undefined), or null when memory runs out. */
TS_API Indirect IndirectAllocate(uint32_t size);
/** A new zero-filled buffer, or null. */
TS_API Indirect IndirectAllocateClear(uint32_t size);
/** A new buffer for short-lived use; the same as IndirectAllocate() here. */
TS_API Indirect IndirectAllocateTempMem(uint32_t size);
/** A new buffer holding a copy of size bytes at data, or null. */
TS_API Indirect IndirectInitialize(const void* data, uint32_t size);
/** A new buffer holding a copy of h's contents, or null. */
TS_API Indirect IndirectDuplicate(Indirect h);
/** Frees the buffer; null is ignored. A buffer that backs an open buffer file of the file tool
 *  is kept (closing that file does not free it either). */
TS_API void IndirectDeallocate(Indirect h);
/** The buffer's size in bytes. */
TS_API uint32_t IndirectGetSize(Indirect h);
/** True while the buffer is locked. */
TS_API uint8_t IndirectGetLock(Indirect h);
/** Locks (the bytes stay put and the size cannot change) or unlocks the buffer.
 *  @return the previous lock state. */
TS_API uint8_t IndirectSetLock(Indirect h, uint8_t lock);
/** Resizes the buffer, keeping its contents up to the new size.
 *  @return 0; -7002 while locked; -7004 when memory runs out. */
TS_API TSError IndirectSetSize(Indirect h, uint32_t size);

/* Editing. Each returns 0, -7002 when h is locked and -7004 when memory runs out; a failed
 *  call leaves the contents as they were. The Data forms take count bytes at data; the others
 *  take the contents of the buffer source. */
/** Appends source's contents to h. */
TS_API TSError IndirectAppend(Indirect h, Indirect source);
/** Appends count bytes at data to h. */
TS_API TSError IndirectAppendData(Indirect h, const void* data, uint32_t count);
/** Makes h's contents a copy of source's. */
TS_API TSError IndirectReplace(Indirect h, Indirect source);
/** Makes h's contents a copy of count bytes at data (0 empties it). */
TS_API TSError IndirectReplaceData(Indirect h, const void* data, uint32_t count);
/** Inserts source's contents at the front of h. */
TS_API TSError IndirectInsert(Indirect h, Indirect source);
/** Inserts count bytes at data at the front of h. */
TS_API TSError IndirectInsertData(Indirect h, const void* data, uint32_t count);
/** Replaces the length bytes at offset with source's contents.
 *  @return as the others, and -7002 when the range does not lie inside h. */
TS_API TSError IndirectSplice(Indirect h, uint32_t offset, uint32_t length, Indirect source);
/** Replaces the length bytes at offset with count bytes at data; -7002 for a range outside h. */
TS_API TSError IndirectSpliceData(Indirect h, uint32_t offset, uint32_t length,
                                  const void* data, uint32_t count);
/** Swaps two adjacent ranges without resizing (so it works on a locked buffer): the lengthA
 *  bytes at offset and the lengthB bytes after them trade places, B first.
 *  @return 0; -7002 when the ranges do not lie inside h; -7004 when memory runs out. */
TS_API TSError IndirectShuffle(Indirect h, uint32_t offset, uint32_t lengthA, uint32_t lengthB);

/** Compression methods. The compressed bytes carry no header, so whoever expands them must
 *  know the method. "zlib" is a zlib stream, "pack" run-length codes bytes and "PACK" 16-bit
 *  units (the input must have an even size), "none" leaves the bytes alone. IndirectCompress()
 *  also takes "best" and "****" (any) for "zlib" and "fast" for "pack"; expansion takes only
 *  the four real methods. @{ */
#define kCompressZlib TS_FOURCC('z', 'l', 'i', 'b')
#define kCompressPack TS_FOURCC('p', 'a', 'c', 'k')
#define kCompressPackWords TS_FOURCC('P', 'A', 'C', 'K')
#define kCompressNone TS_FOURCC('n', 'o', 'n', 'e')
#define kCompressBest TS_FOURCC('b', 'e', 's', 't')
#define kCompressAny TS_FOURCC('*', '*', '*', '*')
#define kCompressFast TS_FOURCC('f', 'a', 's', 't')
/** @} */
/** The tag of an IndirectCompressInfo record. */
#define kCompressInfoTag TS_FOURCC('s', 'q', 's', 'h')

/** What a compression or expansion did; pass one to be told, or null. The call zeroes it
 *  first. */
typedef struct IndirectCompressInfo {
    uint32_t tag;             /**< kCompressInfoTag */
    uint32_t method;          /**< the method actually used */
    uint32_t plainSize;       /**< bytes of the expanded data */
    uint32_t plainChecksum;   /**< their MemoryChecksum() */
    uint32_t packedSize;      /**< bytes of the compressed data */
    uint32_t packedChecksum;  /**< their MemoryChecksum() */
    uint32_t reserved[2];     /**< 0 */
} IndirectCompressInfo;

/** Compresses the buffer in place with a method above (or an alias).
 *  @param info receives what was done, or null
 *  @return 0; -7003 for an unknown method; -7002 for odd-sized "PACK" input or a locked buffer;
 *          -7004 when memory runs out. The buffer is unchanged on failure. */
TS_API TSError IndirectCompress(Indirect h, uint32_t method, IndirectCompressInfo* info);
/** Expands the buffer in place; method must be the one it was compressed with.
 *  @param info receives what was done, or null
 *  @return 0; -7003 for an unknown method or an alias; -7002 for damaged or truncated data or
 *          a locked buffer; -7004 when memory runs out or the output would pass
 *          gIndirectExpandLimit. The buffer is unchanged on failure. */
TS_API TSError IndirectDecompress(Indirect h, uint32_t method, IndirectCompressInfo* info);

/* ---------------------------------------------------------------------------
 * Timers and clocks
 * ------------------------------------------------------------------------- */

/** Calendar seconds since 1970-01-01 00:00:00 of a date, wrapping at 32 bits. Every year that
 *  is a multiple of 4 counts as a leap year (right from 1901 to 2099). No time zone is applied:
 *  the date is read in whatever zone the caller means.
 *  @param month 1 to 12
 *  @param day   1 to 31 */
TS_API uint32_t TimerDate2Seconds(uint32_t year, uint32_t month, uint32_t day, uint32_t hour,
                                  uint32_t minute, uint32_t second);
/** The date of calendar seconds, the inverse of TimerDate2Seconds(). Each pointer may be null;
 *  the others receive the year, month (1 to 12), day (1 to 31), hour, minute and second. */
TS_API void TimerSeconds2Date(uint32_t seconds, uint32_t* year, uint32_t* month, uint32_t* day,
                              uint32_t* hour, uint32_t* minute, uint32_t* second);

/** The current time as calendar seconds in UTC. */
TS_API uint32_t TimerGetUTCSeconds(void);
/** The current time as calendar seconds in the local time zone. */
TS_API uint32_t TimerGetLocalSeconds(void);
/** The same as TimerGetLocalSeconds(). */
TS_API uint32_t TimerGetSeconds(void);
/** UTC seconds minus local seconds (-3600 one hour east of Greenwich); 0 when the clock or
 *  the time zone cannot be read.
 *  @param flag set to 0 when not null */
TS_API int32_t TimerGetUTCOffset(uint8_t* flag);

/** The tick counter: 60 ticks a second, wrapping at 32 bits. */
TS_API uint32_t TimerGetTicks(void);
/** The tick rate: 60. */
TS_API uint32_t TimerGetTickRate(void);
/** Milliseconds since system start-up, monotonic. Any thread. */
TS_API uint64_t TimerGetMilliseconds(void);
/** Microseconds since system start-up, monotonic. Any thread. */
TS_API uint64_t TimerGetMicroseconds(void);
/** Whole seconds since PlatformOpen(), counted from 1: it returns 1 right after the open. */
TS_API uint32_t TimerGetElapsedSeconds(void);

/** A one-shot timer; see TimerCreate(). */
typedef struct Timer Timer;
/** A timer's procedure. It runs on the library's callback thread, inside a callback context
 *  and with the global lock held, so it excludes queues, atomics and other timer procedures
 *  and may call them; it must not allocate or block. It may prime its own timer again.
 *  @param refcon the word given to TimerCreate() */
typedef void (*TimerProc)(Timer* timer, uintptr_t refcon);

/** A caller-owned timer record: zero it or leave it to TimerCreate(), and keep it in place
 *  until TimerDispose(). Treat the fields as private. */
struct Timer {
    struct TimerInternal* internal; /**< null when not created */
    TimerProc proc;                 /**< the procedure */
    uintptr_t refcon;               /**< the caller's word */
    uint8_t busy;                   /**< set while the procedure runs */
    uint8_t reserved[7];            /**< kept 0 */
};

/** Creates the timer stopped; start it with TimerPrime(). PlatformClose() disposes timers that
 *  are still alive. Main thread.
 *  @param refcon passed to the procedure
 *  @return 0; -7001 for a null record; -7002 when the platform is not open; -7004 when memory
 *          or the callback thread cannot be had (the record is then zeroed). */
TS_API TSError TimerCreate(Timer* timer, uintptr_t refcon, TimerProc proc);
/** Arms the timer again, replacing any pending run. Main thread, or the timer's own procedure.
 *  @param delay a positive value counts milliseconds, a negative one microseconds; -1 keeps
 *               the time that was left (a stopped timer stays stopped); 0 stops the timer
 *  @return the milliseconds that were left (0 when it was not armed), or (uint32_t)-7002 when
 *          the platform is not open. */
TS_API uint32_t TimerPrime(Timer* timer, int32_t delay);
/** Stops and frees the timer, waiting for its procedure when that runs on the callback thread,
 *  and zeroes the record. Called from the timer's own procedure, the timer is freed when the
 *  procedure returns. A record that is not a live timer is only zeroed. Main thread.
 *  @return the milliseconds that were left, 0 when it was not armed. */
TS_API uint32_t TimerDispose(Timer* timer);

/* ---------------------------------------------------------------------------
 * Queues, the object set and the interrupt-time pool
 * ------------------------------------------------------------------------- */

/** A first-in first-out list of elements; see QueueCreate(). */
typedef struct Queue Queue;

/** The header every queued element starts with; the element's own data follows it. */
typedef struct QueueElement {
    struct QueueElement* next; /**< the following element, null for the last */
    Queue* owner;              /**< the queue it is in, null when in none */
    uintptr_t user[2];         /**< the element owner's words; queues never touch them */
} QueueElement;

/** A caller-owned queue. Every change runs under the global lock, so a callback may insert
 *  while the game's thread removes; counts and emptiness are read without it. Treat the
 *  fields as private. */
struct Queue {
    QueueElement* head; /**< the first element, null when empty */
    QueueElement* tail; /**< the last element */
    uint32_t count;     /**< the number of elements */
    uint32_t spare;     /**< kept 0 */
};

/** QueueLookup() modes: how the element's signed 32-bit field compares with the value. */
enum {
    kQueueLookupLessEqual = -1, /**< field <= value */
    kQueueLookupEqual = 0,      /**< field == value */
    kQueueLookupGreaterEqual = 1 /**< field >= value */
};

/** Makes the queue empty. Always returns 0. Any thread, callbacks included, for this and the
 *  other queue functions except QueueFill() and QueueEmpty(), which allocate and free. */
TS_API TSError QueueCreate(Queue* queue);
/** Makes the queue empty without freeing its elements. */
TS_API void QueueDispose(Queue* queue);
/** Appends an element that is in no queue. */
TS_API void QueueInsert(Queue* queue, QueueElement* element);
/** Takes out the first element, or returns null when the queue is empty. */
TS_API QueueElement* QueueRemove(Queue* queue);
/** Takes the element out wherever it is in the queue.
 *  @return the element, or null when it is not in this queue. */
TS_API QueueElement* QueueExtract(Queue* queue, QueueElement* element);
/** Takes out and returns the first element whose signed 32-bit field at the byte offset
 *  (from the element's start) compares with value as mode says; null when none does or the
 *  mode is not one of kQueueLookupLessEqual, kQueueLookupEqual, kQueueLookupGreaterEqual. */
TS_API QueueElement* QueueLookup(Queue* queue, int32_t mode, int32_t value, uint32_t offset);
/** Moves every element of source to the end of destination in one step, keeping their order. */
TS_API void QueueTransfer(Queue* destination, Queue* source);
/** The number of elements. */
TS_API uint32_t QueueGetCount(Queue* queue);
/** True when the queue holds no element. */
TS_API uint8_t QueueIsEmpty(Queue* queue);
/** Queues number new memory blocks of size bytes each, their headers zeroed. Not from a
 *  callback context.
 *  @param size at least sizeof(QueueElement)
 *  @return 0; -7001 for a size below the header; -7004 when a block cannot be allocated (the
 *          ones made so far stay queued). */
TS_API TSError QueueFill(Queue* queue, uint32_t number, uint32_t size);
/** Removes every element and frees it with MemoryDeallocate(); for queues filled by
 *  QueueFill() or with memory blocks. Not from a callback context. */
TS_API void QueueEmpty(Queue* queue);

/** A set of 32-bit values by open addressing, allocated zeroed by the caller; one thread uses
 *  it at a time. 0 and 0xFFFFFFFF cannot be stored. Once the capacity exceeds 1 the table is a
 *  memory block: free it with MemoryDeallocate(table) when done. Treat the fields as private. */
typedef struct ObjectManager {
    uint32_t* table;   /**< the slots */
    uint32_t capacity; /**< the number of slots */
    uint32_t count;    /**< the values held */
    uint32_t flag;     /**< 1: rebuild at the next preflight; the single slot while capacity is 1 */
} ObjectManager;

/** Makes room for one more value; call it before every ObjectManagerInsert().
 *  @return 0; -7004 when the table cannot grow (the set is unchanged). */
TS_API TSError ObjectManagerPreflight(ObjectManager* set);
/** Adds a value (after ObjectManagerPreflight()); a value already present is added again. */
TS_API void ObjectManagerInsert(ObjectManager* set, uint32_t value);
/** True when the value is in the set. */
TS_API uint8_t ObjectManagerLookup(ObjectManager* set, uint32_t value);
/** Removes one copy of the value; true when there was one. */
TS_API uint8_t ObjectManagerRemove(ObjectManager* set, uint32_t value);

/** A memory pool for code that must not call the system allocator, such as a timer procedure:
 *  blocks are taken and returned in bounded time, from any thread, callbacks included. The head
 *  sits at the start of the pool's memory block and of each extension block. Treat the fields
 *  as private; read the counts with InterruptFreeMemory() and InterruptUsedMemory(). */
typedef struct InterruptPool {
    Queue small;   /**< free blocks below 2048 bytes */
    Queue large;   /**< free blocks of 2048 bytes or more */
    Queue used;    /**< allocated blocks */
    Queue scratch; /**< used while validating */
    struct InterruptPool* extension; /**< next head of the chain of extensions */
    struct InterruptPool* parent;    /**< in an extension head: the pool it extends */
    uint32_t busy;                   /**< pool operations in progress */
    uint32_t usedBytes;              /**< bytes of the allocated blocks */
    uint32_t freeBytes;              /**< bytes of the free blocks */
    uint32_t overhead;               /**< bytes of heads and block headers */
    uint32_t total;                  /**< bytes of all the pool's memory blocks */
    uint32_t chunk;                  /**< the division size, at least 4096 */
} InterruptPool;

/** The magic word of a pool block header. */
#define kInterruptMagic 0xDEADBEEFu

/** The header in front of every pool block; it takes sizeof rounded up to 16 bytes, so the
 *  caller's pointers stay 16-byte aligned. */
typedef struct InterruptBlock {
    QueueElement element; /**< links the block into one of the pool's queues */
    InterruptPool* pool;  /**< the pool that owns it */
    uint32_t requested;   /**< the size asked for; equal to size while free */
    uint32_t size;        /**< usable bytes after the header */
    uint32_t magic;       /**< kInterruptMagic */
} InterruptBlock;

/** Makes a pool of one memory block of size bytes. Idle time only (it allocates).
 *  @param chunk the size free blocks are divided into and merged up to (at least 4096)
 *  @return the pool, or null when the block cannot be allocated or is too small for the head
 *          and one block. */
TS_API InterruptPool* InterruptPreflight(uint32_t size, uint32_t chunk);
/** Frees the pool and its extensions; blocks still allocated become invalid. Idle time only. */
TS_API void InterruptPostflight(InterruptPool* pool);
/** Adds another memory block of size bytes to the pool. Idle time only.
 *  @return 0; -7004 when it cannot be allocated. */
TS_API TSError InterruptReplenish(InterruptPool* pool, uint32_t size);
/** A block of size bytes from the pool, 16-byte aligned, or null when none fits. */
TS_API void* InterruptAllocate(InterruptPool* pool, uint32_t size);
/** Returns a block to its pool. Null and every pointer that is not an allocated block of a
 *  live pool are ignored. */
TS_API void InterruptDeallocate(void* pointer);
/** The pool's free bytes. */
TS_API uint32_t InterruptFreeMemory(InterruptPool* pool);
/** The pool's allocated bytes. */
TS_API uint32_t InterruptUsedMemory(InterruptPool* pool);
/** Checks the pool's blocks and counters.
 *  @return 0; -7000 when the pool is damaged. */
TS_API TSError InterruptValidate(InterruptPool* pool);

/* ---------------------------------------------------------------------------
 * Byte strings, formatted text and fixed point
 * ------------------------------------------------------------------------- */

#include <stdarg.h>

/* A byte string ends with a 0 byte; the functions know no encoding (only the case functions
 * give meaning to bytes, and only to ASCII letters). A length-prefixed string is one length
 * byte (0 to 255) followed by that many bytes and no terminator. A Safe function takes the
 * destination's size in bytes, terminator included, writes at most that many and always
 * terminates; a size of 0 writes nothing. Functions that return a char pointer return the
 * destination unless their comment says otherwise. */

/** The length in bytes, terminator left out. */
TS_API uint32_t StringGetLength(const char* s);
/** Copies source with its terminator. */
TS_API char* StringCopy(char* destination, const char* source);
/** Copies at most size - 1 bytes of source and a terminator. */
TS_API char* StringCopySafe(char* destination, const char* source, uint32_t size);
/** Appends source to destination. */
TS_API char* StringAppend(char* destination, const char* source);
/** Appends as much of source as fits in size bytes with the terminator. Leaves the
 *  destination alone when it has no terminator within size bytes. */
TS_API char* StringAppendSafe(char* destination, const char* source, uint32_t size);
/** Compares unsigned bytes: -1, 0 or 1. */
TS_API int32_t StringCompare(const char* a, const char* b);
/** StringCompare() over at most count bytes; 0 for count 0. */
TS_API int32_t StringCompareSafe(const char* a, const char* b, uint32_t count);
/** Cuts the string in place at each delimiter and returns the next token. Set *state to NULL
 *  before the first call on a new string; adjacent delimiters give empty tokens.
 *  @return the token, or NULL when no token is left. */
TS_API char* StringTokenize(char* s, char delimiter, char** state);
/** The first occurrence of needle in haystack; NULL when there is none or needle is empty. */
TS_API char* StringFindString(const char* haystack, const char* needle);
/** The first byte of s that occurs in set; NULL when there is none or set is empty. */
TS_API char* StringFindDelimiter(const char* s, const char* set);
/** Writes value in decimal. The destination needs 11 bytes. */
TS_API char* StringFromNumber(char* destination, uint32_t value);
/** The value of the leading decimal digits (no sign, no blanks skipped), wrapping modulo
 *  2^32; 0 without one. */
TS_API uint32_t StringToNumber(const char* s);
/** Writes one hex-dump line for the 16 bytes of data (size bytes in all) from offset.
 *  @param hex        receives the hexadecimal text (37 bytes), or NULL
 *  @param characters receives the bytes as characters (17 bytes), or NULL
 *  @return offset + 16, the offset of the next line. */
TS_API int32_t StringFromBytes(const void* data, uint32_t size, uint32_t offset, char* hex,
                               char* characters);
/** A copy from MemoryAllocate() (free it with MemoryDeallocate()), or NULL when memory runs out. */
TS_API char* StringDuplicate(const char* s);
/** Upper-cases the string's ASCII letters in place. */
TS_API char* String2Upper(char* s);
/** Lower-cases the string's ASCII letters in place. */
TS_API char* String2Lower(char* s);
/** StringCopySafe() that upper-cases ASCII letters. */
TS_API char* String2UpperCopySafe(char* destination, const char* source, uint32_t size);
/** StringCopySafe() that lower-cases ASCII letters. */
TS_API char* String2LowerCopySafe(char* destination, const char* source, uint32_t size);

/** Copies a length-prefixed string into a byte string (room for 256 bytes). */
TS_API char* P2CStringCopy(char* destination, const uint8_t* source);
/** Copies at most 255 bytes of a byte string into a length-prefixed string (256 bytes). */
TS_API uint8_t* C2PStringCopy(uint8_t* destination, const char* source);
/** Turns a length-prefixed string into a byte string in place. */
TS_API char* P2CString(uint8_t* buffer);
/** Turns a byte string into a length-prefixed string in place. The buffer must hold 256 bytes
 *  when the text is longer than 255 bytes, of which the first 255 are kept. */
TS_API uint8_t* C2PString(char* buffer);
/** Copies a length-prefixed string. */
TS_API uint8_t* PStringCopy(uint8_t* destination, const uint8_t* source);
/** Appends one length-prefixed string to another; the result is cut at 255 bytes. */
TS_API uint8_t* PStringAppend(uint8_t* destination, const uint8_t* source);

/** Formats into destination, without a size (see StringFormatSafe()).
 *
 *  The library's formatter is like printf, but:
 *  - `%%d` `%%i` `%%u` `%%o` `%%x` `%%X` read an int32_t or uint32_t, and so do the `h` and `l`
 *    sizes: `%%ld` takes an int32_t on every build; `ll`, `L` and `q` read 64 bits;
 *  - the width does not count the sign (`%5d` of -42 is "-   42", `%05d` "-00042"), `-`
 *    does not left-align numbers, `#` does nothing to them, and a blank flag only matters
 *    for precision 0 with the value 0 (one blank);
 *  - a string field is exactly its width wide: `%2s` of "abcdef" is "ab", `%.2s` of "abc"
 *    is " ab"; a NULL string prints `<NULL>`; `%#s` takes a length-prefixed string;
 *  - `%%p` prints "0x" and 16 upper-case hexadecimal digits;
 *  - a conversion it does not know (such as `%5.2f`) is copied as it is.
 *
 *  Numbers are limited to 255 characters with their sign. Never pass text from outside as
 *  the format: `%%n` writes through an argument. */
TS_API char* StringFormat(char* destination, const char* format, ...);
/** Formats into destination, writing at most size bytes with the terminator; output that
 *  does not fit is cut (a plain character whole or not at all) and the rest of the format is
 *  not read. */
TS_API char* StringFormatSafe(char* destination, uint32_t size, const char* format, ...);
/** StringFormatSafe() with an argument list. */
TS_API char* StringFormatVarg(char* destination, uint32_t size, const char* format, va_list args);

/** Flags of StringFromSeconds(): one date style (low four bits), the day before the month,
 *  ordinal days, one time style, the 24-hour clock. */
enum {
    kStringDateNone = 0,          /**< no date */
    kStringDateShort = 1,         /**< 12/25/08 */
    kStringDateNumeric = 2,       /**< 12/25/2008 */
    kStringDateAbbreviated = 3,   /**< Dec 25, 2008 */
    kStringDateMedium = 4,        /**< Sept 25, 2008 */
    kStringDateLong = 5,          /**< December 25, 2008 */
    kStringDateMask = 0xF,        /**< the date style's bits */
    kStringDateDayFirst = 0x100,  /**< the day before the month */
    kStringDateOrdinal = 0x200,   /**< 25th rather than 25 */
    kStringTimeSeconds = 0x10000, /**< 3:07:09 PM */
    kStringTimeMinutes = 0x20000, /**< 3:07 PM */
    kStringTimeMask = 0xF0000,    /**< the time style's bits */
    kStringTime24Hour = 0x1000000 /**< 15:07 rather than 3:07 PM */
};
/** Writes the time, then the date, of calendar seconds as the flags ask, in whatever zone the
 *  caller chose; at most 32 characters and the terminator (33 bytes). */
TS_API char* StringFromSeconds(char* destination, uint32_t seconds, uint32_t flags);

/** The absolute value; the most negative value has none and is returned as it is. */
TS_API int64_t SInt64_Absolute(int64_t value);
/** The value with its eight bytes in reverse order. @{ */
TS_API int64_t SInt64_ByteSwap(int64_t value);
TS_API uint64_t UInt64_ByteSwap(uint64_t value);
/** @} */

/** Signed 16.16 fixed point: -32768.0 (0x80000000) to just under 32768.0 (0x7FFFFFFF). The
 *  fixed-point functions never fail: results outside the type saturate to its extremes, and a
 *  zero operand (a divisor included) gives 0. */
typedef int32_t SFix32;
/** Unsigned 16.16 fixed point: 0 to just under 65536.0 (0xFFFFFFFF). */
typedef uint32_t UFix32;

/** An integer as fixed point, saturated. @{ */
TS_API SFix32 SInt32_To_SFix32(int32_t value);
TS_API UFix32 UInt32_To_UFix32(uint32_t value);
/** @} */
/** The nearest integer, halves away from zero (up for the unsigned form). @{ */
TS_API int32_t SFix32_To_SInt32(SFix32 value);
TS_API uint32_t UFix32_To_UInt32(UFix32 value);
/** @} */
/** Fixed-point products and quotients, truncated toward zero and saturated; 0 when an operand
 *  is 0. @{ */
TS_API SFix32 SFix32_Multiply(SFix32 a, SFix32 b);
TS_API UFix32 UFix32_Multiply(UFix32 a, UFix32 b);
TS_API SFix32 SFix32_Divide(SFix32 a, SFix32 b);
TS_API UFix32 UFix32_Divide(UFix32 a, UFix32 b);
/** @} */
/** a * b / c in 64 bits without scaling, so it serves integers and fixed point alike;
 *  truncated toward zero, saturated, 0 when an operand is 0. @{ */
TS_API int32_t SFix32_MulDiv(int32_t a, int32_t b, int32_t c);
TS_API uint32_t UFix32_MulDiv(uint32_t a, uint32_t b, uint32_t c);
/** @} */

/* ---------------------------------------------------------------------------
 * UTF converters
 * ------------------------------------------------------------------------- */

/* Step converters. Each reads from *sourceStart up to sourceEnd and writes from *targetStart
 * up to targetEnd, converting at most *limit characters (decremented per character;
 * 0xFFFFFFFF means none). A null *targetStart counts instead: it comes back holding the
 * number of bytes the output needs. Both positions come back showing how far the conversion
 * got. Units are in host byte order. */

/** Flags of the step converters. @{ */
#define kUTFStrict 0x1u      /**< illegal surrogates and values are errors */
#define kUTFConvertNul 0x2u  /**< NUL characters convert like any other instead of ending */
/** @} */

/** Results of the step converters. */
enum {
    kUTFReachedNul = 0,     /**< a NUL ends the text; the source stays on it */
    kUTFSourceEnd = 1,      /**< the source end was reached */
    kUTFSourcePartial = 2,  /**< a UTF-8 sequence runs past the source end */
    kUTFTargetFull = 3,     /**< the source stays at the character that did not fit */
    kUTFLimitReached = 4,   /**< the character limit reached 0 */
    kUTFSourceIllegal = 5   /**< the source stays at the illegal character */
};

/** Converts a run of text from one Unicode form to another, step by step, as described
 *  above; the name tells the forms.
 *  @param sourceStart in and out: the next source unit
 *  @param targetStart in and out: the next target unit; a null *targetStart counts
 *  @param limit       in and out: the characters still allowed
 *  @param flags       kUTFStrict, kUTFConvertNul
 *  @return one of kUTFReachedNul ... kUTFSourceIllegal. @{ */
TS_API uint32_t ConvertUTF32toUTF16(const uint32_t** sourceStart, const uint32_t* sourceEnd,
                                    uint16_t** targetStart, uint16_t* targetEnd, uint32_t* limit,
                                    uint32_t flags);
TS_API uint32_t ConvertUTF16toUTF32(const uint16_t** sourceStart, const uint16_t* sourceEnd,
                                    uint32_t** targetStart, uint32_t* targetEnd, uint32_t* limit,
                                    uint32_t flags);
TS_API uint32_t ConvertUTF16toUTF8(const uint16_t** sourceStart, const uint16_t* sourceEnd,
                                   uint8_t** targetStart, uint8_t* targetEnd, uint32_t* limit,
                                   uint32_t flags);
TS_API uint32_t ConvertUTF8toUTF16(const uint8_t** sourceStart, const uint8_t* sourceEnd,
                                   uint16_t** targetStart, uint16_t* targetEnd, uint32_t* limit,
                                   uint32_t flags);
TS_API uint32_t ConvertUTF32toUTF8(const uint32_t** sourceStart, const uint32_t* sourceEnd,
                                   uint8_t** targetStart, uint8_t* targetEnd, uint32_t* limit,
                                   uint32_t flags);
TS_API uint32_t ConvertUTF8toUTF32(const uint8_t** sourceStart, const uint8_t* sourceEnd,
                                   uint32_t** targetStart, uint32_t* targetEnd, uint32_t* limit,
                                   uint32_t flags);
/** @} */

/** True when the length bytes at source (1 to 4) are one legal UTF-8 sequence. */
TS_API uint8_t isLegalUTF8(const uint8_t* source, int32_t length);
/** True when the UTF-8 sequence that starts at source is legal and ends before sourceEnd. */
TS_API uint8_t isLegalUTF8Sequence(const uint8_t* source, const uint8_t* sourceEnd);

/** Whole-string conversions of NUL-terminated sources; nothing fails. Illegal input becomes
 *  U+0013 (UTF-32 values of 0x110000 or more are dropped); output is cut at a whole
 *  character. The count_ forms give the bytes the output needs, terminator left out; their
 *  size argument does not change the count. The convert_ forms write at most size bytes
 *  (0xFFFFFFFF: no end) and at most limit characters, with terminate a zero unit after the
 *  output, and return destination. @{ */
TS_API uint32_t count_UTF8_to_UTF16(const void* source, uint32_t size);
TS_API uint32_t count_UTF16_to_UTF8(const void* source, uint32_t size);
TS_API uint32_t count_UTF32_to_UTF16(const void* source, uint32_t size);
TS_API uint32_t count_UTF16_to_UTF32(const void* source, uint32_t size);
TS_API void* convert_UTF8_to_UTF16(void* destination, const void* source, uint32_t size,
                                   uint32_t limit, uint8_t terminate);
TS_API void* convert_UTF16_to_UTF8(void* destination, const void* source, uint32_t size,
                                   uint32_t limit, uint8_t terminate);
TS_API void* convert_UTF32_to_UTF16(void* destination, const void* source, uint32_t size,
                                    uint32_t limit, uint8_t terminate);
TS_API void* convert_UTF16_to_UTF32(void* destination, const void* source, uint32_t size,
                                    uint32_t limit, uint8_t terminate);
/** @} */

/* ---------------------------------------------------------------------------
 * Text encodings and character entities
 * ------------------------------------------------------------------------- */

/* Inside the library 8-bit text is Mac Roman. Text files in US-ASCII, Mac Roman, ISO-8859-1,
 * Windows-1252, UTF-8, UTF-16 or UTF-32 are recognised by a Unicode signature, a first-line
 * "ENCODING" declaration or byte statistics, and normalised either to Mac Roman or to
 * host-order UTF-16 led by the Unicode tag. A character the target lacks becomes the
 * substitute character (0x1A unless set). None of these functions takes a lock. */

/** Encoding codes: four characters read as a big-endian word. */
#define kEncodingASCII 0u                                  /**< US-ASCII */
#define kEncodingMacRoman TS_FOURCC('M', 'A', 'C', ' ')    /**< Mac Roman */
#define kEncodingWindows1252 TS_FOURCC('W', 'I', 'N', ' ') /**< Windows-1252 */
#define kEncodingISOLatin1 TS_FOURCC('I', 'S', 'O', ' ')   /**< ISO-8859-1 */
#define kEncodingUTF8 TS_FOURCC('U', 'T', 'F', '8')        /**< UTF-8 */
#define kEncodingUTF16 TS_FOURCC('U', 'T', '1', '6')       /**< UTF-16 */
#define kEncodingUTF32 TS_FOURCC('U', 'T', '3', '2')       /**< UTF-32 */
#define kEncodingUnknown 0xFFFFFFFFu                       /**< cannot be told */

/** Kinds of text. */
enum {
    kEncodingKindUnknown = -1, /**< not determined */
    kEncodingKind7Bit = 0,     /**< seven-bit text */
    kEncodingKind8Bit = 2,     /**< eight-bit text */
    kEncodingKindUnicode = 3   /**< Unicode text */
};

/** Order signatures of Unicode text: its form and byte order. */
#define kSignatureNone 0u                    /**< no signature */
#define kSignatureUTF8 0xEFBBBFFFu           /**< UTF-8 */
#define kSignatureUTF16BE 0xFEFFFFFFu        /**< UTF-16 big-endian */
#define kSignatureUTF16LE 0xFFFEFFFFu        /**< UTF-16 little-endian: host order */
#define kSignatureUTF32BE 0x0000FEFFu        /**< UTF-32 big-endian */
#define kSignatureUTF32LE 0xFFFE0000u        /**< UTF-32 little-endian */
#define kSignatureUTF32BESwapped 0x0000FFFEu /**< UTF-32, byte order 2-1-4-3 */
#define kSignatureUTF32LESwapped 0xFEFF0000u /**< UTF-32, byte order 3-4-1-2 */

/** The character that leads normalised UTF-16 text. */
#define kUnicodeTag 0xFEFFu

/** The substitute character, which stands for every character a target encoding lacks. */
TS_API char EncodingGetSubstitute(void);
/** Sets the substitute character and returns the previous one. Conversions use it at once;
 *  the tables of the normalising functions pick it up at their next run. Change it only
 *  while no other thread converts text. */
TS_API char EncodingSetSubstitute(char substitute);
/** True when every byte of the byte string lies from 1 to 127; true for NULL. */
TS_API uint8_t EncodingIs7BitChars(const char* s);
/** True when every byte of the byte string carries the 8-bit mark of the character tables;
 *  true for NULL. */
TS_API uint8_t EncodingIs8BitChars(const char* s);

/** The Mac Roman byte of an HTML character entity such as "&eacute;"; the substitute when
 *  Mac Roman lacks the character; 0 for an unknown entity. */
TS_API char EncodingLookupTag(const char* entity);
/** The code point of an HTML character entity such as "&euro;"; 0 for an unknown entity. */
TS_API uint32_t UnicodeLookupTag(const char* entity);
/** The code point of a Mac Roman byte (byte 0 gives the substitute). */
TS_API uint16_t Char8_2UnicodePoint(uint8_t c);
/** The Mac Roman byte of a code point; the substitute when Mac Roman lacks it. */
TS_API char UnicodePoint2Char8(uint32_t codePoint);
/** True when every character of the UTF-16 string (host order, ended by a zero unit) lies
 *  below 128; true for NULL. */
TS_API uint8_t UnicodeIs7BitChars(const uint16_t* s);
/** True when every character of the UTF-16 string is ASCII or one of the characters of the
 *  8-bit tables; true for NULL. */
TS_API uint8_t UnicodeIs8BitChars(const uint16_t* s);

/** Detects the encoding of a buffer of text from its signature, a first-line "ENCODING"
 *  declaration or its bytes.
 *  @param name receives the encoding's name (256 bytes), or NULL
 *  @return the encoding code, kEncodingUnknown when it cannot be told. */
TS_API uint32_t IndirectGetEncoding(Indirect h, char* name);
/** True when the text needs no normalisation: 7-bit, Mac Roman, or host-order UTF-16 with its
 *  signature. */
TS_API uint8_t IndirectIsNormalizedEncoding(Indirect h);
/** True when the text starts with a Unicode signature.
 *  @param name receives "UTF-8", "UTF-16" or "UTF-32" ("" without one; 256 bytes), or NULL */
TS_API uint8_t IndirectIsUnicode(Indirect h, char* name);
/** True when the text is host-order UTF-16 led by the tag. */
TS_API uint8_t IndirectIsNormalizedUnicode(Indirect h);

/** Turns text into host-order UTF-16 in place: 8-bit text and text with a signature come out
 *  led by the tag; US-ASCII and Mac Roman are left as they are. A failure leaves the buffer
 *  unchanged.
 *  @param encoding the text's encoding name, or NULL or "" to detect it
 *  @return 0; -7002 for a locked buffer; -7004 when memory runs out; -7009 for an unknown
 *          encoding name, text that cannot be told, or a signature it does not handle. */
TS_API TSError IndirectNormalizeUnicode(Indirect h, const char* encoding);
/** Puts the Unicode tag in host order in front of the text.
 *  @return 0; -7002 when the text already starts with it or the buffer is locked; -7004. */
TS_API TSError IndirectInsertUnicodeTag(Indirect h);
/** Removes the leading Unicode tag of UTF-16 text; text without one is left alone.
 *  @return 0; -7002 for a locked buffer; -7009 when the text is not UTF-16. */
TS_API TSError IndirectRemoveUnicodeTag(Indirect h);
/** Converts an 8-bit byte string to Mac Roman in place, up to limit bytes or its terminator,
 *  whichever comes first.
 *  @param encoding the text's encoding name, or NULL or "" to detect it
 *  @return 0; -7004 when memory runs out; -7009 for an unknown name, undetectable text or
 *          Unicode text. */
TS_API TSError EncodingNormalize(char* s, uint32_t limit, const char* encoding);
/** Converts 8-bit text in a buffer to Mac Roman in place, without resizing (so a locked
 *  buffer is fine).
 *  @param encoding the text's encoding name, or NULL or "" to detect it
 *  @return 0; -7009 for an unknown name, undetectable text or Unicode text. */
TS_API TSError IndirectNormalizeEncoding(Indirect h, const char* encoding);

/* ---------------------------------------------------------------------------
 * UTF-16 strings
 * ------------------------------------------------------------------------- */

/* A UString is UTF-16 in host order ended by a zero unit, passed as a UString pointer. A high
 * surrogate followed by a low surrogate is one character; any other unit, a lone surrogate
 * included, is a character of its own. Byte counts leave out the terminator. The Safe
 * functions take the destination's size in bytes, terminator included (an odd size counts as
 * the even size below it; at least 2), and a character limit (kUnicodeNoLimit for none); they
 * write whole characters only and always terminate. Code points travel as uint32_t. The
 * lower-case unicode_ names are the raw layer; the others build on it. None takes a lock. */

/** One UTF-16 code unit. */
typedef uint16_t UniChar;
/** The unit type of a UTF-16 string; pass strings as UString pointers. */
typedef UniChar UString;
/** A character limit that sets no limit. */
#define kUnicodeNoLimit 0xFFFFFFFFu

/** The string's size in bytes, terminator left out. @{ */
TS_API uint32_t unicode_bytecount(const UString* s);
TS_API uint32_t UnicodeGetByteCount(const UString* s);
TS_API uint32_t UString2UTF16ByteCount(const UString* s);
TS_API uint32_t UTF16_2UStringByteCount(const UString* s);
/** @} */
/** The number of characters. @{ */
TS_API uint32_t unicode_charcount(const UString* s);
TS_API uint32_t UnicodeGetCharCount(const UString* s);
/** @} */
/** The bytes of the first count characters, fewer when the terminator comes first. @{ */
TS_API uint32_t unicode_bytecount_limit(const UString* s, uint32_t count);
TS_API uint32_t UnicodeGetByteCountFromChars(const UString* s, uint32_t count);
/** @} */
/** The characters within the first byteCount bytes, fewer when the terminator comes first. @{ */
TS_API uint32_t unicode_charcount_limit(const UString* s, uint32_t byteCount);
TS_API uint32_t UnicodeGetCharCountFromBytes(const UString* s, uint32_t byteCount);
/** @} */

/** The code point of the character at a 0-based character index; 0 at the terminator. */
TS_API uint32_t UnicodeGetCharByIndex(const UString* s, uint32_t index);
/** Steps past the first character, giving its code point (0 at the terminator, which it
 *  also steps over).
 *  @param codePoint receives the code point, or NULL */
TS_API UString* UnicodeAdvance(const UString* s, uint32_t* codePoint);
/** Steps *s over one character.
 *  @param codePoint receives its code point (0 for the terminator), or NULL
 *  @return false when that character was the terminator. */
TS_API uint8_t UnicodeAdvancePtr(const UString** s, uint32_t* codePoint);
/** The position count characters further, or the terminator when it comes first. */
TS_API UString* UnicodeAdvanceCount(const UString* s, uint32_t count);
/** Called by UnicodeIterate() for each character in order, with its code point, its 0-based
 *  character index and the string's character count; return true (a nonzero low byte) to go
 *  on. */
typedef uint8_t (*UnicodeIterateProc)(const UString* s, uintptr_t refcon, uint32_t codePoint,
                                      uint32_t index, uint32_t count);
/** Calls proc for each character while it returns true.
 *  @return true when the procedure stopped the walk. */
TS_API uint8_t UnicodeIterate(const UString* s, UnicodeIterateProc proc, uintptr_t refcon);

/** Copies source with its terminator; returns destination. @{ */
TS_API UString* unicode_strcpy(UString* destination, const UString* source);
TS_API UString* UnicodeCopy(UString* destination, const UString* source);
/** @} */
/** Appends source; returns the unit after the written terminator. */
TS_API UString* unicode_strcat(UString* destination, const UString* source);
/** Appends source; returns destination. */
TS_API UString* UnicodeAppend(UString* destination, const UString* source);
/** Copies at most limit characters of source within size bytes; returns destination. @{ */
TS_API UString* UnicodeCopySafe(UString* destination, const UString* source, uint32_t size,
                                uint32_t limit);
TS_API UString* UString2UTF16CopySafe(UString* destination, const UString* source, uint32_t size,
                                      uint32_t limit);
TS_API UString* UTF16_2UStringCopySafe(UString* destination, const UString* source, uint32_t size,
                                       uint32_t limit);
/** @} */
/** Appends what fits of source within size bytes and limit characters in all; does nothing
 *  when the destination already fills either. Returns destination. */
TS_API UString* UnicodeAppendSafe(UString* destination, const UString* source, uint32_t size,
                                  uint32_t limit);
/** A copy from MemoryAllocate() (free it with MemoryDeallocate()), or NULL when memory runs out. */
TS_API UString* UnicodeDuplicate(const UString* s);

/** Compares in code-point order: negative, 0 or positive.
 *  @param aLength units of a to compare, -1 for the whole string (bLength likewise) */
TS_API int32_t unicode_strncmp(const UString* a, int32_t aLength, const UString* b,
                               int32_t bLength);
/** Compares whole strings in code-point order: negative, 0 or positive. */
TS_API int32_t UnicodeCompare(const UString* a, const UString* b);
/** UnicodeCompare() over the first count characters of each. */
TS_API int32_t UnicodeCompareSafe(const UString* a, const UString* b, uint32_t count);

/** The first occurrence of needle in haystack, or NULL; an empty needle gives the haystack.
 *  A match never starts or ends inside a surrogate pair. @{ */
TS_API UString* unicode_strstr(const UString* haystack, const UString* needle);
TS_API UString* UnicodeFindString(const UString* haystack, const UString* needle);
/** @} */
/** The first character of s that is one of the set's characters, or NULL. @{ */
TS_API UString* unicode_strpbrk(const UString* s, const UString* set);
TS_API UString* UnicodeFindDelimiter(const UString* s, const UString* set);
/** @} */
/** The unit index of the first character in the set; the string's unit length when none is. */
TS_API uint32_t unicode_strcspn(const UString* s, const UString* set);
/** The unit index of the first character not in the set; the unit length when all are. */
TS_API uint32_t unicode_strspn(const UString* s, const UString* set);
/** Cuts the string in place at each delimiter character and returns the next token. Set
 *  *state to NULL before the first call on a new string; adjacent delimiters give empty
 *  tokens.
 *  @return the token, or NULL when no token is left. */
TS_API UString* UnicodeTokenize(UString* s, uint32_t delimiter, UString** state);
/** A reentrant strtok: skips leading delimiters of the set; with s NULL it goes on from
 *  *state. Returns the token, or NULL when none is left. */
TS_API UString* unicode_strtok_r(UString* s, const UString* set, UString** state);

/** True for the digits "0" to "9". */
TS_API uint8_t unicode_isdigit(uint32_t c);
/** True for blank, tab, LF, CR and U+FEFF. */
TS_API uint8_t unicode_iswhite(uint32_t c);
/** The value of a digit "0" to "9"; 0 for any other character. */
TS_API uint32_t unicode_char2digit(uint32_t c);
/** The digit character ("0" to "9", then "A" to "Z") of a value below base (at most 36),
 *  else 0. */
TS_API uint32_t unicode_digit2char(uint32_t value, uint32_t base);

/** The simple upper-case mapping of Unicode 4.0. */
TS_API uint32_t unicode_toupper(uint32_t c);
/** The simple lower-case mapping of Unicode 4.0. */
TS_API uint32_t unicode_tolower(uint32_t c);
/** UnicodeCopySafe() that upper-cases each character. */
TS_API UString* Unicode2UpperCopySafe(UString* destination, const UString* source, uint32_t size,
                                      uint32_t limit);
/** UnicodeCopySafe() that lower-cases each character. */
TS_API UString* Unicode2LowerCopySafe(UString* destination, const UString* source, uint32_t size,
                                      uint32_t limit);

/** The library's formatter (see StringFormat()) writing UTF-16 from a UTF-16 format, with
 *  these differences: widths and precisions count characters; `%%s` takes a Mac Roman byte
 *  string, `%#s` a length-prefixed one and `%%ls` a UString; `%%c` a Mac Roman byte, `%%lc` a
 *  code point; `%%x` prints upper case; `%%n` stores 16-bit units. Plain format characters leave
 *  the 2 bytes before the terminator unused. UnicodeFormat() has no size and no limit; the
 *  others write at most size bytes and limit characters. Each returns destination. @{ */
TS_API UString* UnicodeFormat(UString* destination, const UString* format, ...);
TS_API UString* UnicodeFormatSafe(UString* destination, uint32_t size, uint32_t limit,
                                  const UString* format, ...);
TS_API UString* UnicodeFormatVarg(UString* destination, uint32_t size, uint32_t limit,
                                  const UString* format, va_list args);
/** @} */

/* ---------------------------------------------------------------------------
 * UTF-16 conversions
 * ------------------------------------------------------------------------- */

/* Byte strings here are Mac Roman: each byte becomes its character, and a character that Mac
 * Roman lacks becomes the substitute (see EncodingSetSubstitute()). Sizes and limits are as
 * for the Safe functions above; a byte-string destination of size bytes receives at most
 * size - 1 bytes and the terminator, and a size of 0 writes nothing. */

/** The bytes a Mac Roman byte string needs as a UString, terminator left out. */
TS_API uint32_t C2UStringByteCount(const char* s);
/** Converts a Mac Roman byte string to UTF-16; returns destination. */
TS_API UString* C2UStringCopySafe(UString* destination, const char* source, uint32_t size,
                                  uint32_t limit);
/** Appends a converted byte string; does nothing when the destination already fills size or
 *  limit. Returns destination. */
TS_API UString* C2UStringAppendSafe(UString* destination, const char* source, uint32_t size,
                                    uint32_t limit);
/** The bytes the string needs as a byte string: one per character. */
TS_API uint32_t U2CStringByteCount(const UString* s);
/** Converts a UString to a Mac Roman byte string; returns destination. */
TS_API char* U2CStringCopySafe(char* destination, const UString* source, uint32_t size,
                               uint32_t limit);
/** Appends a UString converted to Mac Roman; returns destination. */
TS_API char* U2CStringAppendSafe(char* destination, const UString* source, uint32_t size,
                                 uint32_t limit);

/* Buffer conversions: the whole source is converted up to a 0 byte or zero unit (the rest of
 * a UTF-16 result is zeros), and nothing beyond its size is read. */

/** A new buffer holding a Mac Roman buffer's text as UTF-16, led by the Unicode tag when tag
 *  is set; NULL when memory runs out. */
TS_API Indirect IndirectAllocateC2U(Indirect h, uint8_t tag);
/** Converts a Mac Roman buffer into destination as UTF-16 (led by the tag when tag is set);
 *  destination may be source.
 *  @return 0; -7001 for a null buffer; -7002 for a locked destination; -7004 when memory runs
 *          out. */
TS_API TSError IndirectConvertC2U(Indirect destination, Indirect source, uint8_t tag);
/** A new buffer holding a UTF-16 buffer's text as Mac Roman; NULL when memory runs out. */
TS_API Indirect IndirectAllocateU2C(Indirect h);
/** Converts a UTF-16 buffer into destination as Mac Roman; destination may be source.
 *  @return 0; -7002 for a locked destination; -7004 when memory runs out. */
TS_API TSError IndirectConvertU2C(Indirect destination, Indirect source);

/* UTF-8, UTF-32 and wide-character strings (UTF-32 in host order, ended by a zero unit).
 * Sizes are in bytes with the terminator, limits in characters; 0xFFFFFFFF means none for
 * both. Illegal input becomes U+0013; output is cut at a whole character and always
 * terminated. Counts leave out the terminator. The copies return destination. */

/** The bytes the UString needs as UTF-8. */
TS_API uint32_t UString2UTF8ByteCount(const UString* s);
/** The bytes a UTF-8 string needs as a UString. */
TS_API uint32_t UTF8_2UStringByteCount(const char* s);
/** The bytes the UString needs as UTF-32. */
TS_API uint32_t UString2UTF32ByteCount(const UString* s);
/** The bytes a UTF-32 string needs as a UString. */
TS_API uint32_t UTF32_2UStringByteCount(const uint32_t* s);
/** The bytes a wide-character string needs as a UString. */
TS_API uint32_t WCS2UStringByteCount(const wchar_t* s);
/** The bytes the UString needs as a wide-character string. */
TS_API uint32_t UString2WCSByteCount(const UString* s);
/** Converts a UString to UTF-8. */
TS_API char* UString2UTF8CopySafe(char* destination, const UString* source, uint32_t size,
                                  uint32_t limit);
/** Converts UTF-8 to a UString. */
TS_API UString* UTF8_2UStringCopySafe(UString* destination, const char* source, uint32_t size,
                                      uint32_t limit);
/** Converts a UString to UTF-32. */
TS_API uint32_t* UString2UTF32CopySafe(uint32_t* destination, const UString* source, uint32_t size,
                                       uint32_t limit);
/** Converts UTF-32 to a UString. */
TS_API UString* UTF32_2UStringCopySafe(UString* destination, const uint32_t* source, uint32_t size,
                                       uint32_t limit);
/** Converts a wide-character string to a UString. */
TS_API UString* WCS2UStringCopySafe(UString* destination, const wchar_t* source, uint32_t size,
                                    uint32_t limit);
/** Converts a UString to a wide-character string. */
TS_API wchar_t* UString2WCSCopySafe(wchar_t* destination, const UString* source, uint32_t size,
                                    uint32_t limit);
/** Appends a converted wide-character string; does nothing when the destination already fills
 *  size or limit. */
TS_API UString* WCS2UStringAppendSafe(UString* destination, const wchar_t* source, uint32_t size,
                                      uint32_t limit);

/** The UTF-16 text of a literal, kept for the life of the process; equal literals give the
 *  same pointer. At most 255 characters are kept. Any thread. @{ */
TS_API const UString* C2UStringLiteral(const char* literal);
TS_API const UString* WCS2UStringLiteral(const wchar_t* literal);
/** @} */

/* System strings (CFStringRef) hold UTF-16 and are reference-counted: every Create function
 * returns a new string with one reference, or NULL, and the caller releases it with
 * CFRelease(). */

/** A system string of at most n bytes of a Mac Roman byte string. */
TS_API CFStringRef CFStringCreateFromString(const char* s, uint32_t n);
/** A system string of the first n characters of a UString (-1: all). */
TS_API CFStringRef CFStringCreateFromUnicode(const UString* s, int32_t n);
/** A system string of a whole buffer: UTF-16 when it starts with a byte-order mark (either
 *  order), UTF-8 after a UTF-8 signature, else Mac Roman. */
TS_API CFStringRef CFStringCreateFromIndirect(Indirect h);
/** Adds one reference and returns the string; null is ignored. */
TS_API CFStringRef CFRetain(CFStringRef string);
/** Drops one reference; the string is freed with its last one. Null is ignored. */
TS_API void CFRelease(CFStringRef string);
/** A new buffer of the string's units in host order led by the Unicode tag; NULL when memory
 *  runs out. */
TS_API Indirect IndirectInitializeFromCFString(CFStringRef string);
/** The bytes of the string as a Mac Roman byte string, terminator left out. */
TS_API uint32_t CF2CStringByteCount(CFStringRef string);
/** The bytes of the string as a UString, terminator left out. */
TS_API uint32_t CF2UStringByteCount(CFStringRef string);
/** Copies at most limit units of the string as a Mac Roman byte string; returns destination. */
TS_API char* CF2CStringCopySafe(char* destination, CFStringRef string, uint32_t size,
                                uint32_t limit);
/** Copies at most limit characters of the string as a UString; returns destination. */
TS_API UString* CF2UStringCopySafe(UString* destination, CFStringRef string, uint32_t size,
                                   uint32_t limit);
/** A Mac Roman copy from MemoryAllocate() (free it with MemoryDeallocate()), or NULL. */
TS_API char* StringDuplicateFromCFString(CFStringRef string);
/** A UString copy from MemoryAllocate() (free it with MemoryDeallocate()), or NULL. */
TS_API UString* UnicodeDuplicateFromCFString(CFStringRef string);

/* ---------------------------------------------------------------------------
 * Hash tables
 * ------------------------------------------------------------------------- */

/** An ordered table from keys to values. Each entry keeps an operator byte just before its
 *  value ('=' for a value, 0 for a bare key, or another operator of the text form); stored
 *  values end with one zero byte, two in UTF-16 tables. Returned value pointers stay valid
 *  until the entry is removed or the table emptied or disposed. A table belongs to one thread
 *  at a time; creating and disposing tables is safe from any thread. */
typedef struct Hash Hash;

/** Flags of HashCreate() and HashLoad(). */
#define HASH_CASELESS 0x1u      /**< keys stored upper-cased, matched without case */
#define HASH_LARGE 0x2u         /**< 997 buckets instead of 23 */
#define HASH_UNIQUE 0x4u        /**< adding a key already present fails with -7006 */
#define HASH_EXTENDED 0x8u      /**< caseless; keys may hold '$'; every text-form operator */
#define HASH_UNICODE 0x1000000u /**< UTF-16 keys and text */
#define HASH_BINARY 0x2000000u  /**< byte-string keys of any bytes; only without CASELESS and EXTENDED */

/** A new empty table, or NULL when memory runs out. Keys of 8-bit tables hold letters, digits
 *  and "_" ("$" too with HASH_EXTENDED). */
TS_API Hash* HashCreate(uint32_t flags);
/** Frees the table and its entries; NULL and a pointer that is not a live table are ignored. */
TS_API void HashDispose(Hash* hash);
/** Frees every entry; the table stays. */
TS_API void HashEmpty(Hash* hash);
/** True when the table holds no entry. */
TS_API uint8_t HashIsEmpty(Hash* hash);
/** The table's flags (HASH_EXTENDED tables also report HASH_CASELESS). */
TS_API uint32_t HashGetFlags(Hash* hash);
/** True when hash is a live table. */
TS_API uint8_t HashIsValidRef(Hash* hash);
/** A new table with the same flags and copies of every entry in order, or NULL when memory
 *  runs out. */
TS_API Hash* HashClone(Hash* hash);

/** Adds an entry; Insert puts it first in the order, Append last. The plain forms take a
 *  byte-string key and value (NULL or "" for a bare key), the Data forms length bytes of
 *  value, the Binary forms a key of keyLength bytes (HASH_BINARY tables), the Unicode forms
 *  UTF-16 keys and values (HASH_UNICODE tables).
 *  @return 0; -7002 for a key character the table does not take; -7004 when memory runs out;
 *          -7006 for a key already present in a HASH_UNIQUE table. @{ */
TS_API TSError HashInsert(Hash* hash, const char* key, const char* value);
TS_API TSError HashAppend(Hash* hash, const char* key, const char* value);
TS_API TSError HashInsertData(Hash* hash, const char* key, const void* value, uint32_t length);
TS_API TSError HashAppendData(Hash* hash, const char* key, const void* value, uint32_t length);
TS_API TSError HashInsertBinary(Hash* hash, const void* key, uint32_t keyLength,
                                const void* value, uint32_t length);
TS_API TSError HashAppendBinary(Hash* hash, const void* key, uint32_t keyLength,
                                const void* value, uint32_t length);
TS_API TSError HashInsertUnicode(Hash* hash, const uint16_t* key, const uint16_t* value);
TS_API TSError HashAppendUnicode(Hash* hash, const uint16_t* key, const uint16_t* value);
TS_API TSError HashInsertUnicodeData(Hash* hash, const uint16_t* key, const void* value,
                                     uint32_t length);
TS_API TSError HashAppendUnicodeData(Hash* hash, const uint16_t* key, const void* value,
                                     uint32_t length);
/** @} */

/** Removes the first entry with the key; true when there was one. @{ */
TS_API uint8_t HashRemove(Hash* hash, const char* key);
TS_API uint8_t HashRemoveUnicode(Hash* hash, const uint16_t* key);
TS_API uint8_t HashRemoveBinary(Hash* hash, const void* key, uint32_t keyLength);
/** @} */

/** The value of the first entry with the key, or NULL; the binary form also gives the
 *  value's length in bytes (0 when none) through valueLength.
 *  @param previous NULL, or a value pointer of an earlier lookup to get the next entry with
 *                  the same key @{ */
TS_API const char* HashLookup(Hash* hash, const char* key, const char* previous);
TS_API const uint16_t* HashLookupUnicode(Hash* hash, const uint16_t* key,
                                         const uint16_t* previous);
TS_API const void* HashLookupBinary(Hash* hash, const void* key, uint32_t keyLength,
                                    uint32_t* valueLength, const void* previous);
/** @} */

/** The value of the entry at a 0-based place of the order, or NULL past the end; walking
 *  0, 1, 2 ... takes linear time. The outputs (key, value and their lengths) may be NULL. @{ */
TS_API const char* HashIndex(Hash* hash, uint32_t index, const char** key, const char** value);
TS_API const uint16_t* HashIndexUnicode(Hash* hash, uint32_t index, const uint16_t** key,
                                        const uint16_t** value);
TS_API const void* HashIndexBinary(Hash* hash, uint32_t index, const void** key,
                                   uint32_t* keyLength, const void** value,
                                   uint32_t* valueLength);
/** @} */

/* The one-line text form: KEY=VALUE and bare KEY words separated by blanks, values bare or
 * quoted with a double quote, a single quote or a backquote, and %XX escapes inside values. */

/** A new table with the flags, holding the entries of the text form in text, or NULL on
 *  failure. The text is read up to its end or its first 0 character, as UTF-16 when the flags
 *  hold HASH_UNICODE; an empty key is never added and duplicates a HASH_UNIQUE table refuses
 *  are dropped. The buffer stays the caller's. */
TS_API Hash* HashLoad(uint32_t flags, Indirect text);
/** HashLoad() of a byte string; NULL when the flags hold HASH_UNICODE. */
TS_API Hash* HashInitialize(uint32_t flags, const char* text);
/** HashLoad() of a UTF-16 string (HASH_UNICODE is added); NULL when the flags hold HASH_BINARY. */
TS_API Hash* HashInitializeUnicode(uint32_t flags, const uint16_t* text);
/** A new buffer holding the table in the text form (a non-empty text ends with a space), or
 *  NULL when memory runs out. Entries whose key the form cannot carry are left out. */
TS_API Indirect HashSave(Hash* hash);

/* ---------------------------------------------------------------------------
 * Pattern matching
 * ------------------------------------------------------------------------- */

/** A compiled pattern from RegExpCreate(). Patterns are extended POSIX regular expressions in
 *  which "^" and "$" also match at line breaks. Every pattern argument below takes a pattern
 *  string or a RegExp: a RegExp is a char pointer so that it passes where a pattern is asked,
 *  and a pattern string is compiled for the call and freed before it returns. None of these
 *  functions takes a lock. */
typedef char* RegExp;

/** One match or group: byte offsets into the searched text, end exclusive. The Param
 *  functions fill kRegExpMatchCount of them: entry 0 for the whole match, 1 to 9 for the
 *  groups. */
typedef struct RegExpMatch {
    uint8_t found;  /**< 0 when absent (then the offsets are 0) */
    uint32_t start; /**< offset of the first byte */
    uint32_t end;   /**< offset just past the last byte */
} RegExpMatch;

/** The number of RegExpMatch records the Param functions fill. */
#define kRegExpMatchCount 10

/** Options of the matching functions; the string functions take them as a byte. */
enum {
    kRegExpIgnoreCase = 0x1, /**< letters match without case */
    kRegExpLiteral = 0x2,    /**< the pattern, and a replacement, are plain text */
    kRegExpByLine = 0x4,     /**< after each pass go on from the start of the next line */
    kRegExpByMatch = 0x8     /**< after a matching pass go on from the end of the match */
};

/** Compiles a pattern once for many searches.
 *  @param options kRegExpIgnoreCase and kRegExpLiteral
 *  @return the RegExp, or NULL when memory runs out or the pattern does not compile. */
TS_API RegExp RegExpCreate(const char* pattern, uint32_t options);
/** Frees a RegExp; NULL and anything that is not a live RegExp are ignored. */
TS_API void RegExpDispose(RegExp regExp);

/** True when the pattern matches the byte string.
 *  @param start receives the first match's start offset (0 without a match), or NULL
 *  @param end   receives its end offset, or NULL */
TS_API uint8_t StringRegExp(const char* s, const char* pattern, uint32_t* start, uint32_t* end);
/** Searches the byte string from offset, repeated as the options say.
 *  @param matches NULL, or kRegExpMatchCount records describing the last match found
 *  @return true when a pass matched; false also for a pattern that does not compile. */
TS_API uint8_t StringRegExpParam(const char* s, const char* pattern, uint8_t options,
                                 uint32_t offset, RegExpMatch* matches);
/** Replaces matches in the byte string in place, searching from offset as the options say;
 *  a backslash and a digit 1 to 9 in the replacement stand for that group. The string stays
 *  within size bytes, terminator included, and is cut when it would not fit.
 *  @return true when a pass matched. */
TS_API uint8_t StringRegExpMungeSafe(char* s, uint32_t size, const char* pattern,
                                     const char* replacement, uint8_t options, uint32_t offset);

/** Searches a whole buffer (no terminator needed) for the first match.
 *  @param match receives the match (found 0 without one)
 *  @return 0 with a match and without one; -7004 when memory runs out; -7001 for a pattern
 *          that does not compile. */
TS_API TSError IndirectRegExp(Indirect h, const char* pattern, RegExpMatch* match);
/** Searches a whole buffer from offset, repeated as the options say.
 *  @param matches kRegExpMatchCount records describing the last match found
 *  @return as IndirectRegExp(). */
TS_API TSError IndirectRegExpParam(Indirect h, const char* pattern, uint32_t options,
                                   uint32_t offset, RegExpMatch* matches);
/** Replaces matches in a buffer in place, as StringRegExpMungeSafe() does; the buffer grows
 *  as needed.
 *  @return 0; -7001 for a pattern that does not compile; -7002 for a locked buffer; -7004
 *          when memory runs out. A failure leaves earlier replacements in place. */
TS_API TSError IndirectRegExpMunge(Indirect h, const char* pattern, const char* replacement,
                                   uint32_t options, uint32_t offset);

#ifdef __cplusplus
}
#endif

#endif /* TESSERA_CORE_H */
