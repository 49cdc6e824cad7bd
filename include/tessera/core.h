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

TS_API int32_t AtomicEnterCritical(void);
TS_API int32_t AtomicLeaveCritical(void);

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

/* Calendar seconds count from 1970-01-01 00:00:00 and wrap at 32 bits; every year that
 * is a multiple of 4 is a leap year (right from 1901 to 2099). No time zone is applied. */
TS_API uint32_t TimerDate2Seconds(uint32_t year, uint32_t month, uint32_t day, uint32_t hour,
                                  uint32_t minute, uint32_t second);
/* Each pointer may be null. */
TS_API void TimerSeconds2Date(uint32_t seconds, uint32_t* year, uint32_t* month, uint32_t* day,
                              uint32_t* hour, uint32_t* minute, uint32_t* second);

TS_API uint32_t TimerGetUTCSeconds(void);
TS_API uint32_t TimerGetLocalSeconds(void);
TS_API uint32_t TimerGetSeconds(void);
/* UTC seconds minus local seconds (-3600 one hour east of Greenwich); 0 when the clock or
 * the time zone cannot be read. The flag, when given, is set to 0. */
TS_API int32_t TimerGetUTCOffset(uint8_t* flag);

/* The 60 Hz tick counter (wraps at 32 bits) and its rate. */
TS_API uint32_t TimerGetTicks(void);
TS_API uint32_t TimerGetTickRate(void);
/* Monotonic clocks since system start-up. */
TS_API uint64_t TimerGetMilliseconds(void);
TS_API uint64_t TimerGetMicroseconds(void);
/* Whole seconds since PlatformOpen, counted from 1. */
TS_API uint32_t TimerGetElapsedSeconds(void);

/* One-shot timers. The procedure runs on the library's callback thread, inside a callback
 * context and with the global lock held; it may prime its timer again. */
typedef struct Timer Timer;
typedef void (*TimerProc)(Timer* timer, uintptr_t refcon);

/* Caller-owned; zero it or leave it to TimerCreate. */
struct Timer {
    struct TimerInternal* internal; /* null when not created */
    TimerProc proc;
    uintptr_t refcon;
    uint8_t busy;                   /* set while the procedure runs */
    uint8_t reserved[7];
};

/* Creates the timer stopped. -7002 when the platform is not open, -7004 out of memory. */
TS_API TSError TimerCreate(Timer* timer, uintptr_t refcon, TimerProc proc);
/* Re-arms the timer: a positive delay counts milliseconds, a negative one microseconds,
 * -1 the time that was left (a stopped timer stays stopped), 0 stops it. Returns the
 * milliseconds that were left (0 when it was not armed), or -7002 as an unsigned value
 * when the platform is not open. */
TS_API uint32_t TimerPrime(Timer* timer, int32_t delay);
/* Stops and frees the timer, waiting for its procedure when it runs on another thread;
 * zeroes the record and returns the milliseconds that were left. Called from the timer's
 * own procedure, the record is freed when the procedure returns. */
TS_API uint32_t TimerDispose(Timer* timer);

/* ---------------------------------------------------------------------------
 * Queues, the object set and the interrupt-time pool
 * ------------------------------------------------------------------------- */

typedef struct Queue Queue;

/* The header every queued element starts with; the element's own data follows. */
typedef struct QueueElement {
    struct QueueElement* next; /* null for the last */
    Queue* owner;              /* the queue it is in, null when in none */
    uintptr_t user[2];         /* the element owner's words; queues never touch them */
} QueueElement;

/* Caller-owned FIFO. Every change runs under the global lock, so a notifier may
 * insert while the game's thread removes; counts and emptiness are read without it. */
struct Queue {
    QueueElement* head;
    QueueElement* tail;
    uint32_t count;
    uint32_t spare; /* kept 0 */
};

/* QueueLookup modes: the element's signed 32-bit field compared with the value. */
enum { kQueueLookupLessEqual = -1, kQueueLookupEqual = 0, kQueueLookupGreaterEqual = 1 };

TS_API TSError QueueCreate(Queue* queue);
TS_API void QueueDispose(Queue* queue);
TS_API void QueueInsert(Queue* queue, QueueElement* element);
TS_API QueueElement* QueueRemove(Queue* queue);
TS_API QueueElement* QueueExtract(Queue* queue, QueueElement* element);
/* Takes out and returns the first element whose field at the byte offset matches. */
TS_API QueueElement* QueueLookup(Queue* queue, int32_t mode, int32_t value, uint32_t offset);
TS_API void QueueTransfer(Queue* destination, Queue* source);
TS_API uint32_t QueueGetCount(Queue* queue);
TS_API uint8_t QueueIsEmpty(Queue* queue);
/* Queues number memory blocks of size bytes (at least sizeof(QueueElement), else
 * -7001); -7004 when one cannot be allocated, the ones made so far stay queued. */
TS_API TSError QueueFill(Queue* queue, uint32_t number, uint32_t size);
/* Removes every element and frees it with MemoryDeallocate. */
TS_API void QueueEmpty(Queue* queue);

/* An open-addressing set of 32-bit values, allocated zeroed by the caller; one
 * thread uses it at a time. 0 and 0xFFFFFFFF cannot be stored. The table is a
 * memory block once the capacity exceeds 1 (MemoryDeallocate frees it). */
typedef struct ObjectManager {
    uint32_t* table;
    uint32_t capacity;
    uint32_t count;
    uint32_t flag; /* 1: rebuild at the next preflight; the single slot while capacity is 1 */
} ObjectManager;

/* Makes room for one more value; call it before every ObjectManagerInsert. */
TS_API TSError ObjectManagerPreflight(ObjectManager* set);
TS_API void ObjectManagerInsert(ObjectManager* set, uint32_t value);
TS_API uint8_t ObjectManagerLookup(ObjectManager* set, uint32_t value);
TS_API uint8_t ObjectManagerRemove(ObjectManager* set, uint32_t value);

/* A memory pool for code that must not call the system allocator. The head sits
 * at the start of the pool's memory block and of each extension block. */
typedef struct InterruptPool {
    Queue small;   /* free blocks below 2048 bytes */
    Queue large;   /* free blocks of 2048 bytes or more */
    Queue used;    /* allocated blocks */
    Queue scratch;
    struct InterruptPool* extension; /* next head of the chain of extensions */
    struct InterruptPool* parent;    /* in an extension head: the pool it extends */
    uint32_t busy;                   /* pool operations in progress */
    uint32_t usedBytes;
    uint32_t freeBytes;
    uint32_t overhead;
    uint32_t total;
    uint32_t chunk;
} InterruptPool;

#define kInterruptMagic 0xDEADBEEFu

/* The header in front of every pool block; it takes sizeof rounded up to 16
 * bytes, so the caller's pointers stay 16-byte aligned. */
typedef struct InterruptBlock {
    QueueElement element;
    InterruptPool* pool;
    uint32_t requested; /* the size asked for; equal to size while free */
    uint32_t size;      /* usable bytes after the header */
    uint32_t magic;     /* kInterruptMagic */
} InterruptBlock;

/* Null when the block cannot be allocated or is too small for the head and one block. */
TS_API InterruptPool* InterruptPreflight(uint32_t size, uint32_t chunk);
/* Frees the pool and its extensions; blocks still allocated become invalid. */
TS_API void InterruptPostflight(InterruptPool* pool);
TS_API TSError InterruptReplenish(InterruptPool* pool, uint32_t size);
TS_API void* InterruptAllocate(InterruptPool* pool, uint32_t size);
/* Ignores null and every pointer that is not an allocated block of a live pool. */
TS_API void InterruptDeallocate(void* pointer);
TS_API uint32_t InterruptFreeMemory(InterruptPool* pool);
TS_API uint32_t InterruptUsedMemory(InterruptPool* pool);
/* 0, or -7000 when the pool is damaged. */
TS_API TSError InterruptValidate(InterruptPool* pool);

/* ---------------------------------------------------------------------------
 * Byte strings, formatted text and fixed point
 * ------------------------------------------------------------------------- */

#include <stdarg.h>

/* A byte string ends with a 0 byte. A length-prefixed string is one length
 * byte (0 to 255) followed by that many bytes and no terminator. A Safe
 * function takes the destination's size in bytes, terminator included, writes
 * at most that many and always terminates; a size of 0 writes nothing. */

TS_API uint32_t StringGetLength(const char* s);
TS_API char* StringCopy(char* destination, const char* source);
TS_API char* StringCopySafe(char* destination, const char* source, uint32_t size);
TS_API char* StringAppend(char* destination, const char* source);
/* Leaves the destination alone when it has no terminator within size bytes. */
TS_API char* StringAppendSafe(char* destination, const char* source, uint32_t size);
/* -1, 0 or 1, comparing unsigned bytes. */
TS_API int32_t StringCompare(const char* a, const char* b);
TS_API int32_t StringCompareSafe(const char* a, const char* b, uint32_t count);
/* Cuts the string in place at each delimiter. Set *state to NULL before the
 * first call on a new string; adjacent delimiters give empty tokens; NULL
 * when no token is left. */
TS_API char* StringTokenize(char* s, char delimiter, char** state);
/* NULL for an empty needle or an empty set. */
TS_API char* StringFindString(const char* haystack, const char* needle);
TS_API char* StringFindDelimiter(const char* s, const char* set);
/* Needs 11 bytes. */
TS_API char* StringFromNumber(char* destination, uint32_t value);
/* The leading decimal digits, wrapping modulo 2^32; 0 without one. */
TS_API uint32_t StringToNumber(const char* s);
/* One hex-dump line for the 16 bytes from offset: hex (37 bytes) and
 * characters (17 bytes) may each be NULL. Returns offset + 16. */
TS_API int32_t StringFromBytes(const void* data, uint32_t size, uint32_t offset, char* hex,
                               char* characters);
/* A copy from MemoryAllocate (free it with MemoryDeallocate), or NULL. */
TS_API char* StringDuplicate(const char* s);
/* ASCII letters only. */
TS_API char* String2Upper(char* s);
TS_API char* String2Lower(char* s);
TS_API char* String2UpperCopySafe(char* destination, const char* source, uint32_t size);
TS_API char* String2LowerCopySafe(char* destination, const char* source, uint32_t size);

TS_API char* P2CStringCopy(char* destination, const uint8_t* source);
/* At most 255 bytes. */
TS_API uint8_t* C2PStringCopy(uint8_t* destination, const char* source);
/* In place; C2PString needs a 256-byte buffer when the text is longer than
 * 255 bytes, and keeps the first 255. */
TS_API char* P2CString(uint8_t* buffer);
TS_API uint8_t* C2PString(char* buffer);
TS_API uint8_t* PStringCopy(uint8_t* destination, const uint8_t* source);
/* The result is cut at 255 bytes. */
TS_API uint8_t* PStringAppend(uint8_t* destination, const uint8_t* source);

/* The library's formatter. Like printf, but:
 *   - %d %i %u %o %x %X read an int32_t or uint32_t, and so do the "h" and
 *     "l" sizes: %ld takes an int32_t on every build. "ll", "L" and "q" read
 *     64 bits;
 *   - the width does not count the sign ("%5d" of -42 is "-   42", "%05d"
 *     "-00042"), "-" does not left-align numbers, "#" does nothing to them,
 *     and " " only matters for precision 0 with the value 0 (one blank);
 *   - a string field is exactly its width wide: "%2s" of "abcdef" is "ab",
 *     "%.2s" of "abc" is " ab"; a NULL string prints "<NULL>"; "%#s" takes
 *     a length-prefixed string;
 *   - "%p" prints "0x" and 16 upper-case hexadecimal digits;
 *   - a conversion it does not know (such as "%5.2f") is copied as it is.
 * Numbers are limited to 255 characters with their sign. Never pass text
 * from outside as the format: "%n" writes through an argument. */
TS_API char* StringFormat(char* destination, const char* format, ...);
TS_API char* StringFormatSafe(char* destination, uint32_t size, const char* format, ...);
TS_API char* StringFormatVarg(char* destination, uint32_t size, const char* format, va_list args);

/* Flags of StringFromSeconds: a date style (low four bits), the day before
 * the month, ordinal days, a time style, the 24-hour clock. */
enum {
    kStringDateNone = 0,
    kStringDateShort = 1,       /* 12/25/08 */
    kStringDateNumeric = 2,     /* 12/25/2008 */
    kStringDateAbbreviated = 3, /* Dec 25, 2008 */
    kStringDateMedium = 4,      /* Sept 25, 2008 */
    kStringDateLong = 5,        /* December 25, 2008 */
    kStringDateMask = 0xF,
    kStringDateDayFirst = 0x100,
    kStringDateOrdinal = 0x200,
    kStringTimeSeconds = 0x10000, /* 3:07:09 PM */
    kStringTimeMinutes = 0x20000, /* 3:07 PM */
    kStringTimeMask = 0xF0000,
    kStringTime24Hour = 0x1000000
};
/* Time then date, as the flags ask, for seconds since 1970-01-01 in whatever
 * zone the caller chose; at most 32 characters and the terminator. */
TS_API char* StringFromSeconds(char* destination, uint32_t seconds, uint32_t flags);

/* 64-bit helpers. The most negative value has no absolute value and is
 * returned as it is. */
TS_API int64_t SInt64_Absolute(int64_t value);
TS_API int64_t SInt64_ByteSwap(int64_t value);
TS_API uint64_t UInt64_ByteSwap(uint64_t value);

/* 16.16 fixed point. Results outside the type saturate to its extremes, and
 * a zero operand (a divisor included) gives 0. */
typedef int32_t SFix32;
typedef uint32_t UFix32;

TS_API SFix32 SInt32_To_SFix32(int32_t value);
TS_API UFix32 UInt32_To_UFix32(uint32_t value);
/* Nearest integer, halves away from zero. */
TS_API int32_t SFix32_To_SInt32(SFix32 value);
TS_API uint32_t UFix32_To_UInt32(UFix32 value);
/* Products and quotients truncate toward zero. */
TS_API SFix32 SFix32_Multiply(SFix32 a, SFix32 b);
TS_API UFix32 UFix32_Multiply(UFix32 a, UFix32 b);
TS_API SFix32 SFix32_Divide(SFix32 a, SFix32 b);
TS_API UFix32 UFix32_Divide(UFix32 a, UFix32 b);
/* a * b / c without scaling: serves integers and fixed point alike. */
TS_API int32_t SFix32_MulDiv(int32_t a, int32_t b, int32_t c);
TS_API uint32_t UFix32_MulDiv(uint32_t a, uint32_t b, uint32_t c);

/* ---------------------------------------------------------------------------
 * UTF converters
 * ------------------------------------------------------------------------- */

/* Step converters. Each reads from *sourceStart up to sourceEnd and writes from
 * *targetStart up to targetEnd, converting at most *limit characters (decremented
 * per character; 0xFFFFFFFF means none). A null *targetStart counts instead: it
 * comes back holding the number of bytes the output needs. Both positions come
 * back showing how far the conversion got. Units are in host byte order. */
#define kUTFStrict 0x1u      /* illegal surrogates and values are errors */
#define kUTFConvertNul 0x2u  /* NUL characters convert like any other */

enum {
    kUTFReachedNul = 0,     /* a NUL ends the text; the source stays on it */
    kUTFSourceEnd = 1,      /* the source end was reached */
    kUTFSourcePartial = 2,  /* a UTF-8 sequence runs past the source end */
    kUTFTargetFull = 3,     /* the source stays at the character that did not fit */
    kUTFLimitReached = 4,   /* the character limit reached 0 */
    kUTFSourceIllegal = 5   /* the source stays at the illegal character */
};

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

/* Validity of one UTF-8 sequence of length 1 to 4, and of the sequence that
 * starts at source when it must end before sourceEnd. */
TS_API uint8_t isLegalUTF8(const uint8_t* source, int32_t length);
TS_API uint8_t isLegalUTF8Sequence(const uint8_t* source, const uint8_t* sourceEnd);

/* Whole-string conversions of NUL-terminated sources. Illegal input becomes
 * U+0013 (UTF-32 values of 0x110000 or more are dropped); output is cut at a
 * whole character. count_* give the bytes the output needs, terminator
 * excluded; their size argument does not change the count. convert_* write at
 * most size bytes (0xFFFFFFFF: no end), at most limit characters, and with
 * terminate a zero unit after the output; they return destination. */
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

/* ---------------------------------------------------------------------------
 * Text encodings and character entities
 * ------------------------------------------------------------------------- */

/* Encoding codes: four characters read as a big-endian word. */
#define kEncodingASCII 0u
#define kEncodingMacRoman TS_FOURCC('M', 'A', 'C', ' ')
#define kEncodingWindows1252 TS_FOURCC('W', 'I', 'N', ' ')
#define kEncodingISOLatin1 TS_FOURCC('I', 'S', 'O', ' ')
#define kEncodingUTF8 TS_FOURCC('U', 'T', 'F', '8')
#define kEncodingUTF16 TS_FOURCC('U', 'T', '1', '6')
#define kEncodingUTF32 TS_FOURCC('U', 'T', '3', '2')
#define kEncodingUnknown 0xFFFFFFFFu

/* Kinds of text. */
enum {
    kEncodingKindUnknown = -1,
    kEncodingKind7Bit = 0,
    kEncodingKind8Bit = 2,
    kEncodingKindUnicode = 3
};

/* Order signatures of Unicode text: its form and byte order. */
#define kSignatureNone 0u
#define kSignatureUTF8 0xEFBBBFFFu
#define kSignatureUTF16BE 0xFEFFFFFFu
#define kSignatureUTF16LE 0xFFFEFFFFu /* host order */
#define kSignatureUTF32BE 0x0000FEFFu
#define kSignatureUTF32LE 0xFFFE0000u
#define kSignatureUTF32BESwapped 0x0000FFFEu /* byte order 2-1-4-3 */
#define kSignatureUTF32LESwapped 0xFEFF0000u /* byte order 3-4-1-2 */

/* The character that leads normalised UTF-16 text. */
#define kUnicodeTag 0xFEFFu

TS_API char EncodingGetSubstitute(void);
TS_API char EncodingSetSubstitute(char substitute);
TS_API uint8_t EncodingIs7BitChars(const char* s);
TS_API uint8_t EncodingIs8BitChars(const char* s);

/* entity: "&name;". 0 when the entity is unknown. */
TS_API char EncodingLookupTag(const char* entity);
TS_API uint32_t UnicodeLookupTag(const char* entity);
TS_API uint16_t Char8_2UnicodePoint(uint8_t c);
TS_API char UnicodePoint2Char8(uint32_t codePoint);
/* s: a UTF-16 string in host order, ended by a zero unit. */
TS_API uint8_t UnicodeIs7BitChars(const uint16_t* s);
TS_API uint8_t UnicodeIs8BitChars(const uint16_t* s);

/* Detection. name (when not null) receives up to 256 bytes. */
TS_API uint32_t IndirectGetEncoding(Indirect h, char* name);
TS_API uint8_t IndirectIsNormalizedEncoding(Indirect h);
TS_API uint8_t IndirectIsUnicode(Indirect h, char* name);
TS_API uint8_t IndirectIsNormalizedUnicode(Indirect h);

/* Normalisation; a null or empty name detects the encoding. IndirectNormalizeUnicode
 * turns text into host-order UTF-16 (led by the tag when it came from 8-bit text or
 * had a signature) and leaves US-ASCII and Mac Roman as they are; the two 8-bit
 * forms convert bytes to Mac Roman in place, without resizing. */
TS_API TSError IndirectNormalizeUnicode(Indirect h, const char* encoding);
TS_API TSError IndirectInsertUnicodeTag(Indirect h);
TS_API TSError IndirectRemoveUnicodeTag(Indirect h);
/* Converts s up to limit bytes or its terminator, whichever comes first. */
TS_API TSError EncodingNormalize(char* s, uint32_t limit, const char* encoding);
TS_API TSError IndirectNormalizeEncoding(Indirect h, const char* encoding);

/* ---------------------------------------------------------------------------
 * UTF-16 strings
 * ------------------------------------------------------------------------- */

/* A UString is UTF-16 in host order ended by a zero unit, passed as a
 * UString pointer. A high surrogate followed by a low surrogate is one
 * character; any other unit, a lone surrogate included, is a character of its
 * own. Byte counts leave out the terminator. The Safe functions take the
 * destination's size in bytes, terminator included (an odd size counts as the
 * even size below it; at least 2), and a character limit (kUnicodeNoLimit for
 * none); they write whole characters only and always terminate. Code points
 * travel as uint32_t. */
typedef uint16_t UniChar;
typedef UniChar UString;
#define kUnicodeNoLimit 0xFFFFFFFFu

/* Counting. The _limit forms stop at the terminator when it comes first. */
TS_API uint32_t unicode_bytecount(const UString* s);
TS_API uint32_t unicode_charcount(const UString* s);
/* Bytes of the first count characters. */
TS_API uint32_t unicode_bytecount_limit(const UString* s, uint32_t count);
/* Characters within the first byteCount bytes. */
TS_API uint32_t unicode_charcount_limit(const UString* s, uint32_t byteCount);
TS_API uint32_t UnicodeGetByteCount(const UString* s);
TS_API uint32_t UnicodeGetCharCount(const UString* s);
TS_API uint32_t UnicodeGetByteCountFromChars(const UString* s, uint32_t count);
TS_API uint32_t UnicodeGetCharCountFromBytes(const UString* s, uint32_t byteCount);
TS_API uint32_t UString2UTF16ByteCount(const UString* s);
TS_API uint32_t UTF16_2UStringByteCount(const UString* s);

/* Walking. Each returns 0 as the code point of the terminator. */
TS_API uint32_t UnicodeGetCharByIndex(const UString* s, uint32_t index);
/* Past the first character; at the terminator, past the terminator. */
TS_API UString* UnicodeAdvance(const UString* s, uint32_t* codePoint);
/* Steps *s over one character; false when that was the terminator. */
TS_API uint8_t UnicodeAdvancePtr(const UString** s, uint32_t* codePoint);
/* count characters further, or at the terminator when it comes first. */
TS_API UString* UnicodeAdvanceCount(const UString* s, uint32_t count);
/* Called once per character while it returns true (a nonzero low byte). */
typedef uint8_t (*UnicodeIterateProc)(const UString* s, uintptr_t refcon, uint32_t codePoint,
                                      uint32_t index, uint32_t count);
/* True when the procedure stopped the walk. */
TS_API uint8_t UnicodeIterate(const UString* s, UnicodeIterateProc proc, uintptr_t refcon);

/* Copying. */
TS_API UString* unicode_strcpy(UString* destination, const UString* source);
/* Returns the unit after the written terminator. */
TS_API UString* unicode_strcat(UString* destination, const UString* source);
TS_API UString* UnicodeCopy(UString* destination, const UString* source);
TS_API UString* UnicodeAppend(UString* destination, const UString* source);
TS_API UString* UnicodeCopySafe(UString* destination, const UString* source, uint32_t size,
                                uint32_t limit);
TS_API UString* UString2UTF16CopySafe(UString* destination, const UString* source, uint32_t size,
                                      uint32_t limit);
TS_API UString* UTF16_2UStringCopySafe(UString* destination, const UString* source, uint32_t size,
                                       uint32_t limit);
/* Does nothing when the destination already fills size or limit. */
TS_API UString* UnicodeAppendSafe(UString* destination, const UString* source, uint32_t size,
                                  uint32_t limit);
/* A copy from MemoryAllocate (free it with MemoryDeallocate), or NULL. */
TS_API UString* UnicodeDuplicate(const UString* s);

/* Comparison in code-point order: negative, 0 or positive. Lengths of
 * unicode_strncmp are in units, -1 for the whole string. */
TS_API int32_t unicode_strncmp(const UString* a, int32_t aLength, const UString* b,
                               int32_t bLength);
TS_API int32_t UnicodeCompare(const UString* a, const UString* b);
/* Over the first count characters of each. */
TS_API int32_t UnicodeCompareSafe(const UString* a, const UString* b, uint32_t count);

/* Searching. An empty needle gives the haystack; a match never starts or ends
 * inside a surrogate pair. */
TS_API UString* unicode_strstr(const UString* haystack, const UString* needle);
TS_API UString* UnicodeFindString(const UString* haystack, const UString* needle);
/* The first character that is one of the set's characters, or NULL. */
TS_API UString* unicode_strpbrk(const UString* s, const UString* set);
TS_API UString* UnicodeFindDelimiter(const UString* s, const UString* set);
/* Unit index of the first character in (cspn) or not in (spn) the set; the
 * string's unit length when there is none. */
TS_API uint32_t unicode_strcspn(const UString* s, const UString* set);
TS_API uint32_t unicode_strspn(const UString* s, const UString* set);
/* Cuts the string in place at each delimiter character. Set *state to NULL
 * before the first call on a new string; adjacent delimiters give empty
 * tokens; NULL when no token is left. */
TS_API UString* UnicodeTokenize(UString* s, uint32_t delimiter, UString** state);
/* Reentrant strtok: skips leading delimiters; s NULL goes on from *state. */
TS_API UString* unicode_strtok_r(UString* s, const UString* set, UString** state);

/* Character classes. iswhite: blank, tab, LF, CR or U+FEFF. digit2char: "0"
 * to "9" then "A" to "Z" for a value below base (at most 36), else 0. */
TS_API uint8_t unicode_isdigit(uint32_t c);
TS_API uint8_t unicode_iswhite(uint32_t c);
TS_API uint32_t unicode_char2digit(uint32_t c);
TS_API uint32_t unicode_digit2char(uint32_t value, uint32_t base);

/* Simple case mappings of Unicode 4.0. */
TS_API uint32_t unicode_toupper(uint32_t c);
TS_API uint32_t unicode_tolower(uint32_t c);
TS_API UString* Unicode2UpperCopySafe(UString* destination, const UString* source, uint32_t size,
                                      uint32_t limit);
TS_API UString* Unicode2LowerCopySafe(UString* destination, const UString* source, uint32_t size,
                                      uint32_t limit);

/* The library's formatter (see StringFormat) writing UTF-16 from a UTF-16
 * format, with these differences: widths and precisions count characters;
 * "%s" takes a Mac Roman byte string, "%#s" a length-prefixed one and "%ls"
 * a UString; "%c" a Mac Roman byte, "%lc" a code point; "%x" prints upper
 * case; "%n" stores 16-bit units. Plain format characters leave the 2 bytes
 * before the terminator unused. UnicodeFormat has no size and no limit. */
TS_API UString* UnicodeFormat(UString* destination, const UString* format, ...);
TS_API UString* UnicodeFormatSafe(UString* destination, uint32_t size, uint32_t limit,
                                  const UString* format, ...);
TS_API UString* UnicodeFormatVarg(UString* destination, uint32_t size, uint32_t limit,
                                  const UString* format, va_list args);

/* ---------------------------------------------------------------------------
 * UTF-16 conversions
 * ------------------------------------------------------------------------- */

/* Byte strings here are Mac Roman: each byte becomes its character, and a
 * character that Mac Roman lacks becomes the substitute (see
 * EncodingSetSubstitute). Sizes and limits are as for the Safe functions
 * above; a byte-string destination of size bytes receives at most size - 1
 * bytes and the terminator, and a size of 0 writes nothing. */
TS_API uint32_t C2UStringByteCount(const char* s);
TS_API UString* C2UStringCopySafe(UString* destination, const char* source, uint32_t size,
                                  uint32_t limit);
/* Does nothing when the destination already fills size or limit. */
TS_API UString* C2UStringAppendSafe(UString* destination, const char* source, uint32_t size,
                                    uint32_t limit);
/* The bytes the string needs as a byte string: one per character. */
TS_API uint32_t U2CStringByteCount(const UString* s);
TS_API char* U2CStringCopySafe(char* destination, const UString* source, uint32_t size,
                               uint32_t limit);
TS_API char* U2CStringAppendSafe(char* destination, const UString* source, uint32_t size,
                                 uint32_t limit);

/* Indirect buffers: the whole source is converted up to a 0 byte or zero unit
 * (the rest of a UTF-16 result is zeros), and nothing beyond its size is read.
 * With tag the UTF-16 result starts with the Unicode tag. The Allocate forms
 * return NULL when memory runs out; the Convert forms return -7002 for a locked
 * destination, and the destination may be the source. */
TS_API Indirect IndirectAllocateC2U(Indirect h, uint8_t tag);
TS_API TSError IndirectConvertC2U(Indirect destination, Indirect source, uint8_t tag);
TS_API Indirect IndirectAllocateU2C(Indirect h);
TS_API TSError IndirectConvertU2C(Indirect destination, Indirect source);

/* UTF-8, UTF-32 and wide-character strings (UTF-32 in host order, ended by a
 * zero unit). Sizes are in bytes with the terminator, limits in characters;
 * 0xFFFFFFFF means none for both. Illegal input becomes U+0013, output is cut
 * at a whole character and always terminated. Counts leave out the terminator. */
TS_API uint32_t UString2UTF8ByteCount(const UString* s);
TS_API uint32_t UTF8_2UStringByteCount(const char* s);
TS_API uint32_t UString2UTF32ByteCount(const UString* s);
TS_API uint32_t UTF32_2UStringByteCount(const uint32_t* s);
TS_API uint32_t WCS2UStringByteCount(const wchar_t* s);
TS_API uint32_t UString2WCSByteCount(const UString* s);
TS_API char* UString2UTF8CopySafe(char* destination, const UString* source, uint32_t size,
                                  uint32_t limit);
TS_API UString* UTF8_2UStringCopySafe(UString* destination, const char* source, uint32_t size,
                                      uint32_t limit);
TS_API uint32_t* UString2UTF32CopySafe(uint32_t* destination, const UString* source, uint32_t size,
                                       uint32_t limit);
TS_API UString* UTF32_2UStringCopySafe(UString* destination, const uint32_t* source, uint32_t size,
                                       uint32_t limit);
TS_API UString* WCS2UStringCopySafe(UString* destination, const wchar_t* source, uint32_t size,
                                    uint32_t limit);
TS_API wchar_t* UString2WCSCopySafe(wchar_t* destination, const UString* source, uint32_t size,
                                    uint32_t limit);
/* Does nothing when the destination already fills size or limit. */
TS_API UString* WCS2UStringAppendSafe(UString* destination, const wchar_t* source, uint32_t size,
                                      uint32_t limit);

/* The UTF-16 text of a literal, kept for the life of the process; equal
 * literals give the same pointer. At most 255 characters are kept. Safe from
 * any thread. */
TS_API const UString* C2UStringLiteral(const char* literal);
TS_API const UString* WCS2UStringLiteral(const wchar_t* literal);

/* System strings (see CFStringRef) hold UTF-16. The Create functions return a
 * new string, or NULL, which the caller releases. CFStringCreateFromString
 * takes at most n bytes of a byte string, CFStringCreateFromUnicode the first
 * n characters (-1: all). CFStringCreateFromIndirect takes the whole buffer:
 * UTF-16 when it starts with a byte-order mark (either order), UTF-8 after a
 * UTF-8 signature, else Mac Roman. */
TS_API CFStringRef CFStringCreateFromString(const char* s, uint32_t n);
TS_API CFStringRef CFStringCreateFromUnicode(const UString* s, int32_t n);
TS_API CFStringRef CFStringCreateFromIndirect(Indirect h);
/* Adds or drops one reference; the string is freed with its last one. Null is ignored. */
TS_API CFStringRef CFRetain(CFStringRef string);
TS_API void CFRelease(CFStringRef string);
/* The string's units in host order led by the Unicode tag; NULL when memory runs out. */
TS_API Indirect IndirectInitializeFromCFString(CFStringRef string);
/* Bytes as a Mac Roman byte string, or as a UString; terminators left out. */
TS_API uint32_t CF2CStringByteCount(CFStringRef string);
TS_API uint32_t CF2UStringByteCount(CFStringRef string);
/* At most limit characters (units of the system string for the byte string). */
TS_API char* CF2CStringCopySafe(char* destination, CFStringRef string, uint32_t size,
                                uint32_t limit);
TS_API UString* CF2UStringCopySafe(UString* destination, CFStringRef string, uint32_t size,
                                   uint32_t limit);
/* Copies from MemoryAllocate (free them with MemoryDeallocate), or NULL. */
TS_API char* StringDuplicateFromCFString(CFStringRef string);
TS_API UString* UnicodeDuplicateFromCFString(CFStringRef string);

/* ---------------------------------------------------------------------------
 * Hash tables
 * ------------------------------------------------------------------------- */

/* Ordered tables from keys to values. Each entry keeps an operator byte just
 * before its value ('=' for a value, 0 for a bare key, or another operator of
 * the text form); stored values end with one zero byte, two in UTF-16 tables.
 * Returned value pointers stay valid until the entry is removed or the table
 * emptied or disposed. A table belongs to one thread at a time. */
typedef struct Hash Hash;

#define HASH_CASELESS 0x1u      /* keys stored upper-cased, matched without case */
#define HASH_LARGE 0x2u         /* 997 buckets instead of 23 */
#define HASH_UNIQUE 0x4u        /* adding a key already present fails with -7006 */
#define HASH_EXTENDED 0x8u      /* caseless; keys may hold '$'; every text-form operator */
#define HASH_UNICODE 0x1000000u /* UTF-16 keys and text */
#define HASH_BINARY 0x2000000u  /* byte-string keys; only without CASELESS and EXTENDED */

TS_API Hash* HashCreate(uint32_t flags);
TS_API void HashDispose(Hash* hash);
TS_API void HashEmpty(Hash* hash);
TS_API uint8_t HashIsEmpty(Hash* hash);
TS_API uint32_t HashGetFlags(Hash* hash);
TS_API uint8_t HashIsValidRef(Hash* hash);
TS_API Hash* HashClone(Hash* hash);

/* Insert puts the entry first, Append last. 0, -7002 for a key character the
 * table does not take, -7004, or -7006 for a duplicate in a HASH_UNIQUE table. */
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

TS_API uint8_t HashRemove(Hash* hash, const char* key);
TS_API uint8_t HashRemoveUnicode(Hash* hash, const uint16_t* key);
TS_API uint8_t HashRemoveBinary(Hash* hash, const void* key, uint32_t keyLength);

/* The first entry with the key, or with previous (a value pointer of an earlier
 * lookup) the next one along its chain. */
TS_API const char* HashLookup(Hash* hash, const char* key, const char* previous);
TS_API const uint16_t* HashLookupUnicode(Hash* hash, const uint16_t* key,
                                         const uint16_t* previous);
TS_API const void* HashLookupBinary(Hash* hash, const void* key, uint32_t keyLength,
                                    uint32_t* valueLength, const void* previous);

/* The entry at a 0-based place of the order, or null past the end; walking
 * 0, 1, 2 ... is linear. Outputs may be null. */
TS_API const char* HashIndex(Hash* hash, uint32_t index, const char** key, const char** value);
TS_API const uint16_t* HashIndexUnicode(Hash* hash, uint32_t index, const uint16_t** key,
                                        const uint16_t** value);
TS_API const void* HashIndexBinary(Hash* hash, uint32_t index, const void** key,
                                   uint32_t* keyLength, const void** value,
                                   uint32_t* valueLength);

/* The one-line text form: KEY=VALUE and bare KEY words separated by blanks,
 * values bare or quoted with ", ' or `, %XX escapes inside values. HashLoad
 * reads the text up to its end or its first 0 character, as UTF-16 when the
 * table's keys are UTF-16; it never adds an empty key and drops duplicates a
 * HASH_UNIQUE table refuses. HashSave leaves out entries whose key the form
 * cannot carry; a non-empty text ends with a space. */
TS_API Hash* HashLoad(uint32_t flags, Indirect text);
TS_API Hash* HashInitialize(uint32_t flags, const char* text);
TS_API Hash* HashInitializeUnicode(uint32_t flags, const uint16_t* text);
TS_API Indirect HashSave(Hash* hash);

/* ---------------------------------------------------------------------------
 * Pattern matching
 * ------------------------------------------------------------------------- */

/* Extended POSIX regular expressions, "^" and "$" also at line breaks.
 * A pattern argument is a pattern string or a RegExp from RegExpCreate: a
 * RegExp is a char pointer so that it passes where a pattern is asked. A
 * pattern string is compiled for the call and freed before it returns. */
typedef char* RegExp;

/* One match or group: byte offsets into the searched text, end exclusive;
 * found 0 with offsets 0 when absent. The Param functions fill ten: entry 0
 * for the whole match, 1 to 9 for the groups. */
typedef struct RegExpMatch {
    uint8_t found;
    uint32_t start;
    uint32_t end;
} RegExpMatch;

#define kRegExpMatchCount 10

/* Options; the string functions take them as a byte. */
enum {
    kRegExpIgnoreCase = 0x1,
    kRegExpLiteral = 0x2, /* the pattern, and a replacement, are plain text */
    kRegExpByLine = 0x4,  /* go on from the start of the next line */
    kRegExpByMatch = 0x8  /* go on from the end of each match */
};

/* options: kRegExpIgnoreCase and kRegExpLiteral. NULL when memory runs out or
 * the pattern does not compile. */
TS_API RegExp RegExpCreate(const char* pattern, uint32_t options);
TS_API void RegExpDispose(RegExp regExp);

/* The outs (each may be NULL) receive the first match's offsets, 0 without one. */
TS_API uint8_t StringRegExp(const char* s, const char* pattern, uint32_t* start, uint32_t* end);
/* Searches from offset, repeated as the options say; matches (NULL or ten
 * records) describe the last match found. True when a pass matched. */
TS_API uint8_t StringRegExpParam(const char* s, const char* pattern, uint8_t options,
                                 uint32_t offset, RegExpMatch* matches);
/* Replaces matches in place; "\1" to "\9" in the replacement stand for the
 * groups. The string stays within size bytes, terminator included, and is
 * cut when it would not fit. True when a pass matched. */
TS_API uint8_t StringRegExpMungeSafe(char* s, uint32_t size, const char* pattern,
                                     const char* replacement, uint8_t options, uint32_t offset);

/* The Indirect forms search the whole buffer (no terminator needed) and
 * return 0 for a match and for none, -7004 when memory runs out and -7001 for
 * a pattern that does not compile. */
TS_API TSError IndirectRegExp(Indirect h, const char* pattern, RegExpMatch* match);
TS_API TSError IndirectRegExpParam(Indirect h, const char* pattern, uint32_t options,
                                   uint32_t offset, RegExpMatch* matches);
/* A failure (-7002 for a locked buffer) leaves earlier replacements in place. */
TS_API TSError IndirectRegExpMunge(Indirect h, const char* pattern, const char* replacement,
                                   uint32_t options, uint32_t offset);

#ifdef __cplusplus
}
#endif

#endif /* TESSERA_CORE_H */
