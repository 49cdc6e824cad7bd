// Replacing a file's whole content without putting the old content at risk: the new content
// goes into a hidden sibling that takes the old file's place by one rename, so a failure
// part way leaves the old file as it was.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/sys_file.h"

// Makes the sibling for target: a new file in target's folder, hidden from listings, with
// target's mode (and owner, where allowed), open for reading and writing in *fd. The
// sidecar stays with target's name, so type, creator and the invisible flag carry over.
// *inPlace is set instead (nothing made, *fd -1) when the new content has to be written
// into target itself: target is a symbolic link, has other hard links, belongs to another
// user (a sibling would change its owner), its folder is locked, or the folder refuses a
// new file to this process. Results as sys_file.h gives them (-43 when target is gone).
int32_t SysFileReplaceBegin(const SysFileSpec& target, SysFileSpec* sibling, int* fd,
                            bool* inPlace);
// Puts the sibling (its descriptor already closed) in target's place. On failure the
// sibling is removed and target is unchanged; *inPlace is set (and 0 returned) when the
// folder refuses the rename to this process, so the content has to be written in place.
int32_t SysFileReplaceCommit(const SysFileSpec& sibling, const SysFileSpec& target,
                             bool* inPlace);
// Removes the sibling (its descriptor already closed).
void SysFileReplaceAbort(const SysFileSpec& sibling);

// The item's absolute path with every symbolic link resolved, for telling whether one item
// lies inside another whatever names lead to them. -43 when it does not exist, -37 when
// the result does not fit.
int32_t SysSpecRealPath(const SysFileSpec& spec, char* out, size_t capacity);
