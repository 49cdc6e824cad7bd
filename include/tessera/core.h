/*
 * Tessera runtime core: start-up and shut-down, idle and quit procedures,
 * callback contexts, the global recursive lock, atomics, Critical records,
 * memory blocks and Indirect buffers.
 *
 * Plain C interface; usable from C and C++.
 */
#ifndef TESSERA_CORE_H
#define TESSERA_CORE_H

#include <stddef.h>
#include <stdint.h>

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

/* Every call that can fail returns one of these: 0 or a negative code. */
typedef int32_t TSError;

enum {
    kTSNoError = 0,
    kTSErrFailed = -7000,       /* failure or corrupt data */
    kTSErrParam = -7001,        /* bad parameter */
    kTSErrState = -7002,        /* locked, wrong state, out of range, not owner */
    kTSErrUnsupported = -7003,  /* unsupported or unavailable */
    kTSErrMemory = -7004,       /* out of memory */
    kTSErrNotFound = -7005,
    kTSErrDuplicate = -7006,
    kTSErrCancelled = -7007,    /* cancelled by the user */
    kTSErrTimeout = -7008,
    kTSErrWrongText = -7009     /* wrong kind of text */
};

/* Codes the lock layer returns, kept from the system it was first written for. */
enum {
    kTSLockErrParam = -50,       /* no lock record */
    kTSLockErrMemory = -108,     /* the lock cannot be allocated */
    kTSLockErrTimeout = -29296,  /* a timed wait ran out */
    kTSLockErrNotOwner = -29298  /* left by a non-owner, or deleted while held */
};

/* Builds a four-character code such as 'zlib' from its characters. */
#define TS_FOURCC(a, b, c, d) \
    (((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) | \
     ((uint32_t)(uint8_t)(c) << 8) | (uint32_t)(uint8_t)(d))

/* ---------------------------------------------------------------------------
 * Start-up, shut-down, idle and quit procedures
 * ------------------------------------------------------------------------- */

typedef void (*IdleProc)(void);
typedef void (*QuitProc)(void);

TS_API TSError PlatformOpen(void);
TS_API void PlatformClose(void);
TS_API uint8_t IsPlatformOpen(void);
TS_API uint8_t SystemMacOSXOrLater(void);
TS_API uint8_t SystemRunningAsAdmin(void);

/* 0 when added, already present or the list (50 slots) is full; the patches'
 * error when they cannot be installed (then nothing is added). */
TS_API TSError SystemSetIdleProc(IdleProc proc);
TS_API TSError SystemSetQuitProc(QuitProc proc);
TS_API void SystemIdle(void);
TS_API void SystemYield(void);
TS_API void SystemWait(uint32_t milliseconds);

/* Callback contexts: a per-thread depth, optionally with the global lock. */
TS_API TSError SystemEnterCallback(uint8_t lock);
TS_API void SystemLeaveCallback(uint8_t lock);
TS_API uint8_t SystemCheckCallback(void);
TS_API TSError SystemEnterInterrupt(void);
TS_API void SystemLeaveInterrupt(void);
TS_API uint8_t SystemCheckInterrupt(void);

TS_API TSError _MacOSInstallPatches(void);
TS_API void _MacOSRemovePatches(void);

/* Random numbers: the Park-Miller minimal standard generator. */
TS_API uint32_t RandomSeed(uint32_t seed);
TS_API uint32_t RandomUInt32(uint32_t low, uint32_t high);
TS_API int32_t RandomSInt32(int32_t low, int32_t high);

/* Functions by name. A system string is the library's small reference-counted
 * string type; its operations come with the UTF-16 string functions. */
typedef struct SysString* CFStringRef;
typedef void (*SystemProcPtr)(void);

TS_API SystemProcPtr SystemLoadMachOSymbol(CFStringRef framework, CFStringRef function);
TS_API void* SystemCreateMachOWrapper(void* pointer);
TS_API void* SystemFindCFMSymbol(const char* library, const char* symbol);
TS_API void* SystemLoadCFMSymbol(const char* library, const char* symbol);

/* Debugging aids. */
TS_API void Debug(const char* message, int32_t code, const char* file, const char* place,
                  uint8_t isThrow, uint8_t isAssert);
TS_API void StackCrawler(uintptr_t* addresses, int32_t capacity, int32_t* count);
TS_API void StackPrinter(uintptr_t address, char name[256], uintptr_t* offset);

/* Hooks for a memory-leak checker; they do nothing. */
TS_API void SLInit(void);
TS_API void SLEnable(void);
TS_API void SLDisable(void);
TS_API void SLResetLeaks(void);
TS_API void SLEnterInterrupt(void);
TS_API void SLLeaveInterrupt(void);

/* Process-wide state. */
TS_API extern uint8_t gPlatformOpen;
TS_API extern uint8_t gMacOSXOrLater;
TS_API extern uint8_t gHasThreads;
TS_API extern uint32_t gInterruptIndex;
TS_API extern int32_t gInterruptCount;
TS_API extern uint64_t gPlatformTime;
TS_API extern uint32_t gRandomSeed;
TS_API extern uint32_t gLastIdle;
TS_API extern uint8_t gIdlePatch;
TS_API extern uint8_t gAtExitCalled;
TS_API extern uint8_t gSignalCalled;
/* The idle pump that stands in for the 0.1 s event-loop timer (non-null while
 * installed) and the procedure it runs. */
TS_API extern void* gIdleTimerRef;
TS_API extern void (*gIdleTimerUPP)(void);

/* ---------------------------------------------------------------------------
 * Locks, atomics and Critical records
 * ------------------------------------------------------------------------- */

typedef struct MyCriticalRegion MyCriticalRegion;

/* Timeout that waits without limit. */
#define kTSWaitForever 0x7FFFFFFFu

TS_API int32_t MyCreateCriticalRegion(MyCriticalRegion** region);
TS_API int32_t MyDeleteCriticalRegion(MyCriticalRegion* region);
TS_API int32_t MyEnterCriticalRegion(MyCriticalRegion* region, uint32_t timeoutMilliseconds);
TS_API int32_t MyExitCriticalRegion(MyCriticalRegion* region);
TS_API int32_t MyCheckCriticalRegion(MyCriticalRegion* region, uint32_t* count);

/* The one global recursive lock; null before PlatformOpen and after the quit run. */
TS_API extern MyCriticalRegion* gMPCritical;

TS_API int32_t AtomicEnterCritical(void);
TS_API int32_t AtomicLeaveCritical(void);
TS_API uint8_t _AtomicCheckCritical(void);
TS_API uint8_t _ThreadCheckCritical(void);
TS_API void _ThreadResetCritical(void);

TS_API uint32_t AtomicValueSwap(uint32_t* p, uint32_t value);
TS_API uint32_t AtomicValueSwapSafe(uint32_t* p, uint32_t unused, uint32_t value);
TS_API int32_t AtomicIncrement(int32_t* p, int32_t delta);
TS_API uint8_t AtomicMaskApply(uint32_t* p, uint32_t n);
TS_API uint8_t AtomicMaskClear(uint32_t* p, uint32_t n);
TS_API uint8_t AtomicMaskTest(uint32_t* p, uint32_t n);

TS_API uint8_t BitwiseMaskApply(uint32_t* p, uint8_t n);
TS_API uint8_t BitwiseMaskClear(uint32_t* p, uint8_t n);
TS_API uint8_t BitwiseMaskTest(uint32_t* p, uint32_t n);

/* A network provider whose notifier a Critical record holds off. */
typedef struct NetworkProvider* ProviderRef;

#define kCriticalMagic 0xDEAD1CE5u

/* Caller-owned exclusion record. A lock-kind record owns a recursive lock of
 * its own; a provider-kind record stands for the global lock. */
typedef struct Critical {
    uint32_t magic;
    MyCriticalRegion* region;
    ProviderRef provider;
    uint16_t nesting;
    uint8_t entered;
    uint8_t reserved[5];
} Critical;

TS_API TSError CriticalCreate(Critical* critical);
TS_API TSError CriticalCreateFromOTProvider(Critical* critical, ProviderRef provider);
TS_API void CriticalEnter(Critical* critical);
TS_API void CriticalLeave(Critical* critical);
TS_API TSError CriticalDispose(Critical* critical);

/* ---------------------------------------------------------------------------
 * Memory blocks
 * ------------------------------------------------------------------------- */

TS_API void* MemoryAllocate(uint32_t size);
TS_API void* MemoryAllocateClear(uint32_t size);
TS_API void MemoryDeallocate(void* block);
TS_API uint32_t MemoryGetSize(const void* block);
TS_API void MemoryClear(void* p, uint32_t count);
TS_API void MemoryFill(void* p, uint8_t value, uint32_t count);
TS_API void MemoryCopy(void* destination, const void* source, uint32_t count);
TS_API void MemoryMove(void* destination, const void* source, uint32_t count);
TS_API uint32_t MemoryChecksum(const void* p, uint32_t count);

/* ---------------------------------------------------------------------------
 * Indirect buffers
 * ------------------------------------------------------------------------- */

/* A relocatable, resizable byte buffer: one dereference reaches the bytes,
 * which may move on every call that resizes unless the buffer is locked. */
typedef char** Indirect;

typedef uint8_t (*IndirectBusyProc)(Indirect h);

/* When set and true for a buffer, IndirectDeallocate keeps that buffer. */
TS_API extern IndirectBusyProc gIndirectBusy;
/* Expansion refuses output beyond this many bytes (-7004); 0 means none. */
TS_API extern uint64_t gIndirectExpandLimit;

TS_API TSError IndirectPreflight(uint32_t expected);
TS_API Indirect IndirectAllocate(uint32_t size);
TS_API Indirect IndirectAllocateClear(uint32_t size);
TS_API Indirect IndirectAllocateTempMem(uint32_t size);
TS_API Indirect IndirectInitialize(const void* data, uint32_t size);
TS_API Indirect IndirectDuplicate(Indirect h);
TS_API void IndirectDeallocate(Indirect h);
TS_API uint32_t IndirectGetSize(Indirect h);
TS_API uint8_t IndirectGetLock(Indirect h);
TS_API uint8_t IndirectSetLock(Indirect h, uint8_t lock);
TS_API TSError IndirectSetSize(Indirect h, uint32_t size);
TS_API TSError _IndirectValidate(Indirect h);

TS_API TSError IndirectAppend(Indirect h, Indirect source);
TS_API TSError IndirectAppendData(Indirect h, const void* data, uint32_t count);
TS_API TSError IndirectReplace(Indirect h, Indirect source);
TS_API TSError IndirectReplaceData(Indirect h, const void* data, uint32_t count);
TS_API TSError IndirectInsert(Indirect h, Indirect source);
TS_API TSError IndirectInsertData(Indirect h, const void* data, uint32_t count);
TS_API TSError IndirectSplice(Indirect h, uint32_t offset, uint32_t length, Indirect source);
TS_API TSError IndirectSpliceData(Indirect h, uint32_t offset, uint32_t length,
                                  const void* data, uint32_t count);
TS_API TSError IndirectShuffle(Indirect h, uint32_t offset, uint32_t lengthA, uint32_t lengthB);

/* Compression methods. The compressed bytes carry no header of their own. */
#define kCompressZlib TS_FOURCC('z', 'l', 'i', 'b')
#define kCompressPack TS_FOURCC('p', 'a', 'c', 'k')
#define kCompressPackWords TS_FOURCC('P', 'A', 'C', 'K')
#define kCompressNone TS_FOURCC('n', 'o', 'n', 'e')
#define kCompressBest TS_FOURCC('b', 'e', 's', 't')
#define kCompressAny TS_FOURCC('*', '*', '*', '*')
#define kCompressFast TS_FOURCC('f', 'a', 's', 't')
#define kCompressInfoTag TS_FOURCC('s', 'q', 's', 'h')

typedef struct IndirectCompressInfo {
    uint32_t tag;             /* 'sqsh' */
    uint32_t method;          /* the method actually used */
    uint32_t plainSize;
    uint32_t plainChecksum;
    uint32_t packedSize;
    uint32_t packedChecksum;
    uint32_t reserved[2];
} IndirectCompressInfo;

TS_API TSError IndirectCompress(Indirect h, uint32_t method, IndirectCompressInfo* info);
TS_API TSError IndirectDecompress(Indirect h, uint32_t method, IndirectCompressInfo* info);

/* ---------------------------------------------------------------------------
 * Timers and clocks
 * ------------------------------------------------------------------------- */

/* (section: timers) */

/* ---------------------------------------------------------------------------
 * Queues, the object set and the interrupt-time pool
 * ------------------------------------------------------------------------- */

/* (section: queues) */

/* ---------------------------------------------------------------------------
 * Byte strings, formatted text and fixed point
 * ------------------------------------------------------------------------- */

/* (section: strings) */

/* ---------------------------------------------------------------------------
 * UTF converters
 * ------------------------------------------------------------------------- */

/* (section: utf) */

/* ---------------------------------------------------------------------------
 * Hash tables
 * ------------------------------------------------------------------------- */

/* (section: hash) */

#ifdef __cplusplus
}
#endif

#endif /* TESSERA_CORE_H */
