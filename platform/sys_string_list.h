// 'STR#' string lists: a big-endian 16-bit count, then that many length-prefixed strings
// (Mac Roman). Read with every length checked against the bytes; a list that runs past
// its end is refused as a whole, as a missing one is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The strings of the list; false, out emptied, when a count or a string runs past the end.
bool SysStringListDecode(const void* bytes, size_t size, std::vector<std::string>* out);
// String index (from 1) of 'STR#' id, read through the resource chain; false, out emptied,
// when the list is missing or malformed or has no such string.
bool SysGetIndString(int16_t id, uint16_t index, std::string* out);
