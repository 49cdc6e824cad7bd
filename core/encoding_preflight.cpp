// Start-up and shut-down of the encoding and entity tables, and encodings by name.
#include <cstring>

#include "core/encoding_tables.h"

// Builds two process-wide tables, one mapping encoding names to constant records and one filled
// with entities, and finds a record by name. _EncodingPreflight creates whichever table is
// missing, then registers _EncodingPostflight to dispose of both at quit. _EncodingLookupByName
// gives null for every name until the first table exists, so start-up has to come before any
// lookup.
Hash* gTextEncodingsHashRef = nullptr;
Hash* gTextMappingsHashRef = nullptr;

namespace {

constexpr uint32_t kEncodingsHashFlags = HASH_CASELESS | HASH_UNIQUE;
constexpr uint32_t kEntitiesHashFlags = HASH_LARGE | HASH_UNIQUE | HASH_BINARY;

const EncodingRecord kAscii = {"US-ASCII", kEncodingASCII, kEncodingKind7Bit, gTextMappingsIso};
const EncodingRecord kMacRoman = {"MacRoman", kEncodingMacRoman, kEncodingKind8Bit,
                                  gTextMappingsMac};
const EncodingRecord kWindows = {"Windows-1252", kEncodingWindows1252, kEncodingKind8Bit,
                                 gTextMappingsWin};
const EncodingRecord kLatin1 = {"ISO-8859-1", kEncodingISOLatin1, kEncodingKind8Bit,
                                gTextMappingsIso};
const EncodingRecord kUtf8 = {"UTF-8", kEncodingUTF8, kEncodingKindUnicode, nullptr};

struct EncodingName {
    const char* key;
    const EncodingRecord* record;
};

// Keys are spelt with underscores because the lookup turns hyphens into underscores before
// searching; a key with a hyphen would never be found. Their letter case is free, since the table
// is caseless.
const EncodingName kEncodingNames[] = {
    {"US_ASCII", &kAscii},       {"ASCII", &kAscii},     {"MacRoman", &kMacRoman},
    {"Windows_1252", &kWindows}, {"MS_ANSI", &kWindows}, {"CP1252", &kWindows},
    {"ISO_8859_1", &kLatin1},    {"Latin_1", &kLatin1},  {"Latin1", &kLatin1},
    {"CP819", &kLatin1},         {"UTF_8", &kUtf8},
};

void DisposeHashes() {
    if (gTextEncodingsHashRef) HashDispose(gTextEncodingsHashRef);
    if (gTextMappingsHashRef) HashDispose(gTextMappingsHashRef);
    gTextEncodingsHashRef = nullptr;
    gTextMappingsHashRef = nullptr;
}

// The records are constant: the Hash holds a pointer to each.
TSError CreateEncodingsHash() {
    gTextEncodingsHashRef = HashCreate(kEncodingsHashFlags);
    if (!gTextEncodingsHashRef) return kTSErrMemory;
    for (const EncodingName& name : kEncodingNames) {
        const EncodingRecord* record = name.record;
        // The stored value is the pointer itself, sizeof record bytes of it, and not the record it
        // points to.
        if (TSError error = HashInsertData(gTextEncodingsHashRef, name.key, &record, sizeof record))
            return error;
    }
    return kTSNoError;
}

}  // namespace

TSError _EncodingPreflight() {
    TSError error = kTSNoError;
    if (!gTextEncodingsHashRef) error = CreateEncodingsHash();
    if (!error && !gTextMappingsHashRef) {
        gTextMappingsHashRef = HashCreate(kEntitiesHashFlags);
        if (gTextMappingsHashRef)
            _EncodingPreflightMappings(gTextMappingsHashRef);  // an early stop is rebuilt on use
        else
            error = kTSErrMemory;
    }
    // A failure disposes of both tables, including one that existed before this call, so a later
    // call starts from nothing.
    if (error) {
        DisposeHashes();
        gTextMappingsValid = 0;
        return error;
    }
    // As the first quit procedure, this registration also installs the exit
    // handler, the signal handlers and the idle pump.
    return SystemSetQuitProc(_EncodingPostflight);
}

void _EncodingPostflight() {
    DisposeHashes();
    gTextMappingSubstitute = 0x1A;
    gTextMappingsValid = 0;
}

const EncodingRecord* _EncodingLookupByName(const char* name) {
    if (!name || !gTextEncodingsHashRef) return nullptr;
    char key[256];
    String2UpperCopySafe(key, name, sizeof key);
    // "iso-8859-1" is looked up as "ISO_8859_1", the same entry that "ISO_8859_1" itself finds.
    for (char* p = key; *p; ++p)
        if (*p == '-') *p = '_';
    const char* value = HashLookup(gTextEncodingsHashRef, key, nullptr);
    if (!value) return nullptr;
    const EncodingRecord* record = nullptr;
    // Copying the bytes out recovers the pointer without relying on the alignment of the value
    // inside its entry.
    std::memcpy(&record, value, sizeof record);
    return record;
}
