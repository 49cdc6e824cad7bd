/*
 * Internal layer of the parse trees, the localisation index and the markup readers of the
 * interface tool. Exported for the interface tool's own files and its item handlers; not
 * part of the public parse-tree header.
 */
#ifndef TESSERA_INTERNAL_PARSETREE_H
#define TESSERA_INTERNAL_PARSETREE_H

#include "tessera/parsetree.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The raw-element and empty-element lists every markup load of the interface tool uses. */
#define PT_RAW_ELEMENTS "SCRIPT"
#define PT_EMPTY_ELEMENTS "LI BR P"

/** Largest markup file the interface tool loads, in bytes. */
#define PT_MARKUP_MAX_SIZE 204800u

/* ---------------------------------------------------------------------------
 * Trees
 * ------------------------------------------------------------------------- */

/** Numbers the run that starts at tree from 1 in preorder and sets every node's parent and
 * root links; no recursion. Null does nothing. */
TS_API void _PT_ParseTreeRenumber(PT_ParseTree* tree);

/** True when any node of the run that starts at tree is UTF-16. */
TS_API uint8_t _PT_ParseTreeUnicode(PT_ParseTree* tree);

/** True when node is an element (PT_KIND_EMPTY or PT_KIND_ELEMENT with a name) named name
 * (an upper-case 8-bit name, compared exactly; widened for a UTF-16 node). */
TS_API uint8_t _PT_ParseTreeIsElement(const PT_ParseTree* node, const char* name);

/** The node after node's whole subtree in document order, within the run of tree (null at
 * the end). */
TS_API PT_ParseTree* _PT_ParseTreeSkip(PT_ParseTree* tree, PT_ParseTree* node);

/** An attribute value of an element node (8-bit name; widened for a UTF-16 node), or null.
 * The value is a char* or a UString* as the node is. */
TS_API const void* _PT_ParseTreeAttribute(const PT_ParseTree* node, const char* attribute);

/* ---------------------------------------------------------------------------
 * Paths that markup names
 * ------------------------------------------------------------------------- */

/**
 * Checks a file path taken from markup (an index reference, a link, an image source) before
 * it is opened: it must be relative (no leading "/", which names a volume) and hold no
 * control characters; "." and ".." names are refused by the file tool itself.
 * @param path an 8-bit path string, without any "#name" part.
 * @return 0 when the path may be opened, -7001 otherwise (also for null or empty).
 */
TS_API TSError _PT_PathCheck(const char* path);

/* ---------------------------------------------------------------------------
 * Localisation index
 * ------------------------------------------------------------------------- */

/** Upper-cases NAME, LANGUAGE and ISO_639_1 of every LANGUAGE, INTERFACE and STRINGTABLE
 * element, in place. */
TS_API void _PT_LocalizationPrepare(PT_ParseTree* tree);

/** The language element of an entry: the entry itself when it has a LANGUAGE attribute,
 * else its nearest LANGUAGE ancestor that has a NAME, else null. */
TS_API PT_ParseTree* _PT_LocalizationLanguage(PT_ParseTree* tree, PT_ParseTree* entry);

/** True when a tree is a localisation index: it holds a LANGUAGE element, or an element
 * other than POPUP with a LANGUAGE attribute. */
TS_API uint8_t _PT_LocalizationIsIndex(PT_ParseTree* tree);

/**
 * Makes every reference of the tree relative to the folder that holds the index's folder:
 * HREF, SRC or SOURCE get prefix and "/" (references into the index, "#NAME", get
 * "index.iml" first), and INTERFACE and STRINGTABLE entries without one get
 * "index.iml#NAME". At most 255 characters are kept.
 * @return 0 or -7004.
 */
TS_API TSError _PT_LocalizationSetPath(PT_ParseTree* tree, const char* prefix);

/** Counts the entries of a kind ("INTERFACE" or "STRINGTABLE") with a NAME (any for null
 * or empty). */
TS_API int32_t _PT_LocalizationCount(PT_Localization localization, const char* kind,
                                     const char* name);
/** The answers of the entry at a position; -7005 past the end. */
TS_API TSError _PT_LocalizationIndex(PT_Localization localization, const char* kind,
                                     const char* name, int32_t position, char* reference,
                                     char* language, char* iso, UString* title);
/** The answers of the first entry matching the language list; -7005 when none does. */
TS_API TSError _PT_LocalizationLookup(PT_Localization localization, const char* kind,
                                      const char* name, const char* languages, char* reference,
                                      char* language, char* iso, UString* title,
                                      int32_t* position);
/** The entry node _PT_LocalizationLookup would answer, or null. */
TS_API PT_ParseTree* _PT_LocalizationFind(PT_Localization localization, const char* kind,
                                          const char* name, const char* languages);

/** Narrows a tree to one entry: keeps only the chain of its ancestors and its own subtree
 * (top-level nodes before it are emptied to bare nodes, since the head must stay). */
TS_API void _PT_LocalizationIsolate(PT_ParseTree* tree, PT_ParseTree* entry);

/** PT_InterfaceLocalizeAndLoad for entries of a kind. */
TS_API TSError _PT_LocalizeAndLoad(FT_PathID path, const char* indexName, const char* kind,
                                   const char* name, const char* languages, PT_ParseTree** out,
                                   char* language, char* iso, UString* title);
/** PT_InterfaceLocalizeAndLoadIndirect for entries of a kind (a markup buffer is consumed). */
TS_API TSError _PT_LocalizeAndLoadIndirect(Indirect buffer, const char* kind, const char* name,
                                           const char* languages, PT_ParseTree** out,
                                           char* language, char* iso, UString* title);

#ifdef __cplusplus
}
#endif

#endif
