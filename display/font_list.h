// Font name lists: the first installed font of a list such as "Geneva,Arial,sans".
#pragma once

// Resolves list into out (256 bytes): the first entry that names an installed font,
// as it was written with its underscores made blanks, or the first font of a
// generic family word's own list. Returns out, or null with out set to "" when
// nothing in the list is installed. A null list resolves nothing.
char* FontListResolve(const char* list, char* out);
