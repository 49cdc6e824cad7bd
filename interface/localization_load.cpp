// Loading a localisation index from a file, a folder holding "index.iml", or a folder tree
// whose sub-folders hold one each.
#include <cstring>

#include "interface/localization_load.h"
#include "tessera/internal/file.h"
#include "interface/markup_node.h"

namespace {

// LoadLocalization hands the path to LoadTree, which parses a file, reads a folder's own index, or
// lets LoadSubfolders merge the indexes found below. Those two call each other one level deeper
// each time, bounded by kMaxDepth and by the folder count in the shared Walk. A resulting index is
// prepared for lookup, while other markup is returned unprepared through plain or refused.
constexpr uint32_t kMaxDepth = 8;
constexpr uint32_t kMaxFolders = 1000;

// The walk of one folder tree: how many folders it has visited.
struct Walk {
    uint32_t folders = 0;
};

// A chunk file counts as a folder because its content is reached through paths in the same way.
bool IsFolder(const FT_FileInfo& info) { return info.folder || info.chunkFile; }

TSError LoadFile(FT_PathID base, FT_PathID rel, PT_ParseTree** tree) {
    Indirect text = nullptr;
    TSError e = FT_FileLoad(base, rel, PT_MARKUP_MAX_SIZE, 0, &text);
    if (e == kTSNoError) e = _PT_ParseTreeLoadMarkup(text, tree);
    IndirectDeallocate(text);
    return e;
}

// A linked folder may lead anywhere, the tree's own folders included: walks never enter it.
bool IsLinkedFolder(FT_Path folder, uint32_t index) {
    FT_FileInfo info;
    FT_FileIdentity identity;
    return _FT_FileIndex(folder, index, &info, &identity, 1) == kTSNoError && identity.link;
}

TSError LoadTree(FT_PathID base, FT_PathID rel, uint32_t depth, Walk& walk, PT_ParseTree** tree);

// A folder without "index.iml": every sub-folder that loads as an index joins the first one,
// its references prefixed with the sub-folder's name.
TSError LoadSubfolders(FT_Path folder, uint32_t depth, Walk& walk, PT_ParseTree** tree) {
    PT_ParseTree* result = nullptr;
    FT_FileInfo item;
    for (uint32_t i = 0; FT_FileIndex(reinterpret_cast<FT_PathID>(folder), i, &item, 1) == 0; ++i) {
        if (!IsFolder(item) || IsLinkedFolder(folder, i)) continue;
        // The count is shared by all levels, so the limit covers the whole tree and not one
        // folder. Past 1000 the walk stops but keeps what it has joined so far.
        if (++walk.folders > kMaxFolders) break;
        PT_ParseTree* sub = nullptr;
        // A sub-folder that fails to load is passed over, so one bad folder does not cost the
        // others.
        if (LoadTree(reinterpret_cast<FT_PathID>(folder), reinterpret_cast<FT_PathID>(item.name),
                     depth + 1, walk, &sub) != kTSNoError)
            continue;
        if (!_PT_LocalizationIsIndex(sub)) {
            PT_ParseTreeDispose(sub);
            continue;
        }
        // Unlike a sub-folder that does not load, a failure here ends the whole merge, and both
        // trees are freed.
        if (TSError e = _PT_LocalizationSetPath(sub, item.name)) {
            PT_ParseTreeDispose(sub);
            PT_ParseTreeDispose(result);
            return e;
        }
        if (!result)
            result = sub;
        else
            PT_ParseTreeInsertNode(result, result, sub, 0);
    }
    *tree = result;
    return result ? TSError(kTSNoError) : TSError(kFTErrNotFound);
}

TSError LoadTree(FT_PathID base, FT_PathID rel, uint32_t depth, Walk& walk, PT_ParseTree** tree) {
    *tree = nullptr;
    FT_FileInfo info;
    TSError e = FT_FileGetFlags(base, rel, &info, 1);
    if (e) return e;
    if (!IsFolder(info)) return LoadFile(base, rel, tree);
    FT_Path folder = nullptr;
    if ((e = FT_PathCreate(base, rel, &folder)) != 0) return e;
    const auto folderId = reinterpret_cast<FT_PathID>(folder);
    FT_FileInfo index;
    if (FT_FileGetFlags(folderId, reinterpret_cast<FT_PathID>(pt::kPT_IndexName), &index, 0) == 0 &&
        !index.folder) {
        e = LoadFile(folderId, reinterpret_cast<FT_PathID>(pt::kPT_IndexName), tree);
        // A memory failure is passed up unchanged; any other failure to load the index file is
        // reported as not found.
        if (e == kTSErrMemory) {
        } else if (e) {
            e = kFTErrNotFound;
        } else if ((e = _PT_LocalizationSetPath(*tree, "")) != 0) {
            PT_ParseTreeDispose(*tree);
            *tree = nullptr;
        }
    } else if (info.chunkFile || depth >= kMaxDepth) {
        e = kFTErrNotFound;
    } else {
        e = LoadSubfolders(folder, depth, walk, tree);
    }
    FT_PathDispose(folder);
    return e;
}

}  // namespace

namespace pt {

TSError LoadLocalization(FT_PathID path, const char* name, PT_Localization* out,
                         PT_ParseTree** plain, FT_Path* folder) {
    if (out) *out = nullptr;
    if (plain) *plain = nullptr;
    if (folder) *folder = nullptr;
    if (!out) return kTSErrParam;
    // A null or empty name means that path itself is the thing to load.
    const FT_PathID rel = name && *name ? reinterpret_cast<FT_PathID>(name) : 0;
    Walk walk;
    PT_ParseTree* tree = nullptr;
    TSError e = LoadTree(path, rel, 0, walk, &tree);
    if (e) return e;
    // Markup that parses but is no index goes to plain with a success code while out stays null,
    // so a caller that passes plain must test which of the two was set. Without plain the tree is
    // dropped.
    if (!_PT_LocalizationIsIndex(tree)) {
        if (!plain) {
            PT_ParseTreeDispose(tree);
            return kTSErrNotFound;
        }
        *plain = tree;
        return kTSNoError;
    }
    if (folder) {
        // References are relative to the folder the index was named by, or that holds its file.
        FT_FileInfo info;
        e = FT_FileGetFlags(path, rel, &info, 1);
        FT_Path item = nullptr;
        if (!e) e = FT_PathCreate(path, rel, &item);
        // For a file, folder receives the parent and the file's own path is disposed; for a folder
        // or chunk file the path itself is handed over. Either way the caller has to dispose it.
        if (!e && !IsFolder(info)) {
            e = FT_PathCreate(reinterpret_cast<FT_PathID>(item), kFTPathParent, folder);
            FT_PathDispose(item);
        } else if (!e) {
            *folder = item;
        }
        if (e) {
            PT_ParseTreeDispose(tree);
            return e;
        }
    }
    _PT_LocalizationPrepare(tree);
    *out = tree;
    return kTSNoError;
}

}  // namespace pt

extern "C" {

TSError PT_LocalizationLoad(FT_PathID path, const char* name, PT_Localization* out,
                            PT_ParseTree** plain) {
    return pt::LoadLocalization(path, name, out, plain, nullptr);
}

void PT_LocalizationDispose(PT_Localization localization) { PT_ParseTreeDispose(localization); }

}  // extern "C"
