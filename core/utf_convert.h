// Whole-string UTF conversions of text that need not be terminated.
//
// Each works as its convert_* or count_* namesake, except that the source ends
// at its first NUL or at sourceEnd, whichever comes first. A UTF-8 sequence or
// a surrogate pair cut off by sourceEnd is illegal input and becomes U+0013 like
// any other. A null sourceEnd reads up to the NUL, as the public wrappers do.
#pragma once
#include "tessera/core.h"

uint32_t count_UTF8_to_UTF16_bounded(const void* source, const void* sourceEnd);
uint32_t count_UTF16_to_UTF8_bounded(const void* source, const void* sourceEnd);
uint32_t count_UTF32_to_UTF16_bounded(const void* source, const void* sourceEnd);
uint32_t count_UTF16_to_UTF32_bounded(const void* source, const void* sourceEnd);

void* convert_UTF8_to_UTF16_bounded(void* destination, const void* source, const void* sourceEnd,
                                    uint32_t size, uint32_t limit, uint8_t terminate);
void* convert_UTF16_to_UTF8_bounded(void* destination, const void* source, const void* sourceEnd,
                                    uint32_t size, uint32_t limit, uint8_t terminate);
void* convert_UTF32_to_UTF16_bounded(void* destination, const void* source, const void* sourceEnd,
                                     uint32_t size, uint32_t limit, uint8_t terminate);
void* convert_UTF16_to_UTF32_bounded(void* destination, const void* source, const void* sourceEnd,
                                     uint32_t size, uint32_t limit, uint8_t terminate);
