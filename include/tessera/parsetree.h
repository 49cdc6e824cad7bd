/**
 * @file
 * Tessera parse trees: the interface tool's markup language read into trees of nodes,
 * walked, searched, edited and written back; string tables and localisation indexes
 * built on them.
 *
 * Plain C interface; usable from C and C++.
 */
#ifndef TESSERA_PARSETREE_H
#define TESSERA_PARSETREE_H

#include <stddef.h>
#include <stdint.h>

#include "tessera/core.h"
#include "tessera/file.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------
 * Nodes
 * ------------------------------------------------------------------------- */

/** @name Node kinds
 * The kind of a PT_ParseTree node. Kinds 3 to 126 are special tags: "<" directly followed
 * by one of the special delimiters "#$(*+=?@[{~"; the kind is that delimiter's character.
 * @{ */
#define PT_KIND_COMMENT (-3) /**< a comment: data is the whole text from "<!--" through ">" */
#define PT_KIND_RAW (-2)     /**< the content of a raw element (such as SCRIPT), unchanged */
#define PT_KIND_TEXT (-1)    /**< a run of text between tags, entities decoded */
#define PT_KIND_BARE 0       /**< a container that only holds children; never made by the loader */
#define PT_KIND_EMPTY 1      /**< an element without content */
#define PT_KIND_ELEMENT 2    /**< an element holding the nodes up to its end tag */
/** @} */

/**
 * One node of a parse tree. A tree is the list of its top-level nodes, reached through the
 * first of them (its head). Every node, its name and its text are separate memory blocks
 * owned by the node; a node owns its children and, as the head of a list, the siblings that
 * follow it.
 *
 * After every load, insertion, removal and clone the nodes carry consecutive preorder
 * numbers from 1 (a node, its children, then its next sibling), and the library keeps the
 * `parent` and `root` links. Link nodes only through the calls of this header: a tree whose
 * `next` or `child` fields were changed by hand must be passed to PT_ParseTreeInsertNode or
 * _PT_ParseTreeRenumber before it is walked.
 */
typedef struct PT_ParseTree {
    struct PT_ParseTree* next;  /**< next sibling, null at the end of a list */
    struct PT_ParseTree* child; /**< first child, null when none */
    int32_t kind;               /**< PT_KIND_* or a special delimiter (3 to 126) */
    void* name;   /**< element name in upper case (char* or UString*); null for other kinds */
    void* data;   /**< text for kinds -3 to -1, the attribute Hash for elements, else null */
    uint32_t number;  /**< preorder number, 1 for the head */
    uint32_t offset;  /**< byte offset in the parsed text (after any Unicode tag); 0 if not loaded */
    uint8_t unicode;  /**< 1 when name and text are UTF-16, 0 for byte strings */
    struct PT_ParseTree* parent; /**< enclosing element, null at the top level (library-kept) */
    struct PT_ParseTree* root;   /**< head of the tree at the last renumbering (library-kept) */
} PT_ParseTree;

/** @name Character classes
 * Bits of the 256-entry table __PT_ParseFlags, indexed by an 8-bit character value.
 * @{ */
#define PT_CHAR_NAME 0x01u            /**< 0-9, A-Z, a-z and "_" */
#define PT_CHAR_SPACE 0x02u           /**< TAB, LF, CR and blank */
#define PT_CHAR_SPACE_OR_EQUALS 0x04u /**< TAB, LF, CR, blank and "=" */
#define PT_CHAR_SPECIAL 0x08u         /**< the special tag delimiters "#$(*+=?@[{~" */
#define PT_CHAR_NEEDS_QUOTES 0x10u    /**< characters that make an attribute value need quotes */
#define PT_CHAR_QUOTE 0x20u           /**< quotation mark and apostrophe */
#define PT_CHAR_URL_ESCAPE 0x40u      /**< escaped in URL mode: controls, "%", "'", 0x7F-0xFF */
#define PT_CHAR_ENTITY_ESCAPE 0x80u   /**< escaped in entity mode: controls, "&", "<", ">", 0x7F-0xFF */
/** @} */

/** The character classes of every 8-bit value (PT_CHAR_* bits); constant. */
TS_API extern const uint8_t __PT_ParseFlags[256];

/**
 * One problem found while loading markup. PT_ParseTreeLoad appends these in order to the
 * caller's error log, an Indirect read as an array of records.
 */
typedef struct PT_ParseError {
    int32_t code;        /**< 0 for a markup problem, -7006 for a repeated attribute */
    int32_t severity;    /**< 1: the markup was repaired and the load went on */
    int32_t count;       /**< occurrences this record stands for; 1 */
    uint32_t offset;     /**< byte offset of the offending span in the parsed text */
    uint32_t length;     /**< byte length of that span */
    int32_t line;        /**< line of offset, from 1; -1 without a position */
    uint32_t lineStart;  /**< byte offset where that line starts; 0xFFFFFFFF without one */
    uint32_t lineLength; /**< bytes of that line before its CR, LF or the end; 0xFFFFFFFF without one */
    char source[256];    /**< source name; empty in the records the loader writes */
    char message[256];   /**< the message with the element name filled in, 8-bit */
} PT_ParseError;

/**
 * Parses markup into a new tree.
 *
 * The text is 8-bit (no Unicode signature) or normalised UTF-16 (the Unicode tag first,
 * host byte order). 8-bit text is parsed in place and every NUL byte in it becomes a blank;
 * UTF-16 text is parsed from a copy. The loader never rejects markup: it builds the best
 * tree it can and, when a log is given, appends one PT_ParseError per problem. An empty
 * document gives one empty text node.
 *
 * @param text the markup; the caller keeps it.
 * @param rawList blank-separated names of elements whose content stays unparsed
 *        (usually "SCRIPT"), compared without case; null or empty for none.
 * @param emptyList names of elements that never hold content (usually "LI BR P"); an end
 *        tag of such a name gives one more empty element.
 * @param errors the caller's error log or null.
 * @param out receives the new tree (free it with PT_ParseTreeDispose); null on failure.
 * @return 0; -7001 for a null text or out; -7009 for text with a Unicode signature that is
 *         not normalised UTF-16; -7004 when memory runs out; the error of appending to the
 *         log (-7002 while it is locked).
 * Any thread; calls on different texts may run at the same time.
 */
TS_API TSError PT_ParseTreeLoad(Indirect text, const char* rawList, const char* emptyList,
                                Indirect errors, PT_ParseTree** out);

/**
 * Makes a lone 8-bit node numbered 1. For kinds -3 to -1 its text is a copy of the first
 * length bytes of data (stopping early at a NUL); for kinds 1 and 2 data is the name,
 * copied in upper case, and an empty attribute table is made; for other kinds data is
 * ignored.
 * @return the node, or null when memory runs out. Any thread.
 */
TS_API PT_ParseTree* PT_ParseTreeCreate(int32_t kind, const char* data, uint32_t length);

/** The same as PT_ParseTreeCreate for UTF-16 data of count characters (a surrogate pair
 * counts as one). */
TS_API PT_ParseTree* PT_ParseTreeCreateUnicode(int32_t kind, const UString* data,
                                               uint32_t count);

/** Frees a node, its descendants and every sibling after it; null does nothing. Works
 * without recursion at any depth. */
TS_API void PT_ParseTreeDispose(PT_ParseTree* tree);

/**
 * The parent of node within tree: null when node is a top-level node of tree, or not in
 * tree at all. Constant time when tree is a tree's head.
 */
TS_API PT_ParseTree* PT_ParseTreeGetParent(PT_ParseTree* tree, PT_ParseTree* node);

/** The node numbered one more than node in tree (document order, children first), or null
 * after the last. */
TS_API PT_ParseTree* PT_ParseTreeGetNext(PT_ParseTree* tree, PT_ParseTree* node);

/**
 * Decodes a buffer of text in place. With url 0 (texts) named entities such as "&amp;"
 * and numeric references "&#N;" (a decimal code point) become their characters; an unknown
 * name, or a reference that would give NUL, a surrogate or a value past U+10FFFF, stays
 * as written. With url 1 (attribute values) only the forms PT_ParseTreeSave writes into
 * values are decoded ("&#N;", "&amp;", "&lt;", "&gt;", "&nbsp;", "&copy;", "&reg;");
 * percent escapes stay as they are, so links keep their escapes. In an 8-bit buffer a code
 * point becomes its byte in the current 8-bit encoding (the substitute when it has none).
 * @param buffer text without terminator; UTF-16 when unicode is set (no Unicode tag).
 * @return 0, -7001 for a null buffer, -7002 when it is locked.
 */
TS_API TSError PT_ParseDecode(Indirect buffer, uint8_t unicode, uint8_t url);

/* ---------------------------------------------------------------------------
 * Editing, encoding and saving
 * ------------------------------------------------------------------------- */

/**
 * Links the run that starts at node (node and its following siblings) into tree and
 * renumbers the tree. With a parent: before its first child when first is set, else after
 * its last child. Without a parent: before the head when first is set (node becomes the
 * head), else after the last top-level node. With a null tree the run becomes a tree.
 * The parent must belong to tree and node must not be linked elsewhere.
 * @return node; keep it as the tree whenever it became the head.
 */
TS_API PT_ParseTree* PT_ParseTreeInsertNode(PT_ParseTree* tree, PT_ParseTree* parent,
                                            PT_ParseTree* node, uint8_t first);

/** Makes a node as PT_ParseTreeCreate does and links it as PT_ParseTreeInsertNode does.
 * @return the new node, or null when memory runs out (then nothing is linked). */
TS_API PT_ParseTree* PT_ParseTreeInsert(PT_ParseTree* tree, PT_ParseTree* parent, uint8_t first,
                                        int32_t kind, const char* data, uint32_t length);

/** The UTF-16 twin of PT_ParseTreeInsert; count in characters. */
TS_API PT_ParseTree* PT_ParseTreeInsertUnicode(PT_ParseTree* tree, PT_ParseTree* parent,
                                               uint8_t first, int32_t kind, const UString* data,
                                               uint32_t count);

/**
 * Unlinks node from tree and renumbers the tree. With withChildren the whole subtree leaves;
 * without, only the node leaves and its children take its place, in order. With dispose
 * the removed node (and with withChildren its subtree) is freed; otherwise the caller owns
 * it, unlinked and numbered as a tree of its own. A node that is not in tree changes nothing.
 * @return the head of tree after the removal (a new head when node was the head).
 */
TS_API PT_ParseTree* PT_ParseTreeRemove(PT_ParseTree* tree, PT_ParseTree* node, uint8_t dispose,
                                        uint8_t withChildren);

/** A deep copy of the run that starts at tree, numbered from 1, or null when memory runs
 * out. Works without recursion at any depth. */
TS_API PT_ParseTree* PT_ParseTreeClone(PT_ParseTree* tree);

/**
 * Encodes a buffer for markup, in place. Entity mode turns "&", "<", ">", U+00A0, U+00A9
 * and U+00AE into "&amp;", "&lt;", "&gt;", "&nbsp;", "&copy;" and "&reg;", and every other
 * character to escape into "&#N;" with its code point; URL mode writes "\%XX" with the
 * character's byte in the current 8-bit encoding, or "\%uXXXX" for code points above 254
 * (a "%" that ends a buffer which needed no other escape stays). Escaped are controls and
 * everything above 126, plus "&<>" in entity mode or "%" and "'" in URL mode; whiteSpace
 * adds TAB, LF, CR and blank, quotes adds the quotation mark and apostrophe.
 * @param buffer text without terminator; UTF-16 when unicode is set.
 * @return 0, -7001 for a null buffer, -7002 while it is locked, -7004.
 */
TS_API TSError PT_ParseEncode(Indirect buffer, uint8_t unicode, uint8_t url, uint8_t whiteSpace,
                              uint8_t quotes);

/**
 * Writes a tree back as markup. The output is UTF-16 led by the Unicode tag when any node
 * is UTF-16, else 8-bit. Texts and attribute values are written in forms the loader reads
 * back to the same characters.
 * @param tree the run to write (a tree or any node with its following siblings).
 * @param slashEmpty write elements without content as "<NAME/>" rather than "<NAME>".
 * @param out receives a new buffer that the caller frees; null on failure.
 * @return 0, -7001 for a null out, -7004. Any thread.
 */
TS_API TSError PT_ParseTreeSave(PT_ParseTree* tree, uint8_t slashEmpty, Indirect* out);

/* ---------------------------------------------------------------------------
 * Localisation indexes
 * ------------------------------------------------------------------------- */

/**
 * A loaded localisation index: a UTF-16 parse tree whose LANGUAGE, INTERFACE and
 * STRINGTABLE entries were prepared for lookups (NAME, LANGUAGE and ISO_639_1 upper-cased,
 * references made relative to the folder the index was loaded from).
 */
typedef PT_ParseTree* PT_Localization;

/**
 * Loads a localisation index: a file, a folder holding "index.iml", or a folder tree whose
 * sub-folders (at most 8 levels and 1000 folders, never through linked folders) hold one
 * each; the indexes of a tree are merged, their references prefixed with their folders.
 * @param path, name the item (name: a path string relative to path, or null or "").
 * @param out receives the index (free it with PT_LocalizationDispose).
 * @param plain when not null and the file is a plain interface file, receives its tree.
 * @return 0; -7005 for a plain file without plain; -7203 when a folder holds no index;
 *         the file tool's errors, -7009 or -7004. Game's event thread.
 */
TS_API TSError PT_LocalizationLoad(FT_PathID path, const char* name, PT_Localization* out,
                                   PT_ParseTree** plain);

/** Frees an index; null does nothing. */
TS_API void PT_LocalizationDispose(PT_Localization localization);

/** Number of INTERFACE entries with that NAME (every entry for a null or empty name). */
TS_API int32_t PT_InterfaceCount(PT_Localization localization, const char* name);

/**
 * The answers of the INTERFACE entry at a position (from 0) among those PT_InterfaceCount
 * counts. Outputs may be null and are cleared first: reference, language and iso are
 * 256-byte 8-bit buffers, title a 256-byte UTF-16 buffer.
 * @return 0 or -7005 past the end.
 */
TS_API TSError PT_InterfaceIndex(PT_Localization localization, const char* name,
                                 int32_t position, char* reference, char* language, char* iso,
                                 UString* title);

/**
 * Looks an INTERFACE entry up by name and the preferred languages: a list of names or
 * ISO 639-1 codes separated by "," (blanks after a comma skipped), tried in order; null or
 * empty for any language. Outputs as for PT_InterfaceIndex; position receives the entry's
 * index for PT_InterfaceIndex, or -1.
 * @return 0 or -7005 when no entry matches.
 */
TS_API TSError PT_InterfaceLookup(PT_Localization localization, const char* name,
                                  const char* languages, char* reference, char* language,
                                  char* iso, UString* title, int32_t* position);

/** PT_InterfaceCount for STRINGTABLE entries. */
TS_API int32_t PT_StringTableCount(PT_Localization localization, const char* name);
/** PT_InterfaceIndex for STRINGTABLE entries. */
TS_API TSError PT_StringTableIndex(PT_Localization localization, const char* name,
                                   int32_t position, char* reference, char* language,
                                   char* iso, UString* title);
/** PT_InterfaceLookup for STRINGTABLE entries. */
TS_API TSError PT_StringTableLookup(PT_Localization localization, const char* name,
                                    const char* languages, char* reference, char* language,
                                    char* iso, UString* title, int32_t* position);

/**
 * Loads the index at path and indexName, looks the INTERFACE up by name and languages, and
 * parses the markup its reference names (relative to the index's folder; a reference into
 * the index itself gives the entry itself). Outputs language, iso and title receive the
 * entry's answers. A reference that starts with "/" or holds control characters is refused.
 * @param out receives the parsed tree, which the caller disposes.
 * @return 0; -7005 when no entry matches; -7001 for a refused reference; the errors of
 *         PT_LocalizationLoad, of loading the file, -7009 and -7004.
 */
TS_API TSError PT_InterfaceLocalizeAndLoad(FT_PathID path, const char* indexName,
                                           const char* name, const char* languages,
                                           PT_ParseTree** out, char* language, char* iso,
                                           UString* title);

/**
 * The same from a buffer. A buffer that holds a chunk file is copied and mounted as an
 * in-memory volume whose "index.iml" is used (the caller keeps its buffer). Any other
 * buffer is markup: it is consumed (freed on every return), and the tree is narrowed to the
 * entry found; an entry that only refers to another file gives -7005.
 */
TS_API TSError PT_InterfaceLocalizeAndLoadIndirect(Indirect buffer, const char* name,
                                                   const char* languages, PT_ParseTree** out,
                                                   char* language, char* iso, UString* title);

/* ---------------------------------------------------------------------------
 * String tables
 * ------------------------------------------------------------------------- */

/**
 * A table from STRING names to finished texts: a Hash made without HASH_CASELESS (names
 * match exactly), UTF-16 (HASH_UNICODE) or 8-bit in the current encoding. Free it with
 * HashDispose.
 */
typedef Hash* PT_StringTable;

/**
 * Builds a string table from the first STRINGTABLE element of a tree. Each STRING gives one
 * entry under its NAME (empty when missing; repeated names are kept): its texts with white
 * space folded, P giving two line breaks, BR, DT and DD one, LI a line break, a bullet and
 * a blank; a line break is CR. A tree without STRINGTABLE gives an empty table.
 * @param asBytes 8-bit keys and texts even for a UTF-16 tree.
 * @return 0; -7001 for a null out; -7004; the table's error (-7002 for an 8-bit name the
 *         table cannot hold). On failure *out is null.
 */
TS_API TSError PT_StringTableLoad(PT_ParseTree* tree, uint8_t asBytes, PT_StringTable* out);

/** Loads the STRINGTABLE entry chosen by name and languages through the index at path and
 * indexName (as PT_InterfaceLocalizeAndLoad does) and builds its table. */
TS_API TSError PT_StringTableLocalizeAndLoad(FT_PathID path, const char* indexName,
                                             const char* name, const char* languages,
                                             uint8_t asBytes, PT_StringTable* out,
                                             char* language, char* iso, UString* title);

/** The same from a buffer, as PT_InterfaceLocalizeAndLoadIndirect (a markup buffer is
 * consumed). */
TS_API TSError PT_StringTableLocalizeAndLoadIndirect(Indirect buffer, const char* name,
                                                     const char* languages, uint8_t asBytes,
                                                     PT_StringTable* out, char* language,
                                                     char* iso, UString* title);

#ifdef __cplusplus
}
#endif

#endif
