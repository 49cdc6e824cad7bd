/*
 * Tessera runtime core, internal layer: the state and the helpers that the
 * library's tools share with one another. Exported under these names so that
 * every tool of the library can reach them; a game has no need of them and
 * should call the functions of tessera/core.h instead.
 */
#ifndef TESSERA_INTERNAL_CORE_H
#define TESSERA_INTERNAL_CORE_H

#include "tessera/core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Start-up patches: the signal and exit handlers and the idle pump. */
TS_API TSError _MacOSInstallPatches(void);
TS_API void _MacOSRemovePatches(void);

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

/* The one global recursive lock; null before PlatformOpen and after the quit run. */
TS_API extern MyCriticalRegion* gMPCritical;
TS_API uint8_t _AtomicCheckCritical(void);
/* While set on the calling thread, taking the global lock tries once and fails with
 * kTSLockErrTimeout when another thread holds it (a holder on this thread still nests):
 * for code that holds a lock which the global lock's holders may wait for. Returns the
 * previous setting. */
TS_API uint8_t _AtomicSetTryOnly(uint8_t tryOnly);
TS_API uint8_t _ThreadCheckCritical(void);
TS_API void _ThreadResetCritical(void);

/* Set once the service that runs deferred tasks has been started for the process. */
TS_API extern uint8_t gOTInitialized;

/* Indirect buffers. */
typedef uint8_t (*IndirectBusyProc)(Indirect h);
/* When set and true for a buffer, IndirectDeallocate keeps that buffer. */
TS_API extern IndirectBusyProc gIndirectBusy;
TS_API TSError _IndirectValidate(Indirect h);
/* Inflates one complete zlib stream (RFC 1950) of size bytes at data into a new
 * buffer (*output, the caller's), refusing output beyond cap bytes with -7002.
 * -7001 for null arguments, -7002 for a damaged or cut stream, -7004 out of memory. */
TS_API TSError _IndirectInflateCapped(const void* data, uint32_t size, uint32_t cap,
                                      Indirect* output);

/* The header in front of a pointer into a live pool when its magic is right, else null. */
TS_API InterruptBlock* _InterruptLookup(void* pointer);

/* Gives the entry whose value pointer is value (from a lookup or HashIndex of
 * this table) the new value of length bytes, keeping its key, operator and place
 * in the order; the old value pointer is then invalid and *replaced (may be
 * null) receives the new one. 0, -7001 when value is not an entry of the table,
 * -7004 out of memory (the entry is then unchanged). */
TS_API TSError _HashReplaceValue(Hash* hash, const void* value, const void* newValue,
                                 uint32_t length, const void** replaced);
/* The common worker of the Hash inserts. Lengths in bytes, 0xFFFFFFFF for "up to the
 * terminator"; kind 0 (8-bit string), HASH_UNICODE or HASH_BINARY. */
TS_API TSError _HashInsertAppend(Hash* hash, const void* key, uint32_t keyLength,
                                 const void* value, uint32_t valueLength, uint8_t op,
                                 uint8_t insert, uint32_t kind);

/* Flags of the formatter's two inner steps. */
enum {
    kStringFormatZero = 0x01,      /* "0" */
    kStringFormatLeft = 0x02,      /* "-" */
    kStringFormatPlus = 0x04,      /* "+" */
    kStringFormatBlank = 0x08,     /* " " */
    kStringFormatAlternate = 0x10  /* "#" */
};
/* A width or precision that is not given. */
#define kStringFormatNone 0xFFFFFFFFu

/* Appends the digits of value in base (2 to 16, one character of digits per
 * digit value) to the text already in scratch, a buffer of 256 bytes; width
 * and precision are cut so that the whole text fits in 255 bytes. */
TS_API void _StringFormatNumber(char* scratch, uint64_t value, uint32_t base, const char* digits,
                                uint32_t flags, uint32_t width, uint32_t precision);
/* Writes text at out as one field of exactly the width (or the text's length),
 * lowered to *space, which drops by what is written; returns the new end. */
TS_API char* _StringFormatString(char* out, const char* text, uint32_t* space, uint32_t flags,
                                 uint32_t width, uint32_t precision);

/* One character: its code point, its bytes in ISO-8859-1, Windows-1252 and
 * Mac Roman (0 where the encoding lacks it) and its entity name. */
typedef struct TextMapping {
    uint16_t unicode;
    uint8_t iso;
    uint8_t win;
    uint8_t mac;
    char entity[7];
} TextMapping;

typedef struct EncodingRecord {
    char name[256];
    uint32_t code;
    int32_t kind;
    const TextMapping* table; /* 256 entries, one per byte; null for UTF-8 */
} EncodingRecord;

TS_API TSError _EncodingPreflight(void);
TS_API void _EncodingPostflight(void);
/* hash: the entity Hash to fill, or null. */
TS_API TSError _EncodingPreflightMappings(Hash* hash);
TS_API const EncodingRecord* _EncodingLookupByName(const char* name);
/* Detection. name (when not null) receives up to 256 bytes. */
TS_API const char* _IndirectGetUnicodeEncoding(Indirect h, uint32_t* code, uint32_t* signature);
TS_API uint32_t _IndirectGetEncoding(Indirect h, char* name, int32_t* kind, uint32_t* signature);

#ifdef __cplusplus
}
#endif

#endif /* TESSERA_INTERNAL_CORE_H */
