/* The parse-tree headers compile as C, with the node and error records laid out field by
 * field as callers read them. Linked into the C header test. */
#include <stddef.h>

#include "tessera/internal/parsetree.h"
#include "tessera/parsetree.h"

_Static_assert(offsetof(PT_ParseTree, next) == 0, "next sibling first");
_Static_assert(offsetof(PT_ParseTree, child) == sizeof(void*), "then the first child");
_Static_assert(offsetof(PT_ParseTree, kind) == 2 * sizeof(void*), "then the kind");
_Static_assert(offsetof(PT_ParseTree, number) > offsetof(PT_ParseTree, data), "number after data");
_Static_assert(offsetof(PT_ParseTree, unicode) == offsetof(PT_ParseTree, offset) + 4,
               "unicode after offset");
_Static_assert(offsetof(PT_ParseTree, parent) > offsetof(PT_ParseTree, unicode),
               "library links after the recorded fields");
_Static_assert(offsetof(PT_ParseError, offset) == 12, "code and two words first");
_Static_assert(offsetof(PT_ParseError, source) == 32, "positions before the source");
_Static_assert(sizeof(PT_ParseError) == 32 + 512, "two 256-byte texts last");

uint8_t ParseTreeHeaderLinks(void);
uint8_t ParseTreeHeaderLinks(void) { return (uint8_t)(__PT_ParseFlags['A'] & PT_CHAR_NAME); }
