// Folder listings: one snapshot per folder, kept while the folder does not change.
//
// A snapshot holds the folder's listable items sorted bytewise on their Mac Roman
// names: sidecars ("._"), links that lead nowhere and names that do not come back
// exactly through Mac Roman or escape to more than 255 characters are left out.
// Indices stay stable while the folder is unchanged, and a walk of n items costs
// O(n) in all.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/sys_file.h"

// Number of items the folder lists. -43 when it does not exist, -120 when it is no folder.
int32_t SysListingCount(const SysFileSpec& folder, uint32_t* count);
// The index-th item (from 0): its record and, when macName is given (room for
// 256 bytes), its Mac Roman name, NUL-terminated, with its length in *length;
// when st is given, its description as SysFileGetInfo gives it (cheaper: the
// snapshot already knows the item's kind and sidecar). -43 past the last item.
int32_t SysListingItem(const SysFileSpec& folder, uint32_t index, SysFileSpec* item,
                       uint8_t* macName, size_t* length, SysFileStat* st);
// Drops the snapshot of a folder (absolute on-disk path); every change the layer
// makes calls it, so a change within the clock's granularity is never missed.
void SysListingForget(const char* folderPath);
// Drops every snapshot.
void SysListingForgetAll();
