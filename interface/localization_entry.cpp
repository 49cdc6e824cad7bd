// Loading the markup of one index entry: from the file its reference names, from the index
// itself, or from a buffer holding markup or a chunk file.
#include <cstring>
#include <string>

#include "interface/localization_load.h"
#include "interface/markup_node.h"

namespace {

// Turns one index entry into a parse tree of its own. The path route loads the index, looks the
// entry up and splits its reference: one that leads back into the index isolates the target inside
// the tree already loaded, and one to another file loads that file as the result. The buffer route
// parses markup directly, or mounts a chunk file as a volume and takes the path route on it. The
// interface and string table functions wrap these two routes with a fixed kind.
void Clear(PT_ParseTree** out, char* language, char* iso, UString* title) {
    if (out) *out = nullptr;
    if (language) *language = 0;
    if (iso) *iso = 0;
    if (title) *title = 0;
}

// A reference split at its first "#": the file and the name inside it.
struct Reference {
    std::string file;
    std::string fragment;
    explicit Reference(const char* text) {
        // Only the first # splits: "a.iml#b#c" gives file "a.iml" and fragment "b#c", while "#b"
        // gives an empty file.
        const char* hash = std::strchr(text, '#');
        file.assign(text, hash ? size_t(hash - text) : std::strlen(text));
        if (hash) fragment = hash + 1;
    }
    // Empty, or the "index.iml" of the index's folder or of a folder below it: the entry lives
    // in the index already loaded.
    bool IntoIndex() const {
        if (file.empty()) return true;
        // The slashes added at both ends let one search catch a dot segment anywhere:
        // "../index.iml" becomes "/../index.iml/". Such a path can lead out of the index's folder,
        // so it never counts as the loaded index.
        if (("/" + file + "/").find("/../") != std::string::npos ||
            ("/" + file + "/").find("/./") != std::string::npos)
            return false;
        // Only the last segment is compared, without regard to case: "de/Index.iml" matches,
        // "de/menu.iml" does not.
        const size_t slash = file.rfind('/');
        const std::string last = slash == std::string::npos ? file : file.substr(slash + 1);
        return StringCompare(String2Upper(std::string(last).data()), "INDEX.IML") == 0;
    }
};

// The entry a reference into the index names: the same kind with that NAME, chosen by the
// same languages; without a name, the entry itself.
PT_ParseTree* Target(PT_Localization index, PT_ParseTree* entry, const Reference& reference,
                     const char* kind, const char* languages) {
    if (reference.fragment.empty()) return entry;
    return _PT_LocalizationFind(index, kind, reference.fragment.c_str(), languages);
}

// The file is found relative to folder, and the fragment plays no part: the whole file becomes the
// tree. The text is released on success and failure alike.
TSError LoadReferenced(FT_Path folder, const Reference& reference, PT_ParseTree** out) {
    Indirect text = nullptr;
    TSError e = FT_FileLoad(reinterpret_cast<FT_PathID>(folder),
                            reinterpret_cast<FT_PathID>(reference.file.c_str()), PT_MARKUP_MAX_SIZE,
                            0, &text);
    if (e == kTSNoError) e = _PT_ParseTreeLoadMarkup(text, out);
    IndirectDeallocate(text);
    return e;
}

}  // namespace

extern "C" {

// Keeps the chain of the entry's ancestors and its subtree. Siblings below the top level are
// disposed; top-level nodes before the chain are emptied, since the head must stay.
void _PT_LocalizationIsolate(PT_ParseTree* tree, PT_ParseTree* entry) {
    if (!tree || !entry || entry->root != tree->root) return;
    PT_ParseTree* node = entry;
    // Climbs from the entry to its top-level ancestor. At each level the siblings after node go
    // first, then the run before it. With children A, B, C, D and node C, D is disposed, C becomes
    // parent->child, and A and B go as one chain.
    for (PT_ParseTree* parent = PT_ParseTreeGetParent(tree, node); parent;
         node = parent, parent = PT_ParseTreeGetParent(tree, node)) {
        PT_ParseTreeDispose(node->next);
        node->next = nullptr;
        if (parent->child != node) {
            PT_ParseTree* before = parent->child;
            PT_ParseTree* last = before;
            while (last->next != node) last = last->next;
            // Ending the run here keeps the dispose below from following next into the node that
            // must stay.
            last->next = nullptr;
            parent->child = node;
            PT_ParseTreeDispose(before);
        }
    }
    PT_ParseTreeDispose(node->next);
    node->next = nullptr;
    for (PT_ParseTree* top = tree; top && top != node; top = top->next) {
        PT_ParseTreeDispose(top->child);
        top->child = nullptr;
        MemoryDeallocate(top->name);
        top->name = nullptr;
        // The old kind decides how data is released: plain memory from comment to text, a Hash
        // from PT_KIND_EMPTY on. It must therefore be read before kind is reset to bare.
        if (top->kind >= PT_KIND_COMMENT && top->kind <= PT_KIND_TEXT)
            MemoryDeallocate(top->data);
        else if (top->kind >= PT_KIND_EMPTY && top->data)
            HashDispose(static_cast<Hash*>(top->data));
        top->data = nullptr;
        top->kind = PT_KIND_BARE;
    }
    _PT_ParseTreeRenumber(tree);
}

TSError _PT_LocalizeAndLoad(FT_PathID path, const char* indexName, const char* kind,
                            const char* name, const char* languages, PT_ParseTree** out,
                            char* language, char* iso, UString* title) {
    Clear(out, language, iso, title);
    if (!out || !kind) return kTSErrParam;
    PT_Localization index = nullptr;
    FT_Path folder = nullptr;
    TSError e = pt::LoadLocalization(path, indexName, &index, nullptr, &folder);
    if (e) return e;
    char reference[256];
    e = _PT_LocalizationLookup(index, kind, name, languages, reference, language, iso, title,
                               nullptr);
    // After a failed lookup the buffer may hold nothing usable, so an empty string is split
    // instead.
    const Reference split(e ? "" : reference);
    if (!e && !split.file.empty()) e = _PT_PathCheck(split.file.c_str());
    if (!e && split.IntoIndex()) {
        PT_ParseTree* entry = _PT_LocalizationFind(index, kind, name, languages);
        // With the reference "#main" the target is the entry of the same kind named main; with an
        // empty reference it is the entry itself, whose content lies in the index.
        PT_ParseTree* target = Target(index, entry, split, kind, languages);
        if (target) {
            _PT_LocalizationIsolate(index, target);
            *out = index;
            // The tree now belongs to the caller, and clearing index keeps the dispose below from
            // freeing it.
            index = nullptr;
        } else {
            e = kTSErrNotFound;
        }
    } else if (!e) {
        e = LoadReferenced(folder, split, out);
    }
    PT_LocalizationDispose(index);
    FT_PathDispose(folder);
    return e;
}

// A markup buffer is consumed: it is released after parsing, and also when a needed argument is
// missing. A chunk file that passes the argument check stays with the caller.
TSError _PT_LocalizeAndLoadIndirect(Indirect buffer, const char* kind, const char* name,
                                    const char* languages, PT_ParseTree** out, char* language,
                                    char* iso, UString* title) {
    Clear(out, language, iso, title);
    if (!buffer || !out || !kind) {
        IndirectDeallocate(buffer);
        return kTSErrParam;
    }
    if (IndirectGetSize(buffer) >= 4 && std::memcmp(*buffer, "CHNK", 4) == 0) {
        // The caller keeps its buffer; the copy backs the volume until it is released here.
        Indirect copy = IndirectDuplicate(buffer);
        if (!copy) return kTSErrMemory;
        FT_Path volume = nullptr;
        TSError e = FT_VirtualPathMount(copy, 0, &volume);
        if (!e) {
            // The empty index name makes the volume itself the thing to load, so the index is
            // sought at its root.
            e = _PT_LocalizeAndLoad(reinterpret_cast<FT_PathID>(volume), "", kind, name, languages,
                                    out, language, iso, title);
            FT_PathDispose(volume);
        }
        IndirectDeallocate(copy);
        return e;
    }
    PT_ParseTree* tree = nullptr;
    TSError e = _PT_ParseTreeLoadMarkup(buffer, &tree);
    IndirectDeallocate(buffer);
    if (e) return e;
    // On the path route LoadLocalization makes this call; a tree parsed here needs its own before
    // the lookup.
    _PT_LocalizationPrepare(tree);
    char reference[256];
    e = _PT_LocalizationLookup(tree, kind, name, languages, reference, language, iso, title,
                               nullptr);
    PT_ParseTree* target = e ? nullptr : _PT_LocalizationFind(tree, kind, name, languages);
    if (target && !target->child && *reference) {
        // Without content the entry must point into this same text: a buffer reaches no file.
        const Reference split(reference);
        // So "#main" is followed inside this tree, while "menu.iml#main" ends in kTSErrNotFound.
        target = split.file.empty() ? Target(tree, target, split, kind, languages) : nullptr;
    }
    if (!target) {
        PT_ParseTreeDispose(tree);
        return e ? e : kTSErrNotFound;
    }
    _PT_LocalizationIsolate(tree, target);
    *out = tree;
    return kTSNoError;
}

TSError PT_InterfaceLocalizeAndLoad(FT_PathID path, const char* indexName, const char* name,
                                    const char* languages, PT_ParseTree** out, char* language,
                                    char* iso, UString* title) {
    return _PT_LocalizeAndLoad(path, indexName, "INTERFACE", name, languages, out, language, iso,
                               title);
}

TSError PT_InterfaceLocalizeAndLoadIndirect(Indirect buffer, const char* name,
                                            const char* languages, PT_ParseTree** out,
                                            char* language, char* iso, UString* title) {
    return _PT_LocalizeAndLoadIndirect(buffer, "INTERFACE", name, languages, out, language, iso,
                                       title);
}

TSError PT_StringTableLocalizeAndLoad(FT_PathID path, const char* indexName, const char* name,
                                      const char* languages, uint8_t asBytes, PT_StringTable* out,
                                      char* language, char* iso, UString* title) {
    if (out) *out = nullptr;
    if (!out) return kTSErrParam;
    PT_ParseTree* tree = nullptr;
    TSError e = _PT_LocalizeAndLoad(path, indexName, "STRINGTABLE", name, languages, &tree,
                                    language, iso, title);
    // The tree is only a step on the way to the table and is disposed below whether or not this
    // succeeds.
    if (!e) e = PT_StringTableLoad(tree, asBytes, out);
    PT_ParseTreeDispose(tree);
    return e;
}

TSError PT_StringTableLocalizeAndLoadIndirect(Indirect buffer, const char* name,
                                              const char* languages, uint8_t asBytes,
                                              PT_StringTable* out, char* language, char* iso,
                                              UString* title) {
    if (out) *out = nullptr;
    // A rejected call must release the buffer here, since _PT_LocalizeAndLoadIndirect, which
    // releases markup buffers, is not reached.
    if (!out) {
        IndirectDeallocate(buffer);
        return kTSErrParam;
    }
    PT_ParseTree* tree = nullptr;
    TSError e = _PT_LocalizeAndLoadIndirect(buffer, "STRINGTABLE", name, languages, &tree,
                                            language, iso, title);
    if (!e) e = PT_StringTableLoad(tree, asBytes, out);
    PT_ParseTreeDispose(tree);
    return e;
}

}  // extern "C"
