// The image cache of a top view: images that items ask for and that PRELOAD elements name,
// loaded once from the interface file's folder; preloading spread over idle time.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interface/item_internal.h"

namespace {

constexpr uint32_t kMaxImageFile = 204800;

// Names compare exactly, case included, so two spellings of one file make two entries.
IT_ImageCacheEntry* Find(IT_View top, const char* name) {
    for (IT_ImageCacheEntry* e = top->imageCache; e; e = e->next)
        if (std::strcmp(e->name, name) == 0) return e;
    return nullptr;
}

// Loads the entry's file; a missing (or refused) file gives -7203 and no image.
TSError Load(IT_View top, IT_ImageCacheEntry* e) {
    // Tested before the disk is touched. A refused name shares the code of a missing file, so
    // callers treat both alike.
    if (_PT_PathCheck(e->name) != kTSNoError) return -7203;
    TSError err = FT_FileGetFlags(FT_PathID(top->folder), FT_PathID(e->name), nullptr, 0);
    if (err != kTSNoError) return err;
    Indirect data = nullptr;
    err = FT_FileLoad(FT_PathID(top->folder), FT_PathID(e->name), kMaxImageFile, 0, &data);
    if (err == kTSNoError) err = DT_ImageFileLoad(data, &e->image, &e->mask, &e->alpha, nullptr);
    // The file's bytes are needed only for decoding and go whether that worked or not; the entry
    // keeps the images.
    IndirectDeallocate(data);
    return err;
}

void FreeEntry(IT_ImageCacheEntry* e) {
    if (e->image) DT_ImageDispose(e->image);
    if (e->mask) DT_ImageDispose(e->mask);
    std::free(e);
}

}  // namespace

void _IT_ImageCacheDispose(IT_View top) {
    while (top && top->imageCache) {
        // Read before the entry is freed. The head moves on each round, so the list ends empty.
        IT_ImageCacheEntry* next = top->imageCache->next;
        FreeEntry(top->imageCache);
        top->imageCache = next;
    }
}

TSError IT_ItemCallbackGetImage(const char* file, DT_Image* image, DT_Image* mask, DT_AlphaInfo* alpha) {
    // Outputs get their defaults first, so no error path leaves them unset.
    if (image) *image = nullptr;
    if (mask) *mask = nullptr;
    if (alpha) DT_AlphaInfoDefaults(alpha);
    if (!gIT_CurrentView || !file) return kTSErrState;
    IT_View top = _IT_ViewGetTop(gIT_CurrentView);
    IT_ImageCacheEntry* e = Find(top, file);
    const bool fresh = !e;
    // An entry still waiting for idle time is loaded at once, since the item needs its image now.
    if (e && !e->pending) {
        e->lastUse = TimerGetElapsedSeconds();
    } else {
        if (fresh) {
            e = static_cast<IT_ImageCacheEntry*>(std::calloc(1, sizeof(IT_ImageCacheEntry)));
            if (!e) return kTSErrMemory;
            std::snprintf(e->name, sizeof e->name, "%s", file);
            DT_AlphaInfoDefaults(&e->alpha);
        }
        const TSError err = Load(top, e);
        // A missing file is kept as an entry without images, so later requests do not search the
        // disk again. After other errors a new entry is dropped, while one queued by a preload
        // stays pending.
        if (err != kTSNoError && err != -7203) {
            if (fresh) FreeEntry(e);
            return err;
        }
        if (fresh) {
            // Linked only after the load, so a new entry that failed never enters the cache.
            e->next = top->imageCache;
            top->imageCache = e;
        }
        e->pending = 0;
        e->lastUse = TimerGetElapsedSeconds();
        if (err == -7203) return err;
    }
    // The cache keeps ownership: these images are disposed with the entry, so the caller must not
    // dispose them.
    if (image) *image = e->image;
    if (mask) *mask = e->mask;
    if (alpha) *alpha = e->alpha;
    return kTSNoError;
}

// Only queues names; _IT_ViewPreloadIdle reads the files later. The walk covers the nodes from
// first to the end of its parent's content.
TSError _IT_ViewPreload(IT_View view, PT_ParseTree* first) {
    IT_View top = _IT_ViewGetTop(view);
    if (!top || !first) return kTSNoError;
    PT_ParseTree* tree = view->tree;
    PT_ParseTree* end = first->parent ? _PT_ParseTreeSkip(tree, first->parent) : nullptr;
    for (PT_ParseTree* n = first; n && n != end;) {
        if (!_PT_ParseTreeIsElement(n, "PRELOAD")) {
            n = PT_ParseTreeGetNext(tree, n);
            continue;
        }
        const void* src = _IT_SimpleFindAttribute(n, "SRC");
        char name[256] = "";
        if (src && n->unicode) U2CStringCopySafe(name, static_cast<const UString*>(src), 256, 255);
        else if (src) std::snprintf(name, 256, "%s", static_cast<const char*>(src));
        // An element needs a SRC with text and an IMG or IMAGE attribute to be queued as an image.
        const bool counts = name[0] && (_IT_SimpleFindAttribute(n, "IMG") || _IT_SimpleFindAttribute(n, "IMAGE"));
        // A name already cached or queued is not added twice.
        if (counts && !Find(top, name)) {
            auto* e = static_cast<IT_ImageCacheEntry*>(std::calloc(1, sizeof(IT_ImageCacheEntry)));
            if (!e) return kTSErrMemory;
            std::snprintf(e->name, sizeof e->name, "%s", name);
            DT_AlphaInfoDefaults(&e->alpha);
            e->pending = 1;
            e->next = top->imageCache;
            top->imageCache = e;
        }
        // Steps over the element's content, so a PRELOAD nested in another is not read.
        n = _PT_ParseTreeSkip(tree, n);
    }
    return kTSNoError;
}

TSError _IT_ViewPreloadIdle(IT_View top) {
    if (!top) return kTSErrParam;
    // One pending entry is handled per call, which keeps each idle step short. Entries join at the
    // head, so the one queued last is loaded first.
    IT_ImageCacheEntry* e = top->imageCache;
    while (e && !e->pending) e = e->next;
    if (!e) return kTSNoError;
    const TSError err = Load(top, e);
    // These codes settle the entry as success does: it is no longer pending, and idle time is not
    // spent on it again.
    if (err == kTSNoError || err == -7201 || err == -7202 || err == -7203) {
        e->pending = 0;
        e->lastUse = TimerGetElapsedSeconds();
        return kTSNoError;
    }
    if (e->image) DT_ImageDispose(e->image);
    if (e->mask) DT_ImageDispose(e->mask);
    // Cleared so that the retry starts without images and disposing the cache cannot free them
    // twice.
    e->image = e->mask = nullptr;
    return err;  // still pending: tried again at the next step
}
