// The image table of an image button: one group of normal, dim and lit pictures per
// IMAGE element (or one from the item's own SRC), each attribute looked up on the IMAGE
// element first and then on the item's element.
#include <cstring>

#include "interface/button_internal.h"
#include "tessera/internal/parsetree.h"

std::string _IT_ButtonText(uint8_t unicode, const void* value, size_t limit) {
    std::string out;
    if (!value) return out;
    if (!unicode) {
        const char* s = static_cast<const char*>(value);
        out.assign(s, strnlen(s, limit));
        return out;
    }
    for (const UString* u = static_cast<const UString*>(value); *u && out.size() < limit; ++u)
        out.push_back(UnicodePoint2Char8(*u));
    return out;
}

namespace {

// The attribute on the IMAGE element (when there is one), else on the item's element.
const void* Lookup(PT_ParseTree* image, PT_ParseTree* item, const char* name) {
    const void* v = image ? _IT_SimpleFindAttribute(image, name) : nullptr;
    return v ? v : _IT_SimpleFindAttribute(item, name);
}

IT_ButtonImage Entry(uint8_t unicode, const void* name, const void* rect,
                     const IT_ButtonImage* fallback) {
    IT_ButtonImage e{};
    if (name) {
        std::string text = _IT_ButtonText(unicode, name, 255);
        memcpy(e.name, text.data(), text.size());
    } else if (fallback) {
        memcpy(e.name, fallback->name, sizeof e.name);
    }
    if (rect) _IT_ParseAttributeGetRect(&e.source, unicode, rect);
    else if (fallback) e.source = fallback->source;
    return e;
}

TSError AppendGroup(uint8_t unicode, PT_ParseTree* image, PT_ParseTree* item, Indirect* table) {
    if (!*table && !(*table = IndirectAllocate(0))) return kTSErrMemory;
    IT_ButtonImage group[3];
    group[0] = Entry(unicode, Lookup(image, item, "SRC"), Lookup(image, item, "SRC_RECT"), nullptr);
    group[1] = Entry(unicode, Lookup(image, item, "DIM"), Lookup(image, item, "DIM_RECT"), &group[0]);
    group[2] = Entry(unicode, Lookup(image, item, "LIT"), Lookup(image, item, "LIT_RECT"), &group[0]);
    return IndirectAppendData(*table, group, sizeof group);
}

}  // namespace

TSError _IT_ButtonBuildImages(PT_ParseTree* tree, PT_ParseTree* node, IT_ButtonState* s) {
    const uint8_t unicode = _PT_ParseTreeUnicode(tree);
    Indirect table = nullptr;
    TSError err = 0;
    PT_ParseTree* last = _IT_ParseTreeFindLastNode(tree, node);
    bool found = false;
    // The IMAGE elements inside the item, not counting one nested in another.
    for (PT_ParseTree* image = node->child ? _IT_ParseTreeFindNextTag(tree, node, "IMAGE", 0) : nullptr;
         image && !err; image = _IT_ParseTreeFindNextTag(tree, image, "IMAGE", 1)) {
        if (image->number > last->number) break;
        found = true;
        err = AppendGroup(unicode, image, node, &table);
    }
    if (!err && !found && _IT_SimpleFindAttribute(node, "SRC")) err = AppendGroup(unicode, nullptr, node, &table);
    if (err && table) {
        IndirectDeallocate(table);
        table = nullptr;
    }
    s->images = table;
    return err;
}
