/*
 * Internal layer of the parse trees, the localisation index and the markup readers of the
 * interface tool. Exported for the interface tool's own files and its item handlers; not
 * part of the public parse-tree header.
 */
#ifndef TESSERA_INTERNAL_PARSETREE_H
#define TESSERA_INTERNAL_PARSETREE_H

#include "tessera/display.h"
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

/** Parses markup for the interface tool: the buffer is normalised in place to UTF-16 (any
 * detected encoding, 8-bit text taken as Mac Roman) and loaded with PT_RAW_ELEMENTS and
 * PT_EMPTY_ELEMENTS. @return 0, -7009, -7004 or the loader's error; *out null on failure. */
TS_API TSError _PT_ParseTreeLoadMarkup(Indirect text, PT_ParseTree** out);

/* ---------------------------------------------------------------------------
 * Attribute values
 *
 * Readers take a value pointer of an element's attribute table (null reads as an empty
 * value) and whether it is UTF-16; writers fill a caller's buffer of at least 256 bytes
 * with NUL-terminated 8-bit text and return it. Any thread.
 * ------------------------------------------------------------------------- */

/** Leading decimal digits, with a "-" before the first non-zero digit for the sign; a ","
 * or any other character after the number ends it, any other character before it gives 0
 * ("40%" is 40, " 5" and "+5" are 0). Wraps beyond 32 bits. */
TS_API int32_t _IT_ParseAttributeGetNumber(uint8_t unicode, const void* value);
/** The number in decimal. */
TS_API char* _IT_ParseAttributeSetNumber(char* buffer, int32_t number);
/** 1 for "RIGHT", -1 for "LEFT" (any case), 0 (centre) for anything else. */
TS_API int32_t _IT_ParseAttributeGetAlign(uint8_t unicode, const void* value);
/** "LEFT" for -1, "RIGHT" for 1, "CENTER" otherwise. */
TS_API char* _IT_ParseAttributeSetAlign(char* buffer, int32_t align);
/** An opaque colour from 3 or 6 hexadecimal digits ("#f80" is FF8800); 8-bit values may
 * leave out the "#", UTF-16 values need it; any other length gives opaque white. */
TS_API DT_Color _IT_ParseAttributeGetColor(uint8_t unicode, const void* value);
/** "#RRGGBB" in upper-case hexadecimal; a null colour writes black. */
TS_API char* _IT_ParseAttributeSetColor(char* buffer, const DT_Color* color);
/** left, top, right, bottom separated by ","; other characters inside a part are passed
 * over, missing parts are 0. @return out. */
TS_API DT_Rect* _IT_ParseAttributeGetRect(DT_Rect* out, uint8_t unicode, const void* value);
/** "left,top,right,bottom" in decimal. */
TS_API char* _IT_ParseAttributeSetRect(char* buffer, const DT_Rect* rect);
/** 0 for "FALSE" or "NONE" (any case), 1 for anything else, the empty value included. */
TS_API uint32_t _IT_ParseAttributeGetFlag(uint8_t unicode, const void* value);

/* ---------------------------------------------------------------------------
 * Searches
 *
 * Element and attribute names are 8-bit (at most 255 characters); element names are
 * compared upper-cased, attribute names without case. Elements are nodes of kind
 * PT_KIND_EMPTY or PT_KIND_ELEMENT. Any thread, one tree at a time.
 * ------------------------------------------------------------------------- */

/** @name Font style bits of _IT_ParseTreeGetFontAttributes
 * @{ */
#define IT_FONT_BOLD 1u       /**< inside B or STRONG */
#define IT_FONT_ITALIC 2u     /**< inside I or EM */
#define IT_FONT_UNDERLINE 4u  /**< inside U */
#define IT_FONT_TT 8u         /**< inside TT */
#define IT_FONT_PRE 16u       /**< inside PRE */
#define IT_FONT_LINK 32u      /**< inside an A with an HREF */
#define IT_FONT_COLOR 64u     /**< an FGCOLOR on the node or an ancestor */
/** @} */

/** The value of an attribute of this element, or null. */
TS_API const void* _IT_SimpleFindAttribute(PT_ParseTree* node, const char* attribute);
/** The value of an attribute on node when it is an element (named element, when not null);
 * with inherit, else on its nearest such ancestor. Null when none has it. */
TS_API const void* _IT_ParseTreeFindAttribute(PT_ParseTree* tree, PT_ParseTree* node,
                                              const char* element, const char* attribute,
                                              uint8_t inherit);
/** node itself or its nearest ancestor that is an element of that name, or null. */
TS_API PT_ParseTree* _IT_ParseTreeFindParentTag(PT_ParseTree* tree, PT_ParseTree* node,
                                                const char* element);
/** The next element of that name in document order after node (from the head when node is
 * null; after node's whole subtree with skipChildren), or null. */
TS_API PT_ParseTree* _IT_ParseTreeFindNextTag(PT_ParseTree* tree, PT_ParseTree* node,
                                              const char* element, uint8_t skipChildren);
/** The next text node after node with a non-empty text, or null. */
TS_API PT_ParseTree* _IT_ParseTreeFindNextData(PT_ParseTree* tree, PT_ParseTree* node);
/** The last node of node's subtree in document order (node itself without children). */
TS_API PT_ParseTree* _IT_ParseTreeFindLastNode(PT_ParseTree* tree, PT_ParseTree* node);
/** The first node whose data field is data; the head for null; null when none. */
TS_API PT_ParseTree* _IT_ParseTreeFindThisData(PT_ParseTree* tree, const void* data);
/**
 * The font of node from its surroundings; each output is filled only when not null. face
 * and link are FACE and the nearest A's HREF (for a UTF-16 tree converted into buffers of
 * the library that stay valid until the next call; game's event thread only), size is
 * SIZE as a number, style the IT_FONT_* bits, colour FGCOLOR (left unchanged without one).
 */
TS_API void _IT_ParseTreeGetFontAttributes(PT_ParseTree* tree, PT_ParseTree* node,
                                           const char** face, int32_t* size, uint32_t* style,
                                           DT_Color* color, const char** link);

/* ---------------------------------------------------------------------------
 * Paths that markup names
 * ------------------------------------------------------------------------- */

/**
 * Checks a file path taken from markup (an index reference, a link, an image source) before
 * it is opened: it must be relative (no leading "/", which names a volume, and no empty name
 * such as a prefix makes of "/x") and hold no control characters; "." and ".." names are
 * refused by the file tool itself.
 * A refused index or link reference is reported as -7001; a refused image, background or
 * preload path is treated as a missing file (-7203), so one bad source leaves the rest drawn.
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
