// Shared by the type-mapping sources.
#pragma once
#include <cstddef>

#include "tessera/file.h"
#include "tessera/internal/file.h"

namespace ftmap {

// The rows that end every table; the last is the default row.
constexpr size_t kBuiltInCount = 19;
extern const FT_FileMapping kBuiltIn[kBuiltInCount];

}  // namespace ftmap
