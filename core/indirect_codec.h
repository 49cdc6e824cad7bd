// The codecs behind IndirectCompress and IndirectDecompress. Each reads `size`
// bytes and, on success, hands back a new buffer holding its output; on failure
// it returns the error and *output stays null.
#pragma once
#include <cstdint>

#include "tessera/core.h"

// Largest output an expansion may make: gIndirectExpandLimit, capped at 32 bits.
uint32_t IndirectExpandCap();

TSError IndirectDeflate(const char* input, uint32_t size, Indirect* output);
TSError IndirectInflate(const char* input, uint32_t size, Indirect* output);
// The same with a cap of the caller's: output beyond it gives overCapError.
TSError IndirectInflateCapped(const char* input, uint32_t size, Indirect* output, uint32_t cap,
                              TSError overCapError);

// Run-length coding in units of 1 ("pack") or 2 ("PACK") bytes.
TSError IndirectPackRuns(const char* input, uint32_t size, uint32_t unit, Indirect* output);
TSError IndirectUnpackRuns(const char* input, uint32_t size, uint32_t unit, Indirect* output);
